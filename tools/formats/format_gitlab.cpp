// The gitlab format: a Code Quality report, the JSON array of issues that a
// GitLab CI job hands over as its codequality artifact.
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <tuple>

#include "formats/format.hpp"
#include "check/render.hpp"

namespace kestrum::tool {
namespace {

// Returns the 64-bit FNV-1a hash of `parts`, each ended by a zero byte so
// that no two lists of parts run together alike.
std::uint64_t hashOf(std::initializer_list<std::string_view> parts)
{
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const std::string_view part : parts) {
        for (const char c : part) {
            hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3u;
        }
        hash *= 0x100000001b3u;
    }
    return hash;
}

// Returns `path` as a Code Quality report names a file: relative to the
// working directory, where the job checks the repository out, and
// normalised, so that "./a.json" and "a.json" are one file.
std::string reportedPath(const std::string& path, const std::optional<std::string>& cwd)
{
    std::string normal = normalisedPath(path);
    if (cwd && normal.starts_with('/')) {
        const std::string base = normalisedPath(*cwd);
        if (base != "/" && normal.size() > base.size() && normal.starts_with(base) && normal[base.size()] == '/') {
            return normal.substr(base.size() + 1);
        }
    }
    return normal;
}

}  // namespace

std::string renderGitlab(const std::vector<Report>& reports)
{
    std::string out = "[";
    // Issues alike in file, kind and message are told apart by their order
    // among themselves, not by their line, so that a fingerprint outlives
    // lines added above the problem.
    std::map<std::tuple<std::string, std::string_view, std::string>, std::size_t> seen;
    const std::optional<std::string> cwd = workingDirectory();
    bool first = true;
    for (const Report& report : reports) {
        // The fingerprint hashes the path as reported, so that it does not
        // change with the spelling of the path on the command line.
        const std::string path = reportedPath(checkedPath(report), cwd);
        for (const Finding& f : findingsOf(report)) {
            const std::size_t occurrence = seen[{path, f.rule, f.message}]++;
            char fingerprint[17];
            std::snprintf(fingerprint, sizeof fingerprint, "%016llx",
                          static_cast<unsigned long long>(
                              hashOf({path, f.rule, f.message, std::to_string(occurrence)})));

            out += first ? "\n  " : ",\n  ";
            first = false;
            out += "{\"type\":\"issue\",\"description\":";
            appendQuoted(out, messageWithHint(f));
            out += ",\"check_name\":";
            appendQuoted(out, f.rule);
            out += ",\"fingerprint\":\"";
            out += fingerprint;
            out += "\",\"severity\":\"";
            out += f.severity == Severity::error ? "major" : "minor";
            out += "\",\"location\":{\"path\":";
            appendQuoted(out, path);
            // A file that cannot be read has no line; the report takes its first.
            out += ",\"lines\":{\"begin\":" + std::to_string(f.line == 0 ? 1 : f.line) + "}}}";
        }
    }
    out += first ? "]\n" : "\n]\n";
    return out;
}

}  // namespace kestrum::tool
