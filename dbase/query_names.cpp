#include "dbase/query_names.h"

#include <algorithm>

namespace korvel::dbase {

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    auto upper = [](unsigned char c) { return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return upper(x) == upper(y); });
}

std::optional<std::size_t> FindFieldIgnoringCase(const std::vector<FieldDescriptor>& fields, std::string_view name)
{
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (EqualIgnoringCase(fields[i].name, name))
            return i;
    return std::nullopt;
}

}  // namespace korvel::dbase
