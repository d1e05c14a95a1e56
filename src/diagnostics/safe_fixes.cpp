// Finds the safe fixes of a document over its tokens: a forgiving reading
// that keeps what a strict reader keeps (the open containers, and whether a
// key, a ':', a value or a ',' comes next) and notes the smallest edit
// wherever the tokens stray from JSON in a way it knows; what it does not
// know it leaves alone.
#include "diagnostics/safe_fixes.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include "diagnostics/characters.hpp"
#include "diagnostics/text_fixes.hpp"

namespace kestrum::tool {
namespace {

using syntax::TokenKind;

constexpr std::size_t npos = std::string_view::npos;

constexpr char closerOf(char opener) noexcept { return opener == '{' ? '}' : ']'; }

// What the reading expects next.
enum class Expect : std::uint8_t { value, key, colon, next, done };

// Finds the safe fixes of a document in one pass over its tokens.
class SafeReading {
public:
    // `closeAfterComma`: an item that the indentation shows to stand outside
    // the container before it closes that container even after a comma.
    SafeReading(const syntax::Tree& tokens, bool closeAfterComma)
        : t_(tokens), d_(tokens.document), closeAfterComma_(closeAfterComma)
    {
    }

    // Tells whether an item standing at an outer indentation, after a
    // comma, shows a container to end before it, while the reading went on
    // inside it and then met a token that cannot stand there, a closer of
    // the other kind, or the end with containers open. The reading is then made
    // again to close the container there: when that makes sense of every
    // byte after, it is the reading taken.
    bool dedentAfterCommaMatters() const
    {
        return dedentSeen_ && (closedAtEnd_ || strayed_ || mismatched_ || inferred_);
    }

    // Tells whether the reading met a token where nothing could start, or a
    // closer of the other kind than its container's.
    bool strayed() const { return strayed_ || mismatched_; }

    // Returns the fixes, in document order.
    std::vector<Fix> run()
    {
        std::size_t i = 0;  // where the reading stands: a mend may take in the bytes after a token
        for (std::size_t k = 0; k < t_.tokenCount(); ++k) {
            const std::size_t start = t_.tokenStart(k);
            const std::size_t end = t_.tokenEnd(k);
            if (end <= i) continue;
            switch (t_.kind(k)) {
            case TokenKind::byteOrderMark:
                add("byte-order-mark", "remove the byte-order mark", 0, end, "");
                i = lineStart_ = end;
                break;
            case TokenKind::whitespace: i = whitespace(std::max(i, start), end); break;
            case TokenKind::oddSpace: i = oddSpace(start, end); break;
            case TokenKind::lineComment:
            case TokenKind::blockComment: i = removeSpan(start, end, "comment", "remove the comment"); break;
            // Only a person can choose a side of a conflict, and what the
            // file holds until then is no one document: it is left as it is.
            // A string or comment that never ends leaves the file to a person too.
            case TokenKind::conflictMarker:
            case TokenKind::unclosedComment:
            case TokenKind::unclosedString: return {};
            case TokenKind::string:
                tokenStarts(start);
                i = quoted(k, 1, '"');
                break;
            case TokenKind::singleString:
                tokenStarts(start);
                i = quoted(k, 1, '\'');
                break;
            case TokenKind::typographicString: {
                tokenStarts(start);
                const LookAlike* quote = findAt(kTypographicQuotes, d_.substr(start, 3));
                i = quoted(k, quote->utf8.size(), quote->ascii);
                break;
            }
            case TokenKind::number:
            case TokenKind::literal:
            case TokenKind::word:
                tokenStarts(start);
                i = word(k);
                break;
            case TokenKind::stray:
                if (findAt(kTypographicQuotes, d_.substr(start, 3)) != nullptr) return {};
                i = stray(start, end);
                break;
            default: i = token(start, d_[start], 1); break;
            }
        }
        finish();
        std::stable_sort(fixes_.begin(), fixes_.end(), inDocumentOrder);
        return mergeRemovals(std::move(fixes_));
    }

    // Why what remains has no fix, when the reading knows (empty otherwise).
    std::string_view refusal() const { return refusal_; }

private:
    void add(std::string_view kind, std::string_view message, std::size_t offset, std::size_t length,
             std::string after)
    {
        fixes_.push_back(fixOf(kind, message, offset, length, std::move(after)));
        if (inferring_) fixes_.back().safety = FixSafety::unsafe;
    }

