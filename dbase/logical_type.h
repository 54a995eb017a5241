#pragma once

// The logical type a column shows the program (its class in the host's
// engine), and a column the program declares by it.

#include <string>
#include <string_view>

namespace korvel::dbase {

// C String; N and F with no decimals SmallInt up to width 4, Integer up to 9,
// other N and F Float; level 7 I and + Integer, O Float; L Boolean; D Date;
// M Memo; anything else Other (named "Unknown"). The table lives in table_columns.cpp.
enum class LogicalType { String, SmallInt, Integer, Float, Boolean, Date, Memo, Other };

// "String", "SmallInt", "Integer", "Float", "Boolean", "Date", "Memo", ...
std::string_view LogicalTypeName(LogicalType type);

// A column the program declares: the table must have it by name, of this
// logical type, and for a string of this width.
struct DeclaredColumn {
    std::string name;
    LogicalType type = LogicalType::String;
    int size = 0;  // width for String, else 0
};

}  // namespace korvel::dbase
