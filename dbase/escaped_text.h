#pragma once

#include <string>
#include <string_view>

namespace korvel::dbase {

// The text with backslash, tab, line breaks and other control bytes escaped
// (\\ \t \n \r \xHH), as kvtable's tab-delimited files and the check's fault
// messages write values, so that one stays on one line.
std::string EscapedText(std::string_view value);

}  // namespace korvel::dbase
