#pragma once

// How a running export tells its progress and hears a request to stop.
//
// The export reports at the start of each step and after each row of its long
// loops (the codes read and ordered, the merge). At each report before its
// commit point it also looks for a cancel request: one stops it there, and it
// ends exactly as a failure would (the price list byte for byte as before, no
// import table, no backup generation of this export) by throwing
// ExportCancelled. Just before it commits, the export closes the request: one
// made after that is refused and the export runs to its end.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "common/error.h"

namespace korvel {

enum class ExportStep {
    Prepare,    // the price list taken, the import table made in memory
    ReadCodes,  // rows: the grid's data rows, each one's code read and put in the import table's order
    Merge,      // rows: the grid's data rows merged into the price list
    Finish,     // past the commit point: the change written into the price list, kept for undoing it
};
inline constexpr int kExportStepCount = 4;

struct ExportProgress {
    ExportStep step = ExportStep::Prepare;
    std::size_t done = 0;   // rows (bytes) of this step done
    std::size_t total = 0;  // rows (bytes) of this step; 0 for a step without any
};

// The whole export's share done, 0 to 100, each step counting the same.
int ExportPercent(const ExportProgress& progress);

inline constexpr std::string_view kExportCancelledMessage = "Export cancelled; the price list is unchanged";

// Work stopped on request (a cancelled export, a dry run nobody waits for):
// not a failure of the work itself.
class WorkStopped : public Error {
public:
    using Error::Error;
};

class ExportCancelled : public WorkStopped {
public:
    ExportCancelled() : WorkStopped(std::string(kExportCancelledMessage)) {}
};

// A cancel request for one export. Request() may be called from any thread
// and from a signal handler: the state is one lock-free atomic.
class ExportCancel {
public:
    // Asks the export to stop. True when it will stop with the price list
    // unchanged; false once it has passed its commit point.
    bool Request() noexcept;

    // The export's side: throws ExportCancelled when a cancel was requested.
    void ThrowIfRequested() const;
    // The export's side, just before it commits: throws ExportCancelled when a
    // cancel was requested, and refuses every request from then on.
    void CloseAtCommitPoint();

private:
    enum State : int { kOpen, kRequested, kClosed };
    std::atomic<int> state_{kOpen};
    static_assert(std::atomic<int>::is_always_lock_free);
};

struct ExportMonitor {
    // Called on the export's thread, at every report. It must not throw: past
    // the commit an exception would report a failure of a merged export.
    std::function<void(const ExportProgress&)> progress;
    // None: the export cannot be cancelled.
    ExportCancel* cancel = nullptr;
};

}  // namespace korvel
