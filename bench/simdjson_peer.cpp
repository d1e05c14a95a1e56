// The peer process of the check benchmark: reads one file whole and parses it
// with simdjson's DOM parser, as a service that used simdjson would load a
// document. Exits 0 when the document parses, 1 otherwise.
#include <simdjson.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: simdjson_peer FILE\n");
        return 2;
    }
    simdjson::padded_string bytes;
    if (simdjson::padded_string::load(argv[1]).get(bytes) != simdjson::SUCCESS) return 1;
    simdjson::dom::parser parser;
    // Deep documents nest past simdjson's default depth of 1024; room for
    // any depth the file could hold keeps the peer reading what the tool reads.
    if (parser.allocate(bytes.size(), bytes.size() / 2 + 1) != simdjson::SUCCESS) return 1;
    simdjson::dom::element document;
    return parser.parse(bytes).get(document) == simdjson::SUCCESS ? 0 : 1;
}
