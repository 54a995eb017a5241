// korvel-importer: the wizard that brings a product file into a price list.
// usage: korvel-importer [--folder DIR]   (DIR: the program folder; default:
// the folder of this executable)

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QStringList>

#include <cstdio>
#include <filesystem>

#include "app/design_fonts.h"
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

    // Paths in the file system's own encoding.
    std::filesystem::path programFolder = QFile::encodeName(QApplication::applicationDirPath()).toStdString();
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() == 2 && arguments[0] == "--folder") {
        programFolder = QFile::encodeName(arguments[1]).toStdString();
    } else if (!arguments.isEmpty()) {
        std::fprintf(stderr, "usage: korvel-importer [--folder DIR]\n");
        return 2;
    }

    korvel::app::InstallFontSubstitutes();
    korvel::app::WizardWindows windows(programFolder, SystemDecimalSeparator());
    windows.frmMain.show();
    return QApplication::exec();
}
