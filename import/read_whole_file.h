#pragma once

#include <cstdint>
#include <string>

namespace korvel {

// The size of the file in bytes. Throws korvel::Error "File not found" or
// "File access denied" (also for a folder), else "Cannot open file <path>".
std::uint64_t MeasureFile(const std::string& path);

// The whole content of the file, read at once. Throws korvel::Error
// "Cannot open file <path>" when it cannot be opened or read.
std::string ReadWholeFile(const std::string& path);

}  // namespace korvel
