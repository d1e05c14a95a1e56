// The help texts, one a command; the manual page says the same at length.
#include "cli/help.hpp"

#include <string>

namespace kestrum::tool {
namespace {

constexpr std::string_view kColourOption =
    "  --color[=WHEN]\n"
    "           colour the output: auto (the default) colours only on a terminal,\n"
    "           and not when NO_COLOR is set or TERM is dumb; always (what\n"
    "           --color alone means) and never are followed whatever the terminal\n";

constexpr std::string_view kOverview =
    "usage: kestrum-config check [OPTION...] [--] FILE...\n"
    "       kestrum-config fix [OPTION...] [--] FILE...\n"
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
    "Show the usage and options of COMMAND (check, fix, show, lsp, explain or help),\n"
    "or without COMMAND the overview of every command.\n"
    "\n"
    "Exit status: 0, or 2 when COMMAND is no command.\n";

// Returns `text` with the colour option put in its place; the texts are
// built once and kept.
std::string_view withColour(std::string_view text, std::string& built)
{
    if (built.empty()) {
        constexpr std::string_view mark = "%COLOUR%";
        const std::size_t at = text.find(mark);
        built = std::string(text.substr(0, at)) + std::string(kColourOption) +
                std::string(text.substr(at + mark.size()));
    }
    return built;
}

}  // namespace

std::string_view overviewHelp()
{
    return kOverview;
}

std::optional<std::string_view> commandHelp(std::string_view command)
{
    static std::string check, fix, show;
    if (command == "check") return withColour(kCheck, check);
    if (command == "fix") return withColour(kFix, fix);
    if (command == "show") return withColour(kShow, show);
    if (command == "lsp") return kLsp;
    if (command == "explain") return kExplain;
    if (command == "help") return kHelp;
    return std::nullopt;
}

}  // namespace kestrum::tool
