// Mends the hand-editing mistakes of a configuration document. The safe
// fixes come from one reading of the document's tokens (see safe_fixes.hpp)
// and are applied in one more pass, so the cost stays linear however many
// there are. The unsafe fixes are found after that, by the program's own
// reader on the mended bytes: what loads is what they change.
#include "diagnostics/repair.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "diagnostics/characters.hpp"
#include "diagnostics/position.hpp"
#include "diagnostics/safe_fixes.hpp"
#include "kestrum/json_reader.hpp"
#include "key_report.hpp"
#include "diagnostics/suggest.hpp"
#include "diagnostics/wide_text.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// Fills each fix's bytes before and its line and column; `fixes` are in
// document order.
void describe(std::string_view d, std::vector<Fix>& fixes)
{
    std::size_t line = 1, lineStart = 0, position = 0;
    for (Fix& fix : fixes) {
        // LF, CRLF and a CR alone each end one line.
        for (; position < fix.offset; ++position) {
            const char c = d[position];
            if (c == '\n' || (c == '\r' && (position + 1 == d.size() || d[position + 1] != '\n'))) {
                lineStart = position + 1;
                ++line;
            }
        }
        fix.line = line;
        fix.column = fix.offset - lineStart + 1;
        fix.before = std::string(d.substr(fix.offset, fix.length));
    }
    // The containers left open stand before their fixes, in another order:
    // one more walk, in the order of their openers, places them all.
    std::vector<Fix*> closing;
    for (Fix& fix : fixes) {
        if (fix.opener < d.size()) closing.push_back(&fix);
    }
    std::stable_sort(closing.begin(), closing.end(), [](const Fix* a, const Fix* b) { return a->opener < b->opener; });
    LineCursor cursor(d);
    for (Fix* fix : closing) fix->openerLine = cursor.at(fix->opener).line;
}

}  // namespace

std::string applyFixes(std::string_view d, const std::vector<Fix>& fixes)
{
    std::string out;
    out.reserve(d.size() + d.size() / 16);
    std::size_t position = 0;
    for (const Fix& fix : fixes) {
        out.append(d.substr(position, fix.offset - position));
        out += fix.after;
        position = fix.offset + fix.length;
    }
    out.append(d.substr(position));
    return out;
}

namespace {

// A change that an unsafe fix makes to the safely repaired document.
struct Change {
    std::size_t begin;
    std::size_t end;
    std::string after;
    std::string_view kind;
    std::string_view message;
};

// Collects the members that select a setting, as the reader reports them.
class MemberLog final : public Observer {
public:
    void member(const MemberEvent& event) override { members.push_back(event); }

