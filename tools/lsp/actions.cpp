// Turns the engine's fixes into workspace edits.
#include "lsp/actions.hpp"

#include <algorithm>
#include <vector>

#include "lsp/publish.hpp"

namespace kestrum::tool::lsp {
namespace {

// Tells whether an action of `kind` is among those `only` asks for.
bool wanted(std::string_view kind, const Json* only)
{
    // A null `only` means no filter, whereas an empty array asks for nothing and matches no kind.
    if (only == nullptr) return true;
    return std::any_of(only->begin(), only->end(), [&](const Json& asked) {
        // Entries that are not strings are passed over, so `get_ref` is never asked for a string
        // that is not there.
        if (!asked.is_string()) return false;
        const std::string& prefix = asked.get_ref<const std::string&>();
        // Kinds form a hierarchy split at dots: "source.fixAll" asks for "source.fixAll.kestrum",
        // but "source.fix" does not, because the next byte is 'A' and not '.'. The size test keeps
        // that index in range.
        return kind == prefix || (kind.starts_with(prefix) && kind.size() > prefix.size() && kind[prefix.size()] == '.');
    });
}

std::string titleOf(const Fix& fix)
{
    std::string title(fix.message);
    // Capitalises a to z only, whatever the locale; a title that starts with another byte stays as
    // it is.
    if (!title.empty() && title[0] >= 'a' && title[0] <= 'z') title[0] = char(title[0] - 'a' + 'A');
    if (fix.safety == FixSafety::unsafe) title += " (unsafe: may change what loads)";
    return title;
}

// Gathers the offsets that the actions' ranges need, to place them all in
// one pass.
class Offsets {
public:
    // Returns an index, not a position: `range` takes these indices once `place` has run.
    std::size_t add(std::size_t offset)
    {
        offsets_.push_back(offset);
        return offsets_.size() - 1;
    }
    // Call this after the last `add` and before the first `range`. It fills `at_` in step with
    // `offsets_`, so one index serves both.
    void place(std::string_view text, Encoding encoding) { at_ = positionsOf(text, offsets_, encoding); }
    Json range(std::size_t begin, std::size_t end) const { return rangeJson(at_[begin], at_[end]); }

private:
    std::vector<std::size_t> offsets_;
    std::vector<TextPosition> at_;
};

Json workspaceEdit(const std::string& uri, Json edits)
{
    return {{"changes", {{uri, std::move(edits)}}}};
}

}  // namespace

Json codeActions(Document& document, const std::string& uri, std::size_t begin, std::size_t end, Encoding encoding,
                 const Json* only)
{
    const Diagnosis& diagnosis = document.analysis().diagnosis;
    const std::vector<Diagnostic>& found = diagnosis.diagnostics;
    const bool quickFixes = wanted("quickfix", only);
    const bool fixAll = wanted(kFixAllKind, only) && !diagnosis.verdict.ok();

    // Which diagnostics the range meets, and each edit's place.
    struct Placed {
        std::size_t begin, end;
    };
    Offsets offsets;
    std::vector<std::size_t> chosen;
    std::vector<Placed> diagnosticAt(found.size());
    std::vector<std::vector<Placed>> fixAt(found.size());
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Diagnostic& diagnostic = found[i];
        const bool meets = diagnostic.begin.offset <= end && diagnostic.end.offset >= begin;
        if (!(quickFixes && meets) && !fixAll) continue;
        if (quickFixes && meets && !diagnostic.fixes.empty()) chosen.push_back(i);
        diagnosticAt[i] = {offsets.add(diagnostic.begin.offset), offsets.add(diagnostic.end.offset)};
        for (const Fix& fix : diagnostic.fixes) {
            fixAt[i].push_back({offsets.add(fix.offset), offsets.add(fix.offset + fix.length)});
        }
    }
    offsets.place(document.text(), encoding);

    auto textEdit = [&](std::size_t i, std::size_t k) {
        return Json{{"range", offsets.range(fixAt[i][k].begin, fixAt[i][k].end)},
                    {"newText", found[i].fixes[k].replacement}};
    };
    Json actions = Json::array();
    for (const std::size_t i : chosen) {
        const Json diagnostic =
            protocolDiagnostic(found[i], offsets.range(diagnosticAt[i].begin, diagnosticAt[i].end), document, encoding);
        for (std::size_t k = 0; k < found[i].fixes.size(); ++k) {
            const Fix& fix = found[i].fixes[k];
            actions.push_back({{"title", titleOf(fix)},
                               {"kind", "quickfix"},
                               {"diagnostics", Json::array({diagnostic})},
                               {"isPreferred", fix.safety == FixSafety::safe},
                               {"edit", workspaceEdit(uri, Json::array({textEdit(i, k)}))}});
        }
    }
    if (fixAll) {
        // Every safe fix, in document order; they never overlap, as the fix
        // command applies them all at once.
        struct Safe {
            std::size_t offset, diagnostic, fix;
        };
        std::vector<Safe> safe;
        for (std::size_t i = 0; i < found.size(); ++i) {
            for (std::size_t k = 0; k < found[i].fixes.size(); ++k) {
                if (found[i].fixes[k].safety == FixSafety::safe) safe.push_back({found[i].fixes[k].offset, i, k});
            }
        }
        std::stable_sort(safe.begin(), safe.end(), [](const Safe& a, const Safe& b) { return a.offset < b.offset; });
        Json edits = Json::array();
        std::size_t reached = 0;
        for (const Safe& s : safe) {
            const Fix& fix = found[s.diagnostic].fixes[s.fix];
            if (fix.offset < reached) continue;
            reached = fix.offset + fix.length;
            edits.push_back(textEdit(s.diagnostic, s.fix));
        }
        if (!edits.empty()) {
            actions.push_back({{"title", "Make every safe fix (as kestrum-config fix does)"},
                               {"kind", kFixAllKind},
                               {"edit", workspaceEdit(uri, std::move(edits))}});
        }
    }
    return actions;
}

}  // namespace kestrum::tool::lsp
