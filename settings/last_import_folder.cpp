#include "settings/last_import_folder.h"

#include <string>
#include <system_error>

#include "settings/ini_file.h"

namespace korvel {

namespace {

constexpr std::string_view kSection = "Import File";
constexpr std::string_view kKey = "LastFolder";

}  // namespace

std::filesystem::path ImportFolderToOpen(const std::filesystem::path& settingsFile)
{
    const std::filesystem::path folder = IniFile(settingsFile).ReadString(kSection, kKey, "");
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return {};
    return folder;
}

void RememberImportFolder(const std::filesystem::path& settingsFile, const std::filesystem::path& importFile)
{
    const std::string folder = std::filesystem::absolute(importFile).parent_path().string();
    if (folder.find_first_of("\r\n") != std::string::npos)
        return;
    // Quoted, so that blanks at either end of a folder name survive the read's trimming.
    IniFile(settingsFile).WriteString(kSection, kKey, "\"" + folder + "\"");
}

}  // namespace korvel
