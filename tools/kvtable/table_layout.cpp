#include "table_layout.h"

#include <cctype>
#include <sstream>
#include <string>

#include "common/error.h"

namespace korvel::kvtable {

namespace {

// The width of a type that has one, else 0.
std::uint16_t FixedWidth(char type)
{
    switch (type) {
    case 'L': return 1;
    case 'D': return 8;
    case 'M': return 10;
    case 'I':
    case '+': return 4;
    case 'O':
    case '@': return 8;
    default: return 0;
    }
}

dbase::ColumnSpec ParseColumn(const std::string& item)
{
    std::istringstream words(item);
    std::string name, type;
    words >> name >> type;
    if (name.empty() || type.size() != 1)
        throw Error("Column '" + item + "': expected NAME TYPE [WIDTH [DECIMALS]]");
    dbase::ColumnSpec column;
    column.name = name;
    column.type = static_cast<char>(std::toupper(static_cast<unsigned char>(type[0])));
    if (std::string("CNFLDMIO+@").find(column.type) == std::string::npos)
        throw Error("Column '" + item + "': unknown type " + type);

    std::vector<int> numbers;
    for (std::string word; words >> word;) {
        if (word.find_first_not_of("0123456789") != std::string::npos || word.size() > 4)
            throw Error("Column '" + item + "': '" + word + "' is not a width");
        numbers.push_back(std::stoi(word));
    }
    const std::uint16_t fixed = FixedWidth(column.type);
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
    while (start <= all.size()) {
        std::size_t comma = all.find(',', start);
        if (comma == std::string::npos)
            comma = all.size();
        columns.push_back(ParseColumn(all.substr(start, comma - start)));
        start = comma + 1;
    }
    return columns;
}

dbase::TableSpec ImportTableSpec()
{
    dbase::TableSpec spec;
    spec.level = dbase::TableLevel::DBase4;
    spec.languageDriver = 0x57;
    spec.columns = ParseColumns(
        "CODE C 25, CATEGORY C 40, PRODUCT C 80, BUYPRICE N 20 4, TAXRATE N 20 4, NORMALMU N 20 4,"
        "RESELLERMU N 20 4, URLADDRESS C 250, NSPEC L, RSPEC L, NSHIP N 20 4, RSHIP N 20 4, THUMBNAIL C 30,"
        "USEBOTH L, WEIGHT N 20 4, QTYWEIGHT N 20 4, PNAME1 C 30, PNAME2 C 30, PNAME3 C 30, PNAME4 C 30,"
        "POPT1 M, POPT2 M, POPT3 M, POPT4 M, NL1 L, NL2 L, NL3 L, NL4 L, PDESC M, DISPTYPE N 4 0");
    spec.tags.push_back({"CODE", "CODE", "", false, false});
    return spec;
}

}  // namespace korvel::kvtable
