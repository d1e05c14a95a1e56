// The search that names the file it loaded, the all-or-nothing reload of one
// file, and the copy of a record under its lock.
#include "kestrum/reload.hpp"

#include <mutex>
#include <utility>

#include "kestrum/observer.hpp"

namespace kestrum {
namespace {

// Remembers the path of the candidate being read and which one loaded.
class LoadedCandidate final : public Observer {
public:
    explicit LoadedCandidate(Loaded& loaded) : loaded_(loaded) {}

    void candidateStarted(int index, std::string_view path) override
    {
        (void)index;
        current_.assign(path);
    }
    void candidateFinished(int index, const ReadResult& result) override
    {
        if (!result.ok()) return;
        loaded_.candidate = index;
        loaded_.path.swap(current_);
    }

private:
    Loaded& loaded_;
    std::string current_;
};

// Exchanges the nine settings of `a` and `b`; allocates nothing and cannot fail.
void swapSettings(Config& a, Config& b) noexcept
{
    for (std::size_t i = 0; i < kSettingCount; ++i) {
        const auto setting = static_cast<Setting>(i);
        if (isBoolean(setting)) {
            std::swap(a.WebserverSecure, b.WebserverSecure);
        } else {
            textSetting(a, setting).swap(textSetting(b, setting));
        }
    }
}

}  // namespace

Loaded loadConfig(std::string_view configFileName, Config& into, ProcessFacts& facts)
{
    Loaded loaded;
    LoadedCandidate observer(loaded);
    loaded.status = configReader(configFileName, into, facts, &observer);
    return loaded;
}

Loaded loadConfig(std::string_view configFileName, Config& into)
{
    SystemFacts facts;
    return loadConfig(configFileName, into, facts);
}

ReadResult reloadConfig(const std::string& path, Config& live)
{
    Config fresh;
    const ReadResult result = readCandidate(path, fresh);
    if (!result.ok()) return result;
    // Swapping rather than copying keeps the lock held only for moments and
    // leaves nothing under it that could fail half-way.
    const std::lock_guard<std::mutex> hold(live.executionLock);
    swapSettings(live, fresh);
    return result;
}

Config snapshot(Config& live)
{
    const std::lock_guard<std::mutex> hold(live.executionLock);
    return Config(live);
}

}  // namespace kestrum
