#include "common/find_file.h"

#include <algorithm>
#include <system_error>

namespace korvel {
namespace {

bool EqualIgnoringAsciiCase(std::string_view a, std::string_view b)
{
    auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

std::filesystem::path FindPathIgnoringCase(const std::filesystem::path& folder, std::string_view name)
{
    std::filesystem::path exact = folder / std::filesystem::path(std::string(name));
    std::error_code ec;
    if (std::filesystem::exists(exact, ec))
        return exact;
    std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec);
    if (ec)
        return exact;
    for (const auto& entry : it) {
        const std::string candidate = entry.path().filename().string();
        if (EqualIgnoringAsciiCase(candidate, name))
            return folder / entry.path().filename();
    }
    return exact;
}

}  // namespace korvel
