#include "dbase/file_layer.h"

#include "dbase/table_names.h"

namespace korvel::dbase {

std::optional<std::filesystem::path> FindFileIgnoringCase(FileLayer& files, const std::filesystem::path& folder,
                                                          std::string_view name)
{
    std::optional<std::filesystem::path> found;
    for (const std::string& entry : files.ListFolder(folder)) {
        if (entry == name)
            return folder / entry;
        if (!found && SameNameIgnoringCase(entry, name))
            found = folder / entry;
    }
    return found;
}

}  // namespace korvel::dbase
