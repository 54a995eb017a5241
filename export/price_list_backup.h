#pragma once

// The price list's files kept before each export, so that a wrong export (a
// wrong field order pours garbage in with one click) can be undone.
//
// On disk, beside the price list's table: "Import Backups/<n>/" for export
// n (n counting up), holding the table's files as they were before that export
// and, once the export has committed, "export.done": a line per file with its
// name, size and FNV-1a 64 checksum as the export left it. A generation
// without "export.done" belongs to an export that failed or is running.

#include <filesystem>
#include <optional>
#include <string_view>

#include "dbase/file_layer.h"
#include "dbase/row_progress.h"

namespace korvel {

inline constexpr int kDefaultBackupGenerations = 3;
inline constexpr std::string_view kBackupsFolderName = "Import Backups";

// How many generations to keep: key "Generations" of section "Import Backups"
// in the settings file, kDefaultBackupGenerations when absent; 0 or less keeps
// none. Capped at 100, so that a damaged file cannot fill the disk.
int ReadBackupGenerations(const std::filesystem::path& settingsFile);

// Copies the files of the table `dataFileName` in `folder` (its data, memo and
// index files, the ones it has) into a new generation, each synced, and the
// folder too. Call it while holding the table for writing, before changing it.
// `progress` is told the bytes copied so far of all the files' bytes, after
// each chunk. On a failure (or a throw from `progress`) the new generation is
// removed and the exception goes on.
std::filesystem::path KeepBackup(dbase::FileLayer& files, const std::filesystem::path& folder,
                                 std::string_view dataFileName, const dbase::RowProgress& progress = {});

// After the export committed: writes "export.done" for the table's files as
// they are now, and removes all but the newest `generations` generations.
void RecordExportDone(dbase::FileLayer& files, const std::filesystem::path& generation,
                      const std::filesystem::path& folder, std::string_view dataFileName, int generations);

// Removes a generation (of a failed export).
void DiscardBackup(const std::filesystem::path& generation);

// Puts the table back as it was before the newest export that finished, all or
// nothing, and removes that generation. Throws korvel::Error when there is
// none ("There is no export of ... to undo"), when the table changed since
// that export ("... has changed since the last export ...") or when the table
// is in use; the table then stays as it is.
void RestoreNewestBackup(dbase::FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName);

}  // namespace korvel