    // Returns `fixes`, in document order, with edits that overlap made one
    // (two comments that share the blanks between them). Edits that only
    // touch stay apart, so that each mistake keeps its own.
    static std::vector<Fix> mergeRemovals(std::vector<Fix> fixes)
    {
        std::vector<Fix> merged;
        merged.reserve(fixes.size());
        for (Fix& fix : fixes) {
            if (!merged.empty()) {
                Fix& last = merged.back();
                const std::size_t lastEnd = last.offset + last.length;
                if (fix.offset < lastEnd) {
                    const std::size_t end = std::max(lastEnd, fix.offset + fix.length);
                    // What the later edit writes is kept only when it reaches past the earlier one.
                    if (!fix.after.empty() && (fix.offset + fix.length > lastEnd || fix.length == 0)) {
                        last.after += fix.after;
                    }
                    last.length = end - last.offset;
                    if (fix.safety == FixSafety::unsafe) last.safety = FixSafety::unsafe;
                    continue;
                }
            }
            merged.push_back(std::move(fix));
        }
        return merged;
    }

    bool inObject() const { return !open_.empty() && open_.back() == '{'; }

    // Keeps the comma that waits for what follows it, once something does.
    void keepPendingComma()
    {
        if (pendingComma_ != npos && pendingSemicolon_) {
            add("look-alike-punctuation", "write ',' for the ';' between items", pendingComma_, 1, ",");
        } else if (pendingComma_ != npos && pendingCommaWidth_ > 1) {
            add("look-alike-punctuation", "replace the look-alike with ','", pendingComma_, pendingCommaWidth_, ",");
        }
        pendingComma_ = npos;
    }

    // Removes the comma that waits, which stands before a closer.
    void dropPendingComma()
    {
        removeComma(pendingComma_, pendingCommaWidth_, pendingCommaBlanks_, "trailing-comma",
                    "remove the comma before the closer");
        pendingComma_ = npos;
    }

    // Removes the comma at `at`, `width` bytes long, after blanks from
    // `blanks`: at the end of its line with those blanks, alone on its line
    // with the line.
    void removeComma(std::size_t at, std::size_t width, std::size_t blanks, std::string_view kind,
                     std::string_view message)
    {
        std::size_t from = at;
        std::size_t to = at + width;
        std::size_t after = to;
        while (after < d_.size() && isBlank(d_[after])) ++after;
        std::size_t lineBreak = npos;
        if (after == d_.size()) {
            lineBreak = 0;
        } else if (d_[after] == '\n' || d_[after] == '\r') {
            lineBreak = lineTerminatorAt(d_, after);
        }
        if (lineBreak != npos) {
            // Only the plain blanks just before it go too: a Unicode space
            // has a fix of its own, and so has a comment removed before.
            while (from > blanks && isBlank(d_[from - 1])) --from;
            if (from == 0 || d_[from - 1] == '\n' || d_[from - 1] == '\r') to = after + lineBreak;
        }
        add(kind, message, from, to - from, "");
    }

    // Notes a look-alike, `width` bytes at `i`, that was taken for `ascii`.
    void keepLookAlike(std::size_t i, std::size_t width, char ascii)
    {
        if (width > 1) {
            add("look-alike-punctuation", "replace the look-alike with its ASCII mark", i, width,
                std::string(1, ascii));
        }
    }

    // Prepares for a value (or, when `canBeKey`, a key) at `i`: adds the comma
    // missing after the previous one. Tells whether one may start here.
    bool startItem(bool canBeKey, bool keyNext = false)
    {
        closeByIndentation(keyNext);
        if (expect_ == Expect::next) {
            if (inObject() && !canBeKey) return false;
            add("missing-comma", "add the missing comma", valueEnd_, 0, ",");
            expect_ = inObject() ? Expect::key : Expect::value;
        }
        inferring_ = false;
        keepPendingComma();
        const bool starts = expect_ == Expect::value || (expect_ == Expect::key && canBeKey);
        if (!starts) strayed_ = true;
        return starts;
    }

    // Tells whether the innermost container's members stand further in than
    // the line that opened it, and the item that starts this line does not:
    // the container most likely ended before it.
    // A key in an array needs no more: it cannot stand there at all.
    bool dedented(bool keyInArray) const
    {
        if (open_.empty() || !firstOnLine_) return false;
        const Opened& o = opened_.back();
        const bool membersIndented = o.memberIndent != npos && o.memberIndent > o.indent;
        return o.lineStart != lineStart_ && (membersIndented || keyInArray) && indent_ <= o.indent;
    }

