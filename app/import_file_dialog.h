#pragma once

#include <QString>

class QWidget;

namespace korvel::app {

// The open-file dialog of "&Pick" (dlgOpen): the chosen file's full path, or
// an empty text when the user cancels. `lastFile` is preselected; without one,
// the dialog opens in `folder` (its own default when that is empty).
QString RunImportFileDialog(QWidget* parent, const QString& lastFile, const QString& folder);

// The save dialog of "Save refused values..." (dlgSaveRefused): the chosen
// file's full path, or an empty text when the user cancels. `lastFile` is
// preselected.
QString RunRefusedValuesFileDialog(QWidget* parent, const QString& lastFile);

// The save dialog of "Characters Replaced"'s "Save list..." (dlgSaveReplaced), likewise.
QString RunReplacedCharactersFileDialog(QWidget* parent, const QString& lastFile);

}  // namespace korvel::app
