#pragma once

// The lines of an import file that made no row although they were not the
// header, told to the user: lines without content, which are no products, and
// what a NUL that ends the content leaves unread.

#include <cstdint>
#include <string>
#include <vector>

#include "import/unread_lines.h"

namespace korvel {

struct LeftOutLines {
    int blankLines = 0;     // lines that are empty or hold only tabs and blanks, skipped
    int nulLine = 0;        // the line (from 1) of the NUL that ended the content, when `unread` holds anything
    UnreadAfterNul unread;  // what follows that NUL

    bool Any() const { return blankLines != 0 || unread.Any(); }
    friend bool operator==(const LeftOutLines&, const LeftOutLines&) = default;
};

// One sentence per kind of line left out, the NUL's first:
// "A NUL byte on line 3 ends what is read of the file: the rest of line 3 and
// 2 lines after it were not read." and "1 line without content (empty, or only
// tabs and blanks) was skipped."
std::vector<std::string> DescribeLeftOutLines(const LeftOutLines& leftOut);

}  // namespace korvel
