// Generates the benchmark documents from a generator with a fixed start.
#include "documents.hpp"

#include <cstdint>
#include <cstdio>

namespace kestrum::bench {
namespace {

// Binary, unlike the decimal units of the corpus labels: 1,048,576 bytes.
constexpr std::size_t kMiB = 1024 * 1024;

// A small generator (xorshift64*) with a fixed start, the same on every machine.
class Random {
public:
    // The state must never be zero, since the shifts and XORs would keep it there; from a non-zero
    // start they cannot reach zero. The multiplication scrambles only the returned value, not the
    // stored state.
    std::uint64_t next()
    {
        state_ ^= state_ >> 12;
        state_ ^= state_ << 25;
        state_ ^= state_ >> 27;
        return state_ * 0x2545F4914F6CDD1DULL;
    }
    // Gives 0 to n - 1; `n` must not be zero, as it is the divisor.
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }

private:
    // Each generating function makes its own Random, so one document's bytes do not depend on
    // which others were built before it. Another start value changes every document that draws
    // from it.
    std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// Ends without a comma or newline, so whatever follows must begin with ",\n" or close the object.
// The generators below rely on this to avoid a trailing comma.
constexpr const char* kSettings =
    "  \"logLevel\": \"info\",\n"
    "  \"logFilePath\": \"/var/log/docs/service.log\",\n"
    "  \"latexEngine\": \"lualatex\",\n"
    "  \"latexSourcePath\": \"/srv/docs/latex\",\n"
    "  \"latexOutputPath\": \"/srv/docs/pdf\",\n"
    "  \"webserverDomain\": \"docs.example.org\",\n"
    "  \"webserverSecure\": true,\n"
    "  \"certificatePath\": \"/etc/docs/tls/cert.pem\",\n"
    "  \"certificateKeyPath\": \"/etc/docs/tls/key.pem\"";

// Appends a number of one of JSON's forms.
void appendNumber(std::string& out, Random& random)
{
    char text[48];
    // One draw supplies both the form, from its lowest three bits, and the digits, from higher
    // bits, so each number advances the generator exactly once.
    const std::uint64_t r = random.next();
    switch (r % 8) {
    case 0: std::snprintf(text, sizeof text, "%u", unsigned(r >> 40) % 100); break;
    case 1: std::snprintf(text, sizeof text, "-%llu", (unsigned long long)(r >> 20)); break;
    case 2: std::snprintf(text, sizeof text, "%u.%03u", unsigned(r >> 48) % 1000, unsigned(r >> 20) % 1000); break;
    // Exponents stay below 300 and the integer part is one digit, so values fit a double: the
    // largest in the next form is 9.999E+299. The fraction is not padded, so 7 is written as ".7".
    case 3: std::snprintf(text, sizeof text, "-%u.%ue-%u", unsigned(r >> 50) % 10, unsigned(r >> 24) % 100000, unsigned(r >> 8) % 300); break;
    case 4: std::snprintf(text, sizeof text, "%u.%uE+%u", unsigned(r >> 50) % 10, unsigned(r >> 24) % 1000, unsigned(r >> 8) % 300); break;
    case 5: std::snprintf(text, sizeof text, "%ue%u", unsigned(r >> 40) % 1000, unsigned(r >> 8) % 20); break;
    case 6: std::snprintf(text, sizeof text, "0"); break;
    // Dropping one bit keeps the integer within 2^63 - 1, the signed 64-bit maximum; its 19 digits
    // also fit easily in the buffer.
    default: std::snprintf(text, sizeof text, "%llu", (unsigned long long)(r >> 1)); break;
    }
    out += text;
}

// Appends a record-like object of the kind that services dump.
void appendItem(std::string& out, Random& random, std::size_t id, const std::string& indent)
{
    // `indent` is that of the line on which the object opens. The opening brace gets none, because
    // the caller has already written the key or comma before it; members go two spaces deeper and
    // the closing brace returns to `indent`.
    const std::string in = indent + "  ";
    out += "{\n" + in + "\"id\": " + std::to_string(id) + ",\n";
    out += in + "\"name\": \"item-" + std::to_string(random.below(1000000)) + " of the catalogue\",\n";
    out += in + "\"active\": " + (random.below(2) ? "true" : "false") + ",\n";
    out += in + "\"parent\": null,\n";
    out += in + "\"score\": ";
    appendNumber(out, random);
    out += ",\n" + in + "\"tags\": [\"alpha\", \"beta\", \"gamma-" + std::to_string(random.below(100)) + "\"],\n";
    out += in + "\"position\": {\"x\": ";
    appendNumber(out, random);
    out += ", \"y\": ";
    appendNumber(out, random);
    out += ", \"history\": [";
    for (int i = 0; i < 6; ++i) {
        if (i) out += ", ";
        appendNumber(out, random);
    }
    out += "]},\n" + in + "\"children\": [\n";
    // Zero to two children; with none, the array holds only whitespace, which is still valid JSON.
    const std::size_t children = random.below(3);
    for (std::size_t c = 0; c < children; ++c) {
        out += in + "  {\"key\": \"child-" + std::to_string(c) + "\", \"enabled\": true, \"weight\": ";
        appendNumber(out, random);
        out += ", \"notes\": null}";
        out += c + 1 < children ? ",\n" : "\n";
    }
    out += in + "]\n" + indent + "}";
}

std::string typical()
{
    return std::string("{\n") + kSettings +
           ",\n  \"service\": {\"name\": \"docs\", \"workers\": 8, \"timeouts\": [1.5, 30, 300]},\n"
           "  \"features\": [\"search\", \"pdf\", \"preview\"],\n"
           "  \"limits\": {\"maxUploadBytes\": 10485760, \"rate\": 2.5e2, \"burst\": null},\n"
           "  \"mirrors\": [{\"url\": \"https://a.example.org\", \"weight\": 3}, "
           "{\"url\": \"https://b.example.org\", \"weight\": 1}],\n"
           "  \"motd\": \"Willkommen \\u2014 bienvenue \\u00e0 tous \\ud83d\\ude00\",\n"
           "  \"maintenance\": false\n}\n";
}

std::string mixed(std::size_t size)
{
    Random random;
    std::string out = std::string("{\n") + kSettings;
    // `size` is a minimum: it is tested only between records, so the last one is written whole and
    // the result runs slightly over. The other sized generators work the same way.
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += ",\n  \"record" + std::to_string(i) + "\": ";
        // Records 3, 7, 11 and so on are arrays of three items. Record 3 holds ids 30, 31 and 32,
        // and record 30 also has id 30, so ids are not unique.
        if (i % 4 == 3) {
            out += "[";
            for (int j = 0; j < 3; ++j) {
                if (j) out += ", ";
                appendItem(out, random, i * 10 + j, "  ");
            }
            out += "]";
        } else {
            appendItem(out, random, i, "  ");
        }
    }
    return out + "\n}\n";
}

std::string strings(std::size_t size)
{
    Random random;
    // Each piece is complete in itself, with no bare quote, split escape or cut UTF-8 sequence, so
    // any sequence of them forms a valid JSON string. A new piece must keep to this.
    static const char* const pieces[] = {
        "plain words of an ordinary sentence, ",
        "a quoted \\\"phrase\\\" and a back\\\\slash, ",
        "line\\nbreaks\\tand tabs\\r\\n, ",
        "\\u00e9t\\u00e9 \\u20ac \\u4e2d\\u6587, ",
        "emoji \\ud83d\\ude00 \\ud83c\\udf89, ",
        "raw \xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80, ",
        "path/with\\/slashes/and.dots, ",
    };
    std::string out = std::string("{\n") + kSettings;
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += ",\n  \"text" + std::to_string(i) + "\": \"";
        // Between 20 and 119 pieces a string.
        const std::size_t count = 20 + random.below(100);
        for (std::size_t j = 0; j < count; ++j) out += pieces[random.below(std::size(pieces))];
        out += "\"";
    }
    return out + "\n}\n";
}

