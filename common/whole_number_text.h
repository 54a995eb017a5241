#pragma once

// Whole numbers read back from the texts we write for them: automatic codes,
// backup generations, field order slots.

#include <cstdint>
#include <optional>
#include <string_view>

namespace korvel {

// The most digits a canonical whole number may have here: every number of 19
// digits fits 64 bits.
inline constexpr std::size_t kMostWholeNumberDigits = 19;

// The number whose canonical decimal text `text` is: ASCII digits without a
// leading zero ("0" alone is zero), at most kMostWholeNumberDigits of them.
// Empty for any other text (a sign, a blank, a leading zero, too many digits).
constexpr std::optional<std::uint64_t> ReadCanonicalWholeNumber(std::string_view text)
{
    if (text.empty() || text.size() > kMostWholeNumberDigits || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t number = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        number = number * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return number;
}

}  // namespace korvel