    std::vector<MemberEvent> members;
};

// The characters of Windows-1252 at 0x80 to 0x9F (0 where it defines none);
// from 0xA0 on it matches Latin-1.
constexpr char16_t kWindows1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// Returns the character that the Windows-1252 byte `b` (0x80 or above) stands for, or 0.
constexpr char32_t fromWindows1252(unsigned char b) noexcept
{
    return b < 0xA0 ? kWindows1252High[b - 0x80] : char32_t(b);
}

// Adds the re-encoding of each run of bytes that are not UTF-8, when every
// one of them is a character of Windows-1252 (a file saved in that legacy
// encoding, most likely); none otherwise. Bytes within `changes` (in
// document order), which replace them anyway, do not count.
void addLegacyChanges(std::string_view d, std::vector<Change>& changes)
{
    const auto* begin = reinterpret_cast<const unsigned char*>(d.data());
    const auto* end = begin + d.size();
    std::vector<Change> found;
    auto other = changes.begin();
    for (const unsigned char* p = begin; p < end;) {
        const auto at = std::size_t(p - begin);
        while (other != changes.end() && other->end <= at) ++other;
        if (other != changes.end() && other->begin <= at) {
            p = begin + other->end;
            continue;
        }
        if (*p < 0x80) {
            // Plain ASCII, the common case, eight bytes at a time up to the next change.
            const unsigned char* stop = other != changes.end() ? begin + other->begin : end;
            std::uint64_t word = 0;
            while (stop - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0)) p += 8;
            if (p < stop && *p < 0x80) ++p;
            continue;
        }
        if (const std::size_t n = utf8SequenceLength(p, end); n != 0) {
            p += n;
            continue;
        }
        Change change{std::size_t(p - begin), 0, {}, "legacy-encoding",
                      "re-encode the text from Windows-1252 to UTF-8"};
        for (; p < end && *p >= 0x80 && utf8SequenceLength(p, end) == 0; ++p) {
            const char32_t c = fromWindows1252(*p);
            if (c == 0) return;
            appendCodePoint(change.after, c);
        }
        change.end = std::size_t(p - begin);
        found.push_back(std::move(change));
    }
    changes.insert(changes.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
}

// Adds the change that makes the well-formed value at `at` suit `setting`,
// when it is plain: a quoted true or false for the boolean, a number for a text.
void addValueChange(std::string_view d, std::size_t at, Setting setting, std::vector<Change>& changes)
{
    if (at >= d.size()) return;
    if (isBoolean(setting) && d[at] == '"') {
        const std::size_t end = stringEnd(d, at);
        std::string word;
        for (const char c : d.substr(at + 1, end - at - 2)) word.push_back(lower(c));
        if (word == "true" || word == "false") {
            changes.push_back({at, end, word, "quoted-boolean", "write the boolean without quotes"});
        }
    } else if (!isBoolean(setting) && (isDigit(d[at]) || d[at] == '-')) {
        std::size_t end = at;
        while (end < d.size() && isWordByte(d[end])) ++end;
        changes.push_back({at, end, "\"" + std::string(d.substr(at, end - at)) + "\"", "unquoted-number",
                           "put the number in quotes: the setting takes a text"});
    }
}

// Tells whether the raw text `raw` is written like a Windows path.
constexpr bool looksLikeWindowsPath(std::string_view raw) noexcept
{
    const bool drive = raw.size() >= 3 && ((raw[0] >= 'a' && raw[0] <= 'z') || (raw[0] >= 'A' && raw[0] <= 'Z')) &&
                       raw[1] == ':' && raw[2] == '\\';
    return drive || raw.starts_with("\\\\");
}

// Tells which bytes of the safely repaired document the safe fixes `safe`
// (of the original, in document order) put there. Asked in increasing
// order, it walks the fixes once for all the asks.
class WrittenBytes {
public:
    explicit WrittenBytes(const std::vector<Fix>& safe) : safe_(safe) {}

    // Tells whether a safe fix wrote the escape at `repaired`: only a fix
    // that turns a raw control character into an escape writes one, and a
    // text rewritten whole (from single quotes) keeps the author's escapes.
    bool at(std::size_t repaired)
    {
        while (next_ < safe_.size() && start() + safe_[next_].after.size() <= repaired) {
            delta_ += std::ptrdiff_t(safe_[next_].after.size()) - std::ptrdiff_t(safe_[next_].length);
            ++next_;
        }
        if (next_ == safe_.size() || start() > repaired) return false;
        const std::string_view kind = safe_[next_].kind;
        return kind == "tab-in-string" || kind == "control-in-string";
    }

private:
    std::size_t start() const { return std::size_t(std::ptrdiff_t(safe_[next_].offset) + delta_); }

