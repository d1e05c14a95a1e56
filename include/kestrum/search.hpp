// The search for the configuration file over its three candidate locations,
// and the loading of one candidate into a settings record.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "kestrum/config.hpp"
#include "kestrum/export.hpp"
#include "kestrum/observer.hpp"
#include "kestrum/result.hpp"

namespace kestrum {

// The directory that candidates 2 and 3 place between their base and the file name.
inline constexpr std::string_view kAppDirectory = "kestrum";
inline constexpr int kCandidateCount = 3;

// The facts about the running process that the search depends on. Each is
// asked for only when the search gets to the candidate that needs it.
class KESTRUM_API ProcessFacts {
public:
    virtual ~ProcessFacts() = default;
    // Returns the resolved path of the running executable, if it can be had.
    virtual std::optional<std::string> executablePath() = 0;
    // Returns the value of the environment variable `name` (a C string);
    // an unset variable reads as the empty text.
    virtual std::string environmentVariable(const char* name) = 0;
    // Returns the current user's home directory, if one can be found.
    virtual std::optional<std::string> homeDirectory() = 0;
};

// The facts of this process: the target of /proc/self/exe, the environment,
// and HOME (or, when that is unset or empty, the password database's entry
// for the real user id).
class KESTRUM_API SystemFacts final : public ProcessFacts {
public:
    std::optional<std::string> executablePath() override;
    std::string environmentVariable(const char* name) override;
    std::optional<std::string> homeDirectory() override;
};

// The path of one candidate, or why it has none.
struct CandidatePath {
    std::optional<std::string> path;
    SkipReason reason = SkipReason::noExecutablePath;
};

// Forms the path of candidate `index` (1 to 3) for `configFileName`.
KESTRUM_API CandidatePath candidatePath(int index, std::string_view configFileName, ProcessFacts& facts);

// Reads the file at `filePath` and decodes it into `configOptionStorage`,
// telling `observer`, if any, what it finds.
KESTRUM_API ReadResult readCandidate(std::string_view filePath, Config& configOptionStorage,
                                     Observer* observer = nullptr);

// Loads the first candidate for `configFileName` that reads and decodes,
// trying in turn the executable's directory, LOCALAPPDATA/kestrum and
// ~/.config/kestrum. Every candidate decodes into `configOptionStorage`,
// which is never cleared. Fails with "Configuration file not found or json
// parsing error" when none loads.
KESTRUM_API Status configReader(std::string_view configFileName, Config& configOptionStorage);

// Runs the same search over the given process facts.
KESTRUM_API Status configReader(std::string_view configFileName, Config& configOptionStorage,
                                ProcessFacts& facts, Observer* observer = nullptr);

}  // namespace kestrum
