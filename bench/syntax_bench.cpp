// The syntax tree's build time and size: on the real benchmark documents
// beside the project, on the generated ones (the indented configuration and
// the long texts among them), and on hostile shapes at a size and at eight
// times it, where linear time shows as the same MB/s at both. The counter
// "tree_bytes_per_byte" is the tree's memory for each byte of the document:
// all of its token and node storage as allocated, spare capacity included
// (the document itself, which the tree views, is not counted).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "documents.hpp"
#include "syntax/tree.hpp"

namespace {

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void parseBench(benchmark::State& state, const std::string* d)
{
    std::size_t bytes = 0;
    for (auto _ : state) {
        const kestrum::syntax::Tree tree = kestrum::syntax::parse(*d);
        bytes = tree.storageBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * d->size()));
    state.counters["tree_bytes_per_byte"] = d->empty() ? 0 : double(bytes) / double(d->size());
    state.counters["KiB"] = double(d->size()) / 1024;
}

// A hostile shape, repeated `count` times.
std::string repeated(std::string_view open, std::string_view unit, std::string_view close, std::size_t count)
{
    std::string d(open);
    for (std::size_t i = 0; i < count; ++i) d += unit;
    return d += close;
}

}  // namespace

int main(int argc, char** argv)
{
    static std::vector<std::pair<std::string, std::string>> documents;
    const std::filesystem::path corpus = std::filesystem::path(KESTRUM_SOURCE_DIR) / ".." / "shared" / "corpus";
    for (const char* name : {"canada.json", "citm_catalog.json", "twitter.json"}) {
        if (std::filesystem::is_regular_file(corpus / name)) documents.emplace_back(name, slurp(corpus / name));
    }
    for (kestrum::bench::Document& d : kestrum::bench::makeDocuments()) {
        documents.emplace_back("generated/" + d.name, std::move(d.bytes));
    }
    const struct {
        const char* name;
        const char* open;
        const char* unit;
        const char* close;
    } shapes[] = {
        {"deep_arrays", "", "[", ""},
        {"deep_members", "", "{\"a\":", ""},
        {"stray_bytes", "{", "@ ", "}"},
        {"unclosed_texts", "{\n", "\"a\": \"b\n", "}"},
        {"conflict_markers", "{\n", "<<<<<<< a\n\"a\": 1\n=======\n\"a\": 2\n>>>>>>> b\n", "}"},
        {"missing_closers", "{\n", "  \"a\": {\n    \"b\": 1,\n", "}"},
        {"punctuation", "", "[{,:}]", ""},
    };
    for (const auto& shape : shapes) {
        for (const std::size_t count : {50000, 400000}) {
            documents.emplace_back(std::string("hostile/") + shape.name + "/" + std::to_string(count),
                                   repeated(shape.open, shape.unit, shape.close, count));
        }
    }
    for (const auto& [name, d] : documents) {
        benchmark::RegisterBenchmark(("parse/" + name).c_str(), parseBench, &d)->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
