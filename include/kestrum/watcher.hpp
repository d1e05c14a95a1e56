// Following the configuration file while a service runs: a thread that
// watches the places of the search and reloads all or nothing whenever the
// content that the search would load changes, however the file is replaced.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kestrum/config.hpp"
#include "kestrum/diagnostics.hpp"
#include "kestrum/export.hpp"
#include "kestrum/reload.hpp"
#include "kestrum/search.hpp"

namespace kestrum {

// What a change came to.
enum class WatchOutcome : std::uint8_t {
    loaded,   // the file loaded and its settings replaced all nine
    refused,  // the file was read and does not load: the settings were kept
    gone,     // the file cannot be read any more (removed, say): the settings were kept
};

// One change that the watcher acted on. `candidate` and `path` name the file
// concerned (the one that loaded, or the one followed that was refused or
// went; 0 and empty when no candidate has a path). For `refused` and `gone`,
// `diagnosis` holds the bytes that were read and refused, the verdict and
// every finding in those same bytes (for `gone`, the read error as one "io"
// finding); for `loaded` it is empty. `passedOver` lists the candidates
// before it that were read and did not load, as Loaded does.
struct WatchEvent {
    WatchOutcome outcome = WatchOutcome::loaded;
    int candidate = 0;
    std::string path;
    FileDiagnosis diagnosis;
    std::vector<PassedOver> passedOver;
};

// How the watcher learns of changes: through inotify while it can, falling
// back to polling where inotify cannot be had or its limits are reached; or
// by polling only.
enum class WatchMode : std::uint8_t { automatic, polling };

struct WatchOptions {
    WatchMode mode = WatchMode::automatic;
    // How long the files must stay quiet after a change before the watcher
    // reads them: a burst of events gives one reload, after the writer is done.
    std::chrono::milliseconds debounce{100};
    // How long after the first change of a burst the files are read even
    // though events keep coming or a file is still open for writing.
    std::chrono::milliseconds settleLimit{2000};
    // How often the files are read when the watcher polls.
    std::chrono::milliseconds pollPeriod{1000};
};

// Loads `configFileName` through the search on construction, exactly as
// loadConfig does, then follows it from a thread of its own until stop().
//
// It watches the directory of each place up to the one that loaded (all
// three while none has), and follows each symbolic link in the way to the
// real file, so that it sees a file written in place, an editor's or
// `kestrum-config fix --write`'s rename over it, a delete and re-create, and
// a Kubernetes ConfigMap's swap of its `..data` link. After the files have
// stayed quiet for `debounce`, it searches those places again:
// - a candidate that loads replaces the settings of `live` all or nothing,
//   under its lock, when its content differs from what was loaded last; an
//   earlier candidate that now loads takes over, as a fresh start would
//   choose it;
// - a loaded file that no longer loads is refused and one that can no longer
//   be read is gone: either way `live` keeps its settings, and the watcher
//   goes on following that file (it does not fall through to a later
//   candidate, which a fresh start would).
// `onChange` is called on the watcher's thread once for each change of
// outcome (a new content loaded, refused or gone), never for the load on
// construction; it must not throw nor call stop(). Readers use snapshot(live) as with
// reloadConfig. Every descriptor it opens is close-on-exec.
class KESTRUM_API ConfigWatcher {
public:
    using Callback = std::function<void(const WatchEvent&)>;

    ConfigWatcher(std::string_view configFileName, Config& live, Callback onChange, WatchOptions options = {});
    // Uses `facts` (which must outlive the watcher) for the places of the search.
    ConfigWatcher(std::string_view configFileName, Config& live, Callback onChange, WatchOptions options,
                  ProcessFacts& facts);
    // Stops the watcher.
    ~ConfigWatcher();
    ConfigWatcher(const ConfigWatcher&) = delete;
    ConfigWatcher& operator=(const ConfigWatcher&) = delete;

    // Returns what the search loaded on construction.
    [[nodiscard]] const Loaded& loaded() const noexcept;

    // Asks the watcher's thread to search again now, and to report the outcome
    // to onChange even when nothing changed (for SIGHUP). Returns at once.
    void reload();

    // Ends the watcher's thread and returns once it has ended; onChange is not
    // called afterwards. Calling it again does nothing.
    void stop() noexcept;

    // Tells whether the watcher polls, by choice or because inotify failed.
    [[nodiscard]] bool polling() const noexcept;

private:
    class Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace kestrum
