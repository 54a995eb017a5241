#include "app/export_runner.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <thread>

#include "app/export_progress_window.h"
#include "export/export_progress.h"

namespace korvel::app {

MergeCounts RunExportWithProgress(QWidget* parent, const StagingGrid& grid, const ExportRequest& request,
                                  dbase::FileLayer& files)
{
    ExportCancel cancel;
    ExportProgressWindow window(parent);
    QObject::connect(&window, &ExportProgressWindow::cancelRequested, &window, [&cancel, &window] {
        if (!cancel.Request())
            window.DisableCancel();
    });
    QTimer::singleShot(kExportProgressDelay, &window, [&window] { window.show(); });

    // The export's thread posts to the window only when the shown percentage
    // changes, and once when Cancel stops being offered. Posts still pending
    // when the window goes are dropped with it.
    int shownPercent = -1;   // the export thread's own
    bool committed = false;  // likewise
    ExportMonitor monitor;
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
    MergeCounts counts;
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            counts = ExportToPriceList(grid, request, files, monitor);
        } catch (...) {
            failure = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return counts;
}

}  // namespace korvel::app