    const std::vector<Fix>& safe_;
    std::size_t next_ = 0;       // the first fix that may still hold an ask
    std::ptrdiff_t delta_ = 0;   // how far the repaired document runs ahead of the original before it
};

// Adds, for the well-formed text at `open` that `setting` takes, when it
// names a path, the doubling of each backslash whose escape (\b, \f, \n,
// \r or \t) puts a control character into it, as a Windows path written
// with single backslashes does. An escape that a safe fix wrote (for a raw
// tab) is not the author's and keeps its backslash.
void addControlChanges(std::string_view d, std::size_t open, Setting setting, WrittenBytes& written,
                       std::vector<Change>& changes)
{
    const std::size_t close = stringEnd(d, open);
    const std::string_view raw = d.substr(open + 1, close - open - 2);
    if (!isPathSetting(setting) && !looksLikeWindowsPath(raw)) return;
    const std::size_t base = open + 1;
    for (std::size_t i = 0; i + 1 < raw.size(); ++i) {
        if (raw[i] != '\\') continue;
        if (std::string_view("bfnrt").find(raw[i + 1]) != npos && !written.at(base + i)) {
            changes.push_back({base + i, base + i, "\\", "control-character", "double the backslash"});
        }
        ++i;
    }
}

// Returns the changes of the unsafe fixes to `d`, a document that loads,
// whose members that select a setting are `members` and which the safe
// fixes `safe` made (none when it is the original), in document order and
// not overlapping.
std::vector<Change> unsafeChanges(std::string_view d, const std::vector<MemberEvent>& members,
                                  const std::vector<std::size_t>& otherKeys, const std::vector<Fix>& safe)
{
    std::vector<Change> changes;
    WrittenBytes written(safe);
    for (const MemberEvent& m : members) {
        if (!m.stored) {
            addValueChange(d, m.valueOffset, m.setting, changes);
        } else if (m.kind == ValueKind::string) {
            addControlChanges(d, m.valueOffset, m.setting, written, changes);
        }
    }
    // The reader names every other top-level key, in document order.
    WrittenBytes writtenInRenamed(safe);
    for (const std::size_t key : otherKeys) {
        const std::size_t end = stringEnd(d, key);
        if (const std::optional<Setting> setting = likelySetting(d.substr(key + 1, end - key - 2))) {
            changes.push_back({key, end, "\"" + std::string(settingKey(*setting)) + "\"", "near-miss-key",
                               "rename the key to the setting it is close to"});
            // The value, once the key selects the setting, may not suit it.
            std::size_t value = end;
            while (value < d.size() && (isBlank(d[value]) || d[value] == '\n' || d[value] == '\r' || d[value] == ':')) {
                ++value;
            }
            addValueChange(d, value, *setting, changes);
            // A path it then names gets its control escapes doubled, as the
            // member would have if the key had been spelt right.
            if (value < d.size() && d[value] == '"' && !isBoolean(*setting)) {
                addControlChanges(d, value, *setting, writtenInRenamed, changes);
            }
        }
    }
    const auto byStart = [](const Change& a, const Change& b) { return a.begin < b.begin; };
    if (!std::is_sorted(changes.begin(), changes.end(), byStart)) {
        std::stable_sort(changes.begin(), changes.end(), byStart);
    }
    const auto found = std::ptrdiff_t(changes.size());
    addLegacyChanges(d, changes);
    // Both parts are in order: a merge keeps it, in linear time.
    std::inplace_merge(changes.begin(), changes.begin() + found, changes.end(), byStart);
    // Where two meet (a misspelt key that holds a legacy byte), the first wins.
    std::vector<Change> kept;
    for (Change& change : changes) {
        if (kept.empty() || change.begin >= kept.back().end) kept.push_back(std::move(change));
    }
    return kept;
}

// Returns the changes of the unsafe fixes to `d`, the document that the safe
// fixes `safe` made, in document order and not overlapping; none unless it loads.
std::vector<Change> unsafeChanges(std::string_view d, const std::vector<Fix>& safe)
{
    Config config;
    MemberLog log;
    std::vector<std::size_t> otherKeys;
    const ReadResult result = detail::decodeReportingKeys(d, config, &log, otherKeys);
    if (result.code != ReadCode::ok && result.code != ReadCode::wrongType) return {};
    return unsafeChanges(d, log.members, otherKeys, safe);
}

// Turns `changes` to `repaired` into fixes of the original document, from
// which the safe fixes `safe` made `repaired`. A change that meets a safe fix
// takes it in: the unsafe fix then replaces the original bytes of both with
// what both make of them, and `absorbed` marks that safe fix.
std::vector<Fix> toOriginal(std::string_view repaired, const std::vector<Fix>& safe,
                            const std::vector<Change>& changes, std::vector<bool>& absorbed)
{
    std::vector<Fix> fixes;
    absorbed.assign(safe.size(), false);
    std::size_t k = 0;       // the first safe fix not yet passed
    std::ptrdiff_t delta = 0;  // how far `repaired` runs ahead of the original before fix k
    const auto startOf = [&](std::size_t j) { return std::size_t(std::ptrdiff_t(safe[j].offset) + delta); };
    for (std::size_t i = 0; i < changes.size(); ++i) {
        std::size_t r0 = changes[i].begin;
        std::size_t r1 = changes[i].end;
        while (k < safe.size() && startOf(k) + safe[k].after.size() <= r0) {
            delta += std::ptrdiff_t(safe[k].after.size()) - std::ptrdiff_t(safe[k].length);
            ++k;
        }
        std::size_t o0;
        if (k < safe.size() && startOf(k) <= r0) {
            r0 = startOf(k);
            o0 = safe[k].offset;
        } else {
            o0 = std::size_t(std::ptrdiff_t(r0) - delta);
        }
        const std::size_t first = i;
        for (bool grew = true; grew;) {
            grew = false;
            while (k < safe.size() && startOf(k) < r1) {
                r1 = std::max(r1, startOf(k) + safe[k].after.size());
                absorbed[k] = true;
                delta += std::ptrdiff_t(safe[k].after.size()) - std::ptrdiff_t(safe[k].length);
                ++k;
                grew = true;
            }
            while (i + 1 < changes.size() && changes[i + 1].begin < r1) {
                r1 = std::max(r1, changes[++i].end);
                grew = true;
            }
        }
        Fix fix;
        fix.kind = changes[first].kind;
        fix.message = changes[first].message;
        fix.safety = FixSafety::unsafe;
        fix.offset = o0;
        fix.length = std::size_t(std::ptrdiff_t(r1) - delta) - o0;
        std::size_t position = r0;
        for (std::size_t j = first; j <= i; ++j) {
            fix.after.append(repaired.substr(position, changes[j].begin - position));
            fix.after += changes[j].after;
            position = changes[j].end;
        }
        fix.after.append(repaired.substr(position, r1 - position));
        fixes.push_back(std::move(fix));
    }
    return fixes;
}

}  // namespace

