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

struct Document {
    std::string text;
    std::int64_t version = 0;

    // Returns the analysis of the current text, made on first use.
    [[nodiscard]] const Analysis& analysis();
    // Drops the analysis after a change to the text.
    void changed() { analysis_.reset(); }

private:
    std::unique_ptr<Analysis> analysis_;
};

// One change of a didChange: the text that replaces `range`, or the whole
// document when there is no range.
struct TextChange {
    std::optional<std::pair<TextPosition, TextPosition>> range;
    std::string text;
};

// Applies `change` to `text`, its positions counted in `encoding`; an end
// before the start is taken as the start.
void applyChange(std::string& text, const TextChange& change, Encoding encoding);

class Documents {
public:
    // Opens (or reopens) the document `uri`.
    Document& open(const std::string& uri, std::string text, std::int64_t version);
    // Returns the open document `uri`, or null.
    [[nodiscard]] Document* find(const std::string& uri);
    // Closes `uri`; false when it was not open.
    bool close(const std::string& uri);

private:
    std::map<std::string, Document, std::less<>> open_;
};

}  // namespace kestrum::tool::lsp
