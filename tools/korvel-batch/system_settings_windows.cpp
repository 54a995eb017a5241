/*
 * Asks Windows for the executable's full path and the user's decimal separator, falling back to
 * the current folder and '.'.
 */
#include "system_settings.h"

#include <windows.h>

#include <string>

namespace korvel::batch {

std::filesystem::path ExecutableFolder()
{
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (length == 0)
            return std::filesystem::current_path();
        // A length equal to the buffer size means the name was cut short, so the buffer doubles
        // and the loop asks again, e.g. 260 then 520 characters.
        if (length < name.size()) {
            name.resize(length);
            return std::filesystem::path(name).parent_path();
        }
        name.resize(name.size() * 2);  // cut short: ask again with more room
    }
}

char SystemDecimalSeparator()
{
    wchar_t separator[8] = {};
    // A return of 2 means one character plus its terminator; only a separator in the ASCII range
    // is taken, anything else gives '.'.
    if (GetLocaleInfoEx(LOCALE_NAME_USER_DEFAULT, LOCALE_SDECIMAL, separator, 8) == 2 && separator[0] > 0 &&
        separator[0] < 0x80)
        return static_cast<char>(separator[0]);
    return '.';
}

}  // namespace korvel::batch
