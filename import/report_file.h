#pragma once

#include <filesystem>
#include <string_view>

namespace korvel {

// Writes a report the user asked for to `path`, replacing any file there.
// Throws korvel::Error "Unable to write to <path>" when it cannot be written whole.
void WriteReportFile(const std::filesystem::path& path, std::string_view report);

}  // namespace korvel
