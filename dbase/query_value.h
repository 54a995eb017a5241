#pragma once

// One column value as the merge query and the keyed copy carry it between
// tables: typed, so that a number or a flag crosses from one table to another
// without a detour through text, and a text crosses code pages as
// Windows-1252 bytes (the tables convert on read and write).
//
// ReadValue and WriteValue throw korvel::Error with the table's own message
// when a column is unknown or a value does not fit the destination column.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "dbase/logical_type.h"
#include "dbase/record_view.h"

namespace korvel::dbase {

class Table;

// Blank (std::monostate), text (std::string, memo text included), floating-point
// number (double), flag (bool) or whole number (std::int32_t, SmallInt and
// Integer columns).
using Value = std::variant<std::monostate, std::string, double, bool, std::int32_t>;

// The value of `column` in `record`, typed by the column's logical type `type`:
// String, Memo, Date and Other give text (a blank text column gives the empty
// text), Float a double, SmallInt and Integer a whole number, Boolean a flag;
// an unset number or flag gives blank.
Value ReadValue(const Table& table, std::uint32_t record, std::string_view column, LogicalType type);
// The same by the column's position in the table's Fields().
Value ReadValue(const Table& table, std::uint32_t record, std::size_t field, LogicalType type);

// The same from a record that need not be stored (Table::Pending()).
Value ReadValue(const RecordView& record, std::size_t field, LogicalType type);

// Assigns `value` to `column` of the table's edit buffer with the setter of its
// kind (SetText, SetDouble, SetBool, SetInteger, SetBlank); the table converts
// and checks it for the column.
void WriteValue(Table& table, std::string_view column, const Value& value);
void WriteValue(Table& table, std::size_t field, const Value& value);

}  // namespace korvel::dbase