    // Closes, by unsafe fixes, the containers that the indentation of the
    // item starting here shows to have ended, where the bytes leave no other
    // reading: a comma is missing before it, or a key follows in an array.
    void closeByIndentation(bool keyNext)
    {
        if (firstOnLine_ && !open_.empty() && opened_.back().memberIndent == npos) {
            opened_.back().memberIndent = indent_;
        }
        const auto keyInArray = [&] {
            return !inObject() && keyNext && open_.size() > 1 && open_[open_.size() - 2] == '{';
        };
        while (dedented(keyInArray())) {
            const bool missingComma = expect_ == Expect::next;
            if (!missingComma && !keyInArray() && !closeAfterComma_) {
                // Only what follows can tell: see dedentAfterCommaMatters().
                // Should it stay open to the end, its closer there is unsafe.
                dedentSeen_ = true;
                opened_.back().dedent = true;
                return;
            }
            inferring_ = inferred_ = true;
            add("unclosed-container", "close the container where the indentation shows it ends", valueEnd_, 0,
                std::string(1, closerOf(open_.back())));
            fixes_.back().opener = opened_.back().offset;
            open_.pop_back();
            opened_.pop_back();
            if (missingComma) {
                valueDone(valueEnd_);
            } else {
                // The comma after the last item now stands between the items around it.
                expect_ = inObject() ? Expect::key : Expect::value;
            }
        }
    }

    void valueDone(std::size_t end)
    {
        seenValue_ = true;
        valueEnd_ = end;
        expect_ = open_.empty() ? Expect::done : Expect::next;
    }

    void keyDone(std::size_t end)
    {
        valueEnd_ = end;
        expect_ = Expect::colon;
    }

    // Notes that a token starts at `i`: whether it is the first of its line,
    // and that line's indentation.
    void tokenStarts(std::size_t i)
    {
        firstOnLine_ = !lineHasContent_;
        if (firstOnLine_) indent_ = lineIndent_ = i - lineStart_;
        emptySince_ = npos;
        lineHasContent_ = true;
        blankStart_ = npos;
    }

    // Handles one ASCII token byte, or a look-alike of one `width` bytes long.
    std::size_t token(std::size_t i, char c, std::size_t width)
    {
        const std::size_t end = i + width;
        if ((c == '}' || c == ']') && open_.empty() && expect_ == Expect::done) {
            return removeSpan(i, end, "unmatched-closer", "remove the closer that has nothing to close");
        }
        const std::size_t blanks = blankStart_;
        tokenStarts(i);
        switch (c) {
        case '{':
        case '[':
            if (!startItem(false)) return end;
            keepLookAlike(i, width, c);
            open_.push_back(c);
            opened_.push_back({lineIndent_, lineStart_, npos, i, false});
            expect_ = c == '{' ? Expect::key : Expect::value;
            valueEnd_ = end;
            return end;
        case '}':
        case ']': return closer(i, c, width);
        case ',': return comma(i, width, blanks, false);
        case ';': return expect_ == Expect::next ? comma(i, width, blanks, true) : end;
        case ':':
            if (expect_ == Expect::colon) {
                keepLookAlike(i, width, c);
                expect_ = Expect::value;
                valueEnd_ = end;
            }
            return end;
        case '=':
            if (expect_ == Expect::colon) {
                add("equals-for-colon", "write ':' between the key and its value", i, 1, ":");
                expect_ = Expect::value;
                valueEnd_ = end;
            }
            return end;
        default: return end;
        }
    }

    std::size_t closer(std::size_t i, char c, std::size_t width)
    {
        const std::size_t end = i + width;
        if (open_.empty()) return end;
        const bool closable = expect_ == Expect::next || expect_ == Expect::key ||
                              (expect_ == Expect::value && !inObject());
        if (closable && closerOf(open_.back()) == c) {
            if (pendingComma_ != npos) dropPendingComma();
            keepLookAlike(i, width, c);
        }
        if (closerOf(open_.back()) != c) mismatched_ = true;
        open_.pop_back();
        opened_.pop_back();
        valueDone(end);
        return end;
    }

