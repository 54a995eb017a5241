#pragma once

// Runs the export on a thread of its own, so that the window keeps reacting
// (the caller disables its controls meanwhile). An export still running after
// half a second shows ExportProgressWindow, whose Cancel asks the export to
// stop; once the export is past its commit point, Cancel is disabled.

#include <chrono>

#include "dbase/file_layer.h"
#include "export/export.h"
#include "import/staging_grid.h"

class QWidget;

namespace korvel::app {

inline constexpr std::chrono::milliseconds kExportProgressDelay{500};

// Returns when the export has ended, with its counts; throws what it threw
// (ExportCancelled after a cancel). `grid` must not change until it returns.
MergeCounts RunExportWithProgress(QWidget* parent, const StagingGrid& grid, const ExportRequest& request,
                                  dbase::FileLayer& files);

}  // namespace korvel::app
