#include "dbase/collation.h"

#include <cstdio>

namespace korvel::dbase {

KeyOrder KeyOrderOfDriver(std::uint8_t languageDriver)
{
    switch (languageDriver) {
    case 0x01:  // US MS-DOS, cp437 (DB437US0)
    case 0x57:  // ANSI, Windows-1252 (DBWINUS0)
        return KeyOrder::Binary;
    default:
        // 0x00 leaves the order to the reading program's configured default, and the
        // national and Western European drivers sort by tables we do not have.
        return KeyOrder::Unknown;
    }
}

std::string LanguageDriverLabel(std::uint8_t languageDriver)
{
    char text[32];
    std::snprintf(text, sizeof text, "language driver 0x%02X", static_cast<unsigned>(languageDriver));
    return text;
}

std::optional<std::string> UnknownKeyOrderReason(std::uint8_t languageDriver)
{
    if (KeyOrderOfDriver(languageDriver) != KeyOrder::Unknown)
        return std::nullopt;
    return "the sort order of " + LanguageDriverLabel(languageDriver) + " is not known";
}

}  // namespace korvel::dbase
