// Keeps the open documents and their analyses.
#include "lsp/documents.hpp"

#include <algorithm>

namespace kestrum::tool::lsp {

std::unique_ptr<Analysis> analyse(std::string_view text)
{
    auto analysis = std::make_unique<Analysis>();
    Config scratch;
    analysis->diagnosis = diagnose(text, scratch);
    return analysis;
}

const Analysis& Document::analysis()
{
    if (!analysis_) analysis_ = analyse(text);
    return *analysis_;
}

void applyChange(std::string& text, const TextChange& change, Encoding encoding)
{
    if (!change.range) {
        text = change.text;
        return;
    }
    const std::size_t begin = offsetAt(text, change.range->first, encoding);
    const std::size_t end = std::max(begin, offsetAt(text, change.range->second, encoding));
    text.replace(begin, end - begin, change.text);
}

Document& Documents::open(const std::string& uri, std::string text, std::int64_t version)
{
    Document& document = open_[uri];
    document.text = std::move(text);
    document.version = version;
    document.changed();
    return document;
}

Document* Documents::find(const std::string& uri)
{
    const auto it = open_.find(uri);
    return it == open_.end() ? nullptr : &it->second;
}

bool Documents::close(const std::string& uri)
{
    return open_.erase(uri) != 0;
}

}  // namespace kestrum::tool::lsp
