#pragma once

// The tab-delimited text that kvtable loads and dumps: a header line of column
// names, then one line per record, values separated by tabs. Inside a value a
// backslash starts an escape: \\ \t \n \r or \xHH (two hex digits, any byte),
// so a value never holds a raw tab or line break. Lines end with LF or CR LF.
//
// Errors: korvel::Error "line N: ..." naming the first bad line.

#include <string>
#include <string_view>
#include <vector>

namespace korvel::kvtable {

struct TabFile {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // unescaped values, as many as header names
    std::vector<int> lineNumbers;                // the line of each row, for messages
};

TabFile ParseTabFile(std::string_view content);

}  // namespace korvel::kvtable
