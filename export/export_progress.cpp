/*
 * Turns a step report into an overall percentage and runs the three-state cancel latch: open,
 * requested, closed.
 */
#include "export/export_progress.h"

#include <algorithm>

namespace korvel {

int ExportPercent(const ExportProgress& progress)
{
    const std::size_t stepShare =
        progress.total == 0 ? 0 : std::min(progress.done, progress.total) * 100 / progress.total;
    // Each step weighs a quarter: Merge (2) with 50 of 200 rows gives stepShare 25, then (200 +
    // 25) / 4 = 56.
    return static_cast<int>((static_cast<std::size_t>(progress.step) * 100 + stepShare) / kExportStepCount);
}

bool ExportCancel::Request() noexcept
{
    int expected = kOpen;
    // True also for a repeated request; false only once the state is closed.
    return state_.compare_exchange_strong(expected, kRequested) || expected == kRequested;
}

void ExportCancel::ThrowIfRequested() const
{
    if (state_.load() == kRequested)
        throw ExportCancelled();
}

void ExportCancel::CloseAtCommitPoint()
{
    int expected = kOpen;
    if (!state_.compare_exchange_strong(expected, kClosed) && expected == kRequested)
        throw ExportCancelled();
}

}  // namespace korvel
