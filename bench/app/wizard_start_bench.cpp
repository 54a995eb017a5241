// Times the wizard's start: from the process's start (as the kernel records
// it, to its clock tick) and from main() until the main window's first paint,
// making the windows as korvel-importer does.
// usage: wizard-start-bench --folder DIR   (run with QT_QPA_PLATFORM=offscreen)

#include <QApplication>
#include <QEvent>
#include <QStringList>

#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "app/design_fonts.h"
#include "app/wizard_windows.h"

namespace {

// Seconds since boot at which this process started, from /proc/self/stat; negative when unknown.
double ProcessStartSinceBoot()
{
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t afterName = line.rfind(')');
    if (afterName == std::string::npos)
        return -1;
    std::istringstream fields(line.substr(afterName + 2));
    std::string field;
    // Field 22 of the line is the start time; the fields after the name begin at field 3.
    for (int i = 3; i <= 22 && fields >> field; ++i) {
    }
    return fields ? std::stod(field) / static_cast<double>(sysconf(_SC_CLK_TCK)) : -1;
}

double SecondsSinceBoot()
{
    timespec now{};
    clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Quits the event loop at the watched window's first paint.
class FirstPaint : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            QMetaObject::invokeMethod(qApp, &QApplication::quit, Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }
    bool painted = false;
};

}  // namespace

int main(int argc, char** argv)
{
    const auto mainEntered = std::chrono::steady_clock::now();
    const double sinceProcessStart = SecondsSinceBoot() - ProcessStartSinceBoot();
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() != 2 || arguments[0] != "--folder") {
        std::fprintf(stderr, "usage: wizard-start-bench --folder DIR\n");
        return 2;
    }
    korvel::app::InstallFontSubstitutes();
    korvel::app::WizardWindows windows(arguments[1].toStdString(), '.');
    FirstPaint firstPaint;
    windows.frmMain.installEventFilter(&firstPaint);
    windows.frmMain.show();
    QApplication::exec();
    const double fromMain =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - mainEntered).count();
    std::printf("main window painted %.0f ms after main(), %.0f ms after the process started (to 10 ms)\n", fromMain,
                fromMain + sinceProcessStart * 1000);
    return firstPaint.painted ? 0 : 1;
}
