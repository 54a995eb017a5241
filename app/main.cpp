// korvel-importer: the wizard that brings a product file into a price list.
// usage: korvel-importer [--folder DIR]   (DIR: the program folder; default:
// the folder of this executable, or, installed in the system's folder of
// programs, the host's program folder the user chose once)

#include <QApplication>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <filesystem>

#include "app/design_fonts.h"
#include "app/native_path.h"
#include "app/program_folder.h"
#include "app/wizard_windows.h"

namespace {

// The locale's decimal separator; the core's number rules take it as a parameter.
char SystemDecimalSeparator()
{
    const QString point = QLocale::system().decimalPoint();
    return point.size() == 1 && point.at(0).unicode() < 0x80 ? point.at(0).toLatin1() : '.';
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName("Korvel Importer");

    korvel::app::ProgramFolderSources sources;
    sources.executableFolder = QApplication::applicationDirPath();
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == "--folder") {
        sources.argument = arguments[1];
    } else if (!arguments.isEmpty()) {
        std::fprintf(stderr, "usage: korvel-importer [--folder DIR]\n");
        return 2;
    }
#ifdef KORVEL_INSTALL_BIN_FOLDER
    sources.installed = korvel::app::IsInstalledLayout(sources.executableFolder,
                                                       {KORVEL_INSTALL_BIN_FOLDER, KORVEL_PACKAGE_BIN_FOLDER});
#endif
    sources.rememberedFile = korvel::app::RememberedProgramFolderFile();
    const QString folder = korvel::app::ChooseProgramFolder(sources, korvel::app::AskForProgramFolder);
    if (folder.isEmpty()) {
        std::fprintf(stderr, "korvel-importer: no program folder chosen\n");
        return 1;
    }
    const std::filesystem::path programFolder = korvel::app::PathFromQString(folder);

    korvel::app::InstallFontSubstitutes();
    korvel::app::WizardWindows windows(programFolder, SystemDecimalSeparator());
    windows.frmMain.show();
    return QApplication::exec();
}
