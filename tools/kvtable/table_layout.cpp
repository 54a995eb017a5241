/*
 * Turns the text of --columns into column specs: the text is cut at commas, and each item is read
 * word by word as a name, a one-letter type and up to two numbers. The type is upper-cased and
 * must be one of the offered letters. dbase::FixedLength decides its width: a nonzero result is
 * the width and allows no numbers, while zero requires a width and optional decimals. No range is
 * checked for the numbers here.
 */
#include "table_layout.h"

#include <cctype>
#include <sstream>
#include <string>

#include "common/error.h"
#include "dbase/field_types.h"

namespace korvel::kvtable {

namespace {

// The types `--columns` offers: every type the engine writes a table with but B and G.
constexpr std::string_view kOfferedTypes = "CNFLDMIO+@";

// For example, "PRICE N 20 4" gives the name PRICE, type N, length 20 and 4 decimals, while "OK L"
// takes L's fixed length.
dbase::ColumnSpec ParseColumn(const std::string& item)
{
    std::istringstream words(item);
    std::string name, type;
    words >> name >> type;
    if (name.empty() || type.size() != 1)
        throw Error("Column '" + item + "': expected NAME TYPE [WIDTH [DECIMALS]]");
    dbase::ColumnSpec column;
    column.name = name;
    // The type letter may be given in lower case ("ok l" gives type L), while the name is kept
    // exactly as written.
    column.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    if (kOfferedTypes.find(column.type) == std::string_view::npos)
        throw Error("Column '" + item + "': unknown type " + type);

    std::vector<int> numbers;
    for (std::string word; words >> word;) {
        // Only plain digits are accepted, and at most four of them, so std::stoi cannot overflow:
        // 99999 is rejected.
        if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 4)
            throw Error("Column '" + item + "': '" + word + "' is not a width");
        numbers.push_back(std::stoi(word));
    }
    const auto fixed = static_cast<std::uint16_t>(dbase::FixedLength(column.type));
    if (fixed != 0) {
        if (!numbers.empty())
            throw Error("Column '" + item + "': type " + type + " has a fixed width");
        column.length = fixed;
    } else {
        if (numbers.empty() || numbers.size() > 2)
            throw Error("Column '" + item + "': type " + type + " needs a width");
        column.length = static_cast<std::uint16_t>(numbers[0]);
        column.decimals = numbers.size() == 2 ? static_cast<std::uint8_t>(numbers[1]) : 0;
    }
    return column;
}

}  // namespace

std::vector<dbase::ColumnSpec> ParseColumns(std::string_view text)
{
    std::vector<dbase::ColumnSpec> columns;
    std::string all(text);
    std::size_t start = 0;
    // The test uses <= so that text after the last comma is still parsed. A trailing comma or
    // empty text therefore produces an empty item, which ParseColumn rejects: "A C 5," fails on
    // its empty second item.
    while (start <= all.size()) {
        std::size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        columns.push_back(ParseColumn(all.substr(start, comma - start)));
        start = comma + 1;
    }
    return columns;
}

}  // namespace korvel::kvtable
