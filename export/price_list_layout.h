#pragma once

// The two tables of an export, side by side in a price list's folder: the
// host product's product table (Korvtbl) and the temporary import table (KVT)
// made from the template in "Db-d". Both carry the same 30 columns and the tag
// CODE; this file names those columns once, ties each to its catalogue field
// and says how a grid cell becomes a column value. The export, kvtable and the
// benchmarks all take the layout from here.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"
#include "dbase/table.h"

namespace korvel {

inline constexpr std::string_view kImportTableFile = "KVT.Dbf";
inline constexpr std::array<std::string_view, 3> kImportTableFiles{"KVT.Dbf", "KVT.Mdx", "KVT.Dbt"};
inline constexpr std::string_view kPriceListTableFile = "Korvtbl.Dbf";
inline constexpr std::string_view kCodeTag = "CODE";

// How a grid cell's text becomes the column's value.
enum class CellConversion {
    Text,       // assigned unchanged; the table converts the code page and cuts to width
    Decimal,    // read as a decimal number
    TaxFactor,  // read as a decimal percentage r, stored as r / 100 + 1
    Whole,      // read as a 32-bit whole number
    Flag,       // IsTrueText
};

struct PriceListColumn {
    std::string_view name;           // the table column
    Field field;                     // the catalogue field whose grid column feeds it
    dbase::LogicalType type;         // what the import table declares
    int size;                        // the width of a String column, else 0
    CellConversion conversion;
};

// The 30 columns in the order in which the export assigns them to a new
// import table row.
inline constexpr std::array<PriceListColumn, kFieldCount> kPriceListColumns{{
    {"CODE", Field::Code, dbase::LogicalType::String, 25, CellConversion::Text},
    {"CATEGORY", Field::Category, dbase::LogicalType::String, 40, CellConversion::Text},
    {"PRODUCT", Field::ShortDesc, dbase::LogicalType::String, 80, CellConversion::Text},
    {"BUYPRICE", Field::BuyPrice, dbase::LogicalType::Float, 0, CellConversion::Decimal},
    {"TAXRATE", Field::TaxRate, dbase::LogicalType::Float, 0, CellConversion::TaxFactor},
    {"NORMALMU", Field::NormalMarkUp, dbase::LogicalType::Float, 0, CellConversion::Decimal},
    {"RESELLERMU", Field::ResellerMarkUp, dbase::LogicalType::Float, 0, CellConversion::Decimal},
    {"URLADDRESS", Field::UrlAddress, dbase::LogicalType::String, 250, CellConversion::Text},
    {"NSPEC", Field::NSpecial, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"RSPEC", Field::RSpecial, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"NSHIP", Field::NShipTable, dbase::LogicalType::Float, 0, CellConversion::Whole},
    {"RSHIP", Field::RShipTable, dbase::LogicalType::Float, 0, CellConversion::Whole},
    {"THUMBNAIL", Field::ThumbNailImage, dbase::LogicalType::String, 30, CellConversion::Text},
    {"USEBOTH", Field::DisplayBoth, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"WEIGHT", Field::Weight, dbase::LogicalType::Float, 0, CellConversion::Whole},
    {"QTYWEIGHT", Field::QtyWeight, dbase::LogicalType::Float, 0, CellConversion::Whole},
    {"PNAME1", Field::Option1Title, dbase::LogicalType::String, 30, CellConversion::Text},
    {"NL1", Field::Option1NewLine, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"PNAME2", Field::Option2Title, dbase::LogicalType::String, 30, CellConversion::Text},
    {"NL2", Field::Option2NewLine, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"PNAME3", Field::Option3Title, dbase::LogicalType::String, 30, CellConversion::Text},
    {"NL3", Field::Option3NewLine, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"PNAME4", Field::Option4Title, dbase::LogicalType::String, 30, CellConversion::Text},
    {"NL4", Field::Option4NewLine, dbase::LogicalType::Boolean, 0, CellConversion::Flag},
    {"DISPTYPE", Field::QtyDisplayType, dbase::LogicalType::SmallInt, 0, CellConversion::Whole},
    {"POPT1", Field::Option1Options, dbase::LogicalType::Memo, 0, CellConversion::Text},
    {"POPT2", Field::Option2Options, dbase::LogicalType::Memo, 0, CellConversion::Text},
    {"POPT3", Field::Option3Options, dbase::LogicalType::Memo, 0, CellConversion::Text},
    {"POPT4", Field::Option4Options, dbase::LogicalType::Memo, 0, CellConversion::Text},
    {"PDESC", Field::LongDescription, dbase::LogicalType::Memo, 0, CellConversion::Text},
}};

// The columns the import table must have when it is opened.
std::vector<dbase::DeclaredColumn> DeclaredImportColumns();

// The keyed copies' column pairs, "CODE=CODE" to "PDESC=PDESC".
std::vector<std::string> MergeMappings();

// The empty import table of the template folder: the 30 columns and the tag
// CODE (not unique, so that repeated codes of one import still load), level IV,
// Windows-1252 (0x57). Numbers are N(20,4): prices keep their two decimals and
// the tax factor its four up to 10^15; whole numbers up to 2^31 fit as well.
// DISPTYPE is N(4,0), which the engine shows as a SmallInt.
dbase::TableSpec ImportTableSpec();

}  // namespace korvel