    // Handles a comma at `i`, `width` bytes long, after blanks from `blanks` (or none).
    // A `semicolon` stands where the comma goes.
    std::size_t comma(std::size_t i, std::size_t width, std::size_t blanks, bool semicolon)
    {
        const std::size_t end = i + width;
        if (expect_ == Expect::next) {
            expect_ = inObject() ? Expect::key : Expect::value;
            pendingComma_ = i;
            pendingCommaWidth_ = width;
            pendingSemicolon_ = semicolon;
            pendingCommaBlanks_ = blanks == npos ? i : blanks;
            return end;
        }
        const bool afterOpenerOrComma = expect_ == Expect::key || (expect_ == Expect::value && !inObject());
        if (afterOpenerOrComma && !open_.empty()) {
            removeComma(i, width, blanks == npos ? i : blanks, "doubled-comma", "remove the extra comma");
        }
        return end;
    }

    // Handles the string of token `k`, which opens with a quote `width`
    // bytes long: a plain JSON string ('"'), or one in single or typographic
    // quotes, which is rewritten whole. Returns where the reading goes on.
    std::size_t quoted(std::size_t k, std::size_t width, char style)
    {
        const std::size_t i = t_.tokenStart(k);
        const bool plain = style == '"' && width == 1;
        const bool typographic = width > 1;
        // The closing quote is one like the opener, or a typographic one.
        const std::size_t tokenEnd = t_.tokenEnd(k);
        const std::size_t closeAt = tokenEnd - (d_[tokenEnd - 1] == style ? 1 : 3);
        const bool keyNext = closesFirst(d_, i, width, style, closeAt) && colonFollows(k + 1);
        if (keyNext) openImplied(i);
        const bool expected = startItem(true, keyNext);
        const bool isKey = expect_ == Expect::key;
        const bool member = !isKey && open_.size() == 1;
        const TextReading reading =
            readingOf(d_, i + width, closeAt, style, typographic, member ? std::optional<std::string_view>(key_) : std::nullopt);
        TextMends mends = mendText(d_, i, width, style, closeAt, reading);
        for (Fix& fix : mends.fixes) fixes_.push_back(std::move(fix));
        if (mends.lineStart != npos) lineStart_ = mends.lineStart;
        const std::string& out = mends.rewritten;
        std::size_t end = tokenEnd;
        if (plain && !isKey) {
            std::optional<Fix> inner;
            end = innerQuotes_.end(end, inner);
            if (inner) fixes_.push_back(std::move(*inner));
        }
        if (!plain && expected) {
            add(typographic ? "typographic-quotes" : "single-quotes",
                typographic ? "write the string in plain double quotes" : "write the string in double quotes", i,
                end - i, out + '"');
        }
        if (isKey) {
            // A plain key's bytes stand as they are; a rewritten one is in `out`.
            if (open_.size() == 1) key_ = plain ? std::string(d_.substr(i + 1, end - i - 2)) : out.substr(1);
            keyDone(end);
        } else {
            valueDone(end);
        }
        return end;
    }

    // Handles the bare word of token `k`: a bare key, a literal, a number, or
    // a word that is none of them.
    std::size_t word(std::size_t k)
    {
        const std::size_t i = t_.tokenStart(k);
        const std::size_t end = t_.tokenEnd(k);
        const std::string_view w = t_.tokenText(k);
        const bool keyWanted = expect_ == Expect::key || (expect_ == Expect::next && inObject());
        if ((keyWanted || impliedOpener(i)) && colonFollows(k + 1)) {
            openImplied(i);
            startItem(true, true);
            // A \uXXXX escape means in a key what it means in a string, so the key is quoted whole.
            add("unquoted-key", "put the key in double quotes", i, w.size(), "\"" + std::string(w) + "\"");
            if (open_.size() == 1) key_ = std::string(w);
            keyDone(end);
            return end;
        }
        if (!startItem(false)) return end;
        WordMend mend = mendWord(w, i);
        if (mend.fix) fixes_.push_back(std::move(*mend.fix));
        if (!mend.refusal.empty()) refusal_ = mend.refusal;
        valueDone(end);
        return end;
    }

    // Tells whether a key at `i` would stand first in a file that lacks its opening '{'.
    bool impliedOpener(std::size_t) const { return open_.empty() && expect_ == Expect::value && !seenValue_; }

    // Opens the object that a file lacking its '{' meant, before the key at `i`.
    void openImplied(std::size_t i)
    {
        if (!impliedOpener(i)) return;
        add("missing-opener", "add the '{' that opens the settings", i, 0, "{");
        open_.push_back('{');
        opened_.push_back({lineIndent_, lineStart_, npos, i, false});
        expect_ = Expect::key;
    }

