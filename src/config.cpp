// The process-wide settings record and access to its text fields by setting.
#include "kestrum/config.hpp"

namespace kestrum {

Config appConfig;

std::string& textSetting(Config& config, Setting setting) noexcept
{
    switch (setting) {
    case Setting::LogLevel: return config.LogLevel;
    case Setting::LogFilePath: return config.LogFilePath;
    case Setting::LatexEngine: return config.LatexEngine;
    case Setting::LatexSourcePath: return config.LatexSourcePath;
    case Setting::LatexOutputPath: return config.LatexOutputPath;
    case Setting::WebserverDomain: return config.WebserverDomain;
    case Setting::CertificatePath: return config.CertificatePath;
    case Setting::CertificateKeyPath:
    // The boolean has no text; callers never ask for it.
    case Setting::WebserverSecure: break;
    }
    return config.CertificateKeyPath;
}

const std::string& textSetting(const Config& config, Setting setting) noexcept
{
    return textSetting(const_cast<Config&>(config), setting);
}

}  // namespace kestrum
