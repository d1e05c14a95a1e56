// Measures the configuration reader, under each kernel this CPU can run,
// beside well-known JSON readers on the same bytes in memory, then prints a
// table of MB/s and the ratios of the kernel that decodeConfig chooses to
// simdjson's DOM parser, to RapidJSON and to the fastest peer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "documents.hpp"
#include "kestrum/json_reader.hpp"

#if KESTRUM_HAVE_RAPIDJSON
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#endif
#if KESTRUM_HAVE_SIMDJSON
#include <simdjson.h>
#endif
#if KESTRUM_HAVE_NLOHMANN
#include <nlohmann/json.hpp>
#endif

namespace {

using kestrum::bench::Document;

constexpr std::string_view kOurs = "kestrum";

bool isOurs(const std::string& reader) { return reader.rfind(kOurs, 0) == 0; }

std::string kernelColumn(kestrum::ScanKernel kernel)
{
    return std::string(kOurs) + " " + std::string(kestrum::kernelName(kernel));
}

template <kestrum::ScanKernel Kernel>
void runKestrum(benchmark::State& state, const Document& doc)
{
    for (auto _ : state) {
        kestrum::Config config;
        const kestrum::ReadResult result = kestrum::decodeConfigWith(Kernel, doc.bytes, config);
        if (!result.ok()) state.SkipWithError("kestrum rejected the document");
        benchmark::DoNotOptimize(config.LogLevel.data());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.bytes.size()));
}

#if KESTRUM_HAVE_RAPIDJSON
template <unsigned Flags>
void runRapidJson(benchmark::State& state, const Document& doc)
{
    for (auto _ : state) {
        rapidjson::Reader reader;
        rapidjson::BaseReaderHandler<> handler;
        rapidjson::MemoryStream stream(doc.bytes.data(), doc.bytes.size());
        const rapidjson::ParseResult ok = reader.Parse<Flags>(stream, handler);
        if (!ok) state.SkipWithError("RapidJSON rejected the document");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.bytes.size()));
}
#endif

#if KESTRUM_HAVE_SIMDJSON
void runSimdjson(benchmark::State& state, const Document& doc)
{
    // simdjson needs its input padded; the copy is made once, outside the loop.
    const simdjson::padded_string padded(doc.bytes);
    simdjson::dom::parser parser;
    if (parser.allocate(padded.size(), kestrum::kMaxDepth + 1) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not allocate");
        return;
    }
    for (auto _ : state) {
        simdjson::dom::element root;
        if (parser.parse(padded).get(root) != simdjson::SUCCESS) state.SkipWithError("simdjson rejected the document");
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.bytes.size()));
}
#endif

#if KESTRUM_HAVE_NLOHMANN
void runNlohmann(benchmark::State& state, const Document& doc)
{
    for (auto _ : state) {
        if (!nlohmann::json::accept(doc.bytes)) state.SkipWithError("nlohmann rejected the document");
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(doc.bytes.size()));
}
#endif

// Collects each run's throughput while the console reporter prints as usual.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // document -> reader -> MB/s
    std::map<std::string, std::map<std::string, double>> rates;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the benchmark; without, its one run.
        const bool repeated = std::any_of(runs.begin(), runs.end(), [](const Run& run) {
            return run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
        });
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (repeated ? run.aggregate_name != "median" : run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            const std::size_t slash = name.find('/');
            const auto found = run.counters.find("bytes_per_second");
            if (slash == std::string::npos || found == run.counters.end()) continue;
            rates[name.substr(slash + 1)][name.substr(0, slash)] = found->second.value / 1e6;
        }
    }
};

std::string cpuName()
{
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) return line.substr(line.find(':') + 2);
    }
    return "unknown CPU";
}

// Prints `ours / theirs` as a cell, or "-" when either is missing.
void printRatio(const std::map<std::string, double>& row, const std::string& ours, const std::string& theirs)
{
    const auto a = row.find(ours);
    const auto b = row.find(theirs);
    if (a == row.end() || b == row.end() || b->second <= 0) {
        std::printf(" - |");
        return;
    }
    std::printf(" %.2f |", a->second / b->second);
}

