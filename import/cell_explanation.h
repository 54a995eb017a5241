#pragma once

// Why a cell of the staging grid shows what it shows, in words, so that its
// colour is not the only sign (the grid's tooltip).

#include <string>

#include "import/import_state.h"

namespace korvel {

// Empty for a value taken from the file. For a default:
//   "no value; default 0.00 used"
//   "refused: 'abc' is not a number; default 0.00 used"
// ("automatic code 7 used" for a numbered Code cell, "empty default used" for
// an empty one). A cell refused by an earlier import, in a field the last one
// did not read, says "refused by an earlier import; ...".
std::string ExplainCell(const ImportState& state, int column, int row);

}  // namespace korvel
