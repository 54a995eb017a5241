// Times page 3's merge preview through TfrmMain on a shop whose first price
// list is large: how long "&Next" to step 3, and then a changed tick, hold the
// window (the click until it returns), and how long until the preview shows.
// Fields 1 to 5 are ticked, as bench/export/run.sh's --replace 1,2,3,4,5. The
// import before it is not timed. Prints one line per step.
// usage: wizard-preview-bench --folder DIR --file PATH   (run with QT_QPA_PLATFORM=offscreen)

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <functional>

#include "app/merge_preview_runner.h"
#include "wizard_on_step1.h"

namespace {

using Clock = std::chrono::steady_clock;

long long Milliseconds(Clock::duration duration)
{
    return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(duration).count());
}

// Runs `change`, then waits for the preview it asked for; prints both times and what the page says.
void Time(QWidget& main, const char* what, const std::function<void()>& change)
{
    auto* runner = main.findChild<korvel::app::MergePreviewRunner*>();
    const Clock::time_point start = Clock::now();
    change();
    const Clock::time_point returned = Clock::now();
    while (runner->Working())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const Clock::time_point shown = Clock::now();
    std::printf("%s: window held %lld ms, preview after %lld ms (%s)\n", what, Milliseconds(returned - start),
                Milliseconds(shown - start), qPrintable(main.findChild<QLabel*>("lblMergePreview")->text()));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const auto windows = StartOnStep1WithFilePicked("wizard-preview-bench");
    if (!windows)
        return 2;
    QWidget& main = windows->frmMain;
    main.findChild<QPushButton*>("cmdImportFile")->click();
    if (!main.findChild<QWidget*>("panelStep2")->isVisible()) {
        std::fprintf(stderr, "wizard-preview-bench: the import did not reach step 2\n");
        return 1;
    }

    auto* ticks = main.findChild<QListWidget*>("lstFieldsReplace");
    for (int field = 0; field < ticks->count(); ++field)
        ticks->item(field)->setCheckState(field >= 1 && field <= 5 ? Qt::Checked : Qt::Unchecked);
    Time(main, "step 3 opened", [&] { main.findChild<QPushButton*>("cmdGotoStep3")->click(); });
    QListWidgetItem* category = ticks->item(1);
    Time(main, "a tick changed", [&] { category->setCheckState(Qt::Unchecked); });
    // The first plan is stopped and dropped for the second.
    Time(main, "two ticks in a row", [&] {
        category->setCheckState(Qt::Checked);
        category->setCheckState(Qt::Unchecked);
    });
    return 0;
}
