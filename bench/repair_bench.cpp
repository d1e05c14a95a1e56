// The repair engine's cost on large documents: one with a mistake of every
// safe kind every 168 bytes or so (16 MiB, 100,000 mistakes), the same
// document once mended (nothing to do), and the real configuration files
// where the machine has them. The cost must stay linear in the size.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diagnostics/repair.hpp"

namespace {

constexpr std::size_t kTargetSize = std::size_t(16) << 20;
constexpr std::size_t kMistakes = 100000;

// Returns a document of about 16 MiB whose members carry `kMistakes`
// mistakes in all, the kinds taken in turn, with filler members between.
std::string makeBrokenDocument()
{
    static const char* const kBroken[] = {
        "  \"a\": 1, // a comment\n",
        "  # a whole-line comment\n",
        "  'single': 'quoted \"text\"',\n",
        "  bare_key: \"x\",\n",
        "  \"trailing\": [1, 2,],\n",
        "  \"doubled\": 1,,\n",
        "  \"missing\": 2\n",
        "  \"equals\" = \"x\",\n",
        "  \"literal\": True,\n",
        "  \"path\": \"C:\\logs\\app.log\",\n",
        "  \"tab\": \"a\tb\",\n",
        "  \"nbsp\":\xC2\xA0" "3,\n",
        "  \"fullwidth\"\xEF\xBC\x9A 4,\n",
        "  \xE2\x80\x9Ctypographic\xE2\x80\x9D: 5,\n",
        "  /* a block comment */ \"b\": null,\n",
    };
    constexpr std::size_t kinds = std::size(kBroken);
    std::string d = "\xEF\xBB\xBF{\n";
    d.reserve(kTargetSize + 4096);
    const std::size_t perMistake = (kTargetSize + kMistakes - 1) / kMistakes;
    for (std::size_t i = 0; i < kMistakes; ++i) {
        const std::size_t start = d.size();
        d += kBroken[i % kinds];
        // A filler member keeps the mistakes apart so that the size comes out right.
        const std::size_t used = d.size() - start + 11;  // and the filler member without its x
        if (used < perMistake) d += "  \"f\": \"" + std::string(perMistake - used, 'x') + "\",\n";
    }
    d += "  \"last\": 0,\n";  // and the closing brace is missing
    return d;
}

std::string slurp(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void repairBench(benchmark::State& state, const std::string* document, bool unsafe)
{
    std::size_t fixes = 0;
    for (auto _ : state) {
        const kestrum::tool::Repair repair = kestrum::tool::repairDocument(*document, unsafe);
        fixes = repair.applied.size();
        benchmark::DoNotOptimize(repair.document.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations() * document->size()));
    state.counters["fixes"] = double(fixes);
    state.counters["MiB"] = double(document->size()) / double(1 << 20);
}

}  // namespace

int main(int argc, char** argv)
{
    static const std::string broken = makeBrokenDocument();
    static const std::string mended = kestrum::tool::repairDocument(broken, false).document;
    benchmark::RegisterBenchmark("repair/16MiB_100k_mistakes", repairBench, &broken, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("repair/16MiB_100k_mistakes_unsafe", repairBench, &broken, true)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("repair/16MiB_mended", repairBench, &mended, false)->Unit(benchmark::kMillisecond);

    // The real files, read in place (../shared from the project's root).
    static std::vector<std::pair<std::string, std::string>> real;
    const std::filesystem::path corpus = std::filesystem::path(KESTRUM_SOURCE_DIR) / ".." / "shared" / "corpus" /
                                         "configs";
    if (std::filesystem::is_directory(corpus)) {
        for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
            if (entry.is_regular_file()) real.emplace_back(entry.path().filename().string(), slurp(entry.path()));
        }
    }
    static std::string realAll;
    for (const auto& [name, bytes] : real) realAll += bytes;
    if (!real.empty()) {
        benchmark::RegisterBenchmark("repair/real_configs_each", [](benchmark::State& state) {
            for (auto _ : state) {
                for (const auto& file : real) {
                    benchmark::DoNotOptimize(kestrum::tool::repairDocument(file.second, false).document.data());
                }
            }
            state.SetBytesProcessed(std::int64_t(state.iterations() * realAll.size()));
            state.counters["files"] = double(real.size());
        })->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
