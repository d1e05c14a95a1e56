// The diagnostics engine's cost on hostile documents, each shape at a size
// and at eight times it: many comments, misspelt keys, wrong types, control
// escapes in paths, bytes that are not UTF-8 (one long text, or many texts),
// and mistakes of every kind. Linear time shows as the same MB/s at both
// sizes; the real benchmark documents, which load, show its cost beside the
// reader's own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"

namespace {

// A hostile shape: the members repeated, in an object.
struct Shape {
    const char* name;
    const char* member;
};

constexpr Shape kShapes[] = {
    {"comments", "  // a comment\n  \"a\": 1,\n"},
    {"near_miss_keys", "  \"olgLevle\": \"x\",\n"},
    {"wrong_types", "  \"logLevel\": 1,\n"},
    {"quoted_booleans", "  \"webserverSecure\": \"true\",\n"},
    {"control_escapes", "  \"logFilePath\": \"C:\\new\\table.txt\",\n"},
    {"bad_bytes_many_texts", "  \"a\": \"\xFF" "a\xFE\",\n"},
    {"mistakes", "  'a': True, b = [1,,2,],\n"},
    // Texts with words between them on one line, each of which might pair
    // its quotes with the next ones'.
    {"texts_on_one_line", "\"v\" x "},
};

std::string document(const Shape& shape, std::size_t members)
{
    std::string d = "{\n";
    for (std::size_t i = 0; i < members; ++i) d += shape.member;
    d += "  \"z\": 0\n}\n";
    return d;
}

// One text of `count` bytes that are not UTF-8, each after an ASCII one.
std::string longBadText(std::size_t count)
{
    std::string d = "{\"logLevel\": \"";
    for (std::size_t i = 0; i < count; ++i) d += "\xFF" "a";
    return d + "\"}";
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void diagnoseBench(benchmark::State& state, const std::string* d)
{
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<kestrum::Diagnostic> diagnostics = kestrum::diagnose(*d);
        found = diagnostics.size();
        benchmark::DoNotOptimize(diagnostics.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * d->size()));
    state.counters["diagnostics"] = double(found);
    state.counters["KiB"] = double(d->size()) / 1024;
}

void readerBench(benchmark::State& state, const std::string* d)
{
    for (auto _ : state) {
        kestrum::Config config;
        benchmark::DoNotOptimize(kestrum::decodeConfig(*d, config).code);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * d->size()));
}

}  // namespace

int main(int argc, char** argv)
{
    static std::vector<std::pair<std::string, std::string>> documents;
    for (const Shape& shape : kShapes) {
        for (const std::size_t members : {5000, 40000}) {
            documents.emplace_back(std::string(shape.name) + "/" + std::to_string(members), document(shape, members));
        }
    }
    for (const std::size_t count : {40000, 320000}) {
        documents.emplace_back("bad_bytes_one_text/" + std::to_string(count), longBadText(count));
    }
    for (const auto& [name, d] : documents) {
        benchmark::RegisterBenchmark(("diagnose/" + name).c_str(), diagnoseBench, &d)->Unit(benchmark::kMillisecond);
    }
    // The real documents beside the project, read in place, which load.
    static std::vector<std::pair<std::string, std::string>> real;
    const std::filesystem::path corpus = std::filesystem::path(KESTRUM_SOURCE_DIR) / ".." / "shared" / "corpus";
    for (const char* name : {"canada.json", "citm_catalog.json", "twitter.json"}) {
        if (std::filesystem::is_regular_file(corpus / name)) real.emplace_back(name, slurp(corpus / name));
    }
    for (const auto& [name, d] : real) {
        benchmark::RegisterBenchmark(("diagnose/" + name).c_str(), diagnoseBench, &d)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("reader/" + name).c_str(), readerBench, &d)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