std::vector<Fix> unsafeFixesOf(std::string_view document, const std::vector<MemberEvent>& members,
                               const std::vector<std::size_t>& otherKeys)
{
    std::vector<bool> absorbed;
    std::vector<Fix> fixes = toOriginal(document, {}, unsafeChanges(document, members, otherKeys, {}), absorbed);
    describe(document, fixes);
    return fixes;
}

namespace {

// What one scan of a document in UTF-8 finds.
struct Scan {
    std::vector<Fix> fixes;  // in document order
    std::string_view refusal;
};

// Finds the safe fixes of a document in UTF-8 (or in bytes that are no
// wider encoding), whose tokens `tokens` holds.
Scan scanUtf8(const syntax::Tree& tokens)
{
    SafeFixes found = findSafeFixes(tokens, false);
    if (found.dedentAfterCommaMatters) {
        SafeFixes again = findSafeFixes(tokens, true);
        if (!again.strayed) found = std::move(again);
    }
    return {std::move(found.fixes), found.refusal};
}

// Returns the unsafe fixes of `repaired`, which the fixes `made` of the
// original document made of it, as fixes of the original; `absorbed` tells
// which of `made` they take in.
std::vector<Fix> unsafeFixesIn(std::string_view repaired, const std::vector<Fix>& made, std::vector<bool>& absorbed)
{
    const std::vector<Change> changes = unsafeChanges(repaired, made);
    if (changes.empty()) return {};
    return toOriginal(repaired, made, changes, absorbed);
}

// Finishes the repair of `document` from the fixes of its scan: `made`, those
// made (in document order), and `guessed`, those that rest on the indentation
// and are not; `repaired` is `document` with `made` applied, and `unsafe`
// the unsafe fixes of it that unsafeFixesIn gives, with `absorbed`. They are
// made too when `makeUnsafe`, and `repaired` is then read only without them.
Repair finishUtf8(std::string_view document, std::vector<Fix> made, std::vector<Fix> guessed, std::string repaired,
                  std::vector<Fix> unsafe, const std::vector<bool>& absorbed, bool makeUnsafe,
                  std::string_view refusal)
{
    Repair repair;
    repair.refusal = refusal;
    if (unsafe.empty()) {
        repair.applied = std::move(made);
        repair.document = std::move(repaired);
    } else if (makeUnsafe) {
        for (std::size_t i = 0; i < made.size(); ++i) {
            if (!absorbed[i]) unsafe.push_back(std::move(made[i]));
        }
        std::stable_sort(unsafe.begin(), unsafe.end(), inDocumentOrder);
        repair.applied = std::move(unsafe);
        repair.document = applyFixes(document, repair.applied);
    } else {
        repair.applied = std::move(made);
        repair.available = std::move(unsafe);
        repair.document = std::move(repaired);
    }
    if (!guessed.empty()) {
        repair.available.insert(repair.available.end(), std::make_move_iterator(guessed.begin()),
                                std::make_move_iterator(guessed.end()));
        std::stable_sort(repair.available.begin(), repair.available.end(), inDocumentOrder);
    }
    describe(document, repair.applied);
    describe(document, repair.available);
    return repair;
}

// Repairs a document in UTF-8 (or in bytes that are no wider encoding),
// whose tokens `tokens` holds.
Repair repairUtf8(const syntax::Tree& tokens, bool unsafe)
{
    const std::string_view document = tokens.document;
    Scan scan = scanUtf8(tokens);
    // The fixes that rest on the indentation are made only on request.
    std::vector<Fix> made;
    std::vector<Fix> guessed;
    for (Fix& fix : scan.fixes) (fix.safety == FixSafety::safe || unsafe ? made : guessed).push_back(std::move(fix));
    std::string repaired = applyFixes(document, made);
    std::vector<bool> absorbed;
    std::vector<Fix> unsafeFixes = unsafeFixesIn(repaired, made, absorbed);
    return finishUtf8(document, std::move(made), std::move(guessed), std::move(repaired), std::move(unsafeFixes),
                      absorbed, unsafe, scan.refusal);
}

// Repairs a document in UTF-8 both ways from one scan of it, whose tokens `tokens` holds.
Repairs repairUtf8BothWays(const syntax::Tree& tokens)
{
    const std::string_view document = tokens.document;
    Scan scan = scanUtf8(tokens);
    std::vector<Fix> made;
    std::vector<Fix> guessed;
    for (const Fix& fix : scan.fixes) (fix.safety == FixSafety::safe ? made : guessed).push_back(fix);
    std::string repaired = applyFixes(document, made);
    std::vector<bool> absorbed;
    std::vector<Fix> unsafeFixes = unsafeFixesIn(repaired, made, absorbed);
    Repairs repairs;
    if (!guessed.empty()) {
        std::string all = applyFixes(document, scan.fixes);
        std::vector<bool> allAbsorbed;
        std::vector<Fix> allUnsafe = unsafeFixesIn(all, scan.fixes, allAbsorbed);
        repairs.unsafe = finishUtf8(document, std::move(scan.fixes), {}, std::move(all), std::move(allUnsafe),
                                    allAbsorbed, true, scan.refusal);
    } else if (!unsafeFixes.empty()) {
        // Nothing rests on the indentation: both ways make the same fixes
        // first, and find the same unsafe ones in what they make.
        repairs.unsafe = finishUtf8(document, made, {}, {}, unsafeFixes, absorbed, true, scan.refusal);
    }
    repairs.safe = finishUtf8(document, std::move(made), std::move(guessed), std::move(repaired),
                              std::move(unsafeFixes), absorbed, false, scan.refusal);
    return repairs;
}

// Returns the one fix that re-encodes the whole of `document` as `utf8`.
Fix reencoding(std::string_view document, std::string after, FixSafety safety)
{
    Fix fix;
    fix.kind = "wide-encoding";
    fix.safety = safety;
    fix.length = document.size();
    fix.before = std::string(document);
    fix.after = std::move(after);
    fix.message = "re-encode the file as UTF-8";
    return fix;
}

// Returns the repair of `document`, whose bytes look wide but carry no
// mark: without it they may be something else, and only a person can tell.
Repair unmarkedWide(std::string_view document, WideEncoding encoding)
{
    Repair repair;
    repair.document = std::string(document);
    repair.refusal = wideAdvice(encoding);
    return repair;
}

// Returns the repair of `document`, in a wider encoding, from `inner`, the
// repair of its text in UTF-8, and `unsafeText`, that text with the unsafe
// fixes made too (read only when `inner` leaves some for them). Every
// character is kept: the mistakes of the text are mended with the
// re-encoding, in the one edit that rewrites the file.
Repair wideRepair(std::string_view document, Repair inner, const std::string& unsafeText)
{
    Repair repair;
    const bool guessed = std::any_of(inner.applied.begin(), inner.applied.end(),
                                     [](const Fix& fix) { return fix.safety == FixSafety::unsafe; });
    repair.refusal = inner.refusal;
    repair.document = inner.document;
    repair.applied.push_back(reencoding(document, std::move(inner.document),
                                        guessed ? FixSafety::unsafe : FixSafety::safe));
    if (!inner.available.empty()) repair.available.push_back(reencoding(document, unsafeText, FixSafety::unsafe));
    return repair;
}

// Returns the tokens of `document`.
syntax::Tree tokensOf(std::string_view document)
{
    syntax::Tree tokens;
    tokens.document = document;
    syntax::tokenize(tokens);
    return tokens;
}

}  // namespace

