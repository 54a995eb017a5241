#include "app/program_folder.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace korvel::app {
namespace {

constexpr const char* kProgramFolderKey = "ProgramFolder";

}  // namespace

QString ChooseProgramFolder(const ProgramFolderSources& sources, const std::function<QString()>& ask)
{
    if (sources.argument)
        return *sources.argument;
    if (!sources.installed)
        return sources.executableFolder;

    QSettings remembered(sources.rememberedFile, QSettings::IniFormat);
    const QString folder = remembered.value(kProgramFolderKey).toString();
    // A folder that is gone (a disk not mounted, a shop moved) is asked for
    // again; whether it holds KVWIZARD.Cfg is not checked, as a missing
    // settings file only means the defaults.
    if (!folder.isEmpty() && QFileInfo(folder).isDir())
        return folder;

    const QString chosen = ask();
    if (!chosen.isEmpty()) {
        remembered.setValue(kProgramFolderKey, chosen);
        remembered.sync();
    }
    return chosen;
}

bool IsInstalledLayout(const QString& executableFolder, const QStringList& installedBinFolders)
{
    const QString executable = QFileInfo(executableFolder).canonicalFilePath();
    if (executable.isEmpty())
        return false;
    for (const QString& folder : installedBinFolders)
        if (executable == QFileInfo(folder).canonicalFilePath())
            return true;
    return false;
}

QString RememberedProgramFolderFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/korvel-importer.conf";
}

QString AskForProgramFolder()
{
    return QFileDialog::getExistingDirectory(
        nullptr, "Korvel Importer: choose the Korvelweb program folder (it holds \"Price Lists\")",
        QDir::homePath());
}

}  // namespace korvel::app
