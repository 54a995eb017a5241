#pragma once

// The DBF field types the engine knows, one row per type letter: how wide a
// column of it is, whether it has decimals, how its bytes hold the value,
// which logical type the program sees, what a key expression makes of it and
// how it is blanked. Every part of the engine asks this table rather than
// testing letters itself. Internal to the engine.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "dbase/logical_type.h"
#include "dbase/table_spec.h"

namespace korvel::dbase {

// How a column's bytes hold its value.
enum class StoredForm {
    Unknown,     // a letter the engine does not know: read as its text, never written
    Text,        // C: text in the table's code page, blank-padded
    NumberText,  // N, F: a decimal number as text, right-aligned
    Flag,        // L: one letter (T, F, Y, N), blank or '?' when unset
    Date,        // D: YYYYMMDD
    TextMemo,    // M: a memo block number; the memo is text in the table's code page
    BinaryMemo,  // B, G: a memo block number; the memo is bytes
    Binary,      // I, +, O, @: a level 7 binary number, zeros when blank
};

// What a key or FOR expression sees in a column; None: it cannot use the column.
enum class KeyForm { None, Character, Number, Date, Logical };

struct FieldType {
    char letter = '\0';
    StoredForm form = StoredForm::Unknown;
    TableLevel firstLevel = TableLevel::DBase7;  // the lowest level whose tables may hold it
    unsigned minWidth = 0;  // a new column's width lies between these; equal for a fixed width
    unsigned maxWidth = 0;
    std::string_view widthRule;      // what Table::Create says of a width outside them
    bool hasDecimals = false;
    LogicalType logical = LogicalType::Other;  // N and F with no decimals: see LogicalTypeOf
    KeyForm key = KeyForm::None;
    bool autoIncrement = false;  // level 7 '+': the header keeps the next value
    // The text GetText gives for the column's bytes (memos aside): without the padding.
    std::string_view (*storedText)(std::string_view raw) = nullptr;
    // A binary number column's value (I, +, O); null for every other type.
    double (*binaryNumber)(const char* raw) = nullptr;
};

// Row pointers indexed by a letter's byte (field_types.cpp): one load per
// look-up, for the record codec's and the key expressions' paths.
extern const std::array<const FieldType*, 256> kFieldTypeByLetter;

// The row of `letter` (upper case, as FieldDescriptor holds it); a letter the
// engine does not know gives a row of form Unknown.
inline const FieldType& FieldTypeOf(char letter)
{
    return *kFieldTypeByLetter[static_cast<unsigned char>(letter)];
}

// Columns whose bytes are a block number in the memo file (M, B, G).
inline bool IsMemoType(char type)
{
    StoredForm form = FieldTypeOf(type).form;
    return form == StoredForm::TextMemo || form == StoredForm::BinaryMemo;
}

// The width of a binary number column (I and + 4 bytes, O and @ 8), 0 for other types.
inline unsigned BinaryLength(char type)
{
    const FieldType& row = FieldTypeOf(type);
    return row.form == StoredForm::Binary ? row.maxWidth : 0;
}

// The width a column of this type must have to be written, or 0 when it varies.
inline unsigned FixedLength(char type)
{
    const FieldType& row = FieldTypeOf(type);
    return row.form != StoredForm::Unknown && row.minWidth == row.maxWidth ? row.maxWidth : 0;
}

// Why a new column of this type cannot have this width and these decimals, or empty.
std::string WidthProblem(const FieldType& type, unsigned width, unsigned decimals);

}  // namespace korvel::dbase
