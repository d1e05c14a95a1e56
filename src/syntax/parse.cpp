// The recovering parse: builds the tree over the tokens in one pass, with an
// explicit stack of open containers instead of recursion. After a fault it
// resumes at the next comma, closer, opener, or line that starts like a
// member (`"key":`); and where a closer is missing, a member at or left of
// the indentation of the line that opened its object closes that object, so
// that one fault hides no other.
#include "syntax/tree.hpp"

#include <algorithm>

namespace kestrum::syntax {
namespace {

constexpr bool isKeyLike(TokenKind k) noexcept
{
    return k == TokenKind::string || k == TokenKind::singleString || k == TokenKind::typographicString ||
           k == TokenKind::word ||
           k == TokenKind::number || k == TokenKind::literal || k == TokenKind::unclosedString;
}

constexpr bool startsValue(TokenKind k) noexcept
{
    return isKeyLike(k) || k == TokenKind::openBrace || k == TokenKind::openBracket;
}

constexpr bool isCloser(TokenKind k) noexcept
{
    return k == TokenKind::closeBrace || k == TokenKind::closeBracket;
}

enum class State : std::uint8_t { expectValue, afterValue, expectKey, expectColon, done };

// An open node: the document, a container or a member.
struct Frame {
    Index node;
    NodeKind kind;
    State state;
    std::size_t openIndent = 0;   // indentation of the line that opened a container
    std::size_t memberIndent = 0; // indentation of its first element that starts a line, plus one (0: none yet)
    bool commaUnknown = false;    // what ended the last element (an error, a container that never
                                  // closed) may hold the comma after it
};

class Parser {
public:
    Parser(Tree& tree, bool byIndentation) : t_(tree), n_(tree.tokenCount()), byIndentation_(byIndentation) {}

    // Tells whether a container was left without its closer.
    [[nodiscard]] bool leftOpen() const noexcept { return leftOpen_; }

    void run()
    {
        t_.clearNodes(n_ / 3 + 4);
        t_.closeNode(t_.addNode(NodeKind::document, 0, 0), Index(n_), 0);
        stack_.push_back({0, NodeKind::document, State::expectValue});
        while (!stack_.empty()) step();
    }

private:
    // Moves `pos_` to the next significant token, noting whether it starts
    // its line and the indentation of its line.
    void skipTrivia()
    {
        while (pos_ < n_ && isTrivia(t_.kind(pos_))) {
            const std::string_view text = t_.tokenText(pos_);
            const TokenKind kind = t_.kind(pos_);
            if (kind == TokenKind::whitespace || kind == TokenKind::blockComment) {
                const std::size_t br = text.find_last_of("\r\n");
                if (br != std::string_view::npos) {
                    lineStart_ = true;
                    // The indentation is the whitespace after the last break, up to a comment.
                    indent_ = kind == TokenKind::whitespace ? text.size() - br - 1 : 0;
                }
            }
            ++pos_;
        }
    }

    TokenKind kindAt(std::size_t i) const noexcept { return i < n_ ? t_.kind(i) : TokenKind::stray; }

    // Tells whether the next significant token after `i` is a colon.
    bool colonAfter(std::size_t i) const noexcept
    {
        const std::size_t next = t_.significantFrom(i + 1);
        return next < n_ && t_.kind(next) == TokenKind::colon;
    }

    // Tells whether the key-like token `i`, with no colon after it, still
    // reads as a key: a value or a stray character follows on its line (a
    // colon left out or mistyped), or the object or the document ends.
    bool keyWithoutColon(std::size_t i) const noexcept
    {
        std::size_t next = i + 1;
        bool sameLine = true;
        for (; next < n_ && isTrivia(t_.kind(next)); ++next) {
            if (t_.tokenText(next).find_first_of("\r\n") != std::string_view::npos) sameLine = false;
        }
        if (next >= n_ || isCloser(t_.kind(next))) return true;
        return sameLine && (startsValue(t_.kind(next)) || t_.kind(next) == TokenKind::stray);
    }

    // Tells whether the token at `pos_` starts a line and reads like the start of a member.
    bool memberLineStart() const noexcept { return lineStart_ && isKeyLike(kindAt(pos_)) && colonAfter(pos_); }

    // Consumes the token at `pos_`.
    void take()
    {
        end_ = pos_ + 1;
        ++pos_;
        lineStart_ = false;
    }

    Index open(NodeKind kind, std::uint8_t flags)
    {
        return t_.addNode(kind, flags, Index(pos_));
    }