void printTable(const TableReporter& reporter, const std::vector<Document>& documents,
                const std::vector<std::string>& readers)
{
    const std::string chosen = kernelColumn(kestrum::activeKernel());
    std::printf("\nThroughput in MB/s (10^6 bytes per second) on %s\n", cpuName().c_str());
    std::printf("kestrum kernel chosen by decodeConfig: %s (ratios below are for it)\n",
                std::string(kestrum::kernelName(kestrum::activeKernel())).c_str());
#if KESTRUM_HAVE_SIMDJSON
    std::printf("simdjson kernel: %s\n", simdjson::get_active_implementation()->name().c_str());
#endif
    std::printf("\n");
    std::printf("| document |");
    for (const std::string& r : readers) std::printf(" %s |", r.c_str());
    std::printf(" / simdjson DOM | / RapidJSON | / fastest peer |\n|---|");
    for (std::size_t i = 0; i < readers.size() + 3; ++i) std::printf("---:|");
    std::printf("\n");
    for (const Document& doc : documents) {
        const auto row = reporter.rates.find(doc.name);
        if (row == reporter.rates.end()) continue;
        std::printf("| %s |", doc.name.c_str());
        std::string fastest;
        for (const std::string& r : readers) {
            const auto cell = row->second.find(r);
            if (cell == row->second.end()) {
                std::printf(" - |");
                continue;
            }
            std::printf(" %.0f |", cell->second);
            if (!isOurs(r) && (fastest.empty() || cell->second > row->second.at(fastest))) fastest = r;
        }
        printRatio(row->second, chosen, "simdjson DOM");
        printRatio(row->second, chosen, "RapidJSON");
        printRatio(row->second, chosen, fastest);
        std::printf("\n");
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::vector<Document> documents = kestrum::bench::makeDocuments();
    struct Reader {
        std::string name;
        void (*run)(benchmark::State&, const Document&);
    };
    std::vector<Reader> readers;
    // The kernels this CPU can run, widest first.
    const std::pair<kestrum::ScanKernel, void (*)(benchmark::State&, const Document&)> kernels[] = {
        {kestrum::ScanKernel::avx512, runKestrum<kestrum::ScanKernel::avx512>},
        {kestrum::ScanKernel::avx2, runKestrum<kestrum::ScanKernel::avx2>},
        {kestrum::ScanKernel::sse2, runKestrum<kestrum::ScanKernel::sse2>},
        {kestrum::ScanKernel::scalar, runKestrum<kestrum::ScanKernel::scalar>},
    };
    for (const auto& [kernel, run] : kernels) {
        if (kestrum::kernelSupported(kernel)) readers.push_back({kernelColumn(kernel), run});
    }
    const std::vector<Reader> peers = {
#if KESTRUM_HAVE_RAPIDJSON
        {"RapidJSON", runRapidJson<rapidjson::kParseDefaultFlags>},
        {"RapidJSON+UTF-8", runRapidJson<rapidjson::kParseValidateEncodingFlag>},
#endif
#if KESTRUM_HAVE_SIMDJSON
        {"simdjson DOM", runSimdjson},
#endif
#if KESTRUM_HAVE_NLOHMANN
        {"nlohmann accept", runNlohmann},
#endif
    };
    readers.insert(readers.end(), peers.begin(), peers.end());
    // Document by document, so that the readers of one document run close
    // together in time on a machine whose speed drifts.
    for (const Document& doc : documents) {
        for (const Reader& reader : readers) {
            benchmark::RegisterBenchmark((reader.name + "/" + doc.name).c_str(), reader.run, doc);
        }
    }
    std::vector<std::string> names;
    for (const Reader& reader : readers) names.push_back(reader.name);
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter, documents, names);
    return 0;
}
