#pragma once

// Texts without what pads them at both ends. Each kind of text has its own
// idea of padding, so each trim names the bytes it takes away; none of them
// looks at the locale. Characters inside the text always stay.

#include <string_view>

namespace korvel {

namespace trim_detail {

template <typename IsPadding>
constexpr std::string_view TrimWhere(std::string_view text, IsPadding isPadding)
{
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isPadding(static_cast<unsigned char>(text[begin])))
        ++begin;
    while (end > begin && isPadding(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(begin, end - begin);
}

}  // namespace trim_detail

// Without blanks (' ' only): dBASE pads texts and key expressions with them.
constexpr std::string_view TrimSpaces(std::string_view text)
{
    return trim_detail::TrimWhere(text, [](unsigned char c) { return c == ' '; });
}

// Without ASCII white space (blank, tab, LF, VT, FF, CR): the lines and names
// of settings files and of the keyed copy's field list.
constexpr std::string_view TrimAsciiWhiteSpace(std::string_view text)
{
    return trim_detail::TrimWhere(
        text, [](unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; });
}

// Without bytes of code 32 or less (blanks and control characters): values
// read from the import file or typed into a field.
constexpr std::string_view TrimControlAndBlanks(std::string_view text)
{
    return trim_detail::TrimWhere(text, [](unsigned char c) { return c <= 32; });
}

// As TrimControlAndBlanks, and without DEL (127) too: the one-line default
// values as they are saved.
constexpr std::string_view TrimControlBlanksAndDelete(std::string_view text)
{
    return trim_detail::TrimWhere(text, [](unsigned char c) { return c <= 32 || c == 127; });
}

}  // namespace korvel
