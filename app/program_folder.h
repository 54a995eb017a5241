#pragma once

// Which program folder the wizard works in. On Windows it is installed in the
// host product's folder, so the folder of its executable is the program folder.
// Installed in the system's folder of programs (/usr/bin), the executable's
// folder cannot be the host's: there the wizard asks once for the host's
// program folder and remembers the answer in the user's configuration folder.

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace korvel::app {

struct ProgramFolderSources {
    std::optional<QString> argument;  // --folder DIR, which always wins
    QString executableFolder;         // the folder of the running executable
    bool installed = false;           // the executable lies in the system's folder of programs
    QString rememberedFile;           // the INI file that keeps the user's choice
};

// The program folder: the argument when given; else the executable's folder,
// unless installed. Installed, it is the remembered folder while that folder
// exists; otherwise `ask` is called once and a folder it returns is
// remembered. Empty when the user chose none (nothing is remembered then).
QString ChooseProgramFolder(const ProgramFolderSources& sources, const std::function<QString()>& ask);

// True when `executableFolder` is one of the existing `installedBinFolders`,
// whatever links lead to either.
bool IsInstalledLayout(const QString& executableFolder, const QStringList& installedBinFolders);

// The file in the user's configuration folder that keeps the chosen program folder.
QString RememberedProgramFolderFile();

// Asks the user for the host product's program folder with a folder dialog; empty when cancelled.
QString AskForProgramFolder();

}  // namespace korvel::app
