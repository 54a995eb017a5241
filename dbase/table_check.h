#pragma once

// Faults in a table's files that reading works around but that another
// program, or the next write, would trip over: a data file that holds fewer
// records than its header counts or records the header does not count, a memo
// file whose block size is not possible or whose next-free pointer lies before
// blocks in use. Found without opening the table, so that a checker can report
// them where opening would refuse.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dbase/file_layer.h"

namespace korvel::dbase {

// The first fault, as a sentence naming the file, or empty.
std::optional<std::string> CheckTableFiles(FileLayer& files, const std::filesystem::path& folder,
                                           std::string_view dataFileName);

}  // namespace korvel::dbase
