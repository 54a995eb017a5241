#pragma once

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <string>
#include <system_error>

namespace korvel {

// std::from_chars for long double: [first, last) as plain decimal text
// ("-12.5", "0.125e3"), read whatever locale the process runs in. MinGW's
// from_chars reads long double through double, losing the 11 bits more that
// prices and rates rely on; there strtold, which reads all 64, stands in,
// given only the digits, points, exponents and signs that start the text.
inline std::from_chars_result LongDoubleFromChars(const char* first, const char* last, long double& value)
{
#ifdef _WIN32
    std::string text(first, last);
    text.resize(std::min(text.size(), text.find_first_not_of("0123456789.eE+-")));
    if (text.empty() || text.front() == '+')
        return {first, std::errc::invalid_argument};
    char* stop = nullptr;
    errno = 0;
    const long double read = std::strtold(text.c_str(), &stop);
    const char* end = first + (stop - text.c_str());
    if (end == first)
        return {first, std::errc::invalid_argument};
    if (errno == ERANGE)
        return {end, std::errc::result_out_of_range};
    value = read;
    return {end, std::errc()};
#else
    return std::from_chars(first, last, value);
#endif
}

}  // namespace korvel
