/*
 * Builds each of the program's message boxes on the stack and runs it modally with exec, so every
 * call returns only after the user has closed the box. Fixed texts go through the
 * "korvel::app::MessageBoxes" translation context. ShowWarning and Confirm force plain text, while
 * the other boxes leave Qt's automatic text format. InformationBox is a QMessageBox subclass that
 * notes a close-box close, which lets ShowInformation tell that apart from OK.
 */
#include "app/merge_preview_runner.h"

#include <algorithm>
#include <exception>

#include "app/message_boxes.h"

namespace korvel::app {

MergePreviewRunner::MergePreviewRunner(QObject* parent) : QObject(parent) {}

MergePreviewRunner::~MergePreviewRunner()
{
    // Setting every job's stop flag lets each PlanExport give up early, so the joins below end
    // soon.
    Stop();
    // What a job posts meanwhile is dropped with this object.
    for (const std::unique_ptr<Job>& job : jobs_)
        job->thread.join();
}

void MergePreviewRunner::Start(const StagingGrid& grid, const ExportRequest& request)
{
    Stop();
    auto job = std::make_unique<Job>();
    // Ids start at 1, leaving 0 free to mean none. After two Starts, wanted_ is 2, so job 1's
    // later delivery with id 1 is dropped.
    job->id = ++lastId_;
    wanted_ = job->id;
    // The grid is copied here, on the runner's thread, before anything can change it.
    job->thread = std::thread([this, job = job.get(), grid, request] {
        std::shared_ptr<MergePlan> plan;
        std::exception_ptr failure;
        try {
            // The Job stays in jobs_ until Deliver joins its thread, so the stop flag handed to
            // the plan outlives the plan.
            plan = std::make_shared<MergePlan>(PlanExport(grid, request, &job->stop));
        } catch (const std::exception&) {
            failure = std::current_exception();
        }
        // The call is queued, so Deliver runs on the runner's thread and not on the worker's.
        QMetaObject::invokeMethod(
            this, [this, id = job->id, plan, failure] { Deliver(id, plan, failure); }, Qt::QueuedConnection);
    });
    jobs_.push_back(std::move(job));
}

void MergePreviewRunner::Stop()
{
    for (const std::unique_ptr<Job>& job : jobs_)
        job->stop = true;
    wanted_ = 0;
}

void MergePreviewRunner::Deliver(std::uint64_t id, const std::shared_ptr<MergePlan>& plan,
                                 const std::exception_ptr& failure)
{
    const auto done = std::find_if(jobs_.begin(), jobs_.end(), [id](const auto& job) { return job->id == id; });
    if (done != jobs_.end()) {
        (*done)->thread.join();  // it has posted this and is about to return
        jobs_.erase(done);
    }
    // A job that was stopped or replaced still gets joined and erased above, but nothing is
    // emitted for it.
    if (id != wanted_)
        return;
    // Clearing wanted_ makes Working() false before the receiver sees the signal.
    wanted_ = 0;
    if (plan) {
        Q_EMIT PlanReady(plan);
        return;
    }
    try {
        // A null plan always comes with a failure, because plan stays empty only when a
        // std::exception was caught.
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        Q_EMIT PlanFailed(ErrorText(error));
    }
}

}  // namespace korvel::app
