// How long the wizard's window stops reacting during page 3's work: the
// longest gap between two turns of the event loop (a 5 ms timer's ticks)
// while the merge preview is worked out (on "&Next" and on a changed tick),
// while "&Finish" exports and while
// "&Undo Last Export" undoes that export, each until its preview has shown.
// Fields 1 to 5 are ticked, as bench/export/run.sh's --replace 1,2,3,4,5;
// every box is answered at once (the close box for "Process Finished", so
// that the wizard stays on page 3). The import before it is not measured.
// usage: wizard-responsiveness-bench --folder DIR --file PATH   (run with QT_QPA_PLATFORM=offscreen)

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <functional>

#include "app/merge_preview_runner.h"
#include "wizard_on_step1.h"

namespace {

using Clock = std::chrono::steady_clock;

// The longest time between two ticks of a short timer while it lives.
class GapMeter {
public:
    GapMeter()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            const Clock::time_point now = Clock::now();
            if (now - last_ > longest_)
                longest_ = now - last_;
            last_ = now;
        });
        timer_.start(5);
    }
    long long LongestMilliseconds() const
    {
        return static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count());
    }

private:
    QTimer timer_;
    Clock::time_point last_ = Clock::now();
    Clock::duration longest_{};
};

// Answers each message box as it opens: Yes to a question, the close box to
// "Process Finished", OK to any other. Remembers the texts.
class BoxAnswerer {
public:
    BoxAnswerer()
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box == nullptr || box == answered_)
                return;
            answered_ = box;
            // The next box may be made where this one was: forget it when it goes.
            QObject::connect(box, &QObject::destroyed, &timer_, [this] { answered_ = nullptr; });
            texts += box->text() + " | ";
            if (box->text() == "Process Finished")
                box->close();
            else if (box->button(QMessageBox::Yes) != nullptr)
                box->button(QMessageBox::Yes)->click();
            else
                box->button(QMessageBox::Ok)->click();
        });
        timer_.start(5);
    }
    QString texts;

private:
    QTimer timer_;
    QMessageBox* answered_ = nullptr;
};

// Runs `action` and waits for the preview it leads to, measuring the gaps meanwhile.
void Measure(QWidget& main, const char* what, const std::function<void()>& action)
{
    auto* runner = main.findChild<korvel::app::MergePreviewRunner*>();
    BoxAnswerer boxes;
    GapMeter gaps;
    const Clock::time_point start = Clock::now();
    action();
    while (runner->Working())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const auto total = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    std::printf("%s: longest gap between event-loop turns %lld ms (goal: at most 100 ms), %lld ms in all; %s%s\n",
                what, gaps.LongestMilliseconds(), static_cast<long long>(total), qPrintable(boxes.texts),
                qPrintable(main.findChild<QLabel*>("lblMergePreview")->text()));
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const auto windows = StartOnStep1WithFilePicked("wizard-responsiveness-bench");
    if (!windows)
        return 2;
    QWidget& main = windows->frmMain;
    main.findChild<QPushButton*>("cmdImportFile")->click();
    if (!main.findChild<QWidget*>("panelStep2")->isVisible()) {
        std::fprintf(stderr, "wizard-responsiveness-bench: the import did not reach step 2\n");
        return 1;
    }

    // Ticked before step 3 shows, as the preview is worked out only there.
    auto* ticks = main.findChild<QListWidget*>("lstFieldsReplace");
    for (int field = 0; field < ticks->count(); ++field)
        ticks->item(field)->setCheckState(field >= 1 && field <= 5 ? Qt::Checked : Qt::Unchecked);
    Measure(main, "preview on \"&Next\"", [&] { main.findChild<QPushButton*>("cmdGotoStep3")->click(); });
    Measure(main, "preview on a tick", [&] { ticks->item(6)->setCheckState(Qt::Checked); });
    Measure(main, "preview on a tick", [&] { ticks->item(6)->setCheckState(Qt::Unchecked); });
    Measure(main, "export", [&] { main.findChild<QPushButton*>("cmdGotoStep4")->click(); });
    Measure(main, "undo", [&] { main.findChild<QPushButton*>("cmdUndoLastExport")->click(); });
    return 0;
}
