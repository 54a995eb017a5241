#include "export/price_list_locations.h"

#include "common/error.h"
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

std::filesystem::path ConfiguredPriceListFolder(const std::filesystem::path& programFolder, int position)
{
    const std::size_t configured = ReadPriceListNames(programFolder).size();
    const std::string configuration = (programFolder / "Price Lists" / "KVHOST.Cfg").string();
    if (configured == 0)
        throw Error("No price list is configured: " + configuration + " names none");
    if (position < 0 || static_cast<std::size_t>(position) >= configured)
        throw Error("No price list is configured at position " + std::to_string(position) + ": " + configuration +
                    " names " + std::to_string(configured));
    return PriceListFolder(programFolder, position);
}

std::filesystem::path TemplateFolder(const std::filesystem::path& programFolder)
{
    return FindPathIgnoringCase(programFolder, "Db-d");
}

}  // namespace korvel
