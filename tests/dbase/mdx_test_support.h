#pragma once

// Test support for the MDX tests: files kept in memory (so a test can inspect
// and damage the bytes) and saved to disk for the independent readers, and a
// short way to describe a tag.

#include <filesystem>
#include <fstream>
#include <string>

#include "common/error.h"
#include "dbase/memory_file_layer.h"
#include "dbase/mdx_index.h"

namespace korvel::test {

// Writes an in-memory file to disk, for the independent readers.
inline void SaveTo(dbase::MemoryFileLayer& files, const std::filesystem::path& path, const std::filesystem::path& onDisk)
{
    std::ofstream out(onDisk, std::ios::binary);
    out << files.Bytes(path);
}

inline dbase::TagSpec Spec(std::string name, std::string expression, std::string forClause = "", bool unique = false,
                    bool descending = false)
{
    dbase::TagSpec spec;
    spec.name = std::move(name);
    spec.expression = std::move(expression);
    spec.forClause = std::move(forClause);
    spec.unique = unique;
    spec.descending = descending;
    return spec;
}

}  // namespace korvel::test
