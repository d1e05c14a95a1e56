// Helpers shared by the tests: sentinel-filled records, record comparison,
// the kernels held to the scalar one, temporary directories and a jail for the environment and working directory.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/diagnostics.hpp"
#include "kestrum/result.hpp"

namespace kestrum::testing {

// Settings that a case expects to differ from the sentinels; the boolean is
// written "true" or "false".
using Changes = std::vector<std::pair<Setting, std::string>>;

// Fills every text of `config` with a sentinel ("~" and its key) and the
// boolean with `secure`, so that any write shows.
void fillSentinels(Config& config, bool secure);

// Checks that `config` holds the sentinels of `fillSentinels(config, secure)`
// except for `changes`.
void expectRecord(const Config& config, const Changes& changes, bool secure);

// Checks that the scalar kernel, the plain path that every other kernel must
// match, gives `result` and `config` for `document` too, decoding into a
// record filled as fillSentinels(config, secure) would fill it.
void expectScalarAgrees(std::string_view document, const ReadResult& result, const Config& config, bool secure);

// Checks that diagnosing `document` (into a record filled as
// fillSentinels(config, secure) would fill it) gives decodeConfig's `result`,
// its `config` and its member events, names the fault of a failed verdict as
// one diagnostic, places every diagnostic as positionOf does, and that its
// safe fixes make what the repair makes.
void expectDiagnosisAgrees(std::string_view document, const ReadResult& result, const Config& config, bool secure);

// Returns `document` with those fixes of `diagnostics` made whose safety is
// `safety`, failing the test when two of them overlap.
std::string applyFixes(std::string_view document, const std::vector<Diagnostic>& diagnostics, FixSafety safety);

// Decodes `document` under every other kernel this CPU runs, each into a
// record of sentinels, and checks each against the scalar kernel.
void expectKernelsAgree(std::string_view document);

// Returns `bytes` with every byte outside printable ASCII written as \xHH.
std::string printable(std::string_view bytes);

// What a program run gave.
struct ProgramRun {
    int status = -1;  // exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Starts `program` with `args`, exactly the environment `environment`, the
// working directory `cwd` and standard input from /dev/null; its output goes
// through files in `scratch`.
ProgramRun runProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                      const std::filesystem::path& scratch);

// Runs like runProgram, but with each of the standard descriptors in `closed`
// (0, 1 or 2) closed when the program starts, as some daemons start their
// children; what the program would write to a closed one is lost.
ProgramRun runProgramWithClosed(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                                const std::filesystem::path& scratch, const std::vector<int>& closed);

// Runs like runProgram, but with standard output on a pseudo-terminal; what
// the program wrote there is in `out`.
ProgramRun runProgramOnTerminal(const std::filesystem::path& program, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment, const std::filesystem::path& cwd,
                                const std::filesystem::path& scratch);

// A directory under the system's temporary directory, removed with all it
// holds when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Writes `bytes` to the file `relative` under this directory, creating the
    // directories on the way; returns its full path.
    std::filesystem::path write(const std::filesystem::path& relative, std::string_view bytes) const;

private:
    std::filesystem::path path_;
};

// Sets HOME, LOCALAPPDATA and the working directory for one test and puts
// back what was there when it goes. A nullopt value unsets the variable.
class EnvironmentJail {
public:
    EnvironmentJail(std::optional<std::string> home, std::optional<std::string> localAppData,
                    const std::filesystem::path& workingDirectory);
    ~EnvironmentJail();
    EnvironmentJail(const EnvironmentJail&) = delete;
    EnvironmentJail& operator=(const EnvironmentJail&) = delete;

private:
    std::optional<std::string> savedHome_;
    std::optional<std::string> savedLocalAppData_;
    std::filesystem::path savedWorkingDirectory_;
};

}  // namespace kestrum::testing
