/*
 * Compares names through the shared ASCII case-insensitive comparison, and finds a field by
 * scanning the fields in order so that the first match wins.
 */
#include "dbase/query_names.h"

#include <algorithm>

#include "common/ascii_case.h"

namespace korvel::dbase {

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return EqualIgnoringAsciiCase(a, b);
}

std::optional<std::size_t> FindFieldIgnoringCase(const std::vector<FieldDescriptor>& fields, std::string_view name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (EqualIgnoringCase(fields[i].name, name))
            return i;
    return std::nullopt;
}

}  // namespace korvel::dbase
