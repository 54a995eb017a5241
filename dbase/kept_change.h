#pragma once

// A change kept after its commit so that it can be undone later: its journal
// (journal_format.h: what the change overwrote, and each file's size before
// it) moved to a place the caller names, with a guard beside it. Internal to
// the engine; table_undo.h undoes one.
//
// The guard says what the table's files were like right after the change:
// each file's size, its modification time and a checksum of every region the
// change wrote (its A entries, and each file's header, which any writer of
// these formats rewrites). An undo puts back only what the change wrote, so
// it may run only while the guard holds: then nothing has changed the files
// since, and the before-images are still the truth underneath.
//
// Guard file, little-endian: "KVGUARD1"; u64 the journal's id; the table's
// folder (u16 length and the path, which binds the change to its table); the
// predecessor (u16 length and a path relative to the table's folder, u64 its
// journal's id): the kept change that came right before this one, named when
// its guard held as this change began; u32 file count; per file u16 name
// length and name, u64 size, i64 modification time, u64 checksum; u32 CRC-32C
// of everything after the magic.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/file_layer.h"
#include "dbase/journal_format.h"

namespace korvel::dbase {

// A folder made to hold a kept change carries this file first, so that a
// program tidying such folders removes only those it made.
inline constexpr std::string_view kKeptChangeMarker = "generation";

// Makes `folder`, which must not exist yet, with its marker, both synced.
// Throws korvel::Error when it exists (as a folder or anything else) or
// cannot be made; a folder made before the failure is removed again.
void MakeKeptChangeFolder(FileLayer& files, const std::filesystem::path& folder);

// "<stem>.grd" beside a kept journal.
std::filesystem::path GuardPathOf(const std::filesystem::path& keptJournal);

// A path of AfterCommit (relative, '/' between parts) under the table's folder.
std::filesystem::path UnderFolder(const std::filesystem::path& tableFolder, const std::string& relative);

struct GuardedFile {
    std::string name;
    std::uint64_t size = 0;
    std::int64_t modificationTime = 0;
    std::uint64_t checksum = 0;
};

struct Guard {
    std::uint64_t journalId = 0;
    std::string tableFolder;
    std::string predecessor;
    std::uint64_t predecessorId = 0;
    std::vector<GuardedFile> files;
};

// The guard of a kept journal; empty when it is missing, torn or not a guard.
std::optional<Guard> ReadGuard(FileLayer& files, const std::filesystem::path& keptJournal);

// The guard the table's files give now for the regions that `contents`
// wrote; `tableFiles` are the files the journal's header names, in its order.
Guard GuardOfFiles(FileLayer& files, const journal::Contents& contents,
                   const std::vector<std::filesystem::path>& tableFiles);

// Why the table's files (those the guard names, in its order) no longer fit
// `guard`, or empty when they do. With `contents`, the kept journal read
// whole, the regions it wrote are summed and compared too; without it only
// sizes and modification times are (no file is read).
std::optional<std::string> GuardMismatch(FileLayer& files, const Guard& guard,
                                         const std::vector<std::filesystem::path>& tableFiles,
                                         const journal::Contents* contents);

// Runs what `contents.commit->after` asks for, once the change's bytes are in
// the files; each step may run again after a crash midway:
//   1. refreshKept: that kept journal's guard is written anew for the files
//      as they are now (an undo has put them back as that change left them).
//   2. removeKept: that kept journal, its guard and its folder's marker go,
//      then its folder when nothing else is in it.
//   3. keepAs: the folders up to it are made where missing, a guard naming
//      the predecessor is written there, then the journal is moved there;
//      without keepAs the journal is removed.
// A path that is not safely relative (journal::IsSafeRelativePath) is refused
// before anything is done.
void RunAfterCommit(FileLayer& files, const std::filesystem::path& tableFolder,
                    const std::filesystem::path& journalPath, const journal::Contents& contents,
                    const std::vector<std::filesystem::path>& tableFiles);

}  // namespace korvel::dbase
