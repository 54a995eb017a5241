#pragma once

// File names of a table's companion files. Internal to the engine.

#include <string>
#include <string_view>

namespace korvel::dbase {

// True when two names (of files, fields or tags) differ at most in the case of ASCII letters.
bool SameNameIgnoringCase(std::string_view a, std::string_view b);

// The data file's name without its extension.
std::string_view StemOf(std::string_view dataFileName);

// The companion of a data file with `extension` ("dbt", "mdx", "jnl"), each
// letter of the extension in the case of the data file's: "Korvtbl.Dbf" ->
// "Korvtbl.Dbt", "KVT.DBF" -> "KVT.DBT".
std::string CompanionFileName(std::string_view dataFileName, std::string_view extension);

}  // namespace korvel::dbase
