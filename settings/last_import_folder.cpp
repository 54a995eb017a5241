#include "settings/last_import_folder.h"

#include <string>
#include <system_error>

#include "settings/ini_file.h"

namespace korvel {

namespace {

constexpr std::string_view kSection = "Import File";
constexpr std::string_view kKey = "LastFolder";

}  // namespace

// The folder is kept as its path's UTF-8 form: on Windows a plain narrow path
// string goes through the ANSI code page, which cannot hold every folder name.
std::filesystem::path ImportFolderToOpen(const std::filesystem::path& settingsFile)
{
    const std::string text = IniFile(settingsFile).ReadString(kSection, kKey, "");
    const std::filesystem::path folder(std::u8string(text.begin(), text.end()));
    std::error_code ec;
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        return {};
    return folder;
}

void RememberImportFolder(const std::filesystem::path& settingsFile, const std::filesystem::path& importFile)
{
    const std::u8string name = std::filesystem::absolute(importFile).parent_path().u8string();
    const std::string folder(name.begin(), name.end());
    if (folder.find_first_of("\r\n") != std::string::npos)
        return;
    // Quoted, so that blanks at either end of a folder name survive the read's trimming.
    IniFile(settingsFile).WriteString(kSection, kKey, "\"" + folder + "\"");
}

}  // namespace korvel
