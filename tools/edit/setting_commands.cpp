// Runs kestrum-config set, unset and get: one setting changed, removed or
// read, on the member that the loader lets win, with every other byte kept.
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

#include "check/report.hpp"
#include "cli/colour.hpp"
#include "cli/operands.hpp"
#include "cli/options.hpp"
#include "diagnostics/position.hpp"
#include "edit/edit_commands.hpp"
#include "edit/edit_file.hpp"
#include "fix/fix_input.hpp"
#include "syntax/edits.hpp"
#include "syntax/members.hpp"
#include "utf8.hpp"

namespace kestrum::tool {
namespace {

// What the command line asks of set, unset or get.
struct SettingRequest {
    bool all = false;   // set: every member that selects the setting
    bool diff = false;  // set, unset: show the change instead of writing it
    ColourChoice colour = ColourChoice::automatic;
    std::optional<std::string> program;
    std::vector<std::string> operands;
};

// Reads the command line of `command` into `request`: `minimum` to `minimum`
// + 1 operands (the last one the FILE); returns the usage error, if any.
std::optional<std::string> parse(std::string_view command, std::span<const std::string_view> args,
                                 std::size_t minimum, SettingRequest& request)
{
    const bool edits = command != "get";
    bool optionsDone = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        std::string_view value;
        if (optionsDone || arg.empty() || arg[0] != '-' || arg == "-") {
            request.operands.emplace_back(arg);
        } else if (arg == "--") {
            optionsDone = true;
        } else if (arg == "--all" && command == "set") {
            request.all = true;
        } else if (arg == "--diff" && edits) {
            request.diff = true;
        } else if (std::optional<std::string> error; edits && colourOption(arg, request.colour, error)) {
            if (error) return error;
        } else if (const OptionMatch p = valueOption(args, i, "--program", value); p != OptionMatch::other) {
            if (p == OptionMatch::missing) return "missing PATH after --program";
            request.program = std::string(value);
        } else {
            return "unknown option '" + std::string(arg) + "' for " + std::string(command);
        }
    }
    const std::string what = command == "set" ? "SETTING and VALUE" : "SETTING";
    if (request.operands.size() < minimum) return "missing " + what + ": " + std::string(command) + " needs " + (minimum == 1 ? "it" : "both");
    if (request.operands.size() > minimum + 1) {
        return "unexpected argument '" + request.operands[minimum + 1] + "': " + std::string(command) + " takes " + what +
               " and one FILE";
    }
    if (request.operands.size() > minimum && request.operands[minimum] == "-") {
        return std::string(command) + " acts on a FILE, not standard input";
    }
    if (request.operands.size() > minimum && request.program) return "--program goes with no FILE, for the search";
    return std::nullopt;
}

// Returns the setting that `name` selects, matched as the loader matches keys.
std::optional<Setting> settingNamed(std::string_view name)
{
    if (name.empty() || name.front() == '"' || name.front() == '\'') return std::nullopt;
    return syntax::settingOfKey(name);
}

std::string settingChoices()
{
    std::string list;
    for (const std::string_view key : kSettingKeys) list += (list.empty() ? "" : ", ") + std::string(key);
    return list;
}

std::optional<std::string> readSetting(std::string_view name, Setting& setting)
{
    const std::optional<Setting> named = settingNamed(name);
    if (!named) return "unknown setting '" + std::string(name) + "': choose one of " + settingChoices();
    setting = *named;
    return std::nullopt;
}

// Returns the FILE operand, if one was given.
std::optional<std::string> fileOperand(const SettingRequest& request, std::size_t minimum)
{
    if (request.operands.size() > minimum) return request.operands[minimum];
    return std::nullopt;
}

// Returns the last top-level member of `tree` that selects `setting`.
std::optional<syntax::MemberFacts> winner(const syntax::Tree& tree, Setting setting)
{
    std::optional<syntax::MemberFacts> last;
    for (const syntax::MemberFacts& m : syntax::topLevelMembers(tree)) {
        if (m.setting == setting) last = m;
    }
    return last;
}

// Tells whether member `m` of `tree` holds `value`, as the person gave it.
bool holds(const syntax::Tree& tree, const syntax::MemberFacts& m, Setting setting, std::string_view value)
{
    if (!m.value) return false;
    if (isBoolean(setting)) return m.shape == (value == "true" ? syntax::ValueShape::trueValue : syntax::ValueShape::falseValue);
    return m.shape == syntax::ValueShape::string &&
           syntax::decodedText(tree.tokenText(tree.node(*m.value).firstToken)) == value;
}

// Tells whether `config` holds `value` in `setting`.
bool loadsValue(const Config& config, Setting setting, std::string_view value)
{
    return isBoolean(setting) ? config.WebserverSecure == (value == "true") : textSetting(config, setting) == value;
}

// A change of one FILE, worked out and checked, ready to show or write.
struct Change {
    FixInput input;
    std::string after;
    std::vector<syntax::TextEdit> edits;
    std::optional<Config> before;  // the settings, when the FILE loads
    std::string whyNot;            // why it does not load, when it does not
};

// Shows or writes `change` as `request` asks and says what happened in
// `done`; returns the exit status, as fix's.
int finish(const Change& change, const SettingRequest& request, const std::string& done)
{
    const std::string& name = change.input.name;
    const bool changed = change.after != change.input.bytes;
    if (request.diff) {
        if (changed) writeTo(stdout, diffOf(change.input.bytes, change.edits, name, colourOn(request.colour, STDOUT_FILENO)));
    } else if (changed) {
        if (const std::string error = writeFile(change.input.target, change.input.status, change.after); !error.empty()) {
            writeTo(stderr, name + ": " + error + "\n");
            return 2;
        }
        writeTo(stderr, name + ": " + done + "\n");
    } else {
        writeTo(stderr, name + ": " + done + "\n");
    }
    if (!change.before) {
        std::string why;
        if (!loadedSettings(change.after, &why)) {
            writeTo(stderr, name + ": does not load, as it did not before: " + why + "\n");
            return 2;
        }
    }
    return request.diff && changed ? 1 : 0;
}

// Reads the FILE that `request` names (or the search loads) into `change`;
// returns the exit status of a failure, or nothing.
std::optional<int> read(const SettingRequest& request, std::size_t minimum, std::string_view command, Change& change)
{
    const EditTarget target = editTarget(fileOperand(request, minimum), request.program);
    if (!target.error.empty()) {
        writeTo(stderr, "kestrum-config: " + target.error + "\n");
        return 2;
    }
    change.input = readFixInput(target.file);
    if (!change.input.error.empty()) {
        writeTo(stderr, change.input.name + ": cannot " + std::string(command) + ": " + change.input.error + "\n");
        return 2;
    }
    change.before = loadedSettings(change.input.bytes, &change.whyNot);
    return std::nullopt;
}

int refuse(const Change& change, const std::string& why)
{
    writeTo(stderr, change.input.name + ": " + why + "\n");
    return 2;
}

constexpr std::string_view kOwnFault = " (a fault of kestrum-config; nothing was changed)";

}  // namespace