Repair repairDocument(std::string_view document, bool unsafe)
{
    const WideStart start = wideStartOf(document);
    if (start.encoding == WideEncoding::none) return repairUtf8(tokensOf(document), unsafe);
    const std::optional<std::string> utf8 = start.markLength != 0 ? wideToUtf8(document, start) : std::nullopt;
    if (!utf8) return unmarkedWide(document, start.encoding);
    const syntax::Tree tokens = tokensOf(*utf8);
    Repair inner = repairUtf8(tokens, unsafe);
    const std::string unsafeText = inner.available.empty() ? std::string() : repairUtf8(tokens, true).document;
    return wideRepair(document, std::move(inner), unsafeText);
}

Repairs repairBothWays(std::string_view document)
{
    const WideStart start = wideStartOf(document);
    if (start.encoding == WideEncoding::none) return repairUtf8BothWays(tokensOf(document));
    const std::optional<std::string> utf8 = start.markLength != 0 ? wideToUtf8(document, start) : std::nullopt;
    if (!utf8) return {unmarkedWide(document, start.encoding), std::nullopt};
    Repairs inner = repairUtf8BothWays(tokensOf(*utf8));
    if (!inner.unsafe) return {wideRepair(document, std::move(inner.safe), std::string()), std::nullopt};
    const std::string unsafeText = inner.unsafe->document;
    return {wideRepair(document, std::move(inner.safe), unsafeText),
            wideRepair(document, std::move(*inner.unsafe), unsafeText)};
}

Repair repairDocument(const syntax::Tree& tokens, bool unsafe)
{
    if (wideStartOf(tokens.document).encoding != WideEncoding::none) return repairDocument(tokens.document, unsafe);
    return repairUtf8(tokens, unsafe);
}

Repairs repairBothWays(const syntax::Tree& tokens)
{
    if (wideStartOf(tokens.document).encoding != WideEncoding::none) return repairBothWays(tokens.document);
    return repairUtf8BothWays(tokens);
}

}  // namespace kestrum::tool
