// Writes the benchmark documents as files into a directory, for measuring
// whole programs (memory, instruction counts) on them.
#include <cstdio>
#include <string>

#include "documents.hpp"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_documents DIRECTORY\n");
        return 2;
    }
    for (const kestrum::bench::Document& doc : kestrum::bench::makeDocuments()) {
        std::string file;
        for (const char c : doc.name) {
            if (c == ' ') break;
            file.push_back(c);
        }
        const std::string path = std::string(argv[1]) + "/" + file + ".json";
        std::FILE* out = std::fopen(path.c_str(), "wb");
        if (out == nullptr || std::fwrite(doc.bytes.data(), 1, doc.bytes.size(), out) != doc.bytes.size() ||
            std::fclose(out) != 0) {
            std::fprintf(stderr, "make_documents: cannot write %s\n", path.c_str());
            return 1;
        }
        std::printf("%s\n", path.c_str());
    }
    return 0;
}
