// The watcher's thread: waits on inotify (or polls), lets a burst of events
// settle, and hands each settled reading of the places to WatchedSearch.
#include "kestrum/watcher.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>

#include "watch_paths.hpp"
#include "watch_search.hpp"

namespace kestrum {
namespace {

using Clock = std::chrono::steady_clock;

// No change pending.
constexpr Clock::time_point kNever = Clock::time_point::max();

constexpr std::uint32_t kDirectoryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY |
                                           IN_CLOSE_WRITE | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF |
                                           IN_ONLYDIR;

// Returns the milliseconds from now until `when` for poll(), at least 0.
int millisecondsUntil(Clock::time_point when)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
    return int(std::clamp<long long>(left, 0, 60 * 60 * 1000));
}

}  // namespace

class ConfigWatcher::Thread {
public:
    Thread(std::string_view configFileName, Config& live, Callback onChange, WatchOptions options,
           ProcessFacts* facts)
        : name_(configFileName), live_(live), onChange_(std::move(onChange)), options_(options), facts_(facts)
    {
        if (facts_ == nullptr) {
            ownFacts_ = std::make_unique<SystemFacts>();
            facts_ = ownFacts_.get();
        }
        wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (wake_ < 0) throw std::system_error(errno, std::generic_category(), "eventfd");
        try {
            if (options_.mode == WatchMode::automatic) inotify_ = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
            polling_ = inotify_ < 0;
            // Watched before the first reading, so that no change after it is missed.
            if (!polling_) (void)rewatch();
            reads_ = readCandidates(name_, search_.scope(), *facts_);
            (void)search_.settle(reads_, live_, true, &loaded_);
            thread_ = std::thread([this] { run(); });
        } catch (...) {
            closeAll();
            throw;
        }
    }

    ~Thread()
    {
        stop();
        closeAll();
    }

    const Loaded& loaded() const noexcept { return loaded_; }
    bool polling() const noexcept { return polling_.load(); }

    void reload()
    {
        reloadRequested_ = true;
        wake();
    }

    void stop() noexcept
    {
        const std::lock_guard<std::mutex> hold(stopping_);
        if (!thread_.joinable()) return;
        stopRequested_ = true;
        wake();
        thread_.join();
    }

private:
    void wake() noexcept
    {
        const std::uint64_t one = 1;
        (void)!::write(wake_, &one, sizeof one);
    }

    void closeAll() noexcept
    {
        if (inotify_ >= 0) ::close(inotify_);
        if (wake_ >= 0) ::close(wake_);
        inotify_ = wake_ = -1;
    }

    // Gives up on inotify for good and polls from now on.
    void fallBackToPolling() noexcept
    {
        if (inotify_ >= 0) ::close(inotify_);
        inotify_ = -1;
        watches_.clear();
        polling_ = true;
    }

    // Watches the directories that decide what each candidate in scope names
    // now; returns false when one vanished meanwhile and it must be done again.
    bool rewatch()
    {
        std::map<std::string, std::set<std::string>> wanted;
        for (int index = 1; index <= search_.scope(); ++index) {
            const CandidatePath candidate = candidatePath(index, name_, *facts_);
            if (!candidate.path) continue;
            for (WatchPoint& point : watchPoints(*candidate.path)) {
                wanted[point.directory].insert(std::move(point.name));
            }
        }
        std::map<int, std::set<std::string>> watches;
        bool complete = true;
        for (auto& [directory, names] : wanted) {
            const int wd = ::inotify_add_watch(inotify_, directory.c_str(), kDirectoryEvents);
            if (wd < 0) {
                // Gone between the walk and the watch: the walk is done again.
                if (errno == ENOENT || errno == ENOTDIR) {
                    complete = false;
                    continue;
                }
                // The limit on watches, or a directory this user may not watch.
                fallBackToPolling();
                return true;
            }
            watches[wd].merge(names);
        }
        for (const auto& [wd, names] : watches_) {
            if (!watches.contains(wd)) ::inotify_rm_watch(inotify_, wd);
        }
        watches_ = std::move(watches);
        return complete;
    }

