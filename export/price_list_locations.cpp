/*
 * Locates the host configuration and the folders under the program folder, each through a
 * letter-case-insensitive lookup. ReadNamesIn reads the List keys of KVHOST.Cfg, and
 * FindPriceListFolders checks a position against their count before returning the price list and
 * template folders.
 */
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

std::vector<std::string> ReadNamesIn(const std::filesystem::path& priceListsFolder)
{
    const IniFile configuration(FindPathIgnoringCase(priceListsFolder, "KVHOST.Cfg"));
    std::vector<std::string> names;
    // Keys are read as List0, List1, and so on. Reading ends at the first empty value, which is
    // also what an absent key yields, so with List0 and List2 set only List0 counts.
    for (int n = 0;; ++n) {
        std::string name = configuration.ReadString("Korvels", "List" + std::to_string(n), "");
        if (name.empty())
            return names;
        names.push_back(std::move(name));
    }
}

}  // namespace

std::vector<std::string> ReadPriceListNames(const std::filesystem::path& programFolder)
{
    return ReadNamesIn(PriceListsFolder(programFolder));
}

std::string ListFolderName(int position)
{
    // Position 0 gives "Default" and 3 gives "List 3".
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

PriceListFolders FindPriceListFolders(const std::filesystem::path& programFolder, int position)
{
    const std::filesystem::path priceLists = PriceListsFolder(programFolder);
    const std::size_t configured = ReadNamesIn(priceLists).size();
    // This path is built from the literal names for the message only, so its letter case may
    // differ from the file that was actually read.
    const std::string configuration = (programFolder / "Price Lists" / "KVHOST.Cfg").string();
    if (configured == 0)
        throw Error("No price list is configured: " + configuration + " names none");
    // Valid positions run from 0 to configured - 1. With two names configured, position 2 and any
    // negative position are refused.
    if (position < 0 || static_cast<std::size_t>(position) >= configured)
        throw Error("No price list is configured at position " + std::to_string(position) + ": " + configuration +
                    " names " + std::to_string(configured));
    return {FindPathIgnoringCase(priceLists, ListFolderName(position)), TemplateFolder(programFolder)};
}

}  // namespace korvel
