#pragma once

#include <string_view>

namespace korvel {

// The text without the characters of code 32 or less (blanks and control
// characters) at both ends; characters inside stay.
inline std::string_view TrimControlAndBlanks(std::string_view text)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && static_cast<unsigned char>(text[begin]) <= 32)
        ++begin;
    while (end > begin && static_cast<unsigned char>(text[end - 1]) <= 32)
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace korvel
