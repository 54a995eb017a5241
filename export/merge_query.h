#pragma once

// The query that joins the import table (t1) with the price list table (t2) on
// the code and takes each field from the import side where it is ticked for
// replacing and from the price list otherwise.

#include <array>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"

namespace korvel {

// "SELECT", one line per catalogue field ("t1.Code," or "t2.Code,"; the last,
// DispType, without the comma), "FROM", "kvt t1, korvtbl t2", "WHERE",
// "t1.code = t2.code".
std::vector<std::string> MergeQueryLines(const std::array<bool, kFieldCount>& replace);

}  // namespace korvel