    void close(Index node)
    {
        t_.closeNode(node, Index(std::max<std::size_t>(end_, t_.node(node).firstToken)), Index(t_.nodeCount()));
    }

    // Adds an error node of the token at `pos_` alone.
    void errorToken()
    {
        const Index node = open(NodeKind::error, 0);
        take();
        close(node);
    }

    // Adds an error node of the tokens from `pos_` up to the next place where
    // the structure can resume (always at least one token).
    void errorRun(bool inObject)
    {
        stack_.back().commaUnknown = true;
        const Index node = open(NodeKind::error, 0);
        do {
            take();
            skipTrivia();
            if (pos_ >= n_) break;
            const TokenKind k = t_.kind(pos_);
            if (isCloser(k) || k == TokenKind::comma || k == TokenKind::openBrace || k == TokenKind::openBracket ||
                k == TokenKind::conflictMarker) {
                break;
            }
            if (inObject && memberLineStart()) break;
            if (!inObject && lineStart_ && startsValue(k)) break;
        } while (true);
        close(node);
    }

    // Starts the value at `pos_`: a scalar is made at once, a container opened.
    void startValue(std::uint8_t flags)
    {
        const TokenKind k = t_.kind(pos_);
        if (k == TokenKind::openBrace || k == TokenKind::openBracket) {
            Frame frame{0, k == TokenKind::openBrace ? NodeKind::object : NodeKind::array,
                        k == TokenKind::openBrace ? State::expectKey : State::expectValue};
            frame.openIndent = lineIndent_;
            frame.node = open(frame.kind, flags);
            take();
            stack_.push_back(frame);
            return;
        }
        const Index node = open(NodeKind::scalar, flags);
        take();
        close(node);
    }

    // Tells whether a container of `kind` is open below the top of the stack.
    bool openBelow(NodeKind kind) const noexcept
    {
        for (std::size_t i = stack_.size() - 1; i-- > 0;) {
            if (stack_[i].kind == kind) return true;
        }
        return false;
    }

    // Closes the container on top of the stack, whose closer is missing.
    void closeMissing()
    {
        Frame& frame = stack_.back();
        t_.addFlags(frame.node, missingCloser);
        leftOpen_ = true;
        close(frame.node);
        pop(true);
    }

    // Closes the container on top of the stack with the closer at `pos_`.
    void closeHere()
    {
        take();
        close(stack_.back().node);
        pop(false);
    }

    void pop(bool missing)
    {
        stack_.pop_back();
        if (!stack_.empty()) stack_.back().commaUnknown = missing;
    }

    // Notes the indentation of the line of the token at `pos_` when it starts one.
    void noteLine()
    {
        if (lineStart_) lineIndent_ = indent_;
    }

    void step()
    {
        skipTrivia();
        noteLine();
        Frame& frame = stack_.back();
        switch (frame.kind) {
        case NodeKind::document: document(frame); return;
        case NodeKind::object: object(frame); return;
        case NodeKind::array: array(frame); return;
        default: member(frame); return;
        }
    }

    void document(Frame& frame)
    {
        if (pos_ >= n_) {
            t_.closeNode(0, Index(n_), Index(t_.nodeCount()));
            stack_.pop_back();
            return;
        }
        const TokenKind k = t_.kind(pos_);
        if (frame.state == State::afterValue) {
            // Whatever follows the top-level value is one error.
            const Index node = open(NodeKind::error, 0);
            end_ = t_.significantBefore(n_) + 1;
            pos_ = n_;
            close(node);
            return;
        }
        if (startsValue(k)) {
            frame.state = State::afterValue;
            startValue(0);
            return;
        }
        errorToken();
    }

    void object(Frame& frame)
    {
        if (pos_ >= n_) {
            closeMissing();
            return;
        }
        const TokenKind k = t_.kind(pos_);
        // A member at or left of the indentation that opened this object,
        // whose members stood further in, belongs to an outer object.
        if (byIndentation_ && memberLineStart() && frame.memberIndent > frame.openIndent + 1 &&
            indent_ <= frame.openIndent && openBelow(NodeKind::object)) {
            closeMissing();
            return;
        }
        if (punctuation(frame, k, State::expectKey)) return;
        const bool after = frame.state == State::afterValue;
        const std::uint8_t comma = after && !frame.commaUnknown ? missingComma : 0;
        if (isKeyLike(k) && (colonAfter(pos_) || (!after && keyWithoutColon(pos_)))) {
            noteMember(frame);
            frame.state = State::afterValue;
            frame.commaUnknown = false;
            const Index node = open(NodeKind::member, comma);
            take();
            stack_.push_back({node, NodeKind::member, State::expectColon});
            return;
        }
        if (k == TokenKind::openBrace || k == TokenKind::openBracket) {
            noteMember(frame);
            frame.state = State::afterValue;
            frame.commaUnknown = false;
            const Index node = open(NodeKind::member, std::uint8_t(comma | missingKey | missingColon));
            stack_.push_back({node, NodeKind::member, State::expectValue});
            return;
        }
        errorRun(true);
    }

