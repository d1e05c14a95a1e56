// Places a document among the search's candidates by forming their paths as
// the program does and reading the ones before it.
#include "lsp/standing.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "kestrum/path.hpp"
#include "kestrum/search.hpp"

namespace kestrum::tool::lsp {
namespace {

// The same name is passed to the search for each candidate index; only the directory part differs.
constexpr std::string_view kFileName = "config.json";

// The search's facts as the server has them.
class ServerFacts final : public ProcessFacts {
public:
    // Keeps a reference, not a copy, so the facts must outlive this object.
    explicit ServerFacts(const SearchFacts& facts) : facts_(facts) {}
    std::optional<std::string> executablePath() override { return facts_.program; }
    std::string environmentVariable(const char* name) override
    {
        // Compares the characters rather than the pointers. Any other variable reads as empty,
        // just like an unset one.
        return std::string_view(name) == "LOCALAPPDATA" ? facts_.localAppData : std::string();
    }
    std::optional<std::string> homeDirectory() override { return facts_.home; }

private:
    const SearchFacts& facts_;
};

std::optional<std::string> realPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result, which must be freed here. It fails when
    // the path does not exist, and that becomes nullopt.
    char* resolved = ::realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string result(resolved);
    std::free(resolved);
    return result;
}

std::string absolute(const std::string& path)
{
    if (path.starts_with("/")) return cleanPath(path);
    // With a null buffer getcwd allocates the string itself. If it fails, the base falls back to
    // "/", and freeing the null pointer does nothing.
    char* cwd = ::getcwd(nullptr, 0);
    const std::string base = cwd != nullptr ? cwd : "/";
    std::free(cwd);
    return joinPath({base, path});
}

// Tells whether `a` and `b` name the same file: resolved when both exist,
// else by their clean absolute paths.
bool sameFile(const std::string& a, const std::string& b)
{
    const auto ra = realPath(a);
    const auto rb = realPath(b);
    // Resolved paths see through links. If either side fails to resolve, as with a document not
    // yet saved, the comparison is on the path text alone.
    if (ra && rb) return *ra == *rb;
    return absolute(a) == absolute(b);
}

int hexDigit(char c)
{
    // Gives 0 to 15, so 'c' and 'C' are both 12; -1 marks a character that is no hex digit.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string_view placeOf(int index)
{
    switch (index) {
    case 1: return "beside the program";
    case 2: return "under LOCALAPPDATA";
    default: return "in the home directory";
    }
}

std::string_view verdictOf(const CandidateState& state)
{
    // Must come first: a skipped candidate also has `exists` false and would otherwise be reported
    // as unreadable.
    if (!state.path) {
        return state.index == 1 ? "not known: the editor gave no initializationOptions.program"
                                : state.index == 2 ? "skipped: LOCALAPPDATA is unset or empty"
                                                   : "skipped: no home directory";
    }
    if (!state.exists) return "cannot be read";
    if (state.result.ok()) return "loads";
    if (state.result.code == ReadCode::wrongType) {
        return "does not load (a value of the wrong type); the settings it stored before failing stay "
               "unless a later candidate sets them";
    }
    return "does not load";
}

}  // namespace

std::optional<std::string> pathOfUri(std::string_view uri)
{
    if (!uri.starts_with("file://")) return std::nullopt;
    uri.remove_prefix(7);
    // Drops 9 of the 10 characters matched, leaving the slash that starts the path: "localhost/a"
    // becomes "/a".
    if (uri.starts_with("localhost/")) uri.remove_prefix(9);
    if (!uri.starts_with("/")) return std::nullopt;
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path += uri[i];
            continue;
        }
        // An escape needs two characters after the '%', so a URI ending in "%4" is refused.
        if (i + 2 >= uri.size()) return std::nullopt;
        const int high = hexDigit(uri[i + 1]);
        const int low = hexDigit(uri[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        // For "%20" this is 2 * 16 + 0 = 32, a space. The loop's own increment then steps past the
        // last digit.
        path += char(high * 16 + low);
        i += 2;
    }
    // A decoded "%00" would end the path early once it is passed on as a C string.
    if (path.find('\0') != std::string::npos) return std::nullopt;
    return path;
}

ReadResult CandidateReads::read(const std::string& path)
{
    Signature signature;
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0) {
        signature = {true,
                     static_cast<unsigned long long>(status.st_dev),
                     static_cast<unsigned long long>(status.st_ino),
                     static_cast<unsigned long long>(status.st_size),
                     static_cast<long long>(status.st_mtim.tv_sec),
                     static_cast<long long>(status.st_mtim.tv_nsec),
                     static_cast<long long>(status.st_ctim.tv_sec),
                     static_cast<long long>(status.st_ctim.tv_nsec)};
    }
    const auto it = reads_.find(path);
    if (it != reads_.end() && it->second.signature == signature) return it->second.result;
    Config scratch;
    Entry entry{signature, readCandidate(path, scratch)};
    ReadResult result = entry.result;
    reads_.insert_or_assign(path, std::move(entry));
    return result;
}

