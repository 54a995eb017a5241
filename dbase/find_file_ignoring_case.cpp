/*
 * Lists the folder through the FileLayer and, when FindNameIgnoringCase picks an entry, returns
 * the folder joined with that entry as spelled on disk; nullopt otherwise.
 */
#include "dbase/file_layer.h"

#include "common/find_file.h"

namespace korvel::dbase {

std::optional<std::filesystem::path> FindFileIgnoringCase(FileLayer& files, const std::filesystem::path& folder,
                                                          std::string_view name)
{
    const std::vector<std::string> entries = files.ListFolder(folder);
    if (const std::optional<std::size_t> found = FindNameIgnoringCase(entries, name))
        return folder / entries[*found];
    return std::nullopt;
}

}  // namespace korvel::dbase
