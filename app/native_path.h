#pragma once

// Paths between Qt's strings and the core's std::filesystem::path, without a
// detour through a narrow encoding on Windows, where a narrow string holds only
// the characters of the ANSI code page.

#include <QString>

#include <filesystem>

namespace korvel::app {

std::filesystem::path PathFromQString(const QString& path);
QString QStringFromPath(const std::filesystem::path& path);

}  // namespace korvel::app
