// Documents with many faults and the rule, line and column of each, in the
// order the diagnostics engine lists them: the tests of the engine and of
// the tools hold their places to this one table.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestrum::testing {

// One diagnostic as a test expects it.
struct Expected {
    std::string_view rule;
    std::size_t line;
    std::size_t column;
};

struct ManyFaults {
    const char* name;
    std::string document;  // lines end with LF; the variants are made from it
    std::vector<Expected> expected;
    std::string_view stop;  // the rule of the reader's fault; empty when the document loads
};

inline const std::vector<ManyFaults>& manyFaultDocuments()
{
    static const std::vector<ManyFaults> documents = {
        {"syntax faults",
         "{\n"
         "  // a comment\n"
         "  \"logLevel\": 'debug',\n"
         "  logFilePath: \"C:\\q.log\",\n"
         "  \"latexEngine\": \"pdf\tlatex\",\n"
         "  \"webserverSecure\": True,\n"
         "  \"webserverDomain\":\xC2\xA0\"example.org\",\n"
         "  \"certificatePath\": \"a\"\xEF\xBC\x8C\n"
         "  \"certificateKeyPath\": \"b\",\n"
         "}\n",
         {{"comment", 2, 3},
          {"single-quotes", 3, 15},
          {"unquoted-key", 4, 3},
          {"invalid-escape", 4, 19},
          {"tab-in-string", 5, 22},
          {"literal-case", 6, 22},
          {"unicode-space", 7, 21},
          {"look-alike-punctuation", 8, 25},
          {"trailing-comma", 9, 28}},
         "comment"},
        {"warnings of a file that loads",
         "{\n"
         "  \"logLevel\": \"info\",\n"
         "  \"logFilePath\": \"C:\\new\\table.txt\",\n"
         "  \"webserverSecure\": \"true\",\n"
         "  \"olgLevle\": \"debug\",\n"
         "  \"LogLevel\": \"warn\",\n"
         "  \"latexEngine\": \"pdf\xFF\xFElatex\xFF\"\n"
         "}\n",
         {{"control-character", 3, 21},
          {"wrong-type", 4, 22},
          {"unknown-key", 5, 3},
          {"duplicate-setting", 6, 3},
          {"invalid-utf8", 7, 22}},
         "wrong-type"},
        {"warnings of a file that loads once mended",
         "{\n"
         "  /* c */\n"
         "  \"olgLevle\": 1,\n"
         "  \"webserverSecure\": 'yes',\n"
         "}",
         {{"comment", 2, 3},
          {"unknown-key", 3, 3},
          {"single-quotes", 4, 22},
          {"wrong-type", 4, 22},
          {"trailing-comma", 4, 27}},
         "comment"},
        {"a fault that the repair does not know",
         "{\n  \"logLevel\": \"a\" @\n}",
         {{"syntax", 2, 19}},
         "syntax"},
        // Faults that no fix mends hide none of the others.
        {"a merge conflict among other faults",
         "{\n"
         "  // note\n"
         "<<<<<<< HEAD\n"
         "  \"logLevel\": \"info\",\n"
         "=======\n"
         "  \"logLevel\": \"debug\",\n"
         ">>>>>>> other\n"
         "  \"webserverSecure\": \"true\",\n"
         "  \"logFilPath\": \"x\",\n"
         "  \"latexEngine\": \"lualatex\",\n"
         "}\n",
         {{"comment", 2, 3},
          {"merge-conflict", 3, 1},
          {"wrong-type", 8, 22},
          {"unknown-key", 9, 3},
          {"trailing-comma", 10, 28}},
         "comment"},
        {"a stray character after a value, and warnings",
         "{\n"
         "  \"logLevel\": \"info\",x\n"
         "  \"logFilPath\": \"x\",\n"
         "  \"latexEngine\": \"a\",\n"
         "  \"latexEngine\": \"b\",\n"
         "  \"certificatePath\": \"C:\\new\\cert.pem\"\n"
         "}\n",
         {{"syntax", 2, 22},
          {"unknown-key", 3, 3},
          {"duplicate-setting", 5, 3},
          {"invalid-escape", 6, 25},
          {"invalid-escape", 6, 29}},
         "syntax"},
        {"a line break inside a text, and warnings",
         "{\n"
         "  \"logLevel\": \"in\n"
         "fo\",\n"
         "  \"logFilPath\": \"x\",\n"
         "  \"latexEngine\": \"a\",\n"
         "  \"latexEngine\": \"b\",\n"
         "  \"certificatePath\": \"C:\\new\\cert.pem\"\n"
         "}\n",
         {{"unclosed-string", 2, 18},
          {"unknown-key", 4, 3},
          {"duplicate-setting", 6, 3},
          {"invalid-escape", 7, 25},
          {"invalid-escape", 7, 29}},
         "unclosed-string"},
        {"an unquoted text after a missing comma",
         "{\n"
         "  \"logLevel\": \"info\"\n"
         "  \"latexEngine\": lualatex\n"
         "  \"logFilPath\": \"x\"\n"
         "}\n",
         {{"missing-comma", 2, 21},
          {"syntax", 3, 18},
          {"missing-comma", 3, 26},
          {"unknown-key", 4, 3}},
         "missing-comma"},
    };
    return documents;
}

// Returns `document` with each LF made `lineEnd`.
inline std::string withLineEnds(std::string_view document, std::string_view lineEnd)
{
    std::string out;
    for (const char c : document) {
        if (c == '\n') {
            out += lineEnd;
        } else {
            out.push_back(c);
        }
    }
    return out;
}

// One document of the table in one kind of line ending, with or without a
// byte-order mark, and what it must give.
struct FaultVariant {
    std::string label;
    std::string document;
    std::vector<Expected> expected;
};

// Returns each document of the table with LF, CRLF and bare CR line endings,
// each with and without a byte-order mark (which is then the first fault,
// and takes three bytes of the first line).
inline std::vector<FaultVariant> faultVariants()
{
    std::vector<FaultVariant> variants;
    for (const ManyFaults& row : manyFaultDocuments()) {
        for (const std::string_view lineEnd : {"\n", "\r\n", "\r"}) {
            for (const bool bom : {false, true}) {
                FaultVariant v{std::string(row.name) + (lineEnd == "\n" ? " LF" : lineEnd == "\r" ? " CR" : " CRLF") +
                                   (bom ? " with a byte-order mark" : ""),
                               (bom ? "\xEF\xBB\xBF" : "") + withLineEnds(row.document, lineEnd), row.expected};
                if (bom) {
                    for (Expected& e : v.expected) e.column += e.line == 1 ? 3 : 0;
                    v.expected.insert(v.expected.begin(), {"byte-order-mark", 1, 1});
                }
                variants.push_back(std::move(v));
            }
        }
    }
    return variants;
}

}  // namespace kestrum::testing
