#pragma once

// Faults in a table's files that reading works around but that another
// program, or the next write, would trip over: a data file that holds fewer
// records than its header counts or records the header does not count, a memo
// file whose block size is not possible or whose next-free pointer lies before
// blocks in use. Found without opening the table, so that a checker can report
// them where opening would refuse.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "dbase/file_layer.h"

namespace korvel::dbase {

// The first fault, as a sentence naming the file, or empty.
std::optional<std::string> CheckTableFiles(FileLayer& files, const std::filesystem::path& folder,
                                           std::string_view dataFileName);

// Every check a table can be given before it is written to, read only: a
// journal left by an interrupted change, reported with what the next open
// will do with it (the files are not what they will be until then);
// CheckTableFiles; every memo (readable, inside the memo file, no block used by
// two records); the index's structure (MdxIndex::StructureFault); and every tag
// against the records (each record that passes the FOR clause found once by its
// own key, deleted ones included; keys in order where the driver's order is
// known). Writes what was checked to `out` and returns the first fault, or
// empty. Errors: korvel::Error when the table cannot be opened at all.
std::optional<std::string> CheckTable(FileLayer& files, const std::filesystem::path& folder,
                                      std::string_view dataFileName, std::ostream& out);

}  // namespace korvel::dbase
