#pragma once

// The start the wizard benchmarks share: their arguments (--folder DIR --file
// PATH), the wizard over DIR, and step 1 with PATH picked.

#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <memory>

#include "app/design_fonts.h"
#include "app/wizard_windows.h"

// Null, with the usage on standard error, when the arguments are not those.
inline std::unique_ptr<korvel::app::WizardWindows> StartOnStep1WithFilePicked(const char* program)
{
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() != 4 || arguments[0] != "--folder" || arguments[2] != "--file") {
        std::fprintf(stderr, "usage: %s --folder DIR --file PATH\n", program);
        return nullptr;
    }
    korvel::app::InstallFontSubstitutes();
    auto windows = std::make_unique<korvel::app::WizardWindows>(arguments[1].toStdString(), '.');
    const QString file = arguments[3];
    windows->frmMain.SetImportFileChooser([file](QWidget*, const QString&, const QString&) { return file; });
    QWidget& main = windows->frmMain;
    main.show();
    main.findChild<QPushButton*>("cmdGotoStep1")->click();
    main.findChild<QPushButton*>("cmdPickImportFile")->click();
    return windows;
}
