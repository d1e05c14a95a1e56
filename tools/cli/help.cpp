// The help texts, one a command; the manual page says the same at length.
#include "cli/help.hpp"

#include <string>

namespace kestrum::tool {
namespace {

// Holds the help texts as constants and hands them out as views, so callers own nothing and free
// nothing. A command's name goes through commandHelp, which returns a fixed text as it stands or
// first passes it through withColour. The texts that offer colour carry a mark where this shared
// passage belongs, so its wording is kept once. The joined results live in static strings, filled
// on the first request for each command and reused afterwards. This passage ends in a newline
// because the mark that it replaces has none after it.
constexpr std::string_view kColourOption =
    "  --color[=WHEN]\n"
    "           colour the output: auto (the default) colours only on a terminal,\n"
    "           and not when NO_COLOR is set or TERM is dumb; always (what\n"
    "           --color alone means) and never are followed whatever the terminal\n";

constexpr std::string_view kOverview =
    "usage: kestrum-config check [OPTION...] [--] FILE...\n"
    "       kestrum-config fix [OPTION...] [--] FILE...\n"
    "       kestrum-config set [OPTION...] [--] SETTING VALUE [FILE]\n"
    "       kestrum-config unset [OPTION...] [--] SETTING [FILE]\n"
    "       kestrum-config get [--program PATH] [--] SETTING [FILE]\n"
    "       kestrum-config format [--check | --diff] [--indent N] [--] FILE...\n"
    "       kestrum-config show [OPTION...]\n"
    "       kestrum-config lsp [--stdio]\n"
    "       kestrum-config explain [RULE]\n"
    "       kestrum-config help [COMMAND]\n"
    "       kestrum-config --help | -h | --version\n"
    "\n"
    "Commands:\n"
    "  check    decode each FILE as kestrum decodes one candidate and report its\n"
    "           problems and warnings, as a linter does\n"
    "  fix      mend the mistakes that check names, all at once; print, diff or\n"
    "           write the result\n"
    "  set      change one setting of a FILE (or of the file the search loads),\n"
    "           every other byte kept\n"
    "  unset    remove the members that set one setting\n"
    "  get      print the value of one setting that kestrum would load\n"
    "  format   lay out each FILE that loads in one way, every value kept\n"
    "  show     run kestrum's search and show what loads, what fails and why, and\n"
    "           where each setting came from\n"
    "  lsp      serve editors as a language server on standard input and output\n"
    "  explain  tell what a rule finds, why it matters, and an example and its fix\n"
    "  help     show the usage and options of a command\n"
    "\n"
    "'kestrum-config help COMMAND' and 'kestrum-config COMMAND --help' show the\n"
    "options of a command.\n"
    "\n"
    "Exit status: 0 when the configuration loads, 1 when it does not (or fix\n"
    "has something to change), 2 on a usage error (or when fix cannot mend,\n"
    "read or write a FILE); each command's help says more.\n";

constexpr std::string_view kSet =
    "usage: kestrum-config set [--all] [--diff] [OPTION...] [--] SETTING VALUE [FILE]\n"
    "\n"
    "Make VALUE the value of SETTING in FILE, changing the member that wins\n"
    "(the last one that sets it) and no other byte; where none sets it, add a\n"
    "member after the last one, indented and separated as the file's own are.\n"
    "SETTING is one of the nine keys, in any case. VALUE is taken as it is\n"
    "given: a path needs no escaping (C:\\new\\log.txt is written as the JSON\n"
    "text \"C:\\\\new\\\\log.txt\"); webserverSecure takes true or false.\n"
    "Without FILE, set changes the file that the search loads and says which.\n"
    "A FILE that loads is written only when it loads the new value and every\n"
    "other setting as before; one that does not load gets the one change and\n"
    "set tells why it still does not load. The FILE is replaced as fix --write\n"
    "replaces it: it holds its old bytes or the new ones, whatever happens.\n"
    "\n"
    "Options:\n"
    "  --all    set every member that sets SETTING, not only the last\n"
    "  --diff   print a unified diff of the change instead of writing it\n"
    "  --program PATH, --program=PATH\n"
    "           without FILE: search as the kestrum at PATH would\n"
    "%COLOUR%"
    "  -h, --help\n"
    "           show this help and exit\n"
    "  --       end the options; a VALUE that starts with '-' comes after it\n"
    "\n"
    "Exit status: 0 when FILE loads afterwards, 1 when --diff shows a change,\n"
    "2 when FILE cannot be read or written or does not load afterwards (the\n"
    "change is made all the same), and on a usage error.\n";

constexpr std::string_view kUnset =
    "usage: kestrum-config unset [--diff] [OPTION...] [--] SETTING [FILE]\n"
    "\n"
    "Remove every member of FILE that sets SETTING, with its line where it\n"
    "stands alone on it, and the comma that would be left trailing; every\n"
    "other byte stays. Without FILE, unset changes the file that the search\n"
    "loads and says which. It checks and writes as set does.\n"
    "\n"
    "Options:\n"
    "  --diff   print a unified diff of the change instead of writing it\n"
    "  --program PATH, --program=PATH\n"
    "           without FILE: search as the kestrum at PATH would\n"
    "%COLOUR%"
    "  -h, --help\n"
    "           show this help and exit\n"
    "  --       end the options\n"
    "\n"
    "Exit status: as set's; 0 also when nothing sets SETTING.\n";

constexpr std::string_view kGet =
    "usage: kestrum-config get [--program PATH] [--] SETTING [FILE]\n"
    "\n"
    "Print the value of SETTING that kestrum would load, as it is, and a line\n"
    "break: from the search, or from FILE. A boolean prints as true or false.\n"
    "\n"
    "Options:\n"
    "  --program PATH, --program=PATH\n"
    "           without FILE: search as the kestrum at PATH would\n"
    "  -h, --help\n"
    "           show this help and exit\n"
    "  --       end the options\n"
    "\n"
    "Exit status: 0 when SETTING is set, 1 when it is not, 2 when FILE cannot\n"
    "be read or does not load (or the search loads nothing), and on a usage\n"
    "error.\n";

constexpr std::string_view kFormat =
    "usage: kestrum-config format [--check | --diff] [--indent N] [OPTION...] [--] FILE...\n"
    "\n"
    "Lay out each FILE in one way: one member or element a line, indented by\n"
    "depth with the file's own indentation (or N spaces), a space after each\n"
    "colon, members in their order, texts with their escapes, the file's line\n"
    "breaks and its final line break or none. Only a FILE that loads is laid\n"
    "out, and only when it loads the same settings afterwards. Each FILE is\n"
    "written in place as fix --write writes it; '-' reads standard input and\n"
    "prints the result.\n"
    "\n"
    "Options:\n"
    "  --check  list the FILEs that would change, and change none\n"
    "  --diff   print a unified diff of the changes instead\n"
    "  --indent N, --indent=N\n"
    "           indent by N spaces (1 to 16)\n"
    "%COLOUR%"
    "  -h, --help\n"
    "           show this help and exit\n"
    "  --       end the options; every argument after it is a FILE\n"
    "\n"
    "Exit status: 0 when every FILE is laid out, 1 when --check or --diff\n"
    "finds one to change, 2 when a FILE cannot be read or written or does not\n"
    "load, and on a usage error.\n";

// The mark stands alone between the last option before it and -h, without a newline of its own. It
// has to stay in this text, since commandHelp always passes it through withColour, which relies on
// finding it.
constexpr std::string_view kCheck =
    "usage: kestrum-config check [OPTION...] [--] FILE...\n"
    "\n"
    "Decode each FILE as kestrum decodes one candidate, in the order given, and\n"
    "report what is wrong with it. '-' reads standard input; a directory stands\n"
    "for the config.json in it.\n"
    "\n"
    "Options:\n"
    "  --format FORMAT, --format=FORMAT\n"
    "           text (the default): each FILE's outcome, problems with the line\n"
    "           and a caret, warnings and settings;\n"
    "           concise: one line a finding,\n"
    "             PATH:LINE:COL: error|warning RULE: message;\n"
    "           json: one object, on one line, per FILE;\n"
    "           github (workflow commands), gitlab (Code Quality), sarif\n"
    "           (SARIF 2.1.0), junit (JUnit XML): one document for all the FILEs\n"
    "  --json   the same as --format json\n"
    "  -q, --quiet\n"
    "           only the FILEs with a problem or a warning; text comes as the\n"
    "           concise lines\n"
    "  --max-warnings N\n"
    "           exit 1 when the FILEs hold more than N warnings in all\n"
    "  --stdin-filename NAME\n"
    "           name standard input NAME in every report\n"
    "%COLOUR%"
    "  -h, --help\n"
    "           show this help and exit\n"
    "  --       end the options; every argument after it is a FILE\n"
    "\n"
    "'kestrum-config explain RULE' tells what each rule of a finding means.\n"
    "\n"
    "Exit status: 0 when every FILE loads (with no more than N warnings, given\n"
    "--max-warnings N), 1 otherwise, 2 on a usage error.\n";

// Takes the colour passage through the same mark as the check text. The second usage line is
// indented to stand under the first option of the line above, so a change to the command's name
// moves both.
constexpr std::string_view kFix =
    "usage: kestrum-config fix [--diff | --write [--exit-non-zero-on-fix]]\n"
    "                          [OPTION...] [--] FILE...\n"
    "\n"
    "Mend the mistakes that check names in each FILE, all at once, and print the\n"
    "result (of one FILE); a result that does not load is never printed or\n"
    "written. '-' reads standard input; a directory stands for the config.json\n"
    "in it. What was mended goes to standard error.\n"
    "\n"
    "Options:\n"
    "  --diff   print a unified diff of the fixes instead (coloured as git colours\n"
    "           diffs)\n"
    "  --write  write each FILE in place; a FILE is never lost on the way\n"
    "  --exit-non-zero-on-fix\n"
    "           with --write: exit 1 when a FILE was changed\n"
    "  --unsafe also make the fixes that change what loads (renamed keys,\n"
    "           unquoted booleans, quoted numbers, re-encoded text, doubled\n"
    "           backslashes in paths, escaped quotes inside a text)\n"
    "  --format text|json, --format=text|json\n"
    "           text (the default); json: one object, on one line, per FILE\n"
    "  --json   the same as --format json\n"
    "  -q, --quiet\n"
    "           tell only what cannot be mended\n"
    "  --stdin-filename NAME\n"
    "           name standard input NAME in messages and in the diff's labels\n"
    "%COLOUR%"
    "  -h, --help\n"
    "           show this help and exit\n"
    "  --       end the options; every argument after it is a FILE\n"
    "\n"
    "Exit status: 0 when every FILE loads afterwards, 1 when --diff shows a\n"
    "change (or --write --exit-non-zero-on-fix made one), 2 when a FILE\n"
    "cannot be mended, read or written, and on a usage error.\n";

// This command takes no FILE, so the list has neither "--" nor a name for standard input. The
// colour mark is still needed here, because this text too is completed by withColour.
constexpr std::string_view kShow =
    "usage: kestrum-config show [OPTION...]\n"
    "\n"
    "Run kestrum's search for config.json and show each candidate, what loads,\n"
    "what fails and why, and where each setting came from.\n"
    "\n"
    "Options:\n"
    "  --format text|json, --format=text|json\n"
    "           text (the default); json: one object on one line\n"
    "  --json   the same as --format json\n"
    "  -q, --quiet\n"
    "           print nothing when a candidate loads\n"
    "  --program PATH, --program=PATH\n"
    "           search as the kestrum at PATH would (default: the kestrum beside\n"
    "           this tool)\n"
    "%COLOUR%"
    "  -h, --help\n"
    "           show this help and exit\n"
    "\n"
    "Exit status: 0 when a candidate loads, 1 when none does, 2 on a usage error.\n";

constexpr std::string_view kLsp =
    "usage: kestrum-config lsp [--stdio]\n"
    "\n"
    "Serve editors as a Language Server Protocol 3.17 server on standard input\n"
    "and output: every finding of each open document as a diagnostic, its fixes\n"
    "as code actions (source.fixAll.kestrum makes the safe ones, as fix does),\n"
    "hover on keys, completion of setting names, the outline, folding and\n"
    "selection ranges, and whether kestrum would load the file at all. --stdio,\n"
    "which clients add, is the only way it talks.\n"
    "\n"
    "Options:\n"
    "  --stdio  talk on standard input and output (the default, and the only way)\n"
    "  -h, --help\n"
    "           show this help and exit\n"
    "\n"
    "Exit status: 0 after the client's shutdown and exit, 1 when the client\n"
    "leaves without a shutdown, 2 on a usage error.\n";

constexpr std::string_view kExplain =
    "usage: kestrum-config explain [RULE]\n"
    "\n"
    "Tell what RULE finds, why it matters, and an example and its fix; without\n"
    "RULE, list every rule. The rules are those that check and fix name in each\n"
    "finding and that the CI formats give.\n"
    "\n"
    "Options:\n"
    "  -h, --help\n"
    "           show this help and exit\n"
    "\n"
    "Exit status: 0, or 2 when RULE is no rule.\n";

constexpr std::string_view kHelp =
    "usage: kestrum-config help [COMMAND]\n"
    "\n"
    "Show the usage and options of COMMAND (check, fix, set, unset, get,\n"
    "format, show, lsp, explain or help),\n"
    "or without COMMAND the overview of every command.\n"
    "\n"
    "Exit status: 0, or 2 when COMMAND is no command.\n";

// Returns `text` with the colour option put in its place; the texts are
// built once and kept.
std::string_view withColour(std::string_view text, std::string& built)
{
    // An empty string means not built yet. The joined text always contains the colour passage, so
    // it is never empty and later calls skip the work. Since `text` is not looked at again, each
    // `built` must belong to one text only; sharing one between two commands would give the second
    // the first one's help.
    if (built.empty()) {
        constexpr std::string_view mark = "%COLOUR%";
        // The result is used unchecked, so `text` must contain the mark. Without it `at` would be
        // npos, and adding the mark's length below would wrap round to 7, repeating most of the
        // text after the colour passage.
        const std::size_t at = text.find(mark);
        // Joins what precedes the mark, the colour passage and what follows the mark. The mark is
        // 8 bytes long, so one found at offset 100 keeps bytes 0 to 99 and resumes at 108, where
        // the -h line begins. Only the first mark is replaced.
        built = std::string(text.substr(0, at)) + std::string(kColourOption) +
                std::string(text.substr(at + mark.size()));
    }
    // The view points into the caller's string, which must outlive it and stay unchanged while the
    // view is in use.
    return built;
}

}  // namespace

std::string_view overviewHelp()
{
    return kOverview;
}

std::optional<std::string_view> commandHelp(std::string_view command)
{
    static std::string check, fix, set, unset, format, show;
    if (command == "check") return withColour(kCheck, check);
    if (command == "fix") return withColour(kFix, fix);
    if (command == "set") return withColour(kSet, set);
    if (command == "unset") return withColour(kUnset, unset);
    if (command == "get") return kGet;
    if (command == "format") return withColour(kFormat, format);
    if (command == "show") return withColour(kShow, show);
    if (command == "lsp") return kLsp;
    if (command == "explain") return kExplain;
    if (command == "help") return kHelp;
    return std::nullopt;
}

}  // namespace kestrum::tool
