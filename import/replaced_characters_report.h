#pragma once

// The list of characters that the conversion from UTF-8 replaced by "?",
// saved for the user to mend the file with: the lines of
// DescribeUnconvertible (text_encoding.h), each ended by CR LF, in UTF-8 as
// they are, so that the characters themselves show.

#include <filesystem>
#include <string>
#include <vector>

namespace korvel {

std::string ReplacedCharactersReport(const std::vector<std::string>& lines);

// Writes ReplacedCharactersReport to `path`, replacing the file. Throws
// korvel::Error ("Unable to write to %s") when the file cannot be written;
// what was written may then stay.
void SaveReplacedCharactersReport(const std::vector<std::string>& lines, const std::filesystem::path& path);

}  // namespace korvel
