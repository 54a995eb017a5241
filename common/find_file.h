#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

// Of the entries of a folder, the one called `name` without regard to ASCII
// letter case: `name` itself when it is there, else the first that differs
// from it only in letter case. Its position in `entries`, or empty.
std::optional<std::size_t> FindNameIgnoringCase(const std::vector<std::string>& entries, std::string_view name);

// The entry `name` of `folder`, matched without regard to ASCII letter case, so
// that "Korvtbl.Dbf", "korvtbl.dbf" and "KORVTBL.DBF" all find the one file on a
// case-sensitive file system. An exact match wins. When nothing matches, the
// path is folder / name as given (the name a new file gets).
std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& folder, std::string_view name);

}  // namespace korvel
