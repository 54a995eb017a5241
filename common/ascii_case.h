#pragma once

// ASCII letter case, for names that match without regard to it: files,
// settings sections and keys, dBASE fields and tags. Bytes beyond ASCII
// match only themselves, whatever the locale.

#include <string_view>

namespace korvel {

constexpr char LowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Equal but for the case of ASCII letters.
constexpr bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

}  // namespace korvel
