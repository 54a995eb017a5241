#pragma once

// The program's three windows, made in the start-up order: the main window,
// then the default values dialog (whose creation loads the default values),
// then the progress window. All three live until the program ends.

#include <filesystem>

#include "app/def_values_dialog.h"
#include "app/main_window.h"
#include "app/progress_window.h"
#include "settings/settings_file.h"

namespace korvel::app {

struct WizardWindows {
    WizardWindows(const std::filesystem::path& programFolder, char decimalSeparator)
        : frmMain(programFolder, decimalSeparator),
          frmDefValues(SettingsFilePath(programFolder), decimalSeparator, &frmMain),
          frmProgress(&frmMain)
    {
        frmMain.SetCompanions(frmDefValues, frmProgress);
    }

    // Members are made in this order and destroyed in the reverse one.
    TfrmMain frmMain;
    TfrmDefValues frmDefValues;
    TfrmProgress frmProgress;
};

}  // namespace korvel::app
