#pragma once

#include <filesystem>

namespace korvel {

// The wizard's settings file "KVWIZARD.Cfg" in the program folder. An existing
// file is found whatever the letter case of its name; a new one gets this name.
std::filesystem::path SettingsFilePath(const std::filesystem::path& programFolder);

}  // namespace korvel
