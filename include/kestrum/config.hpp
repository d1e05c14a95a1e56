// The settings record that a service's configuration file fills, and the one
// process-wide instance of it.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "kestrum/export.hpp"

namespace kestrum {

// Holds the service's settings. Texts are byte strings (they may hold NUL);
// those read from a file are UTF-8. The search and the one-file read fill the
// record they are handed in place; a copy or an assignment carries the nine
// settings and never the lock, and takes no lock itself (snapshot() and
// reloadConfig() in reload.hpp do, for records that threads share).
struct Config {
    std::string LogLevel;
    std::string LogFilePath;
    std::string LatexEngine;
    std::string LatexSourcePath;
    std::string LatexOutputPath;
    std::string WebserverDomain;
    bool WebserverSecure = false;
    std::string CertificatePath;
    std::string CertificateKeyPath;
    // Travels with the settings for whoever uses them later; loading never takes it.
    std::mutex executionLock;

    Config() = default;

    // Copies the nine settings of `other`; the copy has a lock of its own.
    Config(const Config& other)
        : LogLevel(other.LogLevel),
          LogFilePath(other.LogFilePath),
          LatexEngine(other.LatexEngine),
          LatexSourcePath(other.LatexSourcePath),
          LatexOutputPath(other.LatexOutputPath),
          WebserverDomain(other.WebserverDomain),
          WebserverSecure(other.WebserverSecure),
          CertificatePath(other.CertificatePath),
          CertificateKeyPath(other.CertificateKeyPath)
    {
    }

    // Assigns the nine settings of `other`, all or none: when a copy cannot
    // be allocated this record stays as it was. Each record keeps its own lock.
    Config& operator=(const Config& other)
    {
        Config copy(other);
        LogLevel.swap(copy.LogLevel);
        LogFilePath.swap(copy.LogFilePath);
        LatexEngine.swap(copy.LatexEngine);
        LatexSourcePath.swap(copy.LatexSourcePath);
        LatexOutputPath.swap(copy.LatexOutputPath);
        WebserverDomain.swap(copy.WebserverDomain);
        WebserverSecure = copy.WebserverSecure;
        CertificatePath.swap(copy.CertificatePath);
        CertificateKeyPath.swap(copy.CertificateKeyPath);
        return *this;
    }
};

// The settings record of the running process.
extern KESTRUM_API Config appConfig;

// Names the nine settings, in record order.
enum class Setting : std::uint8_t {
    LogLevel,
    LogFilePath,
    LatexEngine,
    LatexSourcePath,
    LatexOutputPath,
    WebserverDomain,
    WebserverSecure,
    CertificatePath,
    CertificateKeyPath,
};

inline constexpr std::size_t kSettingCount = 9;

// The key of each setting in the configuration file, in record order.
inline constexpr std::array<std::string_view, kSettingCount> kSettingKeys = {
    "logLevel",        "logFilePath",     "latexEngine",
    "latexSourcePath", "latexOutputPath", "webserverDomain",
    "webserverSecure", "certificatePath", "certificateKeyPath",
};

// Returns the key of `setting` in the configuration file.
constexpr std::string_view settingKey(Setting setting) noexcept
{
    return kSettingKeys[static_cast<std::size_t>(setting)];
}

// Tells whether `setting` holds a boolean rather than a text.
constexpr bool isBoolean(Setting setting) noexcept
{
    return setting == Setting::WebserverSecure;
}

// Returns the text field of `config` that `setting` names; `setting` must not
// be the boolean one.
KESTRUM_API std::string& textSetting(Config& config, Setting setting) noexcept;
KESTRUM_API const std::string& textSetting(const Config& config, Setting setting) noexcept;

}  // namespace kestrum
