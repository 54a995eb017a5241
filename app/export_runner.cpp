#include "app/export_runner.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <functional>
#include <thread>

#include "app/export_progress_window.h"
#include "export/export_progress.h"

namespace korvel::app {
namespace {

// Runs `work` on a worker thread with `monitor` wired to a progress window,
// turning the event loop until it ends; rethrows what it threw.
void RunWithProgressWindow(QWidget* parent, const QString& title, bool cancellable,
                           const std::function<void(const ExportMonitor&)>& work)
{
    ExportCancel cancel;
    ExportProgressWindow window(parent);
    window.setWindowTitle(title);
    if (!cancellable)
        window.DisableCancel();
    QObject::connect(&window, &ExportProgressWindow::cancelRequested, &window, [&cancel, &window] {
        if (!cancel.Request())
            window.DisableCancel();
    });
    QTimer::singleShot(kExportProgressDelay, &window, [&window] { window.show(); });

    // The worker posts to the window only when the shown percentage changes,
    // and once when Cancel stops being offered. Posts still pending when the
    // window goes are dropped with it.
    int shownPercent = -1;   // the worker's own
    bool committed = false;  // likewise
    ExportMonitor monitor;
    if (cancellable)
        monitor.cancel = &cancel;
    monitor.progress = [&](const ExportProgress& progress) {
        const int percent = ExportPercent(progress);
        if (percent != shownPercent) {
            shownPercent = percent;
            QMetaObject::invokeMethod(
                &window, [&window, percent] { window.SetPercent(percent); }, Qt::QueuedConnection);
        }
        if (progress.step == ExportStep::Finish && !committed) {
            committed = true;
            QMetaObject::invokeMethod(&window, [&window] { window.DisableCancel(); }, Qt::QueuedConnection);
        }
    };

    QEventLoop loop;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            work(monitor);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
}

}  // namespace

MergeCounts RunExportWithProgress(QWidget* parent, const StagingGrid& grid, const ExportRequest& request,
                                  dbase::FileLayer& files)
{
    MergeCounts counts;
    RunWithProgressWindow(parent, ExportProgressWindow::tr("Exporting"), true, [&](const ExportMonitor& monitor) {
        counts = ExportToPriceList(grid, request, files, monitor);
    });
    return counts;
}

void RunUndoWithProgress(QWidget* parent, const std::filesystem::path& programFolder, int position,
                         dbase::FileLayer& files)
{
    RunWithProgressWindow(parent, ExportProgressWindow::tr("Undoing the last export"), false,
                          [&](const ExportMonitor& monitor) { UndoLastExport(programFolder, position, files, monitor); });
}

}  // namespace korvel::app
