/*
 * Converts between table columns and Value by logical type. Read switches on the type and asks a
 * getter object for a double, a flag or a text; StoredColumn adapts a stored record, by column
 * name or by position, and ViewColumn adapts a RecordView, so one switch serves all three
 * ReadValue overloads. Write picks the table setter that matches the variant's alternative, and
 * the WriteValue overloads only choose between a name and a position.
 */
#include "dbase/query_value.h"

#include <cmath>
#include <limits>

#include "dbase/table.h"

namespace korvel::dbase {

namespace {

Value WholeNumber(double number)
{
    // A whole-number column holds whole numbers; anything else (an N(4,0)
    // column written by another program with a fraction) stays a double.
    if (number == std::trunc(number) && number >= std::numeric_limits<std::int32_t>::min() &&
        number <= std::numeric_limits<std::int32_t>::max())
        return static_cast<std::int32_t>(number);
    return number;
}

// `get(kind)` reads the column as GetText, GetDouble or GetBool would.
template <class Get>
Value Read(LogicalType type, Get get)
{
    switch (type) {
    case LogicalType::Float: {
        std::optional<double> number = get.Double();
        // A number column with no value gives blank, not 0.
        if (!number)
            return std::monostate{};
        return *number;
    }
    case LogicalType::SmallInt:
    case LogicalType::Integer: {
        std::optional<double> number = get.Double();
        if (!number)
            return std::monostate{};
        return WholeNumber(*number);
    }
    case LogicalType::Boolean: {
        std::optional<bool> flag = get.Bool();
        if (!flag)
            return std::monostate{};
        return *flag;
    }
    case LogicalType::String:
    case LogicalType::Memo:
    case LogicalType::Date:
    case LogicalType::Other:
        break;
    }
    // Text kinds never give blank here; whatever the getter returns, the empty text included, is
    // kept.
    return get.Text();
}

// A stored record's column, by name or by position.
template <class Column>
struct StoredColumn {
    // These are references, so the adaptor must not outlive the table or the view it reads.
    const Table& table;
    std::uint32_t record;
    // A string_view or a size_t, passed to the table getter overload of that kind.
    Column column;
    std::string Text() const { return table.GetText(record, column); }
    std::optional<double> Double() const { return table.GetDouble(record, column); }
    std::optional<bool> Bool() const { return table.GetBool(record, column); }
};

struct ViewColumn {
    const RecordView& view;
    std::size_t field;
    std::string Text() const { return view.GetText(field); }
    std::optional<double> Double() const { return view.GetDouble(field); }
    std::optional<bool> Bool() const { return view.GetBool(field); }
};

template <class Column>
void Write(Table& table, Column column, const Value& value)
{
    // A whole number goes to SetInteger rather than SetDouble, and only a blank reaches SetBlank.
    if (const auto* text = std::get_if<std::string>(&value))
        table.SetText(column, *text);
    else if (const auto* number = std::get_if<double>(&value))
        table.SetDouble(column, *number);
    else if (const auto* flag = std::get_if<bool>(&value))
        table.SetBool(column, *flag);
    else if (const auto* whole = std::get_if<std::int32_t>(&value))
        table.SetInteger(column, *whole);
    else
        table.SetBlank(column);
}

}  // namespace

Value ReadValue(const Table& table, std::uint32_t record, std::string_view column, LogicalType type)
{
    return Read(type, StoredColumn<std::string_view>{table, record, column});
}

Value ReadValue(const Table& table, std::uint32_t record, std::size_t field, LogicalType type)
{
    return Read(type, StoredColumn<std::size_t>{table, record, field});
}

Value ReadValue(const RecordView& record, std::size_t field, LogicalType type)
{
    return Read(type, ViewColumn{record, field});
}

void WriteValue(Table& table, std::string_view column, const Value& value)
{
    Write(table, column, value);
}

void WriteValue(Table& table, std::size_t field, const Value& value)
{
    Write(table, field, value);
}

}  // namespace korvel::dbase
