// Times "&Import" through TfrmMain: from the press of the button until step 2
// shows, with the file chooser answering PATH. Prints the milliseconds.
// usage: wizard-import-bench --folder DIR --file PATH   (run with QT_QPA_PLATFORM=offscreen)

#include <QApplication>
#include <QPushButton>
#include <QTableView>

#include <chrono>
#include <cstdio>

#include "wizard_on_step1.h"

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const auto windows = StartOnStep1WithFilePicked("wizard-import-bench");
    if (!windows)
        return 2;
    QWidget& main = windows->frmMain;
    QApplication::processEvents();

    const auto start = std::chrono::steady_clock::now();
    main.findChild<QPushButton*>("cmdImportFile")->click();
    QWidget* step2 = main.findChild<QWidget*>("panelStep2");
    // Until step 2 is on screen: its first paint included.
    step2->repaint();
    const auto end = std::chrono::steady_clock::now();
    if (!step2->isVisible()) {
        std::fprintf(stderr, "wizard-import-bench: the import did not reach step 2\n");
        return 1;
    }
    const auto rows = main.findChild<QTableView*>("grdImport")->model()->rowCount();
    std::printf("%lld ms for %d rows\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(end - start).count()),
                static_cast<int>(rows));
    return 0;
}
