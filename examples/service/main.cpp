// A service that runs until SIGTERM or SIGINT: loads config.json through
// libkestrum's search at start, reloads that same file on SIGHUP, all or
// nothing, and serves from worker threads that read the settings through
// snapshots. It logs to standard error; without a configuration it exits 1.
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <kestrum/diagnostics.hpp>
#include <kestrum/kestrum.hpp>

namespace {

constexpr int kWorkers = 3;

// Writes one line to the log.
void log(const std::string& line)
{
    std::fprintf(stderr, "service: %s\n", line.c_str());
}

// Logs every setting of `settings` on one line, as key=value.
void logSettings(const kestrum::Config& settings)
{
    std::string line = "settings";
    for (std::size_t i = 0; i < kestrum::kSettingCount; ++i) {
        const auto setting = static_cast<kestrum::Setting>(i);
        line += ' ';
        line += kestrum::settingKey(setting);
        line += '=';
        line += kestrum::isBoolean(setting) ? (settings.WebserverSecure ? "true" : "false")
                                            : kestrum::textSetting(settings, setting);
    }
    log(line);
}

// Logs why reading `path` again was refused, then each fault the diagnostics
// engine finds in the file, as path:line:column with its hint; the settings
// stay as they were.
void logRefusedReload(const std::string& path, const kestrum::ReadResult& result)
{
    std::string line = "reload refused, settings kept: " + path + ": " + std::string(result.message);
    if (result.code == kestrum::ReadCode::io) {
        line += " (" + std::string(std::strerror(result.systemError)) + ")";
    } else {
        line += " at byte " + std::to_string(result.offset);
    }
    log(line);
    // Read once more only now that the reload failed: a good reload costs one read.
    const kestrum::FileDiagnosis diagnosis = kestrum::diagnoseFile(path);
    for (const kestrum::Diagnostic& found : diagnosis.diagnostics) {
        log(path + ":" + std::to_string(found.begin.line) + ":" + std::to_string(found.begin.column) + ": " +
            (found.severity == kestrum::Severity::error ? "error " : "warning ") + std::string(found.rule) +
            ": " + found.message);
        if (!found.hint.empty()) log("  hint: " + found.hint);
    }
}

// What the workers have done, for the log at the end.
struct Served {
    std::atomic<unsigned long> requests = 0;
    std::atomic<unsigned long> bytes = 0;
};

// Serves requests until asked to stop, each with the settings of one moment.
void serve(std::stop_token stop, Served& served)
{
    while (!stop.stop_requested()) {
        const kestrum::Config settings = kestrum::snapshot(kestrum::appConfig);
        // A stand-in for a request: a reload meanwhile cannot change what it sees.
        const std::string origin = (settings.WebserverSecure ? "https://" : "http://") + settings.WebserverDomain;
        served.requests.fetch_add(1, std::memory_order_relaxed);
        served.bytes.fetch_add(origin.size(), std::memory_order_relaxed);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace

int main()
{
    // Blocked before any thread starts, so that every thread inherits the
    // mask and the signals wait for sigwait below rather than interrupting.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGHUP);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGINT);
    if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return 1;

    const kestrum::Loaded loaded = kestrum::loadConfig("config.json", kestrum::appConfig);
    if (!loaded.status.ok()) {
        log(std::string(loaded.status.error));
        return 1;
    }
    log("loaded " + loaded.path + " (candidate " + std::to_string(loaded.candidate) + ")");
    logSettings(kestrum::snapshot(kestrum::appConfig));

    Served served;
    std::vector<std::jthread> workers;
    for (int i = 0; i < kWorkers; ++i) workers.emplace_back(serve, std::ref(served));

    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0 || signal != SIGHUP) break;
        // The file that loaded at start, and only that one: searching again
        // would fall through to another candidate when this one is broken.
        const kestrum::ReadResult result = kestrum::reloadConfig(loaded.path, kestrum::appConfig);
        if (result.ok()) {
            log("reloaded " + loaded.path);
        } else {
            logRefusedReload(loaded.path, result);
        }
        logSettings(kestrum::snapshot(kestrum::appConfig));
    }
    workers.clear();
    log("stopped after " + std::to_string(served.requests.load()) + " requests (" +
        std::to_string(served.bytes.load()) + " bytes of origins)");
    return 0;
}
