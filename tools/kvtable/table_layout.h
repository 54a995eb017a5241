#pragma once

// The column list of kvtable's `--columns`.

#include <string_view>
#include <vector>

#include "dbase/table.h"

namespace korvel::kvtable {

// "CODE C 25, BUYPRICE N 20 4, OK L, NOTE M": comma-separated columns, each a
// name, a type letter and, where the type has no fixed width, its width and
// decimals (decimals default to 0). L, D, M, I, +, O and @ take their fixed width.
// Throws korvel::Error naming the column that is not understood.
std::vector<dbase::ColumnSpec> ParseColumns(std::string_view text);


}  // namespace korvel::kvtable
