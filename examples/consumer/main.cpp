// A service's start-up, cut down to its configuration: loads config.json
// through libkestrum's search, as the kestrum program does, then uses two of
// the settings. Without a configuration it says why and exits 1.
#include <cstdio>

#include <kestrum/kestrum.hpp>

int main()
{
    const kestrum::Status status = kestrum::configReader("config.json", kestrum::appConfig);
    if (!status.ok()) {
        std::fprintf(stderr, "consumer: %.*s\n", int(status.error.size()), status.error.data());
        return 1;
    }
    const kestrum::Config& config = kestrum::appConfig;
    std::printf("log level: %s\n", config.LogLevel.empty() ? "(not set)" : config.LogLevel.c_str());
    std::printf("web server: %s\n", config.WebserverSecure ? "secure (TLS)" : "not secure");
    return 0;
}
