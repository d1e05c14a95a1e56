// A service that checks its configuration file before it starts: logs every
// fault and warning of each FILE as "path:line:column: message", with the
// hint under it, through libkestrum's diagnostics. Exits 0 when every FILE
// loads, 1 otherwise.
#include <cstdio>
#include <string>

#include <kestrum/diagnostics.hpp>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: diagnose FILE...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string path = argv[i];
        const kestrum::FileDiagnosis diagnosis = kestrum::diagnoseFile(path);
        for (const kestrum::Diagnostic& d : diagnosis.diagnostics) {
            std::printf("%s:%zu:%zu: %s\n", path.c_str(), d.begin.line, d.begin.column, d.message.c_str());
            if (!d.hint.empty()) std::printf("    hint: %s\n", d.hint.c_str());
        }
        if (!diagnosis.verdict.ok()) status = 1;
    }
    return status;
}
