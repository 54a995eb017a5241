#pragma once

// What a new table is made of (Table::Create): its level, code page, columns,
// index tags and memo block size. Apart from table.h so that the file formats'
// code can build a header from it without the table's interface.

#include <cstdint>
#include <string>
#include <vector>

#include "dbase/index_tags.h"

namespace korvel::dbase {

enum class TableLevel { DBase3, DBase4, DBase7 };

struct ColumnSpec {
    std::string name;
    char type = 'C';
    std::uint16_t length = 0;
    std::uint8_t decimals = 0;
};

struct TableSpec {
    TableLevel level = TableLevel::DBase4;
    std::uint8_t languageDriver = 0x57;  // ANSI (Windows-1252)
    std::vector<ColumnSpec> columns;
    std::vector<TagSpec> tags;           // an .mdx is made when there are tags (levels IV and 7)
    std::uint16_t memoBlockSize = 512;   // .dbt block size at levels IV and 7 (a multiple of 512)
};

}  // namespace korvel::dbase
