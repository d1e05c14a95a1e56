// The watcher's view of the search: the bytes each place holds, and what a
// fresh reading of them comes to against what was loaded and reported last.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/watcher.hpp"

namespace kestrum {

// What reading one candidate gave: its bytes when the read worked.
struct CandidateRead {
    int candidate = 0;
    std::string path;
    ReadResult read;
    std::string bytes;
};

// Tells whether two readings of the places found the same files with the same bytes.
[[nodiscard]] bool sameReads(const std::vector<CandidateRead>& a, const std::vector<CandidateRead>& b);

// Reads candidates 1 to `last` of `configFileName` that have a path, each once.
[[nodiscard]] std::vector<CandidateRead> readCandidates(std::string_view configFileName, int last,
                                                        ProcessFacts& facts);

// Decides, from one reading of the places, whether the settings change and
// what to report, remembering the file it follows and the outcome it
// reported last.
class WatchedSearch {
public:
    // Returns the last candidate whose changes matter: the one followed, or
    // the last of all while none has loaded.
    [[nodiscard]] int scope() const noexcept { return followed_ == 0 ? kCandidateCount : followed_; }

    // Acts on `reads` (a reading of candidates 1 to scope()): replaces the
    // settings of `live` under its lock when a candidate loads, and returns
    // the event to report, or nothing when the outcome is the one reported
    // last and `force` is false. `loaded`, when given, receives the search's
    // result as loadConfig gives it.
    std::optional<WatchEvent> settle(const std::vector<CandidateRead>& reads, Config& live, bool force,
                                     Loaded* loaded = nullptr);

private:
    // What an outcome was about, to tell a new one from the one reported last.
    struct Key {
        WatchOutcome outcome;
        int candidate;
        std::string path;
        ReadCode code;
        int systemError;
        std::string bytes;

        bool operator==(const Key&) const = default;
    };

    int followed_ = 0;
    std::optional<Key> last_;
};

}  // namespace kestrum
