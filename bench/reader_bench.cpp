// Measures the configuration reader, under each kernel this CPU can run and
// into a reused record, beside well-known JSON readers and a simdjson-based
// loader on the same bytes in memory: the real documents of the corpus
// folder first, when it is there, then the generated ones. Each reader's run
// on a document is interleaved with the others' in rounds, and the table
// gives each cell's median in MB/s and the ratios of the kernel that
// decodeConfig chooses to the peers (each the median of the ratios within
// the rounds, since this machine's speed can change between two rounds).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "corpus.hpp"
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

using kestrum::bench::Sample;

constexpr std::string_view kOurs = "kestrum";
const std::string kReused = "kestrum record reused";
const std::string kSimdjsonDom = "simdjson DOM";
const std::string kSimdjsonLoader = "simdjson + record";

bool isOurs(const std::string& reader) { return reader.rfind(kOurs, 0) == 0; }

std::string kernelColumn(kestrum::ScanKernel kernel)
{
    return std::string(kOurs) + " " + std::string(kestrum::kernelName(kernel));
}

std::int64_t totalBytes(const Sample& sample)
{
    std::int64_t total = 0;
    for (const std::string& file : sample.files) total += std::int64_t(file.size());
    return total;
}

void countBytes(benchmark::State& state, const Sample& sample)
{
    state.SetBytesProcessed(std::int64_t(state.iterations()) * totalBytes(sample));
}

// Decodes each document into a fresh record, its texts allocated anew.
template <kestrum::ScanKernel Kernel>
void runKestrum(benchmark::State& state, const Sample& sample)
{
    for (auto _ : state) {
        for (const std::string& bytes : sample.files) {
            kestrum::Config config;
            const kestrum::ReadResult result = kestrum::decodeConfigWith(Kernel, bytes, config);
            if (!result.ok()) state.SkipWithError("kestrum rejected the document");
            benchmark::DoNotOptimize(config.LogLevel.data());
        }
    }
    countBytes(state, sample);
}

// Decodes each document into the same record, as the program does with each
// candidate file, so that its texts keep their capacity.
void runKestrumReused(benchmark::State& state, const Sample& sample)
{
    kestrum::Config config;
    for (auto _ : state) {
        for (const std::string& bytes : sample.files) {
            const kestrum::ReadResult result = kestrum::decodeConfig(bytes, config);
            if (!result.ok()) state.SkipWithError("kestrum rejected the document");
            benchmark::DoNotOptimize(config.LogLevel.data());
        }
    }
    countBytes(state, sample);
}

#if KESTRUM_HAVE_RAPIDJSON
template <unsigned Flags>
void runRapidJson(benchmark::State& state, const Sample& sample)
{
    for (auto _ : state) {
        for (const std::string& bytes : sample.files) {
            rapidjson::Reader reader;
            rapidjson::BaseReaderHandler<> handler;
            rapidjson::MemoryStream stream(bytes.data(), bytes.size());
            const rapidjson::ParseResult ok = reader.Parse<Flags>(stream, handler);
            if (!ok) state.SkipWithError("RapidJSON rejected the document");
        }
    }
    countBytes(state, sample);
}
#endif

#if KESTRUM_HAVE_SIMDJSON
// Copies the documents into simdjson's padded form (once, outside the timed
// loop) and readies a parser for the largest of them.
std::vector<simdjson::padded_string> padAll(benchmark::State& state, const Sample& sample,
                                            simdjson::dom::parser& parser)
{
    std::vector<simdjson::padded_string> padded;
    std::size_t largest = 0;
    for (const std::string& bytes : sample.files) {
        padded.emplace_back(bytes);
        largest = std::max(largest, bytes.size());
    }
    if (parser.allocate(largest, kestrum::kMaxDepth + 1) != simdjson::SUCCESS) {
        state.SkipWithError("simdjson could not allocate");
    }
    return padded;
}

void runSimdjson(benchmark::State& state, const Sample& sample)
{
    simdjson::dom::parser parser;
    const std::vector<simdjson::padded_string> padded = padAll(state, sample, parser);
    for (auto _ : state) {
        for (const simdjson::padded_string& bytes : padded) {
            simdjson::dom::element root;
            if (parser.parse(bytes).get(root) != simdjson::SUCCESS) {
                state.SkipWithError("simdjson rejected the document");
            }
            benchmark::DoNotOptimize(root);
        }
    }
    countBytes(state, sample);
}

