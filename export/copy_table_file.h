#pragma once

#include <filesystem>

#include "dbase/file_layer.h"

namespace korvel {

// Copies one file byte for byte through `files`, replacing the destination.
// Throws korvel::Error: "File not found" when the source does not exist, the
// file layer's message for any other failure. A write that takes fewer bytes
// than were read is such a failure, never a short copy.
void CopyTableFile(dbase::FileLayer& files, const std::filesystem::path& source,
                   const std::filesystem::path& destination);

}  // namespace korvel
