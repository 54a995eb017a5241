#pragma once

// The list of refused values that the user saves to work through: which line
// of the import file, which field, the value and why it was refused.

#include <filesystem>
#include <string>
#include <vector>

#include "import/refused_values.h"

namespace korvel {

// A tab-delimited text with CR LF line ends: the header line
// "Line<TAB>Field<TAB>Value<TAB>Reason", then one line per refused value in
// the order given (row then field for ImportState::refused): the file's line
// number, the field's caption, the value with backslash, tab, CR and LF
// written as \\, \t, \r and \n (as korvel-batch --grid writes cells), the
// reason.
std::string RefusedReport(const std::vector<RefusedValue>& refused);

// Writes RefusedReport to `path`, replacing the file. Throws korvel::Error
// ("Unable to write to %s") when the file cannot be written; what was written
// may then stay.
void SaveRefusedReport(const std::vector<RefusedValue>& refused, const std::filesystem::path& path);

}  // namespace korvel