std::string deep(std::size_t size)
{
    // The top-level object is level 1, so members nest 9,990 levels below it.
    constexpr std::size_t kLevels = 9990;
    std::string out = std::string("{\n") + kSettings;
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += ",\n  \"deep" + std::to_string(i) + "\": ";
        // Even levels open an array and odd ones an object, so the innermost, 9989, is an object
        // whose "k" takes the number written next. A member is about 40 KB, so 16 MiB needs some
        // 420 of them.
        for (std::size_t level = 0; level < kLevels; ++level) out += level % 2 ? "{\"k\":" : "[";
        out += std::to_string(i);
        // Closes from the innermost level outwards. The test comes before the decrement, so the
        // body sees 9989 down to 0 and the unsigned counter ends the loop correctly.
        for (std::size_t level = kLevels; level-- > 0;) out += level % 2 ? "}" : "]";
    }
    return out + "\n}\n";
}

std::string numbers(std::size_t size)
{
    Random random;
    std::string out = std::string("{\n") + kSettings;
    for (std::size_t i = 0; out.size() < size; ++i) {
        out += ",\n  \"series" + std::to_string(i) + "\": [";
        // Arrays of 500 numbers with no space after the commas, so nearly all the bytes belong to
        // numbers.
        for (int j = 0; j < 500; ++j) {
            if (j) out += ",";
            appendNumber(out, random);
        }
        out += "]";
    }
    return out + "\n}\n";
}

