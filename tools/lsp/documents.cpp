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
    if (!analysis_) analysis_ = analyse(text());
    return *analysis_;
}

void Document::reset(std::string text)
{
    lines_.rebuild(text);
    text_.assign(std::move(text));
    analysis_.reset();
}

void Document::apply(const TextChange& change, Encoding encoding)
{
    if (!change.range) {
        reset(change.text);
        return;
    }
    // A range whose end comes before its start covers the same text as its
    // two ends the other way round, as editors' own documents take it.
    const std::size_t first = offsetOf(change.range->first, encoding);
    const std::size_t second = offsetOf(change.range->second, encoding);
    const std::size_t begin = std::min(first, second);
    const std::size_t end = std::max(first, second);
    text_.replace(begin, end, change.text);
    lines_.replaced(text_, begin, end, change.text.size());
    analysis_.reset();
}

Document& Documents::open(const std::string& uri, std::string text, std::int64_t version)
{
    Document& document = open_[uri];
    document.reset(std::move(text));
    document.version = version;
    return document;
}

Document* Documents::find(const std::string& uri)
{
    const auto it = open_.find(uri);
    // The pointer stays valid while other documents open and close, until this one is closed.
    return it == open_.end() ? nullptr : &it->second;
}

bool Documents::close(const std::string& uri)
{
    return open_.erase(uri) != 0;
}

std::vector<std::string> Documents::uris() const
{
    std::vector<std::string> out;
    out.reserve(open_.size());
    for (const auto& entry : open_) out.push_back(entry.first);
    return out;
}

}  // namespace kestrum::tool::lsp
