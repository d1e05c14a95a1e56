// Setting aside the faults that no fix mends: merge conflicts, texts that
// never close, and whatever the reader still stops at once the rest is mended.
#include "diagnostics/recovery.hpp"

#include <algorithm>

#include "diagnostics/hints.hpp"

namespace kestrum {
namespace {

using syntax::NodeKind;
using syntax::TokenKind;

constexpr bool isLineBreak(char c) noexcept { return c == '\n' || c == '\r'; }

}  // namespace

Recovery::Recovery(std::string_view document) : Recovery(syntax::parse(document)) {}

Recovery::Recovery(syntax::Tree tokens)
    : document_(tokens.document), tree_(std::move(tokens)), masked_(document_)
{
    if (tree_.nodeCount() == 0) syntax::parseTokens(tree_);
    const std::string_view document = document_;
    const syntax::Tree& t = tree_;
    // While the faults are gathered, ranges are only appended; they are put
    // in order once, at the end, so that many faults cost no more than a sort.
    building_ = true;
    // One finding for each conflict: its first marker, naming where it ends.
    std::optional<std::size_t> open;
    for (std::size_t i = 0; i < t.tokenCount(); ++i) {
        if (t.kind(i) != TokenKind::conflictMarker) continue;
        const std::size_t begin = t.tokenStart(i);
        const char c = document[begin];
        blank(begin, t.tokenEnd(i));
        // Each side ends as the file would after the conflict is resolved, so
        // where members meet across a marker between sides, a comma joins them.
        if (c == '=' || c == '|') {
            const std::size_t before = t.significantBefore(i);
            const std::size_t after = t.significantFrom(i + 1);
            const auto joins = [&](std::size_t token, bool opening) {
                if (token >= t.tokenCount()) return false;
                const TokenKind k = t.kind(token);
                return k != TokenKind::comma && k != TokenKind::conflictMarker &&
                       (opening ? k != TokenKind::openBrace && k != TokenKind::openBracket
                                : k != TokenKind::closeBrace && k != TokenKind::closeBracket);
            };
            if (joins(before, true) && joins(after, false)) masked_[begin] = ',';
        }
        if (c == '<' || !open) {
            HardFault fault{"merge-conflict", begin, begin + 7, {}, {}, {}, {}};
            fault.message = "a merge-conflict marker: the file holds both sides of a conflict";
            fault.hint = tool::syntaxHint(t, document, {ReadCode::syntax, begin, {}, 0}).value_or("");
            faults_.push_back(std::move(fault));
            open = faults_.size() - 1;
            conflicts_.push_back({begin, begin, {}});
        }
        if (c == '=' || c == '|') conflicts_.back().sides.push_back(begin);
        conflicts_.back().end = t.tokenEnd(i);
        if (c == '>' && open) {
            HardFault& first = faults_[*open];
            if (first.begin != begin) {
                first.message += ", which ends at ";
                first.place = begin;
            }
            open.reset();
        }
    }
    // An unclosed text takes its element with it: what follows it on the
    // next lines was read inside out.
    std::size_t next = 0;
    std::vector<std::size_t> path{0};
    for (std::size_t n = 1; n < t.nodeCount(); ++n) {
        while (t.nextSibling(path.back()) <= n) path.pop_back();
        path.push_back(n);
        const syntax::Node node = t.node(n);
        if (node.kind != NodeKind::scalar && node.kind != NodeKind::error) continue;
        for (std::size_t i = node.firstToken; i < node.endToken; ++i) {
            if (t.kind(i) != TokenKind::unclosedString || t.tokenStart(i) < next) continue;
            // Named where the text runs out, at the line break or the end,
            // as the reader names it.
            const std::size_t end = t.tokenEnd(i);
            const std::size_t width = end == document.size() ? 0 : document.substr(end, 2) == "\r\n" ? 2 : 1;
            HardFault fault{"unclosed-string", end, end + width, {}, {}, t.tokenStart(i), {}};
            if (width == 0) {
                fault.message = "this text never ends";
                fault.hint = "the string opened at ";
                fault.tail = " never ends: add the closing '\"'";
            } else {
                fault.message = "this text runs over a line break";
                fault.hint = "a string cannot run over a line break: close the string opened at ";
                fault.tail = " with '\"' on its line, or write the break as \\n";
            }
            fault.placeInHint = true;
            faults_.push_back(std::move(fault));
            maskElement(path);
            next = std::max(next, maxEnd_);
            break;
        }
    }
    building_ = false;
    std::sort(ranges_.begin(), ranges_.end());
    std::vector<std::pair<std::size_t, std::size_t>> merged;
    for (const auto& r : ranges_) {
        if (!merged.empty() && r.first <= merged.back().second) {
            merged.back().second = std::max(merged.back().second, r.second);
        } else {
            merged.push_back(r);
        }
    }
    ranges_ = std::move(merged);
}

bool Recovery::acrossConflict(std::size_t a, std::size_t b) const noexcept
{
    const auto it = std::upper_bound(conflicts_.begin(), conflicts_.end(), a,
                                     [](std::size_t at, const Conflict& c) { return at < c.begin; });
    if (it == conflicts_.begin()) return false;
    const Conflict& c = *std::prev(it);
    if (a < c.begin || b >= c.end) return false;
    const auto side = [&](std::size_t at) { return std::upper_bound(c.sides.begin(), c.sides.end(), at) - c.sides.begin(); };
    return side(a) != side(b);
}

bool Recovery::masks(std::size_t begin, std::size_t end) const noexcept
{
    const auto it = std::upper_bound(ranges_.begin(), ranges_.end(), begin,
                                     [](std::size_t at, const auto& r) { return at < r.second; });
    return it != ranges_.end() && it->first < std::max(end, begin + 1);
}

bool Recovery::setAsideAt(std::size_t offset, std::optional<HardFault> fault)
{
    if (masks(offset, offset + 1)) return false;
    const std::vector<std::size_t> path = elementAt(offset);
    if (path.back() == 0) return false;
    const std::size_t before = ranges_.size();
    maskElement(path);
    if (ranges_.size() == before) return false;
    if (fault) faults_.push_back(std::move(*fault));
    return true;
}

std::vector<std::size_t> Recovery::elementAt(std::size_t offset) const
{
    const syntax::Tree& t = tree_;
    std::vector<std::size_t> path{0};
    for (std::size_t n = 1; n < t.nodeCount();) {
        const bool holds = t.nodeBegin(n) <= offset && offset < std::max(t.nodeEnd(n), t.nodeBegin(n) + 1);
        if (!holds) {
            n = t.nextSibling(n);
            continue;
        }
        while (t.nextSibling(path.back()) <= n) path.pop_back();
        path.push_back(n);
        ++n;  // look among its children for a closer one
    }
    // A comma or closer of a container stands for the element before it
    // (a member that lacks its value, say); its opener, for the container.
    const std::size_t found = path.back();
    const syntax::Node node = t.node(found);
    if ((node.kind != NodeKind::object && node.kind != NodeKind::array) || offset == t.nodeBegin(found)) return path;
    std::size_t before = found;
    for (std::size_t c = found + 1; c < node.subtreeEnd && t.nodeBegin(c) <= offset; c = t.nextSibling(c)) before = c;
    if (before != found) path.push_back(before);
    return path;
}

void Recovery::maskElement(const std::vector<std::size_t>& path)
{
    const syntax::Tree& t = tree_;
    const std::size_t node = path.back();
    const syntax::Node n = t.node(node);
    const std::size_t nodeParent = path[path.size() - 2];
    const NodeKind parentKind = t.nodeKind(nodeParent);
    // The errors that follow the element go with it; a member's value is
    // followed by the member's siblings.
    const std::size_t element = parentKind == NodeKind::member ? nodeParent : node;
    const std::size_t parent = parentKind == NodeKind::member ? path[path.size() - 3] : nodeParent;
    std::size_t last = element;
    std::size_t after = t.nextSibling(element);
    while (after < t.node(parent).subtreeEnd && t.nodeKind(after) == NodeKind::error &&
           t.node(after).firstToken != t.node(after).endToken &&
           t.kind(t.node(after).firstToken) != TokenKind::conflictMarker) {
        last = after;
        after = t.nextSibling(after);
    }
    const std::size_t begin = t.nodeBegin(node);
    const std::size_t end = t.nodeEnd(last);
    if (parentKind == NodeKind::member && n.kind == NodeKind::scalar) {
        // A member's value: a placeholder that sets nothing keeps the member,
        // and a comma that closed the line stays where it was.
        const std::size_t valueEnd = t.nodeEnd(node);
        placeholder(begin, valueEnd);
        if (last != element) {
            std::size_t tail = end;
            while (tail > valueEnd && (document_[tail - 1] == ' ' || document_[tail - 1] == '\t')) --tail;
            const bool comma = tail > valueEnd && document_[tail - 1] == ',';
            blank(valueEnd, comma ? tail - 1 : end);
        }
        return;
    }
    if (n.kind == NodeKind::error || parentKind == NodeKind::document) {
        blank(begin, end);
        return;
    }
    // An element of a container leaves with the comma that separates it.
    std::size_t from = begin, to = end;
    const std::size_t following = t.significantFrom(t.node(last).endToken);
    if (following < t.tokenCount() && t.kind(following) == TokenKind::comma) {
        to = t.tokenEnd(following);
    } else {
        const std::size_t preceding = t.significantBefore(n.firstToken);
        if (preceding < t.tokenCount() && t.kind(preceding) == TokenKind::comma) from = t.tokenStart(preceding);
    }
    blank(from, to);
}

void Recovery::blank(std::size_t begin, std::size_t end)
{
    if (begin >= end) return;
    for (std::size_t i = begin; i < end; ++i) {
        if (!isLineBreak(masked_[i])) masked_[i] = ' ';
    }
    addRange(begin, end);
}

void Recovery::placeholder(std::size_t begin, std::size_t end)
{
    blank(begin, end);
    // A comma that ended the text's line stays, after the placeholder.
    std::size_t last = end;
    while (last > begin && (document_[last - 1] == ' ' || document_[last - 1] == '\t')) --last;
    if (last - begin >= 2 && document_[last - 1] == ',') {
        masked_[last - 1] = ',';
        end = last - 1;
    }
    // null sets nothing; a shorter place takes an empty text, or a zero. It
    // ends where the value ended, so that what follows is placed alike.
    const std::size_t n = end - begin;
    const std::string_view fill = n >= 4 ? "null" : n >= 2 ? "\"\"" : "0";
    // A text continued on the next line keeps its line break.
    if (masked_.find_first_of("\r\n", begin) < end) return;
    masked_.replace(end - fill.size(), fill.size(), fill);
}

void Recovery::addRange(std::size_t begin, std::size_t end)
{
    if (begin >= end) return;
    maxEnd_ = std::max(maxEnd_, end);
    if (building_) {
        ranges_.emplace_back(begin, end);
        return;
    }
    const auto at = std::lower_bound(ranges_.begin(), ranges_.end(), std::make_pair(begin, end));
    const auto it = ranges_.insert(at, {begin, end});
    // Joins the range to its neighbours where they meet.
    auto first = it;
    while (first != ranges_.begin() && std::prev(first)->second >= begin) --first;
    auto past = std::next(it);
    while (past != ranges_.end() && past->first <= end) ++past;
    const std::size_t from = std::min(first->first, begin);
    std::size_t to = end;
    for (auto i = first; i != past; ++i) to = std::max(to, i->second);
    const auto kept = ranges_.erase(std::next(first), past);
    std::prev(kept)->first = from;
    std::prev(kept)->second = to;
}

}  // namespace kestrum
