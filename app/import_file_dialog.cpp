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
    if (!lastFile.isEmpty())
        dlgOpen.selectFile(lastFile);
    else if (!folder.isEmpty())
        dlgOpen.setDirectory(folder);
    if (dlgOpen.exec() != QDialog::Accepted || dlgOpen.selectedFiles().isEmpty())
        return {};
    return dlgOpen.selectedFiles().constFirst();
}

QString RunRefusedValuesFileDialog(QWidget* parent, const QString& lastFile)
{
    QFileDialog dlgSaveRefused(parent, QFileDialog::tr("Save refused values"));
    dlgSaveRefused.setObjectName("dlgSaveRefused");
    dlgSaveRefused.setAcceptMode(QFileDialog::AcceptSave);
    dlgSaveRefused.setNameFilters({QFileDialog::tr("Text Files (*.txt)"), QFileDialog::tr("All Files (*)")});
    dlgSaveRefused.setDefaultSuffix("txt");
    dlgSaveRefused.selectFile(lastFile.isEmpty() ? QStringLiteral("refused.txt") : lastFile);
    if (dlgSaveRefused.exec() != QDialog::Accepted || dlgSaveRefused.selectedFiles().isEmpty())
        return {};
    return dlgSaveRefused.selectedFiles().constFirst();
}

}  // namespace korvel::app
