#pragma once

// An index tag as a new table asks for it (TagSpec) and as an index file
// describes it (TagInfo): apart from mdx_index.h, so that a table's spec and
// one tag's code need not include the whole index.

#include <string>

namespace korvel::dbase {

struct TagSpec {
    std::string name;        // at most 10 characters, upper-cased when stored
    std::string expression;  // dBASE key expression, e.g. "CODE" or "UPPER(CATEGORY)+CODE"
    std::string forClause;   // empty for none
    bool unique = false;
    bool descending = false;
};

struct TagInfo {
    std::string name;
    std::string expression;
    std::string forClause;
    bool unique = false;
    bool descending = false;
    char keyType = 'C';           // 'C', 'N' or 'D'
    bool maintainable = false;    // the engine can evaluate its key and FOR clause
};

}  // namespace korvel::dbase
