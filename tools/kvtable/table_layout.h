#pragma once

// Table layouts for kvtable: the column list of `--columns` and the empty
// import table template (KVT) that the export copies for each merge.

#include <string_view>
#include <vector>

#include "dbase/table.h"

namespace korvel::kvtable {

// "CODE C 25, BUYPRICE N 20 4, OK L, NOTE M": comma-separated columns, each a
// name, a type letter and, where the type has no fixed width, its width and
// decimals (decimals default to 0). L, D, M, I, +, O and @ take their fixed width.
// Throws korvel::Error naming the column that is not understood.
std::vector<dbase::ColumnSpec> ParseColumns(std::string_view text);

// The 30 columns of the import table and its tag CODE (not unique, so that
// repeated codes in an import still load), level IV, Windows-1252 (0x57).
// Numbers are N(20,4): prices keep their two decimals and the tax factor its
// four up to 10^15; whole numbers up to 2^31 fit as well. DISPTYPE is N(4,0),
// which the engine shows as a SmallInt.
dbase::TableSpec ImportTableSpec();

}  // namespace korvel::kvtable
