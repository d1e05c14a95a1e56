// Reads the real documents of the reader benchmark from a folder.
#include "corpus.hpp"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace kestrum::bench {
namespace {

namespace fs = std::filesystem;

// Reads the whole of `path` into `bytes`; false when it cannot be read.
bool readFile(const fs::path& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    // Stream-buffer iterators copy raw bytes and, unlike operator>>, skip no whitespace, so the
    // sizes counted later are exact.
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Decimal units, switching at one million bytes: 1,730,000 gives "1.7 MB" and 631,000 gives "631
// KB", while anything under 500 bytes rounds to "0 KB".
std::string sizeText(std::size_t bytes)
{
    char text[32];
    if (bytes >= 1000 * 1000) {
        std::snprintf(text, sizeof text, "%.1f MB", double(bytes) / 1e6);
    } else {
        std::snprintf(text, sizeof text, "%.0f KB", double(bytes) / 1e3);
    }
    return text;
}

}  // namespace

std::vector<Sample> readCorpus(const std::string& folder)
{
    std::vector<Sample> samples;
    std::error_code error;
    if (!fs::is_directory(folder, error)) return samples;

    std::vector<fs::path> configs;
    // The error-code overloads keep a missing or unreadable "configs" from throwing: the loop then
    // ends, and the paths gathered so far are still used.
    for (fs::directory_iterator it(fs::path(folder) / "configs", error), end; !error && it != end;
         it.increment(error)) {
        if (it->is_regular_file(error)) configs.push_back(it->path());
    }
    // Directory iteration has no specified order; sorting makes the files decode in the same order
    // on each run.
    std::sort(configs.begin(), configs.end());
    Sample folderSample;
    std::size_t total = 0;
    for (const fs::path& path : configs) {
        std::string bytes;
        // A skipped file counts neither in the total nor in the number of files shown in the
        // label.
        if (!readFile(path, bytes)) continue;
        total += bytes.size();
        folderSample.files.push_back(std::move(bytes));
    }
    if (!folderSample.files.empty()) {
        folderSample.name = "configs/ (" + std::to_string(folderSample.files.size()) + " files, " +
                            sizeText(total) + ")";
        samples.push_back(std::move(folderSample));
    }

    for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
        std::string bytes;
        if (!readFile(fs::path(folder) / name, bytes)) continue;
        // The label needs the size, so it is built before the bytes are moved from.
        const std::string label = std::string(name) + " (" + sizeText(bytes.size()) + ")";
        samples.push_back({label, {std::move(bytes)}});
    }
    return samples;
}

}  // namespace kestrum::bench
