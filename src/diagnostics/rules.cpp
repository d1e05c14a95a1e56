// The one table of rules: every kind of diagnostic the engine gives, read by
// check, fix, explain, every report format and the language server.
#include <algorithm>
#include <iterator>
#include <utility>

#include "kestrum/diagnostics.hpp"

namespace kestrum {

namespace {

// Diagnostic rules live in one constant table, handed out whole as a span or searched by id for a
// single entry. Both routes lead to the same static entries, so a pointer from a lookup points
// into the array that the span covers. Nothing is built or changed at run time, so there is no
// order of calls to keep. These two short names keep each table row on one line.
constexpr Severity E = Severity::error;
constexpr Severity W = Severity::warning;

// Explanations say what the rule finds, why it matters, an example and its
// fix, in plain text that reads in a terminal and as Markdown alike: prose
// in paragraphs, each example indented by four spaces.
constexpr Rule kRuleTable[] = {
    {"io", E, "The file cannot be read.",
     "Finds a FILE that cannot be read: it is missing, a directory without a\n"
     "config.json, not a regular file, or not readable by the user running the\n"
     "check.\n"
     "\n"
     "Why it matters: kestrum skips a candidate it cannot read and goes on to the\n"
     "next one, so the settings come from another file, or from no file at all.\n"
     "\n"
     "Example: the service runs as another user, and the file is readable by its\n"
     "owner only:\n"
     "\n"
     "    -rw------- 1 admin admin 52 config.json\n"
     "\n"
     "Fix: make the file readable by the user that runs kestrum, or name the\n"
     "right path:\n"
     "\n"
     "    chmod 644 config.json"},
    {"syntax", E, "The file is not strict JSON.",
     "Finds a document that is not strict JSON (RFC 8259) at the place where\n"
     "the reader stops. kestrum takes strict JSON in UTF-8 only: no comments,\n"
     "trailing commas, single quotes, unquoted keys or byte-order mark.\n"
     "\n"
     "Why it matters: a candidate that does not decode loads nothing; kestrum\n"
     "skips it and every setting in it.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": \"info\" \"latexEngine\": \"xelatex\"}\n"
     "\n"
     "Fix: mend the JSON at the place shown (the hint names the likely mistake):\n"
     "\n"
     "    {\"logLevel\": \"info\", \"latexEngine\": \"xelatex\"}"},
    {"merge-conflict", E, "A merge-conflict marker: the file holds both sides of a conflict.",
     "Finds the lines that version control writes around the two sides of a\n"
     "merge conflict: seven '<', then '=' (and '|' in the diff3 style), then\n"
     "seven '>', each at the start of its line.\n"
     "\n"
     "Why it matters: the file is no JSON document until a person chooses a\n"
     "side, so kestrum skips it and every setting in it. No fix can choose.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\n"
     "    <<<<<<< HEAD\n"
     "      \"logLevel\": \"info\"\n"
     "    =======\n"
     "      \"logLevel\": \"debug\"\n"
     "    >>>>>>> feature\n"
     "    }\n"
     "\n"
     "Fix: keep the side you want and delete the marker lines:\n"
     "\n"
     "    {\n"
     "      \"logLevel\": \"debug\"\n"
     "    }"},
    {"unclosed-string", E, "A text whose closing quote is missing on its line.",
     "Finds a text that reaches the end of its line, or of the file, without\n"
     "its closing quote. JSON texts stay on one line: a line break inside one\n"
     "is written \\n.\n"
     "\n"
     "Why it matters: the reader stops there and kestrum skips the file. Where\n"
     "the text was meant to end only its author knows, so no fix guesses.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"webserverDomain\": \"example.org}\n"
     "\n"
     "Fix: close the text where it ends:\n"
     "\n"
     "    {\"webserverDomain\": \"example.org\"}"},
    {"top-level", E, "The top-level value is neither an object nor null.",
     "Finds a top-level value that is neither an object nor null: an array, a\n"
     "string, a number or a boolean.\n"
     "\n"
     "Why it matters: the settings are the members of one object; a document of\n"
     "any other value loads nothing.\n"
     "\n"
     "Example:\n"
     "\n"
     "    [{\"logLevel\": \"info\"}]\n"
     "\n"
     "Fix: write the settings as one object, or null to set nothing:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"wrong-type", E, "A setting has a value of the wrong type.",
     "Finds a setting whose value has the wrong type: webserverSecure takes true\n"
     "or false, every other setting a string; null leaves a setting as it was.\n"
     "\n"
     "Why it matters: a value of the wrong type makes the whole file fail to\n"
     "load, not just that setting.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": 3, \"webserverSecure\": \"yes\"}\n"
     "\n"
     "Fix: give each setting a value of its type:\n"
     "\n"
     "    {\"logLevel\": \"3\", \"webserverSecure\": true}\n"
     "\n"
     "kestrum-config fix --unsafe writes a quoted boolean (\"true\", \"false\") for\n"
     "webserverSecure without its quotes and puts a number for a text setting in\n"
     "quotes; each changes what loads, so neither is made without --unsafe. This\n"
     "rule was also called quoted-boolean and unquoted-number."},
    {"byte-order-mark", E, "The file starts with a byte-order mark.",
     "Finds a byte-order mark (the bytes EF BB BF) at the start of the file, as\n"
     "some editors on Windows write it.\n"
     "\n"
     "Why it matters: strict JSON does not allow it, so the file does not load,\n"
     "though it looks right in the editor.\n"
     "\n"
     "Example (the mark shown as <BOM>):\n"
     "\n"
     "    <BOM>{\"logLevel\": \"info\"}\n"
     "\n"
     "Fix: save the file as UTF-8 without a byte-order mark:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"comment", E, "A comment, which strict JSON does not allow.",
     "Finds a comment: // to the end of the line, /* ... */, or # to the end\n"
     "of the line.\n"
     "\n"
     "Why it matters: strict JSON has no comments, so a file that holds one does\n"
     "not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\n"
     "      // the level of the log\n"
     "      \"logLevel\": \"info\"\n"
     "    }\n"
     "\n"
     "Fix: remove the comment (keep notes beside the file, or in a setting that\n"
     "kestrum does not read):\n"
     "\n"
     "    {\n"
     "      \"logLevel\": \"info\"\n"
     "    }"},
    {"trailing-comma", E, "A comma after the last member or element.",
     "Finds a comma after the last member of an object or the last element of\n"
     "an array.\n"
     "\n"
     "Why it matters: strict JSON does not allow it, so the file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": \"info\",}\n"
     "\n"
     "Fix: remove the comma:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"doubled-comma", E, "Two commas in a row.",
     "Finds two commas in a row, with nothing between them.\n"
     "\n"
     "Why it matters: strict JSON does not allow an empty member, so the file\n"
     "does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": \"info\",, \"latexEngine\": \"xelatex\"}\n"
     "\n"
     "Fix: remove the extra comma:\n"
     "\n"
     "    {\"logLevel\": \"info\", \"latexEngine\": \"xelatex\"}"},
    {"missing-comma", E, "A comma is missing between two members or elements.",
     "Finds two members or elements with no comma between them, often where a\n"
     "line was added or moved.\n"
     "\n"
     "Why it matters: the file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\n"
     "      \"logLevel\": \"info\"\n"
     "      \"latexEngine\": \"xelatex\"\n"
     "    }\n"
     "\n"
     "Fix: add the comma after the value that ends the first member:\n"
     "\n"
     "    {\n"
     "      \"logLevel\": \"info\",\n"
     "      \"latexEngine\": \"xelatex\"\n"
     "    }"},
    {"single-quotes", E, "A string in single quotes.",
     "Finds a key or string in single quotes.\n"
     "\n"
     "Why it matters: strict JSON takes strings in double quotes only, so the\n"
     "file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {'logLevel': 'info'}\n"
     "\n"
     "Fix: write the strings in double quotes (a double quote inside one is\n"
     "written \\\"):\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"typographic-quotes", E, "A string in typographic quotes.",
     "Finds a key or string in typographic (curly) quotes, as word processors\n"
     "and some chat programs put in place of straight ones.\n"
     "\n"
     "Why it matters: strict JSON takes only the straight double quote, so the\n"
     "file does not load, though it may look right.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\xE2\x80\x9C""logLevel\xE2\x80\x9D"": \xE2\x80\x9C""info\xE2\x80\x9D""}\n"
     "\n"
     "Fix: write straight double quotes:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"inner-quote", E, "A double quote inside a text, which ends the text early.",
     "Finds a double quote inside a text that was meant to be part of it: the\n"
     "text seems to end at the quote, a word follows, and a later quote on the\n"
     "line ends the member.\n"
     "\n"
     "Why it matters: in JSON a '\"' ends the text, so the rest of the line is\n"
     "not JSON and the file does not load. The fix is unsafe: only the writer\n"
     "knows that the quotes belong to the text.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"webserverDomain\": \"say \"hi\" now\"}\n"
     "\n"
     "Fix: write each quote inside the text as \\\":\n"
     "\n"
     "    {\"webserverDomain\": \"say \\\"hi\\\" now\"}"},
    {"unquoted-key", E, "A key without quotes.",
     "Finds a key without quotes, as JavaScript allows and JSON does not.\n"
     "\n"
     "Why it matters: the file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {logLevel: \"info\"}\n"
     "\n"
     "Fix: put the key in double quotes:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"equals-for-colon", E, "'=' where a ':' belongs between a key and its value.",
     "Finds '=' between a key and its value, as in INI files and shell scripts.\n"
     "\n"
     "Why it matters: JSON separates a key from its value with ':', so the file\n"
     "does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\" = \"info\"}\n"
     "\n"
     "Fix: write a colon:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"literal-case", E, "true, false or null not written in lower case.",
     "Finds true, false or null written in another case, such as True or NULL.\n"
     "\n"
     "Why it matters: JSON's literals are lower case only, so the file does not\n"
     "load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"webserverSecure\": True}\n"
     "\n"
     "Fix: write the literal in lower case:\n"
     "\n"
     "    {\"webserverSecure\": true}"},
    {"invalid-escape", E, "A backslash that starts no JSON escape.",
     "Finds a backslash in a string that starts no JSON escape, most often in a\n"
     "Windows path.\n"
     "\n"
     "Why it matters: JSON knows only \\\" \\\\ \\/ \\b \\f \\n \\r \\t and \\uXXXX, so the\n"
     "file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logFilePath\": \"C:\\logs\\kestrum.log\"}\n"
     "\n"
     "Fix: double each backslash, or write forward slashes:\n"
     "\n"
     "    {\"logFilePath\": \"C:\\\\logs\\\\kestrum.log\"}"},
    {"tab-in-string", E, "A raw tab inside a string.",
     "Finds a raw tab character inside a string.\n"
     "\n"
     "Why it matters: JSON allows no raw control character in a string, so the\n"
     "file does not load; the tab is also invisible in most editors.\n"
     "\n"
     "Example (the tab shown as <TAB>):\n"
     "\n"
     "    {\"latexEngine\": \"xelatex<TAB>\"}\n"
     "\n"
     "Fix: write the tab as \\t, or remove it if it crept in:\n"
     "\n"
     "    {\"latexEngine\": \"xelatex\"}"},
    {"unicode-space", E, "A Unicode space where JSON allows only plain whitespace.",
     "Finds a Unicode space, such as a no-break space (U+00A0) or a zero-width\n"
     "space (U+200B), between the tokens of the document.\n"
     "\n"
     "Why it matters: JSON allows only space, tab, line feed and carriage return\n"
     "there, so the file does not load, though it looks right.\n"
     "\n"
     "Example (the no-break space shown as <NBSP>):\n"
     "\n"
     "    {\"logLevel\":<NBSP>\"info\"}\n"
     "\n"
     "Fix: replace it with a plain space:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"look-alike-punctuation", E, "A character that looks like JSON punctuation but is not.",
     "Finds a character that looks like JSON punctuation but is another one: a\n"
     "full-width colon or comma, a fancy brace or bracket.\n"
     "\n"
     "Why it matters: only the ASCII characters are JSON's punctuation, so the\n"
     "file does not load.\n"
     "\n"
     "Example (a full-width colon, U+FF1A):\n"
     "\n"
     "    {\"logLevel\"\xEF\xBC\x9A"" \"info\"}\n"
     "\n"
     "Fix: write the ASCII character:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"unclosed-container", E, "An object or array that is never closed.",
     "Finds an object or array that is never closed: the file ends first.\n"
     "\n"
     "Why it matters: the file does not load; often its end was cut off, or a\n"
     "closing brace was deleted with a line.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\n"
     "      \"logLevel\": \"info\"\n"
     "\n"
     "Fix: add the closing brace or bracket at the end:\n"
     "\n"
     "    {\n"
     "      \"logLevel\": \"info\"\n"
     "    }"},
    {"unmatched-closer", E, "A closing bracket or brace with nothing to close.",
     "Finds a closing brace or bracket with nothing open to close, or the wrong\n"
     "one of the two.\n"
     "\n"
     "Why it matters: the file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": \"info\"}}\n"
     "\n"
     "Fix: remove the extra closer, or write the one that matches:\n"
     "\n"
     "    {\"logLevel\": \"info\"}"},
    {"wide-encoding", E, "The file is in UTF-16 or UTF-32, not UTF-8.",
     "Finds a file saved in UTF-16 or UTF-32, as some Windows editors save\n"
     "\"Unicode\" text, where kestrum reads UTF-8.\n"
     "\n"
     "Why it matters: every character of such a file takes two or four bytes,\n"
     "most of them NUL, so not even its first '{' reads as JSON.\n"
     "\n"
     "Example (the bytes of a file in UTF-16, little-endian, with its mark):\n"
     "\n"
     "    FF FE 7B 00 7D 00\n"
     "\n"
     "Fix: save the file as UTF-8; fix does so for a file that starts with its\n"
     "byte-order mark, keeping every character:\n"
     "\n"
     "    {}"},
    {"number-form", E, "A number written as JSON5 allows and JSON does not (hexadecimal, '+', '.5', '5.').",
     "Finds a number written as JSON5 or JavaScript allow and JSON does not: in\n"
     "hexadecimal, with a leading '+', or with a point and no digit before or\n"
     "after it.\n"
     "\n"
     "Why it matters: the file does not load; and every setting but\n"
     "webserverSecure takes a string, so even a JSON number is of the wrong type.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": .5}\n"
     "\n"
     "Fix: write the value as a string, as the setting takes it:\n"
     "\n"
     "    {\"logLevel\": \"0.5\"}"},
    {"line-continuation", E, "A backslash that continues a string on the next line.",
     "Finds a backslash at the end of a line inside a string, which continues\n"
     "the string on the next line in JavaScript and JSON5.\n"
     "\n"
     "Why it matters: JSON has no such escape, and a string cannot span lines,\n"
     "so the file does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"webserverDomain\": \"docs.\\\n"
     "    example.org\"}\n"
     "\n"
     "Fix: write the string on one line:\n"
     "\n"
     "    {\"webserverDomain\": \"docs.example.org\"}"},
    {"control-in-string", E, "A raw control character inside a string.",
     "Finds a raw control character, such as a line break, inside a string.\n"
     "\n"
     "Why it matters: JSON allows no raw control character in a string, so the\n"
     "file does not load; most often a closing quote is missing, or a line break\n"
     "was pasted into a value.\n"
     "\n"
     "Example (a string broken over two lines):\n"
     "\n"
     "    {\"logFilePath\": \"/var/log/\n"
     "    kestrum.log\"}\n"
     "\n"
     "Fix: close the string on its line, or write the character as an escape\n"
     "such as \\n:\n"
     "\n"
     "    {\"logFilePath\": \"/var/log/kestrum.log\"}"},
    {"missing-opener", E, "The file lacks the '{' that opens its settings.",
     "Finds a document of members without the '{' that opens them, as when the\n"
     "first line of the file was lost.\n"
     "\n"
     "Why it matters: the document is then no JSON value at all, so the file\n"
     "does not load.\n"
     "\n"
     "Example:\n"
     "\n"
     "    \"logLevel\": \"info\"\n"
     "    }\n"
     "\n"
     "Fix: add the '{' at the start:\n"
     "\n"
     "    {\n"
     "    \"logLevel\": \"info\"\n"
     "    }"},
    {"unknown-key", W, "A key selects no setting but is close to one.",
     "Finds a top-level key that selects no setting but is close to one: a\n"
     "likely misspelling.\n"
     "\n"
     "Why it matters: kestrum ignores keys it does not know, so the setting that\n"
     "was meant keeps its old value without a word.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevl\": \"debug\"}\n"
     "\n"
     "Fix: spell the key as the setting that the warning names (keys match in\n"
     "any case):\n"
     "\n"
     "    {\"logLevel\": \"debug\"}\n"
     "\n"
     "kestrum-config fix --unsafe makes the rename. It changes what loads, and\n"
     "when the setting is set elsewhere in the file already, the two members then\n"
     "select one setting and the later one wins. This rule was also called\n"
     "near-miss-key."},
    {"invalid-utf8", W, "A text holds bytes that are not UTF-8.",
     "Finds bytes that are not UTF-8 in the texts of a file.\n"
     "\n"
     "Why it matters: kestrum reads each such byte as U+FFFD, so a value that\n"
     "holds one is not the text the file meant; the file is most likely saved\n"
     "in a legacy encoding.\n"
     "\n"
     "Example (the byte E9, in Windows-1252 an e with an acute accent):\n"
     "\n"
     "    {\"latexEngine\": \"caf<E9>\"}\n"
     "\n"
     "Fix: save the file as UTF-8:\n"
     "\n"
     "    {\"latexEngine\": \"caf\xC3\xA9""\"}\n"
     "\n"
     "Where every such byte is a character of Windows-1252, kestrum-config fix\n"
     "--unsafe re-encodes the texts from it. This rule was also called\n"
     "legacy-encoding."},
    {"duplicate-setting", W, "Two members select the same setting; the later one wins.",
     "Finds two members that select the same setting, such as logLevel and\n"
     "LOGLEVEL (keys match in any case).\n"
     "\n"
     "Why it matters: only the later member counts; the earlier one is ignored,\n"
     "which is seldom what the author meant when editing it.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logLevel\": \"info\", \"LOGLEVEL\": \"debug\"}\n"
     "\n"
     "Fix: keep one member, with the value that is meant:\n"
     "\n"
     "    {\"logLevel\": \"debug\"}"},
    {"control-character", W, "An escape puts a control character into a path-like text.",
     "Finds an escape that puts a control character, such as \\n or \\u0000,\n"
     "into a text that names a path or a domain.\n"
     "\n"
     "Why it matters: no real path or domain holds one; most likely a Windows\n"
     "path lost its backslashes, and kestrum then looks for a file that is not\n"
     "there.\n"
     "\n"
     "Example:\n"
     "\n"
     "    {\"logFilePath\": \"C:\\new\\log.txt\"}\n"
     "\n"
     "Fix: double the backslashes, or write forward slashes:\n"
     "\n"
     "    {\"logFilePath\": \"C:/new/log.txt\"}"},
};

// RuleKind numbers the rows of the table.
static_assert(std::size(kRuleTable) == std::size_t(RuleKind::controlCharacter) + 1);
static_assert(kRuleTable[std::size_t(RuleKind::controlCharacter)].id == "control-character");

// The names that some findings had before each finding had one rule: the
// repair's names for the mistakes its unsafe fixes mend. explain still
// answers them.
constexpr std::pair<std::string_view, std::string_view> kAliases[] = {
    {"quoted-boolean", "wrong-type"},
    {"unquoted-number", "wrong-type"},
    {"near-miss-key", "unknown-key"},
    {"legacy-encoding", "invalid-utf8"},
};

}  // namespace

// The span views the table itself and copies nothing. The array has static storage, so the span
// and references to its entries stay valid until the program ends. Entries come in table order,
// which puts "io" first.
std::span<const Rule> rules() noexcept
{
    return kRuleTable;
}

const Rule* findRule(std::string_view id) noexcept
{
    for (const auto& [alias, rule] : kAliases) {
        if (id == alias) id = rule;
    }
    const auto* found = std::find_if(std::begin(kRuleTable), std::end(kRuleTable),
                                     [id](const Rule& rule) { return rule.id == id; });
    return found == std::end(kRuleTable) ? nullptr : found;
}

const Rule& rule(RuleKind kind) noexcept
{
    return kRuleTable[std::size_t(kind)];
}

std::optional<RuleKind> ruleKind(std::string_view id) noexcept
{
    const Rule* found = findRule(id);
    if (found == nullptr) return std::nullopt;
    return RuleKind(found - std::begin(kRuleTable));
}

}  // namespace kestrum
