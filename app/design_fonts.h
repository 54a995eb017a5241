#pragma once

// The fonts the windows are designed with. Where the system lacks them, Qt is
// told to use a metric-compatible substitute (fonts-liberation on Debian), so
// captions keep their widths.

#include <QFont>

namespace korvel::app {

// Once, before the first window is made.
void InstallFontSubstitutes();

QFont TimesFont(int pixelSize, bool bold = false);      // headings, captions of steps 1 to 3
QFont SansSerifFont(int pixelSize, bool bold = false);  // everything else

}  // namespace korvel::app
