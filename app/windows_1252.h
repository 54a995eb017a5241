#pragma once

// The one crossing between the core's single-byte Windows-1252 texts and
// QString. Every byte maps to one character and back, so a loaded value that
// is shown and read again comes back byte for byte.

#include <QString>

#include <string>
#include <string_view>

namespace korvel::app {

QString FromWindows1252(std::string_view bytes);

// Characters outside Windows-1252 become "?".
std::string ToWindows1252(const QString& text);

// An error message of the core for an error box. Messages that carry a path
// hold the file system's UTF-8; those that carry a cell value hold
// Windows-1252, which is never mistaken for UTF-8 in practice.
QString MessageText(std::string_view message);

}  // namespace korvel::app
