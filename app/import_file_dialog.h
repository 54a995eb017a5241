#pragma once

#include <QString>

class QWidget;

namespace korvel::app {

// The open-file dialog of "&Pick" (dlgOpen): the chosen file's full path, or
// an empty text when the user cancels. `lastFile` is preselected.
QString RunImportFileDialog(QWidget* parent, const QString& lastFile);

// The save dialog of "Save refused values..." (dlgSaveRefused): the chosen
// file's full path, or an empty text when the user cancels. `lastFile` is
// preselected.
QString RunRefusedValuesFileDialog(QWidget* parent, const QString& lastFile);

}  // namespace korvel::app
