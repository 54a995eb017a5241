/*
 * Locates the wizard's settings file in the program folder, whatever the letter case of its name.
 */
#include "settings/settings_file.h"

#include "common/find_file.h"

namespace korvel {

std::filesystem::path SettingsFilePath(const std::filesystem::path& programFolder)
{
    return FindPathIgnoringCase(programFolder, "KVWIZARD.Cfg");
}

}  // namespace korvel
