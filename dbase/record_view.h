#pragma once

// One record read through the layout of its table: a stored record, or the
// record in a table's edit buffer (Table::Pending()), which a keyed merge
// hands to another table's CopyColumn without posting it anywhere. Texts come
// as Windows-1252, as Table::GetText gives them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/logical_type.h"

namespace korvel::dbase {

class RecordView {
public:
    virtual ~RecordView() = default;
    virtual const std::vector<FieldDescriptor>& Fields() const = 0;
    virtual LogicalType ColumnType(std::size_t field) const = 0;
    // As Table::GetText, GetDouble and GetBool read a stored record's column.
    virtual std::string GetText(std::size_t field) const = 0;
    virtual std::optional<double> GetDouble(std::size_t field) const = 0;
    virtual std::optional<bool> GetBool(std::size_t field) const = 0;
};

}  // namespace korvel::dbase