    // Reads the pending inotify events; returns whether one concerns a
    // watched entry, and notes whether a watched file is still being written.
    bool drainEvents()
    {
        alignas(inotify_event) char buffer[16384];
        bool relevant = false;
        for (;;) {
            const ssize_t n = ::read(inotify_, buffer, sizeof buffer);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + event->len);
                if (event->mask & IN_Q_OVERFLOW) {
                    relevant = true;
                    continue;
                }
                const auto found = watches_.find(event->wd);
                if (found == watches_.end()) continue;  // a watch given up already
                if (event->len != 0 && !found->second.contains(event->name)) continue;
                relevant = true;
                if (event->mask & IN_MODIFY) {
                    writing_ = true;
                } else if (event->mask & (IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE)) {
                    writing_ = false;
                }
            }
        }
        return relevant;
    }

    // Reads the places and acts on what they hold.
    void settle(bool force)
    {
        reads_ = readCandidates(name_, search_.scope(), *facts_);
        std::optional<WatchEvent> event = search_.settle(reads_, live_, force);
        if (event && onChange_) onChange_(*event);
    }

    // Notes a change seen at `now`: it is read once the files have been
    // quiet for `debounce`, or `settleLimit` after the first change of a
    // burst that does not end.
    void pending(Clock::time_point& due, Clock::time_point now)
    {
        if (due == kNever) burstStart_ = now;
        due = std::min(now + options_.debounce, burstStart_ + options_.settleLimit);
    }

    void run()
    {
        Clock::time_point due = kNever;  // when the pending change is read
        Clock::time_point nextPoll = Clock::now() + options_.pollPeriod;
        while (!stopRequested_) {
            const Clock::time_point until = polling_ ? std::min(due, nextPoll) : due;
            pollfd fds[2] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}};
            const int wait = until == kNever ? -1 : millisecondsUntil(until);
            if (::poll(fds, polling_ ? 1 : 2, wait) < 0 && errno != EINTR) break;
            if (fds[0].revents & POLLIN) {
                std::uint64_t count = 0;
                (void)!::read(wake_, &count, sizeof count);
            }
            if (stopRequested_) break;
            if (reloadRequested_.exchange(false)) {
                if (!polling_) (void)rewatch();
                settle(true);
                due = kNever;
                continue;
            }
            const Clock::time_point now = Clock::now();
            if (!polling_ && (fds[1].revents & POLLIN) && drainEvents()) pending(due, now);
            if (polling_ && now >= nextPoll) {
                nextPoll = now + options_.pollPeriod;
                // A reading that differs from the one settled last is read
                // again once the files have had `debounce` to settle.
                if (due == kNever && !sameReads(readCandidates(name_, search_.scope(), *facts_), reads_)) pending(due, now);
            }
            if (now < due) continue;
            // A file still open for writing is waited for, up to the limit.
            if (writing_ && now < burstStart_ + options_.settleLimit) {
                due = std::min(now + options_.debounce, burstStart_ + options_.settleLimit);
                continue;
            }
            writing_ = false;
            due = kNever;
            if (!polling_ && !rewatch()) pending(due, now);
            settle(false);
        }
    }

    std::string name_;
    Config& live_;
    Callback onChange_;
    WatchOptions options_;
    ProcessFacts* facts_;
    std::unique_ptr<ProcessFacts> ownFacts_;
    WatchedSearch search_;
    Loaded loaded_;
    std::vector<CandidateRead> reads_;
    int wake_ = -1;
    int inotify_ = -1;
    std::atomic<bool> polling_ = false;
    std::atomic<bool> stopRequested_ = false;
    std::atomic<bool> reloadRequested_ = false;
    std::mutex stopping_;
    std::map<int, std::set<std::string>> watches_;
    bool writing_ = false;
    Clock::time_point burstStart_;
    std::thread thread_;
};

ConfigWatcher::ConfigWatcher(std::string_view configFileName, Config& live, Callback onChange, WatchOptions options)
    : thread_(std::make_unique<Thread>(configFileName, live, std::move(onChange), options, nullptr))
{
}

ConfigWatcher::ConfigWatcher(std::string_view configFileName, Config& live, Callback onChange, WatchOptions options,
                             ProcessFacts& facts)
    : thread_(std::make_unique<Thread>(configFileName, live, std::move(onChange), options, &facts))
{
}

ConfigWatcher::~ConfigWatcher() = default;

const Loaded& ConfigWatcher::loaded() const noexcept
{
    return thread_->loaded();
}

void ConfigWatcher::reload()
{
    thread_->reload();
}

void ConfigWatcher::stop() noexcept
{
    thread_->stop();
}

bool ConfigWatcher::polling() const noexcept
{
    return thread_->polling();
}

}  // namespace kestrum
