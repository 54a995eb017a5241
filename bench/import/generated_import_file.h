#pragma once

// What the benchmarks of the import and of its printed grid start from: the
// 64000-line file that make-import-file writes, and the field order that takes
// every field from its own column, in catalogue order.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "catalogue/catalogue.h"
#include "settings/field_order.h"

namespace korvel::bench {

// Writes the generated file under `name` in the temporary folder and returns its path.
inline std::filesystem::path GenerateImportFile(const std::string& name)
{
    const std::filesystem::path file = std::filesystem::temp_directory_path() / name;
    const std::string command = std::string(KORVEL_BINARY_DIR) + "/bench/import/make-import-file 64000 " + file.string();
    if (std::system(command.c_str()) != 0)
        std::abort();
    return file;
}

inline FieldOrder EveryFieldInItsColumn()
{
    FieldOrder order;
    for (int i = 0; i < kFieldCount; ++i)
        order.slots.push_back({std::string(Db_Fields[i].Caption), true});
    return order;
}

}  // namespace korvel::bench
