/*
 * Builds the engine's table of DBF field types: one constant row per known letter, and a 256-entry
 * array, filled at compile time, that maps every byte to its row or to one shared Unknown row.
 * FieldTypeOf in the header indexes that array, so a look-up never scans kTypes. WidthProblem
 * checks a new column's width and decimals against a row and gives the text to report, or empty
 * when they fit.
 */
#include "dbase/field_types.h"

#include <array>

#include "dbase/dbf_field_codec.h"

namespace korvel::dbase {
namespace {

double Level7Long(const char* raw) { return DecodeLevel7Long(raw); }

// The widest N or F column, and the widest C column.
constexpr unsigned kMaxNumberWidth = 20;
constexpr unsigned kMaxTextWidth = 254;
// Memo columns hold a block number as ten characters.
constexpr unsigned kMemoWidth = 10;

using enum StoredForm;
using Level = TableLevel;

// Letters are upper case, as FieldDescriptor holds them, so a lower-case letter finds the Unknown
// row. The '+' row differs from 'I' only in autoIncrement.
constexpr FieldType kTypes[] = {
    {'C', Text, Level::DBase3, 1, kMaxTextWidth, "a character column is 1 to 254 wide", false, LogicalType::String,
     KeyForm::Character, false, TrimTrailingBlanks, nullptr},
    {'N', NumberText, Level::DBase3, 1, kMaxNumberWidth, "a number column is 1 to 20 wide", true, LogicalType::Float,
     KeyForm::Number, false, TrimBlanks, nullptr},
    {'F', NumberText, Level::DBase4, 1, kMaxNumberWidth, "a number column is 1 to 20 wide", true, LogicalType::Float,
     KeyForm::Number, false, TrimBlanks, nullptr},
    {'L', Flag, Level::DBase3, 1, 1, "a logical column is 1 wide", false, LogicalType::Boolean, KeyForm::Logical, false,
     TrimBlanks, nullptr},
    {'D', Date, Level::DBase3, 8, 8, "a date column is 8 wide", false, LogicalType::Date, KeyForm::Date, false,
     DateOfField, nullptr},
    {'M', TextMemo, Level::DBase3, kMemoWidth, kMemoWidth, "a memo column is 10 wide", false, LogicalType::Memo,
     KeyForm::None, false, TrimTrailingBlanks, nullptr},
    {'B', BinaryMemo, Level::DBase4, kMemoWidth, kMemoWidth, "a memo column is 10 wide", false, LogicalType::Other,
     KeyForm::None, false, TrimTrailingBlanks, nullptr},
    {'G', BinaryMemo, Level::DBase4, kMemoWidth, kMemoWidth, "a memo column is 10 wide", false, LogicalType::Other,
     KeyForm::None, false, TrimTrailingBlanks, nullptr},
    {'I', Binary, Level::DBase7, 4, 4, "a long integer column is 4 wide", false, LogicalType::Integer, KeyForm::None,
     false, TrimTrailingBlanks, Level7Long},
    {'+', Binary, Level::DBase7, 4, 4, "a long integer column is 4 wide", false, LogicalType::Integer, KeyForm::None,
     true, TrimTrailingBlanks, Level7Long},
    {'O', Binary, Level::DBase7, 8, 8, "a double or timestamp column is 8 wide", false, LogicalType::Float,
     KeyForm::None, false, TrimTrailingBlanks, DecodeLevel7Double},
    {'@', Binary, Level::DBase7, 8, 8, "a double or timestamp column is 8 wide", false, LogicalType::Other,
     KeyForm::None, false, TrimTrailingBlanks, nullptr},
};

// The row for every byte that kTypes lacks; its form Unknown makes IsMemoType false and
// BinaryLength and FixedLength 0.
constexpr FieldType kUnknownType{'\0', Unknown, Level::DBase7, 0, 0, {}, false, LogicalType::Other, KeyForm::None,
                                 false, TrimTrailingBlanks, nullptr};

}  // namespace

// Runs at compile time: every entry gets the Unknown row first, then each row of kTypes takes its
// letter's entry. The cast to unsigned char keeps a byte above 0x7F in 128..255 rather than a
// negative index.
constexpr std::array<const FieldType*, 256> kFieldTypeByLetter = [] {
    std::array<const FieldType*, 256> rows{};
    rows.fill(&kUnknownType);
    for (const FieldType& row : kTypes)
        rows[static_cast<unsigned char>(row.letter)] = &row;
    return rows;
}();

// For N with width 5 and decimals 4, 4 + 2 = 6 > 5 gives the decimals message; width 6 passes, and
// so do decimals 0 at any width from 1 to 20. A type without decimals fails on any decimals above
// 0.
std::string WidthProblem(const FieldType& type, unsigned width, unsigned decimals)
{
    if (width < type.minWidth || width > type.maxWidth)
        return std::string(type.widthRule);
    if (type.hasDecimals)
        return decimals > 0 && decimals + 2u > width ? "its decimals leave no room for the sign and the point"
                                                     : std::string();
    if (decimals != 0)
        return "only number columns have decimals";
    return {};
}

}  // namespace korvel::dbase
