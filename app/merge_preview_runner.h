#pragma once

// Works out page 3's merge preview on a worker thread, so that a large price
// list never freezes the window. Only the newest request's result comes back:
// a newer request (other ticks, another price list) stops the plan still
// running and drops whatever it would have said.
//
// Ownership: a QObject, usually page 3's child. Each plan works on its
// own copy of the grid, so the grid may change while it runs. Destroying the
// runner stops the plans still running and waits for them, which lasts only
// until their next file access.

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "export/export.h"
#include "export/merge_plan.h"
#include "import/staging_grid.h"

namespace korvel::app {

class MergePreviewRunner : public QObject {
    Q_OBJECT
public:
    explicit MergePreviewRunner(QObject* parent = nullptr);
    ~MergePreviewRunner() override;

    // Starts the plan of `request` for a copy of `grid`, in place of any earlier one.
    void Start(const StagingGrid& grid, const ExportRequest& request);
    // Stops the plan running, if any; nothing comes back for it.
    void Stop();
    // A plan was started and has neither come back nor been stopped.
    bool Working() const { return wanted_ != 0; }

Q_SIGNALS:
    // On the runner's thread, for the newest request only; the receiver may take the plan's contents.
    void PlanReady(const std::shared_ptr<korvel::MergePlan>& plan);
    void PlanFailed(const QString& message);

private:
    struct Job {
        std::uint64_t id = 0;
        std::atomic<bool> stop = false;
        std::thread thread;
    };

    // On the runner's thread, once the job's thread has ended its work.
    void Deliver(std::uint64_t id, const std::shared_ptr<MergePlan>& plan, const std::exception_ptr& failure);

    std::vector<std::unique_ptr<Job>> jobs_;  // started and not yet delivered
    std::uint64_t lastId_ = 0;
    std::uint64_t wanted_ = 0;  // the job whose result is shown when it comes; 0: none
};

}  // namespace korvel::app
