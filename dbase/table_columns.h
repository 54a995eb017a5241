#pragma once

// The logical type each DBF column shows the program, and the check of a
// table's columns against the ones the program declares. Internal to the engine.

#include <optional>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/logical_type.h"

namespace korvel::dbase {

LogicalType LogicalTypeOf(const FieldDescriptor& field);

// The position of the field named `name` (any letter case), or empty.
std::optional<std::size_t> FindField(const std::vector<FieldDescriptor>& fields, std::string_view name);

// Throws "Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s"
// or "Size mismatch for field '%s', expecting: %d actual: %d" for the first declared column that differs.
void CheckColumns(const std::vector<FieldDescriptor>& fields, const std::vector<DeclaredColumn>& declared);

}  // namespace korvel::dbase
