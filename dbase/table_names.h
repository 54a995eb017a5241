#pragma once

// File names of a table's companion files. Internal to the engine.

#include <string>
#include <string_view>

namespace korvel::dbase {

// The data file's name without its extension.
std::string_view StemOf(std::string_view dataFileName);

// The companion of a data file with `extension` ("dbt", "mdx", "jnl"), each
// letter of the extension in the case of the data file's: "Korvtbl.Dbf" ->
// "Korvtbl.Dbt", "KVT.DBF" -> "KVT.DBT".
std::string CompanionFileName(std::string_view dataFileName, std::string_view extension);

}  // namespace korvel::dbase
