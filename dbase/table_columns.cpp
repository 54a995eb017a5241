/*
 * Maps each physical column to the logical type the program sees, and checks a table's fields
 * against the columns the program declares. LogicalTypeOf takes the type from FieldTypeOf, except
 * that text numbers without decimals narrow to SmallInt or Integer by width. LogicalTypeName turns
 * a type into the word used in messages. CheckColumns finds each declared column through
 * FindField's case-blind search and throws on the first missing name, type difference or, for
 * String columns only, width difference.
 */
#include "dbase/table_columns.h"

#include "common/error.h"
#include "dbase/field_types.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

// The one place that says which logical type a physical column has. Text
// numbers with no decimals are whole numbers when narrow enough: up to
// kSmallIntMaxWidth digits a SmallInt, up to kIntegerMaxWidth an Integer.
constexpr unsigned kSmallIntMaxWidth = 4;
constexpr unsigned kIntegerMaxWidth = 9;

struct TypeName {
    LogicalType type;
    std::string_view name;
};

// Read only by LogicalTypeName; a type left out of this table is also reported as "Unknown".
constexpr TypeName kTypeNames[] = {
    {LogicalType::String, "String"}, {LogicalType::SmallInt, "SmallInt"}, {LogicalType::Integer, "Integer"},
    {LogicalType::Float, "Float"},   {LogicalType::Boolean, "Boolean"},   {LogicalType::Date, "Date"},
    {LogicalType::Memo, "Memo"},     {LogicalType::Other, "Unknown"},
};

}  // namespace

std::string_view LogicalTypeName(LogicalType type)
{
    for (const TypeName& entry : kTypeNames)
        if (entry.type == type)
            return entry.name;
    return "Unknown";
}

LogicalType LogicalTypeOf(const FieldDescriptor& field)
{
    const FieldType& type = FieldTypeOf(field.type);
    // For example, N width 4 with 0 decimals gives SmallInt, width 9 gives Integer, and width 10
    // or 2 decimals keeps the type's own logical type.
    if (type.form == StoredForm::NumberText && field.decimals == 0) {
        if (field.length <= kSmallIntMaxWidth)
            return LogicalType::SmallInt;
        if (field.length <= kIntegerMaxWidth)
            return LogicalType::Integer;
    }
    return type.logical;
}

std::optional<std::size_t> FindField(const std::vector<FieldDescriptor>& fields, std::string_view name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (SameNameIgnoringCase(fields[i].name, name))
            return i;
    return std::nullopt;
}

void CheckColumns(const std::vector<FieldDescriptor>& fields, const std::vector<DeclaredColumn>& declared)
{
    for (const DeclaredColumn& column : declared) {
        // With two fields whose names differ only in case, the first one wins.
        std::optional<std::size_t> found = FindField(fields, column.name);
        if (!found)
            throw Error("Field '" + column.name + "' not found");
        const FieldDescriptor& field = fields[*found];
        LogicalType actual = LogicalTypeOf(field);
        if (actual != column.type)
            throw Error("Type mismatch for field '" + column.name + "', expecting: " +
                        std::string(LogicalTypeName(column.type)) + " actual: " + std::string(LogicalTypeName(actual)));
        // Width is compared only for String; other types pass on type alone.
        if (column.type == LogicalType::String && field.length != column.size)
            throw Error("Size mismatch for field '" + column.name + "', expecting: " + std::to_string(column.size) +
                        " actual: " + std::to_string(field.length));
    }
}

}  // namespace korvel::dbase
