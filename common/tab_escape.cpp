/*
 * Escapes a value byte by byte into a new string. Backslash, tab, LF and CR become two-character
 * escapes, and other bytes below 0x20 and 0x7F become \xHH.
 */
#include "common/tab_escape.h"

#include <cstdio>

namespace korvel {

std::string EscapeTextAndControls(std::string_view value)
{
    std::string escaped;
    for (char c : value) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '\\')
            escaped += "\\\\";
        else if (c == '\t')
            escaped += "\\t";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else if (byte < 0x20 || byte == 0x7F) {
            char hex[5];
            // Four characters and the terminator: byte 0x1B is written as \x1B.
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            escaped += hex;
        } else
            escaped += c;
    }
    return escaped;
}

}  // namespace korvel
