#pragma once

// Column names as the query and the keyed copy match them: ASCII letters
// without regard to case ("BuyPrice" names the column BUYPRICE).

#include <optional>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"

namespace korvel::dbase {

bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The position of the field named `name` in `fields`, or empty.
std::optional<std::size_t> FindFieldIgnoringCase(const std::vector<FieldDescriptor>& fields, std::string_view name);

}  // namespace korvel::dbase
