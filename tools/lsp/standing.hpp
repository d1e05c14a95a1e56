// Where a document stands in kestrum's search: whether it is one of the three
// candidates, and whether an earlier candidate loads first and shadows it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/result.hpp"

namespace kestrum::tool::lsp {

// The facts the search depends on, as the server sees them: the program from
// the editor's initialisation options, LOCALAPPDATA and the home directory
// from the server's own environment.
struct SearchFacts {
    std::optional<std::string> program;
    std::string localAppData;
    std::optional<std::string> home;
};

// One candidate of the search as it is on disk now.
struct CandidateState {
    int index = 0;
    std::optional<std::string> path;  // none when the search skips it
    bool exists = false;
    ReadResult result;  // how reading it ended, when it exists
};

struct Standing {
    int candidate = 0;                    // 1 to 3; 0 when the document is none of them
    std::vector<CandidateState> earlier;  // the candidates before it (all three when it is none)
    int shadowedBy = 0;                   // the earlier candidate that loads, if any

    // Returns what a hover on the top-level '{' says.
    [[nodiscard]] std::string describe() const;
    // Returns the one-line diagnostic message (empty when not a candidate).
    [[nodiscard]] std::string summary() const;
};

// What reading each earlier candidate gave, kept while a stat of the file
// shows it unchanged, so that a keystroke costs a stat rather than a read.
class CandidateReads {
public:
    // Returns how reading the candidate at `path` ends, read again only when
    // its device, inode, size or times changed.
    [[nodiscard]] ReadResult read(const std::string& path);
    // Forgets every read, for when the client says files changed.
    void forget() { reads_.clear(); }

private:
    struct Signature {
        bool exists = false;
        unsigned long long device = 0, inode = 0, size = 0;
        long long modifiedSeconds = 0, modifiedNanoseconds = 0, changedSeconds = 0, changedNanoseconds = 0;
        bool operator==(const Signature&) const = default;
    };
    struct Entry {
        Signature signature;
        ReadResult result;
    };
    std::map<std::string, Entry, std::less<>> reads_;
};

// Returns the path of the file that `uri` names, for file URIs only.
[[nodiscard]] std::optional<std::string> pathOfUri(std::string_view uri);

// Finds where the file at `path` stands in the search over `facts`, reading
// the earlier candidates through `reads`.
[[nodiscard]] Standing standingOf(const std::string& path, const SearchFacts& facts, CandidateReads& reads);

}  // namespace kestrum::tool::lsp
