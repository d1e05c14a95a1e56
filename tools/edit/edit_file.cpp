// The file an edit command acts on, its settings, and its diff or rewrite.
#include "edit/edit_file.hpp"

#include <stdlib.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "check/report.hpp"
#include "cli/operands.hpp"
#include "cli/options.hpp"
#include "diagnostics/position.hpp"
#include "fix/safe_write.hpp"
#include "fix/unified_diff.hpp"
#include "kestrum/json_reader.hpp"
#include "kestrum/path.hpp"
#include "kestrum/search.hpp"

namespace kestrum::tool {
namespace {

// Returns the kestrum beside this tool, symbolic links resolved, as show searches for it.
std::string besideThisTool()
{
    SystemFacts facts;
    const std::string self = facts.executablePath().value_or("kestrum-config");
    const std::string beside = joinPath({directoryOf(self), "kestrum"});
    char* resolved = ::realpath(beside.c_str(), nullptr);
    if (resolved == nullptr) return beside;
    std::string path(resolved);
    std::free(resolved);
    return path;
}

}  // namespace

std::optional<Report> searchReport(const std::optional<std::string>& program, std::string& error)
{
    std::string executable;
    if (program) {
        char* resolved = ::realpath(program->c_str(), nullptr);
        struct stat st {};
        if (resolved != nullptr) {
            executable = resolved;
            std::free(resolved);
        }
        if (executable.empty() || ::stat(executable.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            error = "no program at --program " + *program;
            return std::nullopt;
        }
    } else {
        executable = besideThisTool();
    }
    return showSearch(executable);
}

EditTarget editTarget(const std::optional<std::string>& file, const std::optional<std::string>& program)
{
    if (file) return {operandFile(*file), {}};
    std::string error;
    const std::optional<Report> report = searchReport(program, error);
    if (!report) return {{}, error};
    for (const Candidate& candidate : report->candidates) {
        if (candidate.outcome == Outcome::loaded && candidate.path) {
            writeTo(stderr, "kestrum-config: " + *candidate.path + ", the file the search loads\n");
            return {*candidate.path, {}};
        }
    }
    return {{}, std::string(kNothingLoads)};
}

std::optional<Config> loadedSettings(std::string_view document, std::string* why)
{
    Config config;
    const ReadResult result = decodeConfig(document, config);
    if (result.ok()) return config;
    if (why != nullptr) *why = placeOf(document, result.offset) + ": " + std::string(result.message);
    return std::nullopt;
}

bool sameSettings(const Config& a, const Config& b, std::optional<Setting> except)
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = static_cast<Setting>(i);
        if (setting == except) continue;
        if (isBoolean(setting) ? a.WebserverSecure != b.WebserverSecure : textSetting(a, setting) != textSetting(b, setting)) {
            return false;
        }
    }
    return true;
}

std::string diffOf(std::string_view original, const std::vector<syntax::TextEdit>& edits, std::string_view name,
                   bool colour)
{
    std::vector<Edit> made;
    made.reserve(edits.size());
    for (const syntax::TextEdit& edit : edits) made.push_back({edit.offset, edit.length, edit.replacement});
    const std::string diff = unifiedDiff(original, made, diffName(name));
    return colour ? colouredDiff(diff) : diff;
}

std::string writeFile(const std::string& target, const struct stat& status, std::string_view bytes)
{
    const WriteResult result = replaceFile(target, status, bytes);
    if (result.ok()) return {};
    return std::string(result.replaced ? "written, but " : "not written: ") + std::string(result.step) +
           (result.error == kFileChanged ? std::string() : ": " + std::string(std::strerror(result.error)));
}

}  // namespace kestrum::tool
