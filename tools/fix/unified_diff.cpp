// Builds unified diffs from a document's edits: the lines each edit touches
// make a changed block, and blocks within six lines of each other share a
// hunk, as diff -u groups them.
#include "fix/unified_diff.hpp"

#include <algorithm>
#include <vector>

namespace kestrum::tool {
namespace {

constexpr std::size_t kContext = 3;

// The start of every line of a document; a line holds its line break.
class Lines {
public:
    explicit Lines(std::string_view text) : text_(text)
    {
        if (text.empty()) return;
        starts_.push_back(0);
        for (std::size_t i = 0; i + 1 < text.size(); ++i) {
            if (text[i] == '\n') starts_.push_back(i + 1);
        }
    }

    std::size_t count() const { return starts_.size(); }
    std::size_t begin(std::size_t line) const { return starts_[line]; }
    std::size_t end(std::size_t line) const { return line + 1 < starts_.size() ? starts_[line + 1] : text_.size(); }
    std::string_view text(std::size_t line) const { return text_.substr(begin(line), end(line) - begin(line)); }

    // Returns the line that holds the byte at `offset`; the end of the
    // document belongs to the last line.
    std::size_t of(std::size_t offset) const
    {
        const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
        return std::size_t(after - starts_.begin()) - 1;
    }

private:
    std::string_view text_;
    std::vector<std::size_t> starts_;
};

// Lines of the original replaced as a whole by `replacement`.
struct Block {
    std::size_t first;
    std::size_t last;
    std::string replacement;
};

// Splits `text` into lines that keep their line breaks.
std::vector<std::string_view> splitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t newline = text.find('\n', begin);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
        lines.push_back(text.substr(begin, end - begin));
        begin = end;
    }
    return lines;
}

// Appends one line of a hunk, marking a last line that has no line break.
void appendLine(std::string& out, char prefix, std::string_view line)
{
    out += prefix;
    out += line;
    if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

// Returns a hunk's range of lines as diff writes it: the first line and the
// count, the count left out when it is 1, and the line before when it is 0.
std::string range(std::size_t from, std::size_t count)
{
    if (count == 1) return std::to_string(from + 1);
    return std::to_string(count == 0 ? from : from + 1) + "," + std::to_string(count);
}

// Returns `prefix` and `name` as a header names them: as they are, or, when
// the name holds a blank, a quote, a backslash or a control byte, in double
// quotes with C escapes, which GNU patch and git apply both read.
std::string headerName(std::string_view prefix, std::string_view name)
{
    const bool plain = std::none_of(name.begin(), name.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b <= ' ' || b == 0x7F || c == '"' || c == '\\';
    });
    if (plain) return std::string(prefix) + std::string(name);
    std::string quoted = "\"" + std::string(prefix);
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            quoted += '\\';
            quoted += c;
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (b < ' ' || b == 0x7F) {
            const char octal[] = {'\\', char('0' + (b >> 6)), char('0' + ((b >> 3) & 7)), char('0' + (b & 7)), '\0'};
            quoted += octal;
        } else {
            quoted += c;
        }
    }
    return quoted + "\"";
}

bool changes(std::string_view original, const Edit& edit)
{
    return original.substr(edit.offset, edit.length) != edit.after;
}

// Groups the edits into blocks of whole lines, in document order.
std::vector<Block> blocksOf(std::string_view original, const Lines& lines, std::span<const Edit> edits)
{
    std::vector<Block> blocks;
    const auto lastLine = [&](const Edit& e) { return lines.of(e.length == 0 ? e.offset : e.offset + e.length - 1); };
    std::size_t i = 0;
    while (i < edits.size()) {
        if (!changes(original, edits[i])) {
            ++i;
            continue;
        }
        Block block{lines.of(edits[i].offset), lastLine(edits[i]), {}};
        std::size_t j = i + 1;
        for (;;) {
            while (j < edits.size() && lines.of(edits[j].offset) <= block.last) {
                block.last = std::max(block.last, lastLine(edits[j]));
                ++j;
            }
            const std::size_t from = lines.begin(block.first);
            const std::size_t to = lines.end(block.last);
            block.replacement.clear();
            std::size_t at = from;
            for (std::size_t k = i; k < j; ++k) {
                block.replacement.append(original.substr(at, edits[k].offset - at));
                block.replacement.append(edits[k].after);
                at = edits[k].offset + edits[k].length;
            }
            block.replacement.append(original.substr(at, to - at));
            // A line break removed joins the next line to this block's last.
            const bool open = !block.replacement.empty() && block.replacement.back() != '\n';
            if (!open || block.last + 1 >= lines.count()) break;
            ++block.last;
        }
        // A block that starts where the last ends joins it, so that the
        // lines of one run of changes are all removed and then all added.
        if (!blocks.empty() && blocks.back().last + 1 == block.first) {
            blocks.back().last = block.last;
            blocks.back().replacement += block.replacement;
        } else {
            blocks.push_back(std::move(block));
        }
        i = j;
    }
    return blocks;
}

}  // namespace

