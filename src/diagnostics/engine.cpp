// The diagnostics engine: runs the strict reader and the forgiving repair scan
// over a document and turns what both find into one list, in document order,
// each fault once. Where a fault that no fix mends stops them, the syntax
// tree sets it aside and they go on with the rest of the document.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "diagnostics/characters.hpp"
#include "diagnostics/faults.hpp"
#include "diagnostics/file_diagnosis.hpp"
#include "diagnostics/fix_plan.hpp"
#include "diagnostics/hints.hpp"
#include "diagnostics/position.hpp"
#include "diagnostics/recovery.hpp"
#include "diagnostics/repair.hpp"
#include "diagnostics/suggest.hpp"
#include "diagnostics/wide_text.hpp"
#include "file.hpp"
#include "key_report.hpp"
#include "kestrum/diagnostics.hpp"
#include "kestrum/json_reader.hpp"
#include "syntax/locate.hpp"
#include "utf8.hpp"

namespace kestrum {
namespace {

using tool::stringEnd;

constexpr bool isSpace(char c) noexcept { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Tells whether `c` may stand between a key and its value: the colon, and
// whitespace, that of JSON5 included, which the safe fixes make plain.
constexpr bool betweenKeyAndValue(char c) noexcept { return isSpace(c) || c == ':' || c == '\v' || c == '\f'; }

// Returns the width of the character at `at`, at least one byte.
std::size_t characterWidth(std::string_view d, std::size_t at) noexcept
{
    if (at >= d.size()) return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(d.data());
    const std::size_t n = utf8SequenceLength(p + at, p + d.size());
    return n == 0 ? 1 : n;
}

// Returns the bytes of the fault the reader stopped at, `at`: the character
// there, or, as the reader stops at the first letter that does not spell
// true, false or null, the whole word of an invalid literal.
std::pair<std::size_t, std::size_t> stopSpan(std::string_view d, std::size_t at, std::string_view message) noexcept
{
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    std::size_t begin = at;
    std::size_t end = at;
    if (message == "invalid literal") {
        while (begin > 0 && letter(d[begin - 1])) --begin;
        while (end < d.size() && letter(d[end])) ++end;
    }
    if (end == begin) end = at + characterWidth(d, at);
    return {begin, end};
}

// Returns the name of the control character that the escape letter `e` makes.
std::string_view controlName(char e) noexcept
{
    switch (e) {
    case 'b': return "a backspace";
    case 'f': return "a form feed";
    case 'n': return "a line feed";
    case 'r': return "a carriage return";
    default: return "a tab";
    }
}

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A diagnostic being built: its offsets are known, its positions not yet.
struct Draft {
    Diagnostic d;
    std::size_t begin = 0;
    std::size_t end = 0;
    // A place that the message names, put between `d.message` and `tail`.
    std::optional<std::size_t> place;
    std::string tail;
    bool placeInHint = false;  // the place goes at the end of the hint instead
    // The bytes that the repair's fix of this fault replaces, whether or not
    // the diagnostic gives that fix.
    std::size_t fixOffset = 0;
    std::size_t fixLength = 0;
    bool dropped = false;  // another finding names the same mistake
    std::vector<std::size_t> held;  // planning: the edits of the whole document's repair it holds
};

// Forwards what the reader reports to the caller's observer and keeps the members.
class MemberLog final : public Observer {
public:
    explicit MemberLog(Observer* next) : next_(next) {}

    void member(const MemberEvent& event) override
    {
        members.push_back(event);
        if (next_ != nullptr) next_->member(event);
    }

    std::vector<MemberEvent> members;

private:
    Observer* next_;
};

// Maps offsets in the safely repaired document back to the original one.
class OffsetMap {
public:
    OffsetMap() = default;

    explicit OffsetMap(const std::vector<tool::Fix>& fixes)
    {
        std::ptrdiff_t delta = 0;
        for (const tool::Fix& fix : fixes) {
            edits_.push_back({std::size_t(std::ptrdiff_t(fix.offset) + delta), fix.offset, fix.length, fix.after.size()});
            delta += std::ptrdiff_t(fix.after.size()) - std::ptrdiff_t(fix.length);
        }
    }

    // Returns the original offset of `repaired`: the start of the fix when it
    // falls among the bytes that a fix put in, which `exact` then tells.
    std::size_t original(std::size_t repaired, bool* exact = nullptr) const
    {
        if (exact != nullptr) *exact = true;
        const auto it = std::upper_bound(edits_.begin(), edits_.end(), repaired,
                                         [](std::size_t r, const Edit& e) { return r < e.repairedStart; });
        if (it == edits_.begin()) return repaired;
        const Edit& e = *(it - 1);
        if (repaired < e.repairedStart + e.inserted) {
            if (exact != nullptr) *exact = false;
            return e.offset;
        }
        return e.offset + e.length + (repaired - e.repairedStart - e.inserted);
    }

private:
    struct Edit {
        std::size_t repairedStart;  // where its bytes start in the repaired document
        std::size_t offset;         // and in the original
        std::size_t length;         // original bytes replaced
        std::size_t inserted;       // bytes put in their place
    };
    std::vector<Edit> edits_;
};

class Engine {
public:
    explicit Engine(std::string_view document) : d_(document), r_(document), a_(document) {}

    // Makes the engine plan, in `plan`, what fix does to the document, the
    // unsafe fixes too when `unsafe`.
    Engine(std::string_view document, FixPlan& plan, bool unsafe) : Engine(document)
    {
        plan_ = &plan;
        unsafePlan_ = unsafe;
    }

    Diagnosis run(Config& config, Observer* observer)
    {
        MemberLog log(observer);
        std::vector<std::size_t> otherKeys;
        Diagnosis diagnosis{detail::decodeReportingKeys(d_, config, &log, otherKeys), {}};
        const ReadResult& verdict = diagnosis.verdict;
        const bool loads = verdict.code == ReadCode::ok || verdict.code == ReadCode::wrongType;
        // A document that loads has no safe fixes: only the unsafe ones are looked for.
        tool::Repair repair;
        // What the members say comes from the document as it loads: as it
        // is, or else once its safe fixes are made (and the faults that no
        // fix mends are set aside), when it loads then.
        std::vector<MemberEvent> members;
        bool analysed = loads;
        if (loads) {
            repair.available = tool::unsafeFixesOf(d_, log.members, otherKeys);
            members = std::move(log.members);
            if (plan_ != nullptr) {
                // Its unsafe fixes are all there is to make: none is safe.
                tool::Repair unsafeRepair;
                if (!repair.available.empty() && (unsafePlan_ || !verdict.ok())) {
                    unsafeRepair.applied = repair.available;
                    unsafeRepair.document = tool::applyFixes(d_, repair.available);
                }
                startPlan(repair, &unsafeRepair, verdict);
            }
        } else {
            // The document is read into tokens once: the repair reads them,
            // and the recovery builds its tree on them.
            syntax::Tree tokens;
            tokens.document = d_;
            syntax::tokenize(tokens);
            if (plan_ != nullptr) {
                tool::Repairs repairs = tool::repairBothWays(tokens);
                repair = std::move(repairs.safe);
                startPlan(repair, repairs.unsafe ? &*repairs.unsafe : nullptr, verdict);
            } else {
                repair = tool::repairDocument(tokens, false);
            }
            // A file in UTF-16 or UTF-32 is one fault, its encoding: its
            // bytes read as UTF-8 are nothing to recover from.
            const bool wide = tool::wideStartOf(d_).encoding != tool::WideEncoding::none;
            analysed = mendedLoads(repair, members) || (!wide && recover(std::move(tokens), repair, members));
        }
        for (const tool::Fix& fix : repair.applied) fromFix(fix);
        if (recovery_) ungivenSafeFixes();
        const std::size_t safeCount = drafts_.size();
        // Quotes inside a text are a fault of their own whose only mend is
        // unsafe: it comes before the reader's stop, which it may hold.
        std::erase_if(repair.available, [&](const tool::Fix& fix) {
            if (fix.kind != "inner-quote") return false;
            fromFix(fix);
            return true;
        });
        // Those that were set aside with the bytes around them, as the whole
        // document's repair finds them.
        for (std::size_t i = 0; i < wholeFixes_.size(); ++i) {
            if (wholeFixes_[i].kind == "inner-quote" && !given_[i]) fromFix(wholeFixes_[i], d_);
        }
        const std::size_t firstHard = drafts_.size();
        if (recovery_) {
            for (const HardFault& fault : recovery_->faults()) fromHardFault(fault);
            dropEchoes(firstHard);
        }
        if (!loads && !stopsAtHardFault(verdict, firstHard)) readerStop(verdict, safeCount);
        if (analysed) {
            fromMembers(members, verdict);
            controlCharacters(members, repair.available);
            invalidUtf8(members);
        }
        attachUnsafe(repair.available);
        if (recovery_) ungivenUnsafeFixes();
        diagnosis.diagnostics = finish();
        if (plan_ != nullptr) finishPlan(verdict);
        return diagnosis;
    }

private:
    // The most faults that the reader is asked to stop at after the first:
    // each costs a pass over the document.
    static constexpr int kRecoveryRounds = 16;

    static bool loadsWith(const ReadResult& result) noexcept
    {
        return result.code == ReadCode::ok || result.code == ReadCode::wrongType;
    }

    // Tells whether the document loads once `repair`'s safe fixes are made,
    // and then reads its members from the repaired document.
    bool mendedLoads(const tool::Repair& repair, std::vector<MemberEvent>& members)
    {
        if (repair.applied.empty()) return false;
        Config scratch;
        MemberLog repaired(nullptr);
        const ReadResult result = decodeConfig(repair.document, scratch, &repaired);
        mendedLoadsStrictly_ = result.ok();
        if (!loadsWith(result)) return false;
        map_ = OffsetMap(repair.applied);
        a_ = repair.document;
        members = std::move(repaired.members);
        return true;
    }

    // Sets aside the faults that no fix mends, and each place where the
    // reader still stops once the rest is mended, until the document loads;
    // `repair` is then the repair of what is left. Tells whether it loads.
    // `tokens` holds the tokens of the document, whose tree this builds.
    bool recover(syntax::Tree tokens, tool::Repair& repair, std::vector<MemberEvent>& members)
    {
        recovery_.emplace(std::move(tokens));
        r_ = recovery_->masked();
        if (plan_ == nullptr) takeWholeFixes(repair);
        for (int round = 0; round < kRecoveryRounds; ++round) {
            // The members' keys point into the repaired document: it is
            // read where it stays. Where nothing was set aside yet, the
            // document is the whole one, whose repair `repair` holds already.
            if (round > 0 || recovery_->masksAny()) repair = tool::repairDocument(r_, false);
            Config scratch;
            MemberLog log(nullptr);
            const ReadResult result = decodeConfig(repair.document, scratch, &log);
            map_ = OffsetMap(repair.applied);
            if (loadsWith(result)) {
                a_ = repair.document;
                members = std::move(log.members);
                return true;
            }
            if (result.code != ReadCode::syntax) return false;
            bool exact = false;
            const std::size_t at = map_.original(result.offset, &exact);
            if (!exact) return false;
            // Quotes inside a text end it early; their unsafe mend names them.
            const bool quoted = std::any_of(repair.available.begin(), repair.available.end(), [&](const tool::Fix& f) {
                return f.kind == "inner-quote" && f.offset <= at && at < f.offset + f.length;
            });
            std::optional<HardFault> fault;
            if (!quoted) {
                const auto [begin, end] = stopSpan(d_, at, result.message);
                fault = HardFault{"syntax", begin, end, std::string(result.message), {}, {}, {}};
                fault->hint = tool::syntaxHint(recovery_->tree(), r_, {ReadCode::syntax, at, result.message, 0},
                                               recovery_->maskedRanges())
                                  .value_or("");
            }
            if (!recovery_->setAsideAt(at, std::move(fault))) return false;
        }
        return false;
    }

    // Keeps the fixes of `repair`, the whole document's, by offset.
    void takeWholeFixes(const tool::Repair& repair)
    {
        wholeFixes_ = repair.applied;
        wholeFixes_.insert(wholeFixes_.end(), repair.available.begin(), repair.available.end());
        std::stable_sort(wholeFixes_.begin(), wholeFixes_.end(),
                         [](const tool::Fix& a, const tool::Fix& b) { return a.offset < b.offset; });
        given_.assign(wholeFixes_.size(), false);
    }

    // Returns the range of the whole document's fixes that hold an edit like `fix`.
    std::pair<std::vector<tool::Fix>::const_iterator, std::vector<tool::Fix>::const_iterator> wholeAt(
        const tool::Fix& fix) const
    {
        return std::equal_range(wholeFixes_.begin(), wholeFixes_.end(), fix,
                                [](const tool::Fix& a, const tool::Fix& b) { return a.offset < b.offset; });
    }

    // Starts the plan of fix from `repair`, the repair of the whole document,
    // and `unsafeRepair`, its repair with the unsafe fixes made too (null
    // when that is `repair`; its document only when it may be needed);
    // `verdict` is the reader's on the document.
    void startPlan(const tool::Repair& repair, tool::Repair* unsafeRepair, const ReadResult& verdict)
    {
        takeWholeFixes(repair);
        wholeOwners_.assign(wholeFixes_.size(), kNoFinding);
        if (unsafePlan_ && unsafeRepair != nullptr) {
            plan_->fixes = std::move(unsafeRepair->applied);
            plan_->available = std::move(unsafeRepair->available);
            plan_->refusal = unsafeRepair->refusal;
            plan_->document = std::move(unsafeRepair->document);
            return;
        }
        // A file that loads is left as it is, unless unsafe fixes are asked for.
        if (unsafePlan_ || !verdict.ok()) {
            plan_->fixes = repair.applied;
            plan_->document = repair.document;
        }
        plan_->available = repair.available;
        plan_->refusal = repair.refusal;
        if (unsafeRepair != nullptr) unsafeDocument_ = std::move(unsafeRepair->document);
    }

    // Ties each edit of the plan to the finding that holds it, and tells
    // whether the unsafe fixes would mend a document that the plan's own
    // fixes leave broken; `verdict` is the reader's on the document.
    void finishPlan(const ReadResult& verdict)
    {
        // An edit is the first finding's that holds it; one that the repair
        // with the unsafe fixes made anew, the first finding's that holds an
        // edit where it starts (a safe edit that it took in).
        const auto findingOf = [&](const tool::Fix& fix) {
            const auto [first, last] = wholeAt(fix);
            std::size_t any = kNoFinding, same = kNoFinding;
            for (auto it = first; it != last; ++it) {
                const std::size_t owner = wholeOwners_[std::size_t(it - wholeFixes_.begin())];
                any = std::min(any, owner);
                if (it->length == fix.length && it->after == fix.after) same = std::min(same, owner);
            }
            return same != kNoFinding ? same : any;
        };
        for (const tool::Fix& fix : plan_->fixes) plan_->fixFindings.push_back(findingOf(fix));
        for (const tool::Fix& fix : plan_->available) plan_->availableFindings.push_back(findingOf(fix));
        const bool staysBroken = plan_->fixes.empty() ? !verdict.ok() : !mendedLoadsStrictly_;
        if (!unsafePlan_ && staysBroken && !plan_->available.empty()) {
            Config scratch;
            plan_->unsafeMends = decodeConfig(unsafeDocument_, scratch).ok();
        }
    }

    // Adds a diagnostic for each safe fix of the whole document's repair that
    // no finding of what was left holds (its fault was set aside with the
    // bytes around it), and puts the diagnostics of safe fixes in order again.
    void ungivenSafeFixes()
    {
        for (std::size_t i = 0; i < wholeFixes_.size(); ++i) {
            if (!given_[i] && wholeFixes_[i].safety == tool::FixSafety::safe) fromFix(wholeFixes_[i], d_);
        }
        // In the repair's order: by offset, an insertion before a replacement there.
        std::stable_sort(drafts_.begin(), drafts_.end(), [](const Draft& a, const Draft& b) {
            return a.fixOffset < b.fixOffset || (a.fixOffset == b.fixOffset && a.fixLength == 0 && b.fixLength != 0);
        });
    }

    // Adds a diagnostic for each unsafe fix of the whole document's repair that no finding holds.
    void ungivenUnsafeFixes()
    {
        r_ = d_;
        for (std::size_t i = 0; i < wholeFixes_.size(); ++i) {
            if (given_[i]) continue;
            Draft& draft = unsafeOfItsOwn(wholeFixes_[i]);
            draft.d.fixes.push_back(toFix(wholeFixes_[i]));
            if (plan_ != nullptr) draft.held.push_back(i);
        }
    }

    // Drops each finding of what was left, before `firstHard`, that begins
    // where a fault that no fix mends begins and that no fix mends either:
    // the same mistake seen again (an object left open by a text that never ends).
    void dropEchoes(std::size_t firstHard)
    {
        std::vector<std::size_t> hard;
        for (std::size_t i = firstHard; i < drafts_.size(); ++i) hard.push_back(drafts_[i].begin);
        std::sort(hard.begin(), hard.end());
        for (std::size_t i = 0; i < firstHard; ++i) {
            Draft& draft = drafts_[i];
            if (draft.d.fixes.empty() && std::binary_search(hard.begin(), hard.end(), draft.begin)) draft.dropped = true;
        }
    }

    // Adds the diagnostic of a fault that no fix mends.
    void fromHardFault(const HardFault& fault)
    {
        Draft& draft = add(fault.rule, fault.begin, fault.end);
        draft.d.message = fault.message;
        draft.d.hint = fault.hint;
        draft.place = fault.place;
        draft.tail = fault.tail;
        draft.placeInHint = fault.placeInHint;
    }

    // Makes the fault that no fix mends at the reader's stop, if there is
    // one (among the drafts from `first`), the reader's verdict.
    bool stopsAtHardFault(const ReadResult& verdict, std::size_t first)
    {
        for (std::size_t i = first; i < drafts_.size(); ++i) {
            Draft& draft = drafts_[i];
            if (draft.begin <= verdict.offset && verdict.offset < std::max(draft.end, draft.begin + 1)) {
                draft.d.readerStop = true;
                return true;
            }
        }
        return false;
    }

    // Adds a draft at [begin, end) of `a_`.
    Draft& addAt(std::string_view rule, std::size_t begin, std::size_t end)
    {
        return add(rule, map_.original(begin), map_.original(end));
    }

    Draft& add(std::string_view rule, std::size_t begin, std::size_t end)
    {
        Draft& draft = drafts_.emplace_back();
        const Rule* known = findRule(rule);
        draft.d.rule = known != nullptr ? known->id : rule;
        draft.d.severity = known != nullptr ? known->severity : Severity::error;
        draft.begin = begin;
        draft.end = std::max(begin, end);
        return draft;
    }

    static Fix toFix(const tool::Fix& fix)
    {
        return {fix.offset, fix.length, fix.after,
                fix.safety == tool::FixSafety::safe ? FixSafety::safe : FixSafety::unsafe, fix.message};
    }

    // Gives `draft` the edit of `fix`. Once faults were set aside, only the
    // edits that the repair of the whole document makes too are given: fix
    // leaves a document with a fault that no edit mends as it is. An edit
    // of bytes set aside, or at their edge, mends what the setting aside
    // made: its diagnostic is dropped. When planning, the edit is the draft's.
    void giveFix(Draft& draft, const tool::Fix& fix)
    {
        if (recovery_ || plan_ != nullptr) {
            const auto [first, last] = wholeAt(fix);
            const auto made = std::find_if(first, last, [&](const tool::Fix& f) {
                return f.length == fix.length && f.after == fix.after && f.safety == fix.safety;
            });
            if (made != last) {
                given_[std::size_t(made - wholeFixes_.begin())] = true;
                if (plan_ != nullptr) draft.held.push_back(std::size_t(made - wholeFixes_.begin()));
            } else if (recovery_) {
                draft.dropped = draft.dropped || recovery_->masks(fix.offset, fix.offset + fix.length);
                return;
            }
        }
        draft.d.fixes.push_back(toFix(fix));
    }

    // Adds the diagnostic of a mistake that the repair mends.
    Draft& fromFix(const tool::Fix& fix) { return fromFix(fix, r_); }

    // Adds the diagnostic of a mistake that the repair of `source` mends.
    Draft& fromFix(const tool::Fix& fix, std::string_view source)
    {
        const FaultSpan span = faultSpan(source, fix);
        FaultText text = describeFault(source, fix, span);
        Draft& draft = add(fix.kind, span.begin, span.end);
        draft.d.message = std::move(text.message);
        draft.d.hint = std::move(text.hint);
        draft.fixOffset = fix.offset;
        draft.fixLength = fix.length;
        giveFix(draft, fix);
        return draft;
    }

    // Makes the fault that the reader stopped at one of the diagnostics: the
    // repair's own when it mends that fault (its bytes hold the stop, or only
    // whitespace lies between them and it), a diagnostic of its own otherwise.
    // The first `safeCount` drafts are the repair's safe fixes.
    void readerStop(const ReadResult& verdict, std::size_t safeCount)
    {
        const std::size_t stop = std::min(verdict.offset, d_.size());
        if (verdict.code == ReadCode::io) {
            Draft& draft = add("io", 0, 0);
            draft.d.message = std::string(verdict.message);
            draft.d.readerStop = true;
            return;
        }
        if (verdict.code == ReadCode::topLevel) {
            Draft& draft = add("top-level", stop, valueEnd(tree(), stop));
            draft.d.message = std::string(verdict.message);
            draft.d.hint = tool::topLevelHint(d_, stop).value_or("");
            draft.d.readerStop = true;
            return;
        }
        Draft* mends = nullptr;
        for (std::size_t i = 0; i < safeCount; ++i) {
            const std::size_t fixOffset = drafts_[i].fixOffset;
            if (fixOffset > stop) break;
            if (drafts_[i].dropped) continue;
            const std::size_t fixEnd = fixOffset + drafts_[i].fixLength;
            const bool holds = stop < fixEnd;
            const bool before = fixEnd <= stop && std::all_of(d_.begin() + std::ptrdiff_t(fixEnd),
                                                              d_.begin() + std::ptrdiff_t(stop), isSpace);
            // Without its opening '{' the reader stops after the first key.
            const bool opens = drafts_[i].d.rule == "missing-opener";
            // The reader stops inside a "\u" that lacks its four hex digits,
            // past the backslash that the fix doubles.
            const bool inEscape = drafts_[i].d.rule == "invalid-escape" && fixOffset + 1 < d_.size() &&
                                  d_[fixOffset + 1] == 'u' && stop < fixOffset + 6;
            if (holds || before || opens || inEscape) mends = &drafts_[i];
        }
        std::optional<std::string> hint = tool::syntaxHint(tree(), d_, verdict);
        if (mends != nullptr) {
            mends->d.readerStop = true;
            if (hint) mends->d.hint = std::move(*hint);
            return;
        }
        // A quote inside a text ends it early, and the reader stops at the
        // word after it, which the unsafe mend of the quotes holds; its own
        // advice names the quotes, where the reader's would guess the text's end.
        for (std::size_t i = safeCount; i < drafts_.size(); ++i) {
            if (drafts_[i].d.rule != "inner-quote" || drafts_[i].dropped) continue;
            if (drafts_[i].fixOffset > stop) break;
            if (stop < drafts_[i].fixOffset + drafts_[i].fixLength) {
                drafts_[i].d.readerStop = true;
                return;
            }
        }
        const auto [begin, end] = stopSpan(d_, stop, verdict.message);
        Draft& draft = add("syntax", begin, end);
        draft.d.message = std::string(verdict.message);
        draft.d.hint = hint.value_or("");
        draft.d.readerStop = true;
    }

    // Returns the tree of `d_`: the recovery's, or else one made once, when a finding first needs it.
    const syntax::Tree& tree()
    {
        if (recovery_) return recovery_->tree();
        if (!tree_) tree_ = syntax::parse(d_);
        return *tree_;
    }

    // Returns one past the value whose first byte is at `at` of the document
    // of `tree`: the end of the innermost node that holds the token there.
    static std::size_t valueEnd(const syntax::Tree& tree, std::size_t at) noexcept
    {
        return tree.nodeEnd(syntax::innermostNode(tree, syntax::tokenAt(tree, at)));
    }

    // Adds the wrong-typed values and the settings given twice.
    void fromMembers(const std::vector<MemberEvent>& members, const ReadResult& verdict)
    {
        std::array<const MemberEvent*, kSettingCount> earlier{};
        for (const MemberEvent& m : members) {
            const std::size_t keyEnd = m.keyOffset + m.key.size() + 2;
            const MemberEvent* first = earlier[std::size_t(m.setting)];
            if (first == nullptr) earlier[std::size_t(m.setting)] = &m;
            lastMember_[std::size_t(m.setting)] = map_.original(m.keyOffset);
            if (!m.stored && m.kind != ValueKind::null) {
                Draft& draft = addAt("wrong-type", m.valueOffset, m.valueEnd);
                draft.d.setting = m.setting;
                draft.d.key = std::string(m.key);
                draft.d.message = std::string(wrongTypeMessage(m.setting, m.kind));
                draft.d.hint = tool::typeHint(a_, m.valueOffset, m.setting).value_or("");
                draft.d.readerStop = verdict.code == ReadCode::wrongType && verdict.offset == draft.begin;
                wrongTypes_.push_back(drafts_.size() - 1);
                continue;
            }
            if (first == nullptr) continue;
            // The two sides of a merge conflict each set what the other sets.
            if (recovery_ && recovery_->acrossConflict(map_.original(first->keyOffset), map_.original(m.keyOffset))) {
                continue;
            }
            Draft& draft = addAt("duplicate-setting", m.keyOffset, keyEnd);
            draft.d.setting = m.setting;
            draft.d.key = std::string(m.key);
            draft.d.message = quoted(m.key) + " sets " + std::string(settingKey(m.setting)) + " again; the member at ";
            draft.place = map_.original(first->keyOffset);
            draft.tail = m.stored ? " set it first, and this later one wins"
                                  : " set it first, and this null changes nothing";
            draft.d.hint = "keep one of the two members";
        }
    }

    // Adds each path-like text in which escapes such as \n put control
    // characters, as a Windows path written with single backslashes does:
    // the texts that the repair's unsafe fixes `available` (in document
    // order) double backslashes in. Their fixes come with the others.
    void controlCharacters(const std::vector<MemberEvent>& members, const std::vector<tool::Fix>& available)
    {
        auto fix = available.begin();
        const auto nextDoubling = [&](std::size_t from) {
            while (fix != available.end() && (fix->kind != "control-character" || fix->offset < from)) ++fix;
        };
        for (const MemberEvent& m : members) {
            if (!m.stored || m.kind != ValueKind::string) continue;
            const std::size_t close = stringEnd(a_, m.valueOffset);
            const std::size_t open = map_.original(m.valueOffset);
            const std::size_t end = map_.original(close);
            nextDoubling(open);
            if (fix == available.end() || fix->offset >= end) continue;
            const std::string_view raw = a_.substr(m.valueOffset + 1, close - m.valueOffset - 2);
            const std::size_t base = m.valueOffset + 1;
            // The backslashes that the fixes double, by their place in the text.
            std::vector<std::size_t> escapes;
            for (std::size_t i = 0; i + 1 < raw.size() && fix != available.end() && fix->offset < end; ++i) {
                if (raw[i] != '\\') continue;
                bool exact = false;
                const std::size_t at = map_.original(base + i, &exact);
                if (exact && at == fix->offset) {
                    escapes.push_back(i);
                    nextDoubling(at + 1);
                }
                ++i;
            }
            if (escapes.empty()) continue;
            Draft& draft = addAt("control-character", base + escapes.front(), base + escapes.back() + 2);
            draft.d.setting = m.setting;
            draft.d.key = std::string(m.key);
            const char letter = raw[escapes.front() + 1];
            const std::string escape = "\"\\" + std::string(1, letter) + "\"";
            const std::string path = " into the path of " + std::string(settingKey(m.setting));
            draft.d.message = escapes.size() == 1
                                  ? escape + " puts " + std::string(controlName(letter)) + path
                                  : std::to_string(escapes.size()) + " escapes such as " + escape +
                                        " put control characters" + path;
            draft.d.hint = raw.size() <= 120 ? pathHint(raw, escapes)
                                             : std::string("a backslash starts an escape in JSON: double each "
                                                           "backslash of the path, or write '/' instead");
            paths_.push_back({open, end, drafts_.size() - 1});
        }
    }

    // Returns the hint for a path whose backslashes at `escapes` start control
    // escapes: the path with them doubled, and with '/' instead.
    static std::string pathHint(std::string_view raw, const std::vector<std::size_t>& escapes)
    {
        std::string doubled, slashed;
        for (std::size_t i = 0, next = 0; i < raw.size(); ++i) {
            if (raw[i] != '\\' || i + 1 == raw.size()) {
                doubled += raw[i];
                slashed += raw[i];
                continue;
            }
            const char e = raw[++i];
            if (next < escapes.size() && escapes[next] == i - 1) {
                ++next;
                doubled += std::string("\\\\") + e;
                slashed += std::string("/") + e;
            } else if (e == '\\') {
                doubled += "\\\\";
                slashed += '/';
            } else {
                doubled += std::string("\\") + e;
                slashed += std::string("\\") + e;
            }
        }
        return "a backslash starts an escape in JSON: write " + quoted(doubled) + ", or " + quoted(slashed) +
               " (Windows takes '/' too)";
    }

    // Adds one warning for each text that holds bytes that are not UTF-8,
    // which the reader takes as U+FFFD without a word.
    void invalidUtf8(const std::vector<MemberEvent>& members)
    {
        if (isUtf8(a_)) return;
        const auto* const bytes = reinterpret_cast<const unsigned char*>(a_.data());
        const auto* const end = bytes + a_.size();
        auto member = members.begin();
        // In a well-formed document every byte that is not UTF-8 is inside a
        // string, and every '"' outside one opens one.
        for (std::size_t i = 0; i < a_.size();) {
            const void* quote = std::memchr(a_.data() + i, '"', a_.size() - i);
            if (quote == nullptr) break;
            const auto open = std::size_t(static_cast<const char*>(quote) - a_.data());
            std::size_t count = 0, first = 0, last = 0;
            std::string shown;
            std::size_t j = open + 1;
            while (j < a_.size() && a_[j] != '"') {
                if (a_[j] == '\\') {
                    j += 2;
                } else if (bytes[j] < 0x80) {
                    ++j;
                } else if (const std::size_t n = utf8SequenceLength(bytes + j, end); n != 0) {
                    j += n;
                } else {
                    if (count++ == 0) first = j;
                    last = j;
                    if (count <= 8) {
                        char hex[4];
                        std::snprintf(hex, sizeof hex, "%s%02X", shown.empty() ? "" : " ", unsigned(bytes[j]));
                        shown += hex;
                    }
                    ++j;
                }
            }
            i = std::min(j + 1, a_.size());
            if (count == 0) continue;
            while (member != members.end() && member->valueOffset < open) ++member;
            const bool ofSetting = member != members.end() && member->valueOffset == open && member->stored;
            Draft& draft = addAt("invalid-utf8", first, last + 1);
            if (count == 1) {
                draft.d.message = "byte " + shown + " is not UTF-8 and reads as U+FFFD";
            } else if (count <= 8) {
                draft.d.message = "bytes " + shown + " are not UTF-8 and read as U+FFFD";
            } else {
                draft.d.message = std::to_string(count) + " bytes (" + shown + " ...) are not UTF-8 and read as U+FFFD";
            }
            if (ofSetting) {
                draft.d.setting = member->setting;
                draft.d.key = std::string(member->key);
                draft.d.message += " in the value of " + quoted(settingKey(member->setting));
            }
            draft.d.message += ": the file may be saved in a legacy encoding, such as Windows-1252";
            draft.d.hint = "save the file as UTF-8";
            texts_.push_back({map_.original(open), map_.original(i), drafts_.size() - 1});
        }
    }

    // Returns the draft among `indices` (in document order) that begins at `offset`, if any.
    Draft* draftAt(const std::vector<std::size_t>& indices, std::size_t offset)
    {
        const auto it = std::lower_bound(indices.begin(), indices.end(), offset,
                                         [&](std::size_t i, std::size_t at) { return drafts_[i].begin < at; });
        return it != indices.end() && drafts_[*it].begin == offset ? &drafts_[*it] : nullptr;
    }

    // Gives each unsafe fix to the diagnostic of the fault it mends, or one of its own.
    void attachUnsafe(const std::vector<tool::Fix>& available)
    {
        std::optional<std::size_t> rename;  // the draft of the unknown key whose rename came last
        std::size_t renameEnd = 0;
        auto text = texts_.begin();
        auto path = paths_.begin();
        for (const tool::Fix& fix : available) {
            const std::string_view kind = fix.kind;
            Draft* owner = nullptr;
            if (kind == "near-miss-key") {
                owner = &unknownKey(fix);
                rename = drafts_.size() - 1;
                renameEnd = fix.offset + fix.length;
            } else if (kind == "quoted-boolean" || kind == "unquoted-number") {
                owner = draftAt(wrongTypes_, fix.offset);
                // The value of a renamed key, which may not suit the setting it would then select.
                const bool afterRename = rename && renameEnd <= fix.offset &&
                                         std::all_of(r_.begin() + std::ptrdiff_t(renameEnd),
                                                     r_.begin() + std::ptrdiff_t(fix.offset),
                                                     [](char c) { return betweenKeyAndValue(c); });
                if (owner == nullptr && afterRename) owner = &drafts_[*rename];
            } else if (kind == "control-character") {
                while (path != paths_.end() && path->end <= fix.offset) ++path;
                if (path != paths_.end() && path->open < fix.offset) owner = &drafts_[path->draft];
                // The path that a renamed key would then name.
                if (owner == nullptr && rename && renameEnd <= fix.offset) {
                    std::size_t value = renameEnd;
                    while (value < fix.offset && betweenKeyAndValue(r_[value])) ++value;
                    if (r_[value] == '"' && fix.offset < stringEnd(r_, value)) owner = &drafts_[*rename];
                }
            } else if (kind == "legacy-encoding") {
                while (text != texts_.end() && text->end <= fix.offset) ++text;
                if (text != texts_.end() && text->open < fix.offset) {
                    owner = &drafts_[text->draft];
                    owner->d.hint = "re-encode the file from Windows-1252 to UTF-8";
                }
            }
            if (owner == nullptr) owner = &unsafeOfItsOwn(fix);
            giveFix(*owner, fix);
        }
    }

    // Adds the diagnostic of a top-level key that selects no setting but is
    // close to one, whose rename is `fix`.
    Draft& unknownKey(const tool::Fix& fix)
    {
        // The key as written, in double or in single quotes.
        const bool quotes = fix.length >= 2 && (r_[fix.offset] == '"' || r_[fix.offset] == '\'');
        const std::string_view raw =
            quotes ? r_.substr(fix.offset + 1, fix.length - 2) : r_.substr(fix.offset, fix.length);
        Draft& draft = add("unknown-key", fix.offset, fix.offset + fix.length);
        draft.d.key = std::string(raw);
        draft.d.setting = tool::likelySetting(raw);
        draft.d.message = "unknown key " + quoted(raw) + " is ignored";
        if (!draft.d.setting) return draft;
        const std::string target(settingKey(*draft.d.setting));
        draft.d.message += "; did you mean " + quoted(target) + "?";
        draft.d.hint = "rename it to " + quoted(target) + " if it is meant to set " + target;
        if (const std::optional<std::size_t> other = lastMember_[std::size_t(*draft.d.setting)]) {
            draft.d.hint += "; the renamed key would set " + target + " a second time beside the member at ";
            draft.place = *other;
            draft.tail = ", and the later of the two would win";
            draft.placeInHint = true;
        }
        return draft;
    }

    // Adds the diagnostic of an unsafe fix that no other diagnostic names.
    Draft& unsafeOfItsOwn(const tool::Fix& fix)
    {
        const std::string_view kind = fix.kind;
        const std::size_t end = fix.offset + fix.length;
        if (kind == "legacy-encoding") {
            Draft& draft = add("invalid-utf8", fix.offset, end);
            draft.d.message = std::to_string(fix.length) + (fix.length == 1 ? " byte is" : " bytes are") +
                              " not UTF-8 and read as U+FFFD: the file may be saved in a legacy encoding, such "
                              "as Windows-1252";
            draft.d.hint = "re-encode the file from Windows-1252 to UTF-8";
            return draft;
        }
        if (kind == "quoted-boolean" || kind == "unquoted-number") {
            Draft& draft = add("wrong-type", fix.offset, end);
            draft.d.message = kind == "quoted-boolean" ? "webserverSecure holds a quoted boolean"
                                                       : "a text setting holds a number";
            draft.d.hint = std::string(fix.message);
            return draft;
        }
        // A mistake of the forgiving pass whose mending may change what loads
        // (a closer placed by the indentation) is named as the safe ones are.
        const FaultSpan span = faultSpan(r_, fix);
        FaultText text = describeFault(r_, fix, span);
        Draft& draft = add(kind, span.begin, span.end);
        draft.d.message = std::move(text.message);
        draft.d.hint = std::move(text.hint);
        return draft;
    }

    // Puts the drafts in document order and gives them their positions.
    std::vector<Diagnostic> finish()
    {
        // Each source adds its drafts in document order: an order of small
        // pairs merges them, and the drafts themselves never move.
        std::vector<std::pair<std::size_t, std::size_t>> order;  // begin, index
        order.reserve(drafts_.size());
        for (std::size_t i = 0; i < drafts_.size(); ++i) order.emplace_back(drafts_[i].begin, i);
        if (!std::is_sorted(order.begin(), order.end())) std::sort(order.begin(), order.end());
        // One walk places the beginnings; each end is reached from its
        // beginning, and the findings of a kind do not overlap, so the ends
        // cost a few walks over the document at most.
        LineCursor cursor(d_);
        for (const auto& [begin, index] : order) {
            Draft& draft = drafts_[index];
            draft.d.begin = cursor.at(draft.begin);
            LineCursor ahead = cursor;
            draft.d.end = ahead.at(draft.end);
        }
        std::vector<std::pair<std::size_t, std::size_t>> places;  // place, index
        for (std::size_t i = 0; i < drafts_.size(); ++i) {
            if (drafts_[i].place) places.emplace_back(*drafts_[i].place, i);
        }
        std::sort(places.begin(), places.end());
        LineCursor placer(d_);
        for (const auto& [place, index] : places) {
            Draft& draft = drafts_[index];
            const Position p = placer.at(place);
            std::string& text = draft.placeInHint ? draft.d.hint : draft.d.message;
            text += "line " + std::to_string(p.line) + ", column " + std::to_string(p.column) + draft.tail;
        }
        std::vector<Diagnostic> out;
        out.reserve(drafts_.size());
        for (const auto& entry : order) {
            // A finding that holds an edit of the whole document's repair is no echo.
            Draft& draft = drafts_[entry.second];
            if (draft.dropped && draft.d.fixes.empty()) continue;
            for (const std::size_t held : draft.held) wholeOwners_[held] = std::min(wholeOwners_[held], out.size());
            out.push_back(std::move(draft.d));
        }
        return out;
    }

    // A text with a fault that unsafe fixes mend: [open, end) and its diagnostic.
    struct Text {
        std::size_t open;
        std::size_t end;
        std::size_t draft;
    };

    std::string_view d_;
    // The document that the repair reads: `d_`, or `d_` with the faults that
    // no fix mends set aside, which keeps its offsets.
    std::string_view r_;
    std::optional<Recovery> recovery_;
    std::optional<syntax::Tree> tree_;          // of `d_`, where there is no recovery
    std::vector<tool::Fix> wholeFixes_;  // the fixes of the whole document's repair, by offset
    std::vector<bool> given_;            // which of them a diagnostic holds
    // Planning: what fix does, the unsafe fixes too when `unsafePlan_`; the
    // finding that holds each of the whole document's fixes; the document
    // with the unsafe fixes made too, when they may mend it; and whether
    // the document with its safe fixes made loads.
    FixPlan* plan_ = nullptr;
    bool unsafePlan_ = false;
    std::vector<std::size_t> wholeOwners_;
    std::string unsafeDocument_;
    bool mendedLoadsStrictly_ = false;
    // The document that the members are read from, `d_` or its safe repair,
    // and the map from its offsets to those of `d_`.
    std::string_view a_;
    OffsetMap map_;
    std::vector<Draft> drafts_;
    std::vector<std::size_t> wrongTypes_;   // drafts of wrong-typed values, in document order
    std::vector<Text> texts_;               // with bytes that are not UTF-8, in document order
    std::vector<Text> paths_;               // paths with control characters, in document order
    std::array<std::optional<std::size_t>, kSettingCount> lastMember_{};  // key of the last member of each
};

std::string_view ioHint(int error) noexcept
{
    switch (error) {
    case ENOENT: return "check the path: no file is there";
    case EACCES: return "check the file's permissions: this user may not read it";
    case EISDIR: return "the path names a directory: name the configuration file in it";
    default: return "";
    }
}

}  // namespace

std::vector<Diagnostic> diagnose(std::string_view document)
{
    Config scratch;
    return diagnose(document, scratch).diagnostics;
}

Diagnosis diagnose(std::string_view document, Config& config, Observer* observer)
{
    return Engine(document).run(config, observer);
}

Diagnosis diagnoseForFix(std::string_view document, Config& config, Observer* observer, bool unsafe, FixPlan& plan)
{
    return Engine(document, plan, unsafe).run(config, observer);
}

FileDiagnosis diagnoseRead(const ReadResult& read, std::string document)
{
    FileDiagnosis out;
    if (!read.ok()) {
        out.verdict = read;
        Diagnostic io;
        io.rule = findRule("io")->id;
        io.message = std::string(read.message);
        if (read.systemError != 0) io.message += std::string(": ") + std::strerror(read.systemError);
        io.hint = std::string(ioHint(read.systemError));
        io.readerStop = true;
        out.diagnostics.push_back(std::move(io));
        return out;
    }
    out.document = std::move(document);
    Config scratch;
    Diagnosis diagnosis = diagnose(out.document, scratch);
    out.verdict = diagnosis.verdict;
    out.diagnostics = std::move(diagnosis.diagnostics);
    return out;
}

FileDiagnosis diagnoseFile(const std::string& path)
{
    std::string document;
    const ReadResult read = readWholeFile(path, document);
    return diagnoseRead(read, std::move(document));
}

}  // namespace kestrum