int runSet(std::span<const std::string_view> args)
{
    SettingRequest request;
    if (const std::optional<std::string> error = parse("set", args, 2, request)) return usageError(*error);
    Setting setting = Setting::LogLevel;
    if (const std::optional<std::string> error = readSetting(request.operands[0], setting)) return usageError(*error);
    const std::string& value = request.operands[1];
    const std::string key(settingKey(setting));
    if (isBoolean(setting) && value != "true" && value != "false") {
        return usageError(key + " takes true or false, not '" + value + "': choose one of true, false");
    }
    if (!isUtf8(value)) return usageError("the VALUE of " + key + " is not UTF-8 text, which a configuration holds");

    Change change;
    if (const std::optional<int> status = read(request, 2, "set", change)) return *status;
    const syntax::Tree tree = syntax::parse(change.input.bytes);
    const syntax::SettingEdits edits =
        syntax::setEdits(tree, setting, isBoolean(setting) ? value : syntax::jsonText(value), request.all);
    if (!edits.refusal.empty()) return refuse(change, "cannot set " + key + ": " + std::string(edits.refusal));
    change.edits = edits.edits;
    change.after = syntax::applyTextEdits(change.input.bytes, change.edits);

    // The member that wins afterwards holds the value, and a FILE that loaded
    // loads it, every other setting as it was.
    const syntax::Tree afterTree = syntax::parse(change.after);
    const std::optional<syntax::MemberFacts> won = winner(afterTree, setting);
    bool good = won && holds(afterTree, *won, setting, value);
    if (good && change.before) {
        const std::optional<Config> after = loadedSettings(change.after);
        good = after && loadsValue(*after, setting, value) && sameSettings(*change.before, *after, setting);
    }
    if (!good) return refuse(change, "cannot set " + key + ": the change would not hold the value" + std::string(kOwnFault));

    if (edits.selecting > 1 && !request.all) {
        writeTo(stderr, change.input.name + ": " + key + " is set " + std::to_string(edits.selecting) +
                            " times; the last one wins and is the one set (--all sets every one)\n");
    }
    const std::string line = std::to_string(positionOf(change.after, afterTree.tokenStart(*won->keyToken)).line);
    const std::string done = change.after == change.input.bytes ? key + " already holds that value, at line " + line
                             : edits.added                       ? key + " added at line " + line
                             : edits.changed > 1 ? key + " set in all " + std::to_string(edits.changed) + " members"
                                                 : key + " set at line " + line;
    return finish(change, request, done);
}

