/*
 * Finds the executable's folder through /proc/self/exe and the user's decimal separator through
 * the C locale, with fallbacks.
 */
#include "system_settings.h"

#include <clocale>

namespace korvel::batch {

std::filesystem::path ExecutableFolder()
{
    std::error_code ec;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : executable.parent_path();
}

char SystemDecimalSeparator()
{
    std::setlocale(LC_NUMERIC, "");
    const char* point = std::localeconv()->decimal_point;
    const char separator = (point != nullptr && point[0] != '\0') ? point[0] : '.';
    // Puts LC_NUMERIC back to "C" so the rest of the program keeps the C locale's number format.
    std::setlocale(LC_NUMERIC, "C");
    return separator;
}

}  // namespace korvel::batch
