#include "export/price_list_locations.h"

#include "common/find_file.h"
#include "settings/ini_file.h"

namespace korvel {

namespace {

std::filesystem::path PriceListsFolder(const std::filesystem::path& programFolder)
{
    return FindPathIgnoringCase(programFolder, "Price Lists");
}

}  // namespace

std::vector<std::string> ReadPriceListNames(const std::filesystem::path& programFolder)
{
    const IniFile configuration(FindPathIgnoringCase(PriceListsFolder(programFolder), "KVHOST.Cfg"));
    std::vector<std::string> names;
    for (int n = 0;; ++n) {
        std::string name = configuration.ReadString("Korvels", "List" + std::to_string(n), "");
        if (name.empty())
            return names;
        names.push_back(std::move(name));
    }
}

std::string ListFolderName(int position)
{
    return position == 0 ? std::string("Default") : "List " + std::to_string(position);
}

std::filesystem::path PriceListFolder(const std::filesystem::path& programFolder, int position)
{
    return FindPathIgnoringCase(PriceListsFolder(programFolder), ListFolderName(position));
}

std::filesystem::path TemplateFolder(const std::filesystem::path& programFolder)
{
    return FindPathIgnoringCase(programFolder, "Db-d");
}

}  // namespace korvel
