#pragma once

// Runs the export, or the undo of the last one, on a thread of its own, so
// that the window keeps reacting (the caller disables its controls
// meanwhile). Work still running after half a second shows
// ExportProgressWindow; for an export its Cancel asks the export to stop and
// is disabled once the export is past its commit point; an undo cannot be
// cancelled, so its window offers no Cancel.

#include <chrono>
#include <filesystem>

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

// UndoLastExport of price list `position`; returns when it has ended, throws what it threw.
void RunUndoWithProgress(QWidget* parent, const std::filesystem::path& programFolder, int position,
                         dbase::FileLayer& files);

}  // namespace korvel::app
