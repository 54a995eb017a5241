#pragma once

// Where the price lists are: the host product's configuration "Price
// Lists/KVHOST.Cfg" names them (section Korvels, List0, List1, ... up to the
// first absent or empty value), and price list n lives in the folder
// ListFolderName(n) under "Price Lists". The template of the import table is in
// "Db-d". Every folder and file is found whatever the letter case of its name.
// Nothing here writes.

#include <filesystem>
#include <string>
#include <vector>

namespace korvel {

// The display names of the price lists, in key order (Windows-1252). A missing
// configuration file or section gives none.
std::vector<std::string> ReadPriceListNames(const std::filesystem::path& programFolder);

// "Default" for position 0, "List " and the position in decimal for any other.
std::string ListFolderName(int position);

// programFolder/"Price Lists"/ListFolderName(position).
std::filesystem::path PriceListFolder(const std::filesystem::path& programFolder, int position);

// programFolder/"Db-d".
std::filesystem::path TemplateFolder(const std::filesystem::path& programFolder);

// The folders one request works in, each found once at its start and then
// carried along.
struct PriceListFolders {
    std::filesystem::path priceList;       // PriceListFolder of the chosen position
    std::filesystem::path importTemplate;  // TemplateFolder
};

// The folders for price list `position`, once the host configuration is known
// to name it: "No price list is configured: ... names none", "No price list is
// configured at position N: ... names M" otherwise.
PriceListFolders FindPriceListFolders(const std::filesystem::path& programFolder, int position);

}  // namespace korvel
