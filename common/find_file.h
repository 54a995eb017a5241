#pragma once

#include <filesystem>
#include <string_view>

namespace korvel {

// The entry `name` of `folder`, matched without regard to ASCII letter case, so
// that "Korvtbl.Dbf", "korvtbl.dbf" and "KORVTBL.DBF" all find the one file on a
// case-sensitive file system. An exact match wins. When nothing matches, the
// path is folder / name as given (the name a new file gets).
std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& folder, std::string_view name);

}  // namespace korvel
