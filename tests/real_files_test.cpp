// Every kernel against the scalar one on real documents, read in place from
// the corpus folder beside the project (skipped when it is not there): each
// file whole, cut short at points spread through it, and with settings put
// in at its start, so that real shapes of text, nesting and whitespace meet
// each kernel's token index, its walks and its faults.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrum/json_reader.hpp"
#include "test_support.hpp"

namespace kestrum {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> realFiles()
{
    std::vector<fs::path> files;
    const fs::path folder = KESTRUM_REAL_FILES;
    std::error_code error;
    for (fs::directory_iterator it(folder / "configs", error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) files.push_back(it->path());
    }
    for (const char* name : {"twitter.json", "citm_catalog.json", "canada.json"}) {
        if (fs::is_regular_file(folder / name, error)) files.push_back(folder / name);
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the document with settings (one of them escaped, one of the wrong
// type) put in just after its first '{'; unchanged when it has none.
std::string withSettings(const std::string& document)
{
    const std::size_t brace = document.find('{');
    if (brace == std::string::npos) return document;
    std::string out = document;
    out.insert(brace + 1,
               "\n  \"logLevel\": \"d\\u00e9bug\",\n  \"LOGFILEPATH\": \"/var/log/x.log\",\n"
               "  \"webserverSecure\": true,\n  \"latexEngine\": 7,\n");
    return out;
}

TEST(RealFiles, EveryKernelReadsThemAsTheScalarOneDoes)
{
    const std::vector<fs::path> files = realFiles();
    if (files.empty()) GTEST_SKIP() << "no real documents at " << KESTRUM_REAL_FILES;
    for (const fs::path& path : files) {
        SCOPED_TRACE(path.filename().string());
        const std::string whole = readAll(path);
        Config config;
        EXPECT_TRUE(decodeConfigWith(ScanKernel::scalar, whole, config).ok());
        for (const std::string& document : {whole, withSettings(whole)}) {
            testing::expectKernelsAgree(document);
            // Cut short at about forty points, the last just before the end.
            const std::size_t step = std::max<std::size_t>(1, document.size() / 40);
            for (std::size_t cut = step / 2; cut < document.size(); cut += step) {
                SCOPED_TRACE("cut at " + std::to_string(cut));
                testing::expectKernelsAgree(document.substr(0, cut));
            }
            testing::expectKernelsAgree(document.substr(0, document.size() - 1));
        }
    }
}

}  // namespace
}  // namespace kestrum