std::string applyEdits(std::string_view original, std::span<const Edit> edits)
{
    std::string out;
    out.reserve(original.size());
    std::size_t at = 0;
    for (const Edit& e : edits) {
        out.append(original.substr(at, e.offset - at));
        out.append(e.after);
        at = e.offset + e.length;
    }
    out.append(original.substr(at));
    return out;
}

std::string unifiedDiff(std::string_view original, std::span<const Edit> edits, std::string_view name)
{
    const Lines lines(original);
    std::vector<Block> blocks;
    if (lines.count() == 0) {
        std::string replacement = applyEdits(original, edits);
        if (!replacement.empty()) blocks.push_back({0, 0, std::move(replacement)});
    } else {
        blocks = blocksOf(original, lines, edits);
    }
    if (blocks.empty()) return {};

    std::string out = "--- " + headerName("a/", name) + "\n+++ " + headerName("b/", name) + "\n";
    // How many more lines the new text has than the old before the current block.
    std::ptrdiff_t shift = 0;
    std::size_t b = 0;
    while (b < blocks.size()) {
        // The blocks of one hunk: each within twice the context of the last.
        std::size_t e = b + 1;
        while (e < blocks.size() && blocks[e].first - blocks[e - 1].last - 1 <= 2 * kContext) ++e;
        const bool empty = lines.count() == 0;
        const std::size_t from = empty ? 0 : blocks[b].first - std::min(blocks[b].first, kContext);
        const std::size_t to = empty ? 0 : std::min(lines.count() - 1, blocks[e - 1].last + kContext);
        const std::size_t newFrom = std::size_t(std::ptrdiff_t(from) + shift);
        std::string body;
        std::size_t oldCount = 0;
        std::size_t newCount = 0;
        std::size_t line = from;
        for (std::size_t k = b; k < e; ++k) {
            const Block& block = blocks[k];
            for (; !empty && line < block.first; ++line, ++oldCount, ++newCount) appendLine(body, ' ', lines.text(line));
            if (!empty) {
                for (; line <= block.last; ++line, ++oldCount) appendLine(body, '-', lines.text(line));
            }
            const std::vector<std::string_view> added = splitLines(block.replacement);
            for (const std::string_view a : added) appendLine(body, '+', a);
            newCount += added.size();
            const std::size_t removed = empty ? 0 : block.last - block.first + 1;
            shift += std::ptrdiff_t(added.size()) - std::ptrdiff_t(removed);
        }
        for (; !empty && line <= to; ++line, ++oldCount, ++newCount) appendLine(body, ' ', lines.text(line));
        out += "@@ -" + range(from, oldCount) + " +" + range(newFrom, newCount) + " @@\n";
        out += body;
        b = e;
    }
    return out;
}

std::string_view diffName(std::string_view file)
{
    for (;;) {
        if (file.starts_with("/")) {
            file.remove_prefix(1);
        } else if (file.starts_with("./")) {
            file.remove_prefix(2);
        } else {
            return file;
        }
    }
}

std::string colouredDiff(std::string_view diff)
{
    // A hunk's lines are known by counting them off its range, so that a
    // removed line that starts "--" is never taken for a header.
    std::size_t oldLeft = 0;
    std::size_t newLeft = 0;
    const auto countOf = [](std::string_view range) -> std::size_t {
        const std::size_t comma = range.find(',');
        if (comma == std::string_view::npos) return 1;
        std::size_t count = 0;
        for (const char c : range.substr(comma + 1)) {
            if (c < '0' || c > '9') break;
            count = count * 10 + std::size_t(c - '0');
        }
        return count;
    };
    std::string out;
    out.reserve(diff.size() + diff.size() / 4);
    std::size_t at = 0;
    while (at < diff.size()) {
        std::size_t end = diff.find('\n', at);
        if (end == std::string_view::npos) end = diff.size();
        const std::string_view line = diff.substr(at, end - at);
        at = end + 1;
        std::string_view colour;
        if (line.starts_with('\\')) {
            // "\ No newline at end of file" is a note on the line before.
        } else if (oldLeft == 0 && newLeft == 0) {
            if (line.starts_with("@@ ")) {
                const std::size_t plus = line.find(" +");
                oldLeft = countOf(line.substr(3, plus == std::string_view::npos ? 0 : plus - 3));
                newLeft = plus == std::string_view::npos ? 0 : countOf(line.substr(plus + 2));
                colour = "\x1b[36m";
            } else {
                colour = "\x1b[1m";
            }
        } else if (line.starts_with('-')) {
            --oldLeft;
            colour = "\x1b[31m";
        } else if (line.starts_with('+')) {
            --newLeft;
            colour = "\x1b[32m";
        } else if (line.starts_with(' ')) {
            --oldLeft;
            --newLeft;
        }
        if (!colour.empty() && !line.empty()) {
            out += colour;
            out += line;
            out += "\x1b[m";
        } else {
            out += line;
        }
        if (end < diff.size()) out += '\n';
    }
    return out;
}

}  // namespace kestrum::tool