// Tells whether `a` and `b` are the same text but for the case of ASCII letters.
bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// Loads the settings as a service would with simdjson: parse, then copy each
// member of the top-level object whose key names a setting into the record.
bool loadWithSimdjson(simdjson::dom::parser& parser, const simdjson::padded_string& bytes, kestrum::Config& config)
{
    simdjson::dom::object top;
    if (parser.parse(bytes).get(top) != simdjson::SUCCESS) return false;
    for (const simdjson::dom::key_value_pair field : top) {
        for (std::size_t i = 0; i < kestrum::kSettingCount; ++i) {
            if (!sameIgnoringCase(field.key, kestrum::kSettingKeys[i])) continue;
            const auto setting = kestrum::Setting(i);
            if (kestrum::isBoolean(setting)) {
                bool value = false;
                if (field.value.get(value) == simdjson::SUCCESS) config.WebserverSecure = value;
            } else {
                std::string_view value;
                if (field.value.get(value) == simdjson::SUCCESS) kestrum::textSetting(config, setting).assign(value);
            }
            break;
        }
    }
    return true;
}

void runSimdjsonLoader(benchmark::State& state, const Sample& sample)
{
    simdjson::dom::parser parser;
    const std::vector<simdjson::padded_string> padded = padAll(state, sample, parser);
    for (auto _ : state) {
        for (const simdjson::padded_string& bytes : padded) {
            kestrum::Config config;
            if (!loadWithSimdjson(parser, bytes, config)) state.SkipWithError("simdjson rejected the document");
            benchmark::DoNotOptimize(config.LogLevel.data());
        }
    }
    countBytes(state, sample);
}
#endif

#if KESTRUM_HAVE_NLOHMANN
void runNlohmann(benchmark::State& state, const Sample& sample)
{
    for (auto _ : state) {
        for (const std::string& bytes : sample.files) {
            if (!nlohmann::json::accept(bytes)) state.SkipWithError("nlohmann rejected the document");
        }
    }
    countBytes(state, sample);
}
#endif

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Collects every run's throughput while the console reporter prints as usual.
class TableReporter : public benchmark::ConsoleReporter {
public:
    // document -> reader -> MB/s of each round
    std::map<std::string, std::map<std::string, std::vector<double>>> rates;

    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
            const std::string name = run.run_name.str();
            const std::size_t slash = name.find('/');
            const auto found = run.counters.find("bytes_per_second");
            if (slash == std::string::npos || found == run.counters.end()) continue;
            rates[name.substr(slash + 1)][name.substr(0, slash)].push_back(found->second.value / 1e6);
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

// Prints `ours / theirs` as a cell: the median over the rounds of the ratio
// within each round, whose runs are close together in time; "-" when either
// is missing.
void printRatio(const std::map<std::string, std::vector<double>>& row, const std::string& ours,
                const std::string& theirs)
{
    const auto a = row.find(ours);
    const auto b = row.find(theirs);
    if (a == row.end() || b == row.end() || a->second.size() != b->second.size()) {
        std::printf(" - |");
        return;
    }
    std::vector<double> ratios;
    for (std::size_t i = 0; i < a->second.size(); ++i) {
        if (b->second[i] > 0) ratios.push_back(a->second[i] / b->second[i]);
    }
    if (ratios.empty()) {
        std::printf(" - |");
        return;
    }
    std::printf(" %.2f |", median(ratios));
}

void printTable(const TableReporter& reporter, const std::vector<Sample>& samples,
                const std::vector<std::string>& readers, int rounds)
{
    const std::string chosen = kernelColumn(kestrum::activeKernel());
    std::printf("\nThroughput in MB/s (10^6 bytes per second), median of %d interleaved rounds;\n", rounds);
    std::printf("ratios: median over the rounds of the ratio within each round\n");
    std::printf("machine: %s, %u cores\n", cpuName().c_str(), std::thread::hardware_concurrency());
    std::printf("kestrum kernel chosen by decodeConfig: %s (ratios below are for it)\n",
                std::string(kestrum::kernelName(kestrum::activeKernel())).c_str());
#if KESTRUM_HAVE_SIMDJSON
    std::printf("simdjson kernel: %s\n", simdjson::get_active_implementation()->name().c_str());
#endif
    std::printf("\n| document |");
    for (const std::string& r : readers) std::printf(" %s |", r.c_str());
    std::printf(" / simdjson DOM | reused / simdjson DOM | / simdjson + record | / fastest peer |\n|---|");
    for (std::size_t i = 0; i < readers.size() + 4; ++i) std::printf("---:|");
    std::printf("\n");
    for (const Sample& sample : samples) {
        const auto found = reporter.rates.find(sample.name);
        if (found == reporter.rates.end()) continue;
        const std::map<std::string, std::vector<double>>& perRound = found->second;
        std::map<std::string, double> row;
        for (const auto& [reader, values] : perRound) row[reader] = median(values);
        std::printf("| %s |", sample.name.c_str());
        std::string fastest;
        for (const std::string& r : readers) {
            const auto cell = row.find(r);
            if (cell == row.end()) {
                std::printf(" - |");
                continue;
            }
            std::printf(" %.0f |", cell->second);
            if (!isOurs(r) && (fastest.empty() || cell->second > row.at(fastest))) fastest = r;
        }
        printRatio(perRound, chosen, kSimdjsonDom);
        printRatio(perRound, kReused, kSimdjsonDom);
        printRatio(perRound, chosen, kSimdjsonLoader);
        printRatio(perRound, chosen, fastest);
        std::printf("\n");
    }
}

// Takes `--name=value` out of the arguments, leaving the rest for Google
// Benchmark; returns the value, or `fallback` when it is not given.
std::string takeOption(int& argc, char** argv, std::string_view name, std::string fallback)
{
    const std::string prefix = "--" + std::string(name) + "=";
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg(argv[i]);
        if (arg.rfind(prefix, 0) != 0) continue;
        fallback = std::string(arg.substr(prefix.size()));
        std::copy(argv + i + 1, argv + argc, argv + i);
        --argc;
        --i;
    }
    return fallback;
}

}  // namespace