    // Reads the token `k` at `pos_` where the container `frame` reads it alike
    // whatever it holds: its own closer, the other one, a comma (after which
    // it is in `afterComma`) and a conflict marker. False for any other token.
    bool punctuation(Frame& frame, TokenKind k, State afterComma)
    {
        const bool object = frame.kind == NodeKind::object;
        if (k == (object ? TokenKind::closeBrace : TokenKind::closeBracket)) {
            closeHere();
            return true;
        }
        if (k == (object ? TokenKind::closeBracket : TokenKind::closeBrace)) {
            // The other closer ends the containers within the one it closes.
            if (openBelow(object ? NodeKind::array : NodeKind::object)) {
                closeMissing();
            } else {
                errorToken();
            }
            return true;
        }
        if (k == TokenKind::comma) {
            if (frame.state == State::afterValue) {
                frame.state = afterComma;
                take();
            } else {
                errorToken();
            }
            return true;
        }
        if (k == TokenKind::conflictMarker) {
            errorToken();
            return true;
        }
        return false;
    }

    void noteMember(Frame& frame)
    {
        if (frame.memberIndent == 0 && lineStart_) frame.memberIndent = indent_ + 1;
    }

    void member(Frame& frame)
    {
        const Index node = frame.node;
        if (frame.state == State::done) {
            // A value that never closed stands for the member too: the comma
            // that ended it is inside it.
            const bool carried = frame.commaUnknown;
            close(node);
            pop(carried);
            return;
        }
        const TokenKind k = kindAt(pos_);
        const bool atEnd = pos_ >= n_;
        if (frame.state == State::expectColon) {
            if (!atEnd && k == TokenKind::colon) {
                take();
                frame.state = State::expectValue;
                return;
            }
            if (!atEnd && startsValue(k) && !memberLineStart() && !lineStart_) {
                t_.addFlags(node, missingColon);
                frame.state = State::expectValue;
                return;
            }
            if (!atEnd && (k == TokenKind::stray || k == TokenKind::conflictMarker) && !lineStart_) {
                errorToken();
                return;
            }
            t_.addFlags(node, missingColon | missingValue);
            close(node);
            pop(false);
            return;
        }
        if (atEnd || isCloser(k) || k == TokenKind::comma || memberLineStart()) {
            t_.addFlags(node, missingValue);
            close(node);
            pop(false);
            return;
        }
        if (startsValue(k)) {
            frame.state = State::done;
            startValue(0);
            return;
        }
        errorToken();
    }

    void array(Frame& frame)
    {
        if (pos_ >= n_) {
            closeMissing();
            return;
        }
        const TokenKind k = t_.kind(pos_);
        if (memberLineStart() && openBelow(NodeKind::object)) {
            closeMissing();
            return;
        }
        if (punctuation(frame, k, State::expectValue)) return;
        if (startsValue(k)) {
            const bool after = frame.state == State::afterValue && !frame.commaUnknown;
            frame.state = State::afterValue;
            frame.commaUnknown = false;
            startValue(after ? missingComma : 0);
            return;
        }
        errorRun(false);
    }

    Tree& t_;
    const std::size_t n_;
    std::vector<Frame> stack_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;        // one past the last token consumed
    bool lineStart_ = true;      // no significant token since the last line break
    std::size_t indent_ = 0;     // indentation of the current line, when known
    std::size_t lineIndent_ = 0; // indentation of the line of the last significant token that started one
    const bool byIndentation_;   // a member left of its object's indentation closes the object
    bool leftOpen_ = false;
};

}  // namespace

void parseTokens(Tree& tree)
{
    // The indentation tells where a container ends only where a closer is
    // missing: a document whose closers all match is read by them alone,
    // however it is indented.
    Parser plain(tree, false);
    plain.run();
    if (plain.leftOpen()) Parser(tree, true).run();
    tree.fitNodes();
}

Tree parse(std::string_view document)
{
    Tree tree;
    tree.document = document;
    tokenize(tree);
    parseTokens(tree);
    return tree;
}

}  // namespace kestrum::syntax
