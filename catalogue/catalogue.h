#pragma once

// The product field catalogue: the 30 fields of a price list record and the
// "<SKIP Field>" placeholder. Every other part of the program names a field by
// its index here (grid column, CellStatus row, settings number, query position).

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel {

// The numbers are the kinds' identities; they are stored nowhere but kept stable.
enum FieldKind : std::int32_t {
    fkText = 0,
    fkInteger = 1,
    fkBoolean = 2,
    fkDecimal = 3,
    fkMemo = 4,
    fkSkip = 5,
};

struct Db_Type {
    std::string_view Caption;    // what the user sees; the key of GetFieldIndex
    std::string_view FieldName;  // table column name (upper-cased in the tables); empty for the placeholder
    std::int32_t Kind;           // a FieldKind
    std::int32_t Size;           // greatest text length for fkText, else 0
};

inline constexpr int kFieldCount = 30;        // product fields, indexes 0 to 29
inline constexpr int kSkipFieldIndex = 30;    // the placeholder "<SKIP Field>"
inline constexpr int kCodeFieldIndex = 0;

inline constexpr std::array<Db_Type, 31> Db_Fields{{
    {"Code", "Code", fkText, 25},
    {"Category", "Category", fkText, 40},
    {"Short Desc", "Product", fkText, 80},
    {"Buy Price", "BuyPrice", fkDecimal, 0},
    {"Tax Rate", "TaxRate", fkDecimal, 0},
    {"Normal MarkUp", "NormalMU", fkDecimal, 0},
    {"Reseller MarkUp", "ResellerMU", fkDecimal, 0},
    {"URL Address", "UrlAddress", fkText, 250},
    {"N Special", "NSpec", fkBoolean, 0},
    {"R Special", "RSpec", fkBoolean, 0},
    {"N S&H Table", "NShip", fkInteger, 0},
    {"R S&H Table", "RShip", fkInteger, 0},
    {"ThumbNail Image", "ThumbNail", fkText, 30},
    {"Display Both", "UseBoth", fkBoolean, 0},
    {"Weight", "Weight", fkInteger, 0},
    {"Qty-Weight", "QtyWeight", fkInteger, 0},
    {"Option 1 - Title", "PName1", fkText, 30},
    {"Option 1 - New Line", "NL1", fkBoolean, 0},
    {"Option 1 - Options", "POpt1", fkMemo, 0},
    {"Option 2 - Title", "PName2", fkText, 30},
    {"Option 2 - New Line", "NL2", fkBoolean, 0},
    {"Option 2 - Options", "POpt2", fkMemo, 0},
    {"Option 3 - Title", "PName3", fkText, 30},
    {"Option 3 - New Line", "NL3", fkBoolean, 0},
    {"Option 3 - Options", "POpt3", fkMemo, 0},
    {"Option 4 - Title", "PName4", fkText, 30},
    {"Option 4 - New Line", "NL4", fkBoolean, 0},
    {"Option 4 - Options", "POpt4", fkMemo, 0},
    {"Long Description", "PDesc", fkMemo, 0},
    {"Qty Display Type", "DispType", fkInteger, 0},
    {"<SKIP Field>", "", fkSkip, 0},
}};

// The grid text of a yes/no value, indexed by the flag.
inline constexpr std::array<std::string_view, 2> BoolText{"FALSE", "TRUE"};

// Catalogue index (0 to 30) of the entry whose caption equals `caption` exactly
// (letter case counts, no trimming), or -1 when none does.
std::int32_t GetFieldIndex(std::string_view caption);

}  // namespace korvel