    // Tells whether a ':' (or what is taken for one) is the next token from
    // token `k` on, past whitespace and comments.
    bool colonFollows(std::size_t k) const
    {
        k = t_.significantFrom(k);
        if (k == t_.tokenCount()) return false;
        if (t_.kind(k) == TokenKind::colon) return true;
        const std::string_view text = t_.tokenText(k);
        if (text == "=") return true;
        const LookAlike* mark = findAt(kLookAlikes, text);
        return mark != nullptr && mark->ascii == ':';
    }

    // Handles the blanks and line breaks [i, end).
    std::size_t whitespace(std::size_t i, std::size_t end)
    {
        while (i < end) {
            const char c = d_[i];
            if (isBlank(c)) {
                if (blankStart_ == npos) blankStart_ = i;
                ++i;
            } else if (c == '\n') {
                lineStart_ = ++i;
                lineHasContent_ = false;
                blankStart_ = npos;
                emptySince_ = npos;
            } else {
                // A CR alone ends a line as LF and CRLF do.
                ++i;
                if (i < d_.size() && d_[i] == '\n') {
                    blankStart_ = npos;
                } else {
                    lineStart_ = i;
                    lineHasContent_ = false;
                    blankStart_ = npos;
                    emptySince_ = npos;
                }
            }
        }
        return end;
    }

    // Handles the one character [i, end) that JSON5 takes for whitespace and JSON does not.
    std::size_t oddSpace(std::size_t i, std::size_t end)
    {
        const std::string_view text = d_.substr(i, end - i);
        if (text == kByteOrderMark) {
            add("byte-order-mark", "remove the byte-order mark", i, end - i, "");
            return end;
        }
        if (blankStart_ == npos) blankStart_ = i;
        add("unicode-space",
            findAt(kUnicodeSpaces, text) != nullptr ? "replace the Unicode space with a plain one"
                                                    : "replace the whitespace that JSON does not count with a plain space",
            i, end - i, " ");
        return end;
    }

    // Handles the one character [i, end) that fits no token of JSON: a
    // look-alike of a mark, a ';' or '=' where a comma or colon goes, or
    // something left alone.
    std::size_t stray(std::size_t i, std::size_t end)
    {
        if (end - i == 1) return token(i, d_[i], 1);
        if (const LookAlike* mark = findAt(kLookAlikes, d_.substr(i, end - i))) return token(i, mark->ascii, end - i);
        tokenStarts(i);
        return end;
    }

    // Removes the bytes [begin, end) that stand between tokens: with their
    // line when nothing else is on it, else with the blanks that would be
    // left at the end of the line. Returns where the reading goes on.
    std::size_t removeSpan(std::size_t begin, std::size_t end, std::string_view kind, std::string_view message)
    {
        std::size_t after = end;
        while (after < d_.size() && isBlank(d_[after])) ++after;
        std::size_t lineBreak = 0;
        bool lineEnds = after == d_.size();
        if (!lineEnds && (d_[after] == '\n' || d_[after] == '\r')) {
            lineEnds = true;
            lineBreak = lineTerminatorAt(d_, after);
        }
        std::size_t from = begin;
        std::size_t to = after;
        std::string replacement;
        if (lineEnds && !lineHasContent_) {
            // Lines that hold nothing but what goes, go whole.
            from = emptySince_ != npos ? emptySince_ : lineStart_;
            to = after + lineBreak;
        } else if (lineEnds) {
            if (blankStart_ != npos) from = blankStart_;
        } else if (after == end && blankStart_ == npos && begin > 0 && isWordByte(d_[begin - 1]) &&
                   isWordByte(d_[after])) {
            // Tokens on both sides would run together.
            replacement = " ";
        }
        // What was mended in the bytes removed goes with them: Unicode spaces
        // among the blanks, or the comments and closers before on a line that
        // now goes.
        while (!fixes_.empty() && fixes_.back().offset >= from) fixes_.pop_back();
        add(kind, message, from, to - from, std::move(replacement));
        // A block comment may span lines: what follows is on its last one.
        const std::size_t newline = d_.substr(begin, end - begin).find_last_of("\r\n");
        if (newline != npos) {
            if (!lineHasContent_ && emptySince_ == npos) emptySince_ = lineStart_;
            lineStart_ = begin + newline + 1;
        }
        if (to > after) {
            lineStart_ = to;
            lineHasContent_ = false;
            emptySince_ = npos;
        }
        blankStart_ = npos;
        return to;
    }