int runUnset(std::span<const std::string_view> args)
{
    SettingRequest request;
    if (const std::optional<std::string> error = parse("unset", args, 1, request)) return usageError(*error);
    Setting setting = Setting::LogLevel;
    if (const std::optional<std::string> error = readSetting(request.operands[0], setting)) return usageError(*error);
    const std::string key(settingKey(setting));

    Change change;
    if (const std::optional<int> status = read(request, 1, "unset", change)) return *status;
    const syntax::Tree tree = syntax::parse(change.input.bytes);
    const syntax::SettingEdits edits = syntax::unsetEdits(tree, setting);
    change.edits = edits.edits;
    change.after = syntax::applyTextEdits(change.input.bytes, change.edits);

    const syntax::Tree afterTree = syntax::parse(change.after);
    bool good = !winner(afterTree, setting);
    if (good && change.before) {
        const std::optional<Config> after = loadedSettings(change.after);
        good = after && sameSettings(*change.before, *after, setting) &&
               loadsValue(*after, setting, isBoolean(setting) ? "false" : "");
    }
    if (!good) return refuse(change, "cannot unset " + key + ": the change would leave it set" + std::string(kOwnFault));
    const std::string done = edits.selecting == 0 ? key + " is not set; nothing to remove"
                             : edits.selecting == 1 ? key + " removed"
                                                    : key + " removed, all " + std::to_string(edits.selecting) + " members";
    return finish(change, request, done);
}

int runGet(std::span<const std::string_view> args)
{
    SettingRequest request;
    if (const std::optional<std::string> error = parse("get", args, 1, request)) return usageError(*error);
    Setting setting = Setting::LogLevel;
    if (const std::optional<std::string> error = readSetting(request.operands[0], setting)) return usageError(*error);

    Report report;
    if (const std::optional<std::string> file = fileOperand(request, 1)) {
        const FixInput input = readFixInput(operandFile(*file));
        if (!input.error.empty()) {
            writeTo(stderr, input.name + ": cannot get: " + input.error + "\n");
            return 2;
        }
        std::string why;
        if (!loadedSettings(input.bytes, &why)) {
            writeTo(stderr, input.name + ": does not load: " + why + "\n");
            return 2;
        }
        report = checkDocument(input.name, input.bytes);
    } else {
        // The search's record, as kestrum fills it: a candidate that fails
        // on a value of the wrong type leaves its other settings in it.
        std::string error;
        std::optional<Report> searched = searchReport(request.program, error);
        if (!searched) {
            writeTo(stderr, "kestrum-config: " + error + "\n");
            return 2;
        }
        if (!searched->loaded) {
            writeTo(stderr, "kestrum-config: " + std::string(kNothingLoads) + "\n");
            return 2;
        }
        report = std::move(*searched);
    }
    const auto index = static_cast<std::size_t>(setting);
    if (report.setters[index].empty()) return 1;
    const Config& config = *report.settings;
    writeTo(stdout, (isBoolean(setting) ? std::string(config.WebserverSecure ? "true" : "false") : textSetting(config, setting)) + "\n");
    return 0;
}

}  // namespace kestrum::tool
