/*
 * Derives from kPriceListColumns the import table's declared columns and the merge mappings, and
 * spells out the empty import table's physical layout. At compile time it checks that the column
 * list uses each catalogue field exactly once.
 */
#include "export/price_list_layout.h"

namespace korvel {

namespace {

// Every catalogue field feeds exactly one column.
constexpr bool EachFieldOnce()
{
    // There is one counter per catalogue field, indexed by FieldIndex. A field fed by two columns
    // ends at 2 and one left out ends at 0, and either makes the static_assert below fail the
    // build.
    std::array<int, kFieldCount> uses{};
    for (const PriceListColumn& column : kPriceListColumns)
        ++uses[static_cast<std::size_t>(FieldIndex(column.field))];
    for (int count : uses)
        if (count != 1)
            return false;
    return true;
}
static_assert(EachFieldOnce());

dbase::ColumnSpec Number(std::string name, std::uint16_t length, std::uint8_t decimals)
{
    // 'N' is the dBase numeric type, with `length` the whole width and `decimals` the digits after
    // the point, so Number("BUYPRICE", 20, 4) declares N(20,4).
    return {std::move(name), 'N', length, decimals};
}

}  // namespace

std::vector<dbase::DeclaredColumn> DeclaredImportColumns()
{
    std::vector<dbase::DeclaredColumn> declared;
    for (const PriceListColumn& column : kPriceListColumns)
        declared.push_back({std::string(column.name), column.type, column.size});
    return declared;
}

std::vector<std::string> MergeMappings()
{
    std::vector<std::string> mappings;
    // Each column maps onto the column of the same name, so the list runs in kPriceListColumns
    // order from "CODE=CODE" to "PDESC=PDESC".
    for (const PriceListColumn& column : kPriceListColumns)
        mappings.push_back(std::string(column.name) + "=" + std::string(column.name));
    return mappings;
}

dbase::TableSpec ImportTableSpec()
{
    dbase::TableSpec spec;
    spec.level = dbase::TableLevel::DBase4;
    spec.languageDriver = 0x57;
    // The physical order of the host product's tables; columns are always addressed by name.
    spec.columns = {
        {"CODE", 'C', 25, 0},       {"CATEGORY", 'C', 40, 0},   {"PRODUCT", 'C', 80, 0},
        Number("BUYPRICE", 20, 4),  Number("TAXRATE", 20, 4),   Number("NORMALMU", 20, 4),
        Number("RESELLERMU", 20, 4), {"URLADDRESS", 'C', 250, 0}, {"NSPEC", 'L', 1, 0},
        {"RSPEC", 'L', 1, 0},       Number("NSHIP", 20, 4),     Number("RSHIP", 20, 4),
        {"THUMBNAIL", 'C', 30, 0},  {"USEBOTH", 'L', 1, 0},     Number("WEIGHT", 20, 4),
        Number("QTYWEIGHT", 20, 4), {"PNAME1", 'C', 30, 0},     {"PNAME2", 'C', 30, 0},
        {"PNAME3", 'C', 30, 0},     {"PNAME4", 'C', 30, 0},     {"POPT1", 'M', 10, 0},
        {"POPT2", 'M', 10, 0},      {"POPT3", 'M', 10, 0},      {"POPT4", 'M', 10, 0},
        {"NL1", 'L', 1, 0},         {"NL2", 'L', 1, 0},         {"NL3", 'L', 1, 0},
        {"NL4", 'L', 1, 0},         {"PDESC", 'M', 10, 0},      Number("DISPTYPE", 4, 0),
    };
    // The only tag declared; kCodeTag fills both of its first two text fields.
    spec.tags.push_back({std::string(kCodeTag), std::string(kCodeTag), "", false, false});
    return spec;
}

}  // namespace korvel
