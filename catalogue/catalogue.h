#pragma once

// The product field catalogue: the 30 fields of a price list record and the
// "<SKIP Field>" placeholder. Every other part of the program names a field by
// its index here (grid column, CellStatus row, settings number, query position);
// code names it by `Field` and turns it into that index with FieldIndex.

#include <array>
#include <cstdint>
#include <string_view>

namespace korvel {

// The 30 product fields in catalogue order: the value of each is its index.
enum class Field : std::int32_t {
    Code,
    Category,
    ShortDesc,
    BuyPrice,
    TaxRate,
    NormalMarkUp,
    ResellerMarkUp,
    UrlAddress,
    NSpecial,
    RSpecial,
    NShipTable,
    RShipTable,
    ThumbNailImage,
    DisplayBoth,
    Weight,
    QtyWeight,
    Option1Title,
    Option1NewLine,
    Option1Options,
    Option2Title,
    Option2NewLine,
    Option2Options,
    Option3Title,
    Option3NewLine,
    Option3Options,
    Option4Title,
    Option4NewLine,
    Option4Options,
    LongDescription,
    QtyDisplayType,
};

// The catalogue index (grid column, CellStatus field, settings number) of a field.
constexpr int FieldIndex(Field field)
{
    return static_cast<int>(field);
}

inline constexpr int kFieldCount = FieldIndex(Field::QtyDisplayType) + 1;  // product fields, indexes 0 to 29
inline constexpr int kSkipFieldIndex = kFieldCount;                        // the placeholder "<SKIP Field>"
inline constexpr int kCodeFieldIndex = FieldIndex(Field::Code);

// The numbers are the kinds' identities; they are stored nowhere but kept stable.
enum FieldKind : std::int32_t {
    fkText = 0,
    fkInteger = 1,
    fkBoolean = 2,
    fkDecimal = 3,
    fkMemo = 4,
    fkSkip = 5,
};

// The rule by which the import checks a field's value and writes its text form.
// Whole numbers have two rules, so the kind alone does not choose it.
enum class ValueRule : std::int32_t {
    Text,                 // at most Size characters, trimmed
    Decimal,              // not negative after rounding; two decimals
    TableNumber,          // a whole number 0 to 6
    PositiveWholeNumber,  // a whole number of at least 1
    Flag,                 // "TRUE" or "FALSE"
    MultiLine,            // "~~" becomes CR LF
    None,                 // the placeholder takes no value
};

struct Db_Type {
    std::string_view Caption;    // what the user sees; the key of GetFieldIndex
    std::string_view FieldName;  // table column name (upper-cased in the tables); empty for the placeholder
    std::int32_t Kind;           // a FieldKind
    std::int32_t Size;           // greatest text length for fkText, else 0
    ValueRule Rule;              // how the import checks a value of the field
};

inline constexpr std::array<Db_Type, kFieldCount + 1> Db_Fields{{
    {"Code", "Code", fkText, 25, ValueRule::Text},
    {"Category", "Category", fkText, 40, ValueRule::Text},
    {"Short Desc", "Product", fkText, 80, ValueRule::Text},
    {"Buy Price", "BuyPrice", fkDecimal, 0, ValueRule::Decimal},
    {"Tax Rate", "TaxRate", fkDecimal, 0, ValueRule::Decimal},
    {"Normal MarkUp", "NormalMU", fkDecimal, 0, ValueRule::Decimal},
    {"Reseller MarkUp", "ResellerMU", fkDecimal, 0, ValueRule::Decimal},
    {"URL Address", "UrlAddress", fkText, 250, ValueRule::Text},
    {"N Special", "NSpec", fkBoolean, 0, ValueRule::Flag},
    {"R Special", "RSpec", fkBoolean, 0, ValueRule::Flag},
    {"N S&H Table", "NShip", fkInteger, 0, ValueRule::TableNumber},
    {"R S&H Table", "RShip", fkInteger, 0, ValueRule::TableNumber},
    {"ThumbNail Image", "ThumbNail", fkText, 30, ValueRule::Text},
    {"Display Both", "UseBoth", fkBoolean, 0, ValueRule::Flag},
    {"Weight", "Weight", fkInteger, 0, ValueRule::PositiveWholeNumber},
    {"Qty-Weight", "QtyWeight", fkInteger, 0, ValueRule::PositiveWholeNumber},
    {"Option 1 - Title", "PName1", fkText, 30, ValueRule::Text},
    {"Option 1 - New Line", "NL1", fkBoolean, 0, ValueRule::Flag},
    {"Option 1 - Options", "POpt1", fkMemo, 0, ValueRule::MultiLine},
    {"Option 2 - Title", "PName2", fkText, 30, ValueRule::Text},
    {"Option 2 - New Line", "NL2", fkBoolean, 0, ValueRule::Flag},
    {"Option 2 - Options", "POpt2", fkMemo, 0, ValueRule::MultiLine},
    {"Option 3 - Title", "PName3", fkText, 30, ValueRule::Text},
    {"Option 3 - New Line", "NL3", fkBoolean, 0, ValueRule::Flag},
    {"Option 3 - Options", "POpt3", fkMemo, 0, ValueRule::MultiLine},
    {"Option 4 - Title", "PName4", fkText, 30, ValueRule::Text},
    {"Option 4 - New Line", "NL4", fkBoolean, 0, ValueRule::Flag},
    {"Option 4 - Options", "POpt4", fkMemo, 0, ValueRule::MultiLine},
    {"Long Description", "PDesc", fkMemo, 0, ValueRule::MultiLine},
    {"Qty Display Type", "DispType", fkInteger, 0, ValueRule::TableNumber},
    {"<SKIP Field>", "", fkSkip, 0, ValueRule::None},
}};

// The catalogue entry of a field.
constexpr const Db_Type& FieldEntry(Field field)
{
    return Db_Fields[static_cast<std::size_t>(FieldIndex(field))];
}

namespace catalogue_checks {

// Each rule belongs to one kind, and only text fields have a size.
constexpr bool RuleFitsKind(const Db_Type& entry)
{
    switch (entry.Rule) {
    case ValueRule::Text: return entry.Kind == fkText && entry.Size > 0;
    case ValueRule::Decimal: return entry.Kind == fkDecimal && entry.Size == 0;
    case ValueRule::TableNumber:
    case ValueRule::PositiveWholeNumber: return entry.Kind == fkInteger && entry.Size == 0;
    case ValueRule::Flag: return entry.Kind == fkBoolean && entry.Size == 0;
    case ValueRule::MultiLine: return entry.Kind == fkMemo && entry.Size == 0;
    case ValueRule::None: return entry.Kind == fkSkip && entry.Size == 0;
    }
    return false;
}

constexpr bool EveryRuleFitsItsKind()
{
    for (const Db_Type& entry : Db_Fields) {
        if (!RuleFitsKind(entry))
            return false;
    }
    return true;
}

}  // namespace catalogue_checks

static_assert(catalogue_checks::EveryRuleFitsItsKind(), "a field's value rule must fit its kind and size");
static_assert(Db_Fields[kSkipFieldIndex].Kind == fkSkip, "the placeholder follows the 30 fields");
static_assert(FieldEntry(Field::Code).Caption == "Code" && FieldEntry(Field::ShortDesc).Caption == "Short Desc" &&
                  FieldEntry(Field::Weight).Caption == "Weight" &&
                  FieldEntry(Field::LongDescription).Caption == "Long Description" &&
                  FieldEntry(Field::QtyDisplayType).Caption == "Qty Display Type",
              "the field names follow the catalogue order");

// The grid text of a yes/no value, indexed by the flag.
inline constexpr std::array<std::string_view, 2> BoolText{"FALSE", "TRUE"};

// Catalogue index (0 to 30) of the entry whose caption equals `caption` exactly
// (letter case counts, no trimming), or -1 when none does.
std::int32_t GetFieldIndex(std::string_view caption);

}  // namespace korvel
