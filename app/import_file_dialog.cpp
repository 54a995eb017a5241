/*
 * Runs the wizard's modal file dialogs and returns the full path the user chose, or an empty
 * string on cancel or when nothing is selected. The open dialog for the import file is built here
 * directly. The two save dialogs share one helper that differs only in title, object name and
 * proposed file name. Each dialog offers a text-file filter first and an all-files filter second,
 * with "txt" as the default suffix.
 */
#include "app/import_file_dialog.h"

#include <QCoreApplication>
#include <QFileDialog>

namespace korvel::app {

QString RunImportFileDialog(QWidget* parent, const QString& lastFile, const QString& folder)
{
    QFileDialog dlgOpen(parent, QCoreApplication::translate("korvel::app::ImportFileDialog", "Select File to Import"));
    dlgOpen.setObjectName("dlgOpen");
    dlgOpen.setAcceptMode(QFileDialog::AcceptOpen);
    dlgOpen.setFileMode(QFileDialog::ExistingFile);
    // "*" rather than "*.*": on this system a name without a dot is a file too.
    dlgOpen.setNameFilters({QCoreApplication::translate("korvel::app::ImportFileDialog", "Text Files (*.txt)"),
                            QCoreApplication::translate("korvel::app::ImportFileDialog", "All Files (*)")});
    dlgOpen.setDefaultSuffix("txt");
    // A file already chosen in this run wins over the remembered folder; the folder is used only
    // when there is no such file.
    if (!lastFile.isEmpty())
        dlgOpen.selectFile(lastFile);
    else if (!folder.isEmpty())
        dlgOpen.setDirectory(folder);
    // An accepted dialog with an empty selection is treated like a cancel, so callers only need to
    // test for an empty result.
    if (dlgOpen.exec() != QDialog::Accepted || dlgOpen.selectedFiles().isEmpty())
        return {};
    return dlgOpen.selectedFiles().constFirst();
}

namespace {

// A save dialog for a text file: its full path, or "" when the user cancels.
QString RunSaveTextFileDialog(QWidget* parent, const QString& title, const char* name, const QString& firstName,
                              const QString& lastFile)
{
    QFileDialog dialog(parent, title);
    dialog.setObjectName(name);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({QFileDialog::tr("Text Files (*.txt)"), QFileDialog::tr("All Files (*)")});
    // In this save mode, a typed name without a suffix gets ".txt" added.
    dialog.setDefaultSuffix("txt");
    // Until a file has been saved in this run, the fixed first name is proposed; after that, the
    // file chosen last.
    dialog.selectFile(lastFile.isEmpty() ? firstName : lastFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QString RunRefusedValuesFileDialog(QWidget* parent, const QString& lastFile)
{
    return RunSaveTextFileDialog(parent, QFileDialog::tr("Save refused values"), "dlgSaveRefused",
                                 QStringLiteral("refused.txt"), lastFile);
}

QString RunReplacedCharactersFileDialog(QWidget* parent, const QString& lastFile)
{
    return RunSaveTextFileDialog(parent, QFileDialog::tr("Save replaced characters"), "dlgSaveReplaced",
                                 QStringLiteral("replaced.txt"), lastFile);
}

}  // namespace korvel::app
