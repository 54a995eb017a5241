// One QApplication on the offscreen platform for every test of the wizard.

#include <gtest/gtest.h>

#include <QApplication>

#include "app/design_fonts.h"

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // Closing the main window in one test must not end the event loops of the next.
    QApplication::setQuitOnLastWindowClosed(false);
    korvel::app::InstallFontSubstitutes();
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
