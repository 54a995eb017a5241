/*
 * Builds QFonts of the two design families at a given size, and registers Liberation fonts that Qt
 * uses in their place when a design family is missing.
 */
#include "app/design_fonts.h"

namespace korvel::app {
namespace {

QFont DesignFont(const char* family, int pixelSize, bool bold)
{
    QFont font(family);
    // Sizes are in pixels, not points, so text has the same height at any screen DPI.
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

}  // namespace

void InstallFontSubstitutes()
{
    QFont::insertSubstitution("Times New Roman", "Liberation Serif");
    QFont::insertSubstitution("MS Sans Serif", "Liberation Sans");
}

QFont TimesFont(int pixelSize, bool bold)
{
    return DesignFont("Times New Roman", pixelSize, bold);
}

QFont SansSerifFont(int pixelSize, bool bold)
{
    return DesignFont("MS Sans Serif", pixelSize, bold);
}

}  // namespace korvel::app
