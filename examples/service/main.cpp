// A service that runs until SIGTERM or SIGINT: loads config.json through
// libkestrum's search at start, follows that file with a ConfigWatcher (which
// reloads it, all or nothing, whenever an editor, a deploy tool or Kubernetes
// replaces it), reads it again on SIGHUP, and serves from worker threads that
// read the settings through snapshots. It logs to standard error; without a
// configuration it exits 1.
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

// Logs what the watcher did: the file it loaded, or why it kept the
// settings, with each fault that the diagnostics engine found in the very
// bytes it refused, as path:line:column with its hint; then the settings.
void logChange(const kestrum::WatchEvent& event)
{
    if (event.outcome == kestrum::WatchOutcome::loaded) {
        log("reloaded " + event.path);
    } else {
        const kestrum::ReadResult& result = event.diagnosis.verdict;
        std::string line = "reload refused, settings kept: " + event.path + ": " + std::string(result.message);
        if (result.code == kestrum::ReadCode::io) {
            line += " (" + std::string(std::strerror(result.systemError)) + ")";
        } else {
            line += " at byte " + std::to_string(result.offset);
        }
        log(line);
        if (event.outcome == kestrum::WatchOutcome::refused) {
            for (const kestrum::Diagnostic& found : event.diagnosis.diagnostics) {
                log(event.path + ":" + std::to_string(found.begin.line) + ":" + std::to_string(found.begin.column) +
                    ": " + (found.severity == kestrum::Severity::error ? "error " : "warning ") +
                    std::string(found.rule) + ": " + found.message);
                if (!found.hint.empty()) log("  hint: " + found.hint);
            }
        }
    }
    logSettings(kestrum::snapshot(kestrum::appConfig));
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

    // Loads as loadConfig does, then follows the file from a thread of its own.
    kestrum::ConfigWatcher watcher("config.json", kestrum::appConfig, logChange);
    const kestrum::Loaded& loaded = watcher.loaded();
    for (const kestrum::PassedOver& passed : loaded.passedOver) {
        if (passed.result.code == kestrum::ReadCode::io) continue;
        log("passed over " + passed.path + ": " + std::string(passed.result.message));
    }
    if (!loaded.status.ok()) {
        log(std::string(loaded.status.error));
        return 1;
    }
    log("loaded " + loaded.path + " (candidate " + std::to_string(loaded.candidate) + ")" +
        (watcher.polling() ? ", polling for changes" : ""));
    logSettings(kestrum::snapshot(kestrum::appConfig));

    Served served;
    std::vector<std::jthread> workers;
    for (int i = 0; i < kWorkers; ++i) workers.emplace_back(serve, std::ref(served));

    for (;;) {
        int signal = 0;
        if (sigwait(&signals, &signal) != 0 || signal != SIGHUP) break;
        // The watcher reads the file again now and logs the outcome even when
        // nothing changed.
        watcher.reload();
    }
    watcher.stop();
    workers.clear();
    log("stopped after " + std::to_string(served.requests.load()) + " requests (" +
        std::to_string(served.bytes.load()) + " bytes of origins)");
    return 0;
}