// Appends `count` spaces.
void appendIndent(std::string& out, std::size_t count) { out.append(count, ' '); }

// Appends an object as people write configuration by hand: one member a
// line, indented `unit` spaces a level, short keys and short strings, now and
// then a number, a boolean or a nested object.
void appendSection(std::string& out, Random& random, std::size_t unit, std::size_t depth, std::size_t maxDepth)
{
    static const char* const words[] = {
        "host", "port", "user", "name", "path", "mode", "level", "region", "zone", "cache",
        "timeout", "retries", "enabled", "backend", "format", "locale", "owner", "group",
    };
    out += "{\n";
    // Two to seven members. Keys are drawn independently, so one can repeat within an object, and
    // a key says nothing about the type of its value.
    const std::size_t members = 2 + random.below(6);
    for (std::size_t m = 0; m < members; ++m) {
        appendIndent(out, unit * (depth + 1));
        out += '"';
        out += words[random.below(std::size(words))];
        out += "\": ";
        const std::size_t pick = random.below(10);
        // Two picks in ten nest, one gives a number, one a boolean and the rest strings. At
        // `maxDepth` the nesting picks fall through to strings, which is what ends the recursion.
        if (depth < maxDepth && pick < 2) {
            appendSection(out, random, unit, depth + 1, maxDepth);
        } else if (pick == 2) {
            out += std::to_string(random.below(65536));
        } else if (pick == 3) {
            out += random.below(2) ? "true" : "false";
        } else {
            out += '"';
            out += words[random.below(std::size(words))];
            out += '-';
            out += std::to_string(random.below(1000));
            out += '"';
        }
        out += m + 1 < members ? ",\n" : "\n";
    }
    // Lines the brace up with the line that opened the object: with `unit` 4 and `depth` 1,
    // members stand at 8 spaces and the brace at 4.
    appendIndent(out, unit * depth);
    out += '}';
}

std::string indented(std::size_t size)
{
    Random random;
    std::string out = std::string("{\n") + kSettings;
    for (std::size_t i = 0; out.size() < size; ++i) {
        // Each section is indented its own way, 2 to 8 spaces a level.
        const std::size_t unit = 2 + random.below(7);
        out += ",\n";
        appendIndent(out, unit);
        out += "\"section" + std::to_string(i) + "\": ";
        // The section is already a member of the top-level object, hence depth 1; the limit drawn
        // is 2 to 4.
        appendSection(out, random, unit, 1, 2 + random.below(3));
    }
    return out + "\n}\n";
}

}  // namespace

// Names must stay distinct up to their first space, because make_documents uses that part as the
// file name: "deep 16 MiB" becomes deep.json. All documents are in memory together, at least 128
// MiB.
std::vector<Document> makeDocuments()
{
    return {
        {"typical 1 KB", typical()},
        {"mixed 64 MiB", mixed(64 * kMiB)},
        {"strings 16 MiB", strings(16 * kMiB)},
        {"deep 16 MiB", deep(16 * kMiB)},
        {"numbers 16 MiB", numbers(16 * kMiB)},
        {"indented 16 MiB", indented(16 * kMiB)},
    };
}

}  // namespace kestrum::bench