    // Closes what is still open at the end, when only closers are missing.
    void finish()
    {
        if (open_.empty()) {
            keepPendingComma();
            return;
        }
        const bool closable = expect_ == Expect::next || expect_ == Expect::key ||
                              (expect_ == Expect::value && !inObject());
        if (!closable) {
            keepPendingComma();
            return;
        }
        if (pendingComma_ != npos) dropPendingComma();
        std::string closers;
        for (auto it = open_.rbegin(); it != open_.rend(); ++it) closers.push_back(closerOf(*it));
        // The closers go at the very end, after the comments and blank lines
        // that follow the last value, and end with the file's own line break.
        std::size_t end = d_.size();
        std::size_t lastBreak = end;
        while (lastBreak > 0 && (isBlank(d_[lastBreak - 1]) || d_[lastBreak - 1] == '\n' || d_[lastBreak - 1] == '\r')) {
            --lastBreak;
        }
        std::string lineEnd;
        const std::string_view tail = d_.substr(lastBreak);
        if (tail.ends_with("\r\n")) {
            lineEnd = "\r\n";
        } else if (tail.ends_with("\n") || tail.ends_with("\r")) {
            lineEnd = std::string(1, tail.back());
        }
        // When the last bytes are a value (no comment or line follows), the
        // closers go right after it.
        if (lineEnd.empty()) end = std::max(valueEnd_, lastBreak);
        // Where the indentation shows that a container ended before the end,
        // closing it at the end would move keys into it: only on request.
        bool doubt = inferred_;
        for (const Opened& o : opened_) doubt = doubt || o.dedent;
        inferring_ = doubt;
        add("unclosed-container", doubt ? "close what is left open (the indentation shows a container ending earlier)"
                                        : "close what is left open",
            end, 0, closers + lineEnd);
        fixes_.back().opener = opened_.back().offset;
        closedAtEnd_ = true;
        inferring_ = false;
    }

    const syntax::Tree& t_;
    std::string_view d_;
    std::vector<Fix> fixes_;
    InnerQuotes innerQuotes_{d_};
    std::vector<char> open_;                 // the '{' and '[' not yet closed, outermost first
    // Where each container of `open_` was opened, for what its indentation tells.
    struct Opened {
        std::size_t indent;        // of the line that opens it
        std::size_t lineStart;     // of that line
        std::size_t memberIndent;  // of the first line that starts an item inside it (npos until then)
        std::size_t offset;        // of its opener
        bool dedent;               // an item inside it starts a line no further in than `indent`
    };
    std::vector<Opened> opened_;
    bool firstOnLine_ = false;               // the token just begun is the first of its line
    std::size_t indent_ = 0;                 // bytes before it on its line, when first
    std::size_t lineIndent_ = 0;             // of the line's first token
    bool inferring_ = false;                 // the fixes being added rest on the indentation: unsafe
    bool inferred_ = false;                  // some fix rests on the indentation
    bool closeAfterComma_ = false;           // a dedent after a comma closes the container too
    bool dedentSeen_ = false;                // an item after a comma stood no further in than its container
    bool strayed_ = false;                   // a token came where nothing could start
    bool closedAtEnd_ = false;               // closers were added at the end
    bool mismatched_ = false;                // a closer met a container of the other kind
    std::string key_;                        // the last key of a member of the settings object, as written
    bool seenValue_ = false;                 // a value has ended
    std::size_t emptySince_ = npos;          // start of the lines that hold only comments, when a block
                                             // comment took the reading past a line break
    bool pendingSemicolon_ = false;          // the pending comma is a ';'
    std::string_view refusal_;
    Expect expect_ = Expect::value;
    std::size_t pendingComma_ = npos;        // a comma that nothing has followed yet
    std::size_t pendingCommaWidth_ = 1;
    std::size_t pendingCommaBlanks_ = 0;     // where the blanks before it start (no further back than a fix)
    std::size_t valueEnd_ = 0;               // just after the last token other than a comma
    std::size_t lineStart_ = 0;
    bool lineHasContent_ = false;            // something other than blanks stands on this line so far
    std::size_t blankStart_ = npos;          // start of the blanks just before the current byte
};

}  // namespace

SafeFixes findSafeFixes(const syntax::Tree& tokens, bool closeAfterComma)
{
    SafeReading reading(tokens, closeAfterComma);
    SafeFixes out;
    out.fixes = reading.run();
    out.refusal = reading.refusal();
    out.dedentAfterCommaMatters = reading.dedentAfterCommaMatters();
    out.strayed = reading.strayed();
    return out;
}

}  // namespace kestrum::tool
