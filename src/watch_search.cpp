// Reads the places of the search as the watcher sees them and turns one
// reading into a reload and a report, or into nothing when nothing changed.
#include "watch_search.hpp"

#include <mutex>
#include <utility>

#include "diagnostics/file_diagnosis.hpp"
#include "file.hpp"
#include "kestrum/json_reader.hpp"
#include "swap_settings.hpp"

namespace kestrum {

bool sameReads(const std::vector<CandidateRead>& a, const std::vector<CandidateRead>& b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].candidate != b[i].candidate || a[i].path != b[i].path || a[i].read.code != b[i].read.code ||
            a[i].read.systemError != b[i].read.systemError || a[i].bytes != b[i].bytes) {
            return false;
        }
    }
    return true;
}

std::vector<CandidateRead> readCandidates(std::string_view configFileName, int last, ProcessFacts& facts)
{
    std::vector<CandidateRead> reads;
    for (int index = 1; index <= last; ++index) {
        CandidatePath candidate = candidatePath(index, configFileName, facts);
        if (!candidate.path) continue;
        CandidateRead read{index, std::move(*candidate.path), {}, {}};
        read.read = readWholeFile(read.path, read.bytes);
        if (!read.read.ok()) read.bytes.clear();
        reads.push_back(std::move(read));
    }
    return reads;
}

std::optional<WatchEvent> WatchedSearch::settle(const std::vector<CandidateRead>& reads, Config& live, bool force,
                                                Loaded* loaded)
{
    // Each candidate in turn into a fresh record, as loadConfig reads them.
    Config fresh;
    std::vector<ReadResult> results;
    std::size_t winner = reads.size();
    for (std::size_t i = 0; i < reads.size() && winner == reads.size(); ++i) {
        ReadResult result = reads[i].read;
        if (result.ok()) {
            Config decoded;
            result = decodeConfig(reads[i].bytes, decoded);
            if (result.ok()) {
                swapSettings(fresh, decoded);
                winner = i;
            }
        }
        results.push_back(result);
    }

    // The file the outcome is about: the one that loaded, else the one
    // followed, else the first that could be read, else the last tried.
    std::size_t target = winner;
    if (target == reads.size()) {
        for (std::size_t i = 0; i < reads.size(); ++i) {
            if (reads[i].candidate == followed_) target = i;
        }
    }
    if (target == reads.size() && followed_ == 0) {
        for (std::size_t i = reads.size(); i-- > 0;) {
            if (reads[i].read.ok() || target == reads.size()) target = i;
        }
    }

    std::vector<PassedOver> passedOver;
    for (std::size_t i = 0; i < results.size() && i != winner; ++i) {
        PassedOver passed{reads[i].candidate, reads[i].path, results[i], {}};
        if (results[i].code != ReadCode::io) passed.diagnostics = diagnose(reads[i].bytes);
        passedOver.push_back(std::move(passed));
    }
    if (loaded != nullptr) {
        loaded->status = winner == reads.size() ? Status{kErrorNotFound} : Status{};
        loaded->candidate = winner == reads.size() ? 0 : reads[winner].candidate;
        loaded->path = winner == reads.size() ? std::string() : reads[winner].path;
        loaded->passedOver = passedOver;
    }
    if (target == reads.size()) return std::nullopt;

    const CandidateRead& about = reads[target];
    const ReadResult& result = results[target];
    const WatchOutcome outcome = target == winner  ? WatchOutcome::loaded
                                 : about.read.ok() ? WatchOutcome::refused
                                                   : WatchOutcome::gone;
    Key key{outcome, about.candidate, about.path, result.code, result.systemError, about.bytes};
    if (!force && last_ == key) return std::nullopt;

    WatchEvent event;
    event.outcome = outcome;
    event.candidate = about.candidate;
    event.path = about.path;
    if (outcome == WatchOutcome::loaded) {
        const std::lock_guard<std::mutex> hold(live.executionLock);
        swapSettings(live, fresh);
        followed_ = about.candidate;
    } else {
        event.diagnosis.verdict = result;
        if (outcome == WatchOutcome::gone) {
            event.diagnosis = diagnoseRead(result, {});
        } else {
            event.diagnosis.document = about.bytes;
            event.diagnosis.diagnostics = passedOver[target].diagnostics;
        }
    }
    passedOver.resize(std::min(passedOver.size(), target));
    event.passedOver = std::move(passedOver);
    last_ = std::move(key);
    return event;
}

}  // namespace kestrum