int main(int argc, char** argv)
{
    // The corpus folder: --corpus=DIR, else KESTRUM_CORPUS, else the one
    // beside the project.
    const char* fromEnvironment = std::getenv("KESTRUM_CORPUS");
    const std::string corpus =
        takeOption(argc, argv, "corpus", fromEnvironment != nullptr ? fromEnvironment : KESTRUM_DEFAULT_CORPUS);
    const int rounds = std::max(1, std::atoi(takeOption(argc, argv, "rounds", "5").c_str()));

    std::vector<Sample> samples = kestrum::bench::readCorpus(corpus);
    if (samples.empty()) std::printf("no corpus at %s: generated documents only\n", corpus.c_str());
    for (kestrum::bench::Document& doc : kestrum::bench::makeDocuments()) {
        samples.push_back({std::move(doc.name), {std::move(doc.bytes)}});
    }

    struct Reader {
        std::string name;
        void (*run)(benchmark::State&, const Sample&);
    };
    std::vector<Reader> readers;
    // The kernels this CPU can run, widest first.
    const std::pair<kestrum::ScanKernel, void (*)(benchmark::State&, const Sample&)> kernels[] = {
        {kestrum::ScanKernel::avx512, runKestrum<kestrum::ScanKernel::avx512>},
        {kestrum::ScanKernel::avx2, runKestrum<kestrum::ScanKernel::avx2>},
        {kestrum::ScanKernel::sse2, runKestrum<kestrum::ScanKernel::sse2>},
        {kestrum::ScanKernel::scalar, runKestrum<kestrum::ScanKernel::scalar>},
    };
    for (const auto& [kernel, run] : kernels) {
        if (kestrum::kernelSupported(kernel)) readers.push_back({kernelColumn(kernel), run});
    }
    readers.push_back({kReused, runKestrumReused});
    const std::vector<Reader> peers = {
#if KESTRUM_HAVE_RAPIDJSON
        {"RapidJSON", runRapidJson<rapidjson::kParseDefaultFlags>},
        {"RapidJSON+UTF-8", runRapidJson<rapidjson::kParseValidateEncodingFlag>},
#endif
#if KESTRUM_HAVE_SIMDJSON
        {kSimdjsonDom, runSimdjson},
        {kSimdjsonLoader, runSimdjsonLoader},
#endif
#if KESTRUM_HAVE_NLOHMANN
        {"nlohmann accept", runNlohmann},
#endif
    };
    readers.insert(readers.end(), peers.begin(), peers.end());
    // Document by document, and within a document in rounds that each run
    // every reader once (starting with a different one each round), so that
    // the figures compared on one row are taken close together in time on a
    // machine whose speed drifts.
    for (const Sample& sample : samples) {
        for (int round = 0; round < rounds; ++round) {
            for (std::size_t i = 0; i < readers.size(); ++i) {
                const Reader& reader = readers[(i + std::size_t(round)) % readers.size()];
                benchmark::RegisterBenchmark((reader.name + "/" + sample.name).c_str(), reader.run, sample);
            }
        }
    }
    std::vector<std::string> names;
    for (const Reader& reader : readers) names.push_back(reader.name);
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    printTable(reporter, samples, names, rounds);
    return 0;
}
