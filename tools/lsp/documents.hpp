// The documents the client has open: their text as the client last sent it,
// kept up to date by full and incremental changes, and what one pass of the
// diagnostics engine found in each version.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "lsp/text.hpp"

namespace kestrum::tool::lsp {

// What the engine found in one version of a document, read once and kept
// until the text changes.
struct Analysis {
    Diagnosis diagnosis;
};

// Diagnoses `text`.
[[nodiscard]] std::unique_ptr<Analysis> analyse(std::string_view text);

// One change of a didChange: the text that replaces `range`, or the whole
// document when there is no range.
struct TextChange {
    std::optional<std::pair<TextPosition, TextPosition>> range;
    std::string text;
};

// An open document. Its text changes only through reset and apply, which keep
// the line index in step and drop the analysis.
class Document {
public:
    // Returns the text in one piece (from the second call after a change on,
    // without moving any byte).
    [[nodiscard]] std::string_view text() const { return text_.whole(); }
    std::int64_t version = 0;
    // The file on disk starts with a byte-order mark that the text lacks: the
    // editor hid it.
    bool hiddenMark = false;

    // Replaces the whole text.
    void reset(std::string text);
    // Applies `change`, its positions counted in `encoding`; a range whose
    // end comes before its start is taken the other way round.
    void apply(const TextChange& change, Encoding encoding);
    // Returns the byte offset of `position` (see offsetAt).
    [[nodiscard]] std::size_t offsetOf(TextPosition position, Encoding encoding) const
    {
        return lines_.offsetAt(text_, position, encoding);
    }
    // Returns the analysis of the current text, made on first use.
    [[nodiscard]] const Analysis& analysis();

private:
    // Reading moves the gap but not the text it holds.
    mutable GapText text_;
    LineIndex lines_;
    std::unique_ptr<Analysis> analysis_;
};

class Documents {
public:
    // Opens (or reopens) the document `uri`.
    Document& open(const std::string& uri, std::string text, std::int64_t version);
    // Returns the open document `uri`, or null.
    [[nodiscard]] Document* find(const std::string& uri);
    // Closes `uri`; false when it was not open.
    bool close(const std::string& uri);
    // Returns the URIs of the open documents.
    [[nodiscard]] std::vector<std::string> uris() const;

private:
    std::map<std::string, Document, std::less<>> open_;
};

}  // namespace kestrum::tool::lsp
