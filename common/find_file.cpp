/*
 * Resolves a file name in a folder without regard to ASCII letter case, and an exact match is
 * preferred at every step. FindPathIgnoringCase tries the exact path first, then lists the folder
 * and hands the entry names to FindNameIgnoringCase.
 */
#include "common/find_file.h"

#include <system_error>

#include "common/ascii_case.h"

namespace korvel {

std::optional<std::size_t> FindNameIgnoringCase(const std::vector<std::string>& entries, std::string_view name)
{
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (entries[i] == name)
            return i;
        // Only the first case-insensitive match is kept, but the scan goes on because a later
        // exact match still wins.
        if (!found && EqualIgnoringAsciiCase(entries[i], name))
            found = i;
    }
    return found;
}

std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& folder, std::string_view name)
{
    std::filesystem::path exact = folder / std::filesystem::path(std::string(name));
    std::error_code ec;
    if (std::filesystem::exists(exact, ec))
        return exact;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec)
        return exact;
    std::vector<std::filesystem::path> entries;
    std::vector<std::string> names;
    for (const auto& entry : it) {
        entries.push_back(entry.path().filename());
        names.push_back(entries.back().string());
    }
    if (const std::optional<std::size_t> found = FindNameIgnoringCase(names, name))
        return folder / entries[*found];
    return exact;
}

}  // namespace korvel
