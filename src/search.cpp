// Finds the configuration file among its candidate locations and loads the
// first one that reads and decodes.
#include "kestrum/search.hpp"

#include <new>

#include "file.hpp"
#include "reader_parse.hpp"
#include "kestrum/json_reader.hpp"
#include "kestrum/path.hpp"

namespace kestrum {

// configReader takes the candidates in order, from beside the executable through LOCALAPPDATA to
// the home directory, and stops at the first that loads. candidatePath names each one or says why
// it has none, and readCandidate reads the file whole before decoding it. A failure of either kind
// moves the search on, so a malformed file does not hide a good one behind it.
CandidatePath candidatePath(int index, std::string_view configFileName, ProcessFacts& facts)
{
    switch (index) {
    case 1:
        if (auto exe = facts.executablePath()) return {joinPath({directoryOf(*exe), configFileName})};
        return {std::nullopt, SkipReason::noExecutablePath};
    case 2: {
        // SystemFacts gives an empty text for an unset variable too; joining with it would make a
        // path relative to the working directory.
        const std::string base = facts.environmentVariable("LOCALAPPDATA");
        if (!base.empty()) return {joinPath({base, kAppDirectory, configFileName})};
        return {std::nullopt, SkipReason::noLocalAppData};
    }
    default:
        if (auto home = facts.homeDirectory()) {
            return {joinPath({*home, ".config", kAppDirectory, configFileName})};
        }
        return {std::nullopt, SkipReason::noHomeDirectory};
    }
}

// A file that cannot be read returns before decodeConfig is given the record. An observer hears of
// the bytes before they are decoded.
ReadResult readCandidate(std::string_view filePath, Config& configOptionStorage, Observer* observer)
{
    std::string bytes;
    if (ReadResult read = readWholeFile(filePath, bytes); !read.ok()) return read;
    if (observer == nullptr) return decodeConfig(bytes, configOptionStorage);
    observer->documentRead(bytes);
    const ReadResult result = decodeConfig(bytes, configOptionStorage, observer);
    observer->documentDecoded(result);
    return result;
}

Status _configReaderParse(std::string_view filePath, Config& configOptionStorage)
{
    const ReadResult result = readCandidate(filePath, configOptionStorage);
    if (result.ok()) return {};
    // Syntax, top-level and type failures all come out as undecodable.
    return {result.code == ReadCode::io ? kErrorUnreadable : kErrorUndecodable};
}

Status configReader(std::string_view configFileName, Config& configOptionStorage,
                    ProcessFacts& facts, Observer* observer)
try {
    for (int index = 1; index <= kCandidateCount; ++index) {
        const CandidatePath candidate = candidatePath(index, configFileName, facts);
        if (!candidate.path) {
            if (observer != nullptr) observer->candidateSkipped(index, candidate.reason);
            continue;
        }
        if (observer != nullptr) observer->candidateStarted(index, *candidate.path);
        const ReadResult result = readCandidate(*candidate.path, configOptionStorage, observer);
        if (observer != nullptr) observer->candidateFinished(index, result);
        if (result.ok()) return {};
    }
    // Also returned when files were there but none loaded; only the observer learns why.
    return {kErrorNotFound};
} catch (const std::bad_alloc&) {
    // No memory even for a candidate's path: nothing could be loaded.
    return {kErrorNotFound};
}

Status configReader(std::string_view configFileName, Config& configOptionStorage)
{
    SystemFacts facts;
    return configReader(configFileName, configOptionStorage, facts);
}

}  // namespace kestrum