Standing standingOf(const std::string& path, const SearchFacts& given, CandidateReads& reads)
{
    // The program's own candidate 1 is beside the file /proc/self/exe names,
    // with every link resolved.
    SearchFacts facts = given;
    if (facts.program) facts.program = realPath(*facts.program).value_or(*facts.program);
    ServerFacts processFacts(facts);
    Standing standing;
    for (int index = 1; index <= kCandidateCount; ++index) {
        CandidateState state;
        state.index = index;
        state.path = candidatePath(index, kFileName, processFacts).path;
        if (state.path && sameFile(*state.path, path)) {
            standing.candidate = index;
            break;
        }
        if (state.path) {
            state.result = reads.read(*state.path);
            state.exists = state.result.code != ReadCode::io;
            if (state.result.ok() && standing.shadowedBy == 0) standing.shadowedBy = index;
        }
        standing.earlier.push_back(std::move(state));
    }
    if (standing.candidate == 0) standing.shadowedBy = 0;
    return standing;
}

std::string Standing::summary() const
{
    if (candidate == 0) return {};
    const std::string self = "candidate " + std::to_string(candidate) + " of kestrum's search (" +
                             std::string(placeOf(candidate)) + ")";
    if (shadowedBy != 0) {
        const CandidateState& first = earlier[std::size_t(shadowedBy - 1)];
        return "This file is " + self + ", but candidate " + std::to_string(shadowedBy) + " (" + *first.path +
               ") loads first: kestrum never reads this file.";
    }
    if (candidate == 1) return "This file is " + self + ": kestrum reads it first.";
    // Without the program there is no telling what candidate 1 is.
    if (!earlier.front().path) {
        return "This file is " + self + ": kestrum reads it unless candidate 1 (beside the program) loads, and " +
               "which file that is, is not known: name the program in the editor's initialization options, as " +
               "{\"program\": \"/usr/bin/kestrum\"}.";
    }
    return "This file is " + self + ": kestrum reads it, as no earlier candidate loads.";
}

std::string Standing::describe() const
{
    std::string text;
    if (candidate == 0) {
        text = "This file is none of kestrum's three candidates; kestrum looks at:\n";
    } else {
        text = summary() + "\n\nThe candidates before it:\n";
        // Candidate 1 has nothing before it, so the list heading is dropped.
        if (earlier.empty()) text = summary() + "\n";
    }
    for (const CandidateState& state : earlier) {
        text += "\n- candidate " + std::to_string(state.index) + " (" + std::string(placeOf(state.index)) + ")";
        if (state.path) text += " `" + *state.path + "`";
        text += ": " + std::string(verdictOf(state));
    }
    return text;
}

}  // namespace kestrum::tool::lsp
