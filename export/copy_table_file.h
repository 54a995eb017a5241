#pragma once

#include <filesystem>

#include "dbase/file_layer.h"

namespace korvel {

// Copies one file byte for byte from `source` in one file layer to
// `destination` in another (the export copies the import table's template
// into memory), replacing the destination. Throws korvel::Error: "File not
// found" when the source does not exist, the file layer's message for any
// other failure. A write that takes fewer bytes than were read is such a
// failure, never a short copy.
void CopyTableFile(dbase::FileLayer& sourceFiles, const std::filesystem::path& source,
                   dbase::FileLayer& destinationFiles, const std::filesystem::path& destination);

}  // namespace korvel
