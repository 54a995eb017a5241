#pragma once

// What each export keeps so that it can be undone: not a copy of the price
// list, but the record of the merge itself, its journal kept after the
// commit (dbase/kept_change.h, dbase/table_undo.h).
//
// On disk, beside the price list's table, "Import Backups/<n>/" for export n
// (n counting up; each export a new folder, never one that exists), holding:
//   "generation"  the marker, written first: the program removes only
//                 folders that hold it;
//   "undo.jnl"    the merge's journal: the bytes the merge overwrote (records
//                 it updated, index pages, the files' headers) and the files'
//                 sizes before it, and the bytes it wrote there;
//   "undo.grd"    its guard: the files' sizes and modification times after
//                 the merge and a checksum of every region it wrote.
// The journal and its guard arrive with the merge's commit (a crash between
// them is finished by the next open), so a generation that lacks them is one
// whose export failed or never committed; it is never undone, and the next
// export removes it. Names are read strictly: decimal digits without a
// leading zero, at most 18 of them. A folder named otherwise, a link, or one
// holding anything but these files is never touched; an "Import Backups"
// that is a link is followed to keep and undo exports, never to prune.
//
// Backups of the earlier kind (whole copies of the price list's files and an
// "export.done") are not undone by this version: UndoLastExport says so, and
// they are left for the user to remove.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dbase/file_layer.h"

namespace korvel {

inline constexpr int kDefaultBackupGenerations = 3;
inline constexpr std::string_view kBackupsFolderName = "Import Backups";

// How many generations to keep: key "Generations" of section "Import Backups"
// in the settings file, kDefaultBackupGenerations when absent; 0 or less keeps
// none. Capped at 100, so that a damaged file cannot fill the disk.
int ReadBackupGenerations(const std::filesystem::path& settingsFile);

// The folder of the next generation, made with its marker, for one export. It
// is removed again when the object goes without Kept() (the export failed),
// and "Import Backups" with it when this made it and nothing else is there.
class NewGeneration {
public:
    // Throws korvel::Error when the folder cannot be made; nothing is left then.
    NewGeneration(dbase::FileLayer& files, const std::filesystem::path& priceListFolder);
    ~NewGeneration();
    NewGeneration(const NewGeneration&) = delete;
    NewGeneration& operator=(const NewGeneration&) = delete;

    const std::filesystem::path& Folder() const { return folder_; }
    // Where the merge's journal is kept, relative to the price list's folder.
    std::string KeptJournal() const;
    // The merge committed: the generation stays.
    void Kept() { kept_ = true; }

private:
    // Removes what this made, the generation and a backups folder left empty.
    void Discard() noexcept;

    dbase::FileLayer& files_;
    std::filesystem::path backups_;
    std::filesystem::path folder_;
    bool madeBackupsFolder_ = false;
    bool kept_ = false;
};

// The kept journal of the newest generation that holds one, relative to the
// price list's folder, or empty.
std::optional<std::string> NewestKeptChange(dbase::FileLayer& files, const std::filesystem::path& priceListFolder);

// True when "Import Backups" holds a backup of the earlier kind.
bool HasEarlierBackups(dbase::FileLayer& files, const std::filesystem::path& priceListFolder);

// Removes every generation that holds no kept change, and all but the newest
// `generations` that do. Never through a link; never a folder that holds
// anything but a generation's own files.
void PruneGenerations(dbase::FileLayer& files, const std::filesystem::path& priceListFolder, int generations);

}  // namespace korvel
