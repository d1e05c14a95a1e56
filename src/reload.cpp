// The search that loads exactly one file and names it and those it passed
// over, the all-or-nothing reload of one file, and the copy of a record under
// its lock.
#include "kestrum/reload.hpp"

#include <mutex>
#include <new>
#include <utility>

#include "diagnostics/file_diagnosis.hpp"
#include "file.hpp"
#include "kestrum/json_reader.hpp"
#include "swap_settings.hpp"

namespace kestrum {
namespace {

// Reads the file at `path` once into `bytes` and decodes it into a fresh
// record, which replaces the settings of `live` under its lock only when it loads.
ReadResult reloadFrom(const std::string& path, Config& live, std::string& bytes)
{
    if (ReadResult read = readWholeFile(path, bytes); !read.ok()) return read;
    Config fresh;
    const ReadResult result = decodeConfig(bytes, fresh);
    if (!result.ok()) return result;
    // Swapping rather than copying keeps the lock held only for moments and
    // leaves nothing under it that could fail half-way.
    const std::lock_guard<std::mutex> hold(live.executionLock);
    swapSettings(live, fresh);
    return result;
}

}  // namespace

Loaded loadConfig(std::string_view configFileName, Config& into, ProcessFacts& facts)
{
    Loaded loaded;
    try {
        for (int index = 1; index <= kCandidateCount; ++index) {
            CandidatePath candidate = candidatePath(index, configFileName, facts);
            if (!candidate.path) continue;
            std::string bytes;
            ReadResult result = readWholeFile(*candidate.path, bytes);
            Config fresh;
            if (result.ok()) result = decodeConfig(bytes, fresh);
            if (result.ok()) {
                swapSettings(into, fresh);
                loaded.candidate = index;
                loaded.path = std::move(*candidate.path);
                loaded.status = {};
                return loaded;
            }
            PassedOver passed{index, std::move(*candidate.path), result, {}};
            if (result.code != ReadCode::io) passed.diagnostics = diagnose(bytes);
            loaded.passedOver.push_back(std::move(passed));
        }
    } catch (const std::bad_alloc&) {
        // No memory even for a candidate's path: nothing could be loaded.
    }
    loaded.status = {kErrorNotFound};
    return loaded;
}

Loaded loadConfig(std::string_view configFileName, Config& into)
{
    SystemFacts facts;
    return loadConfig(configFileName, into, facts);
}

ReadResult reloadConfig(const std::string& path, Config& live)
{
    std::string bytes;
    return reloadFrom(path, live, bytes);
}

ReadResult reloadConfig(const std::string& path, Config& live, FileDiagnosis& refused)
{
    std::string bytes;
    const ReadResult result = reloadFrom(path, live, bytes);
    if (result.ok()) {
        refused = FileDiagnosis{};
    } else {
        // Only an io result comes from the read itself; any other is the bytes'.
        refused = diagnoseRead(result.code == ReadCode::io ? result : ReadResult{}, std::move(bytes));
    }
    return result;
}

Config snapshot(Config& live)
{
    const std::lock_guard<std::mutex> hold(live.executionLock);
    return Config(live);
}

}  // namespace kestrum
