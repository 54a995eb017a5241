#pragma once

// The rollback journal of one table: "<stem>.jnl" beside the data file (the
// extension's letter case follows the data file's). Internal to the engine.
//
// The table opens its data, memo and index files through Files(). Outside a
// transaction their writes go straight to the files. Between Begin() and
// Commit():
//   1. Begin() writes the journal header (each file's name and size) and syncs
//      it and the folder, before any file changes.
//   2. Before a byte that existed at Begin() is first overwritten, its
//      original value is added to the journal (once per byte), taken from
//      the caller's Overwrite() when it says what it overwrites (debug builds
//      check those bytes against the file). Such overwrites are held in memory (reads see them) until the journal
//      entries that cover them are written and synced, and then written back,
//      those less than a page apart in one write: at a sync point, taken
//      when 16 MiB are waiting (by default), at Sync() and at Commit(). Bytes past a
//      file's size at Begin() are written at once: rollback cuts them off.
//   3. Commit() syncs the journal, writes the held overwrites, syncs every
//      file, then removes the journal (the commit point) and syncs the folder.
//   4. Rollback() drops what is held and puts back, from the journal on disk,
//      the original bytes and sizes; Recover() does the same for a journal a
//      crash left behind, and is safe to repeat after a crash of its own.
// Journal format (little-endian): "KVJRNL01"; u32 file count; per file u64
// size at Begin(), u16 name length, name; u32 CRC-32 of the header after the
// magic. Then entries: u32 file number, u64 offset, u32 length, the original
// bytes, u32 CRC-32 of the entry. Recovery stops at the first entry whose CRC
// fails (a torn write of never-applied entries); a header whose CRC fails
// means no file was touched.
//
// Ownership: the Journal must outlive the files opened through it. Errors:
// korvel::Error from the file layer.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/file_layer.h"

namespace korvel::dbase {

// Recover() refusing a journal that does not fit the table's files.
class JournalRefused : public Error {
public:
    using Error::Error;
};

class Journal {
public:
    // `syncThreshold`: how many bytes of held overwrites and unsynced entries
    // make a sync point.
    static constexpr std::size_t kDefaultSyncThreshold = 16u << 20;
    Journal(FileLayer& files, std::filesystem::path journalPath, std::size_t syncThreshold = kDefaultSyncThreshold);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens files whose writes this journal protects.
    FileLayer& Files();

    bool Active() const { return active_; }
    // Syncs every file opened through Files().
    void SyncFiles();
    void Begin();
    void Commit();
    void Rollback();

    // Puts back the files named in a journal left by a crash and removes it.
    // False when there is no journal at `journalPath`. The journal's names only
    // say which of `tableFiles` (the table's own files, found by the caller) each
    // entry restores; a journal that names any other file, an entry outside a
    // file's size at Begin(), or a file shorter than that size which its entries
    // cannot fill is refused, and nothing is touched.
    static bool Recover(FileLayer& files, const std::filesystem::path& journalPath,
                        const std::vector<std::filesystem::path>& tableFiles);

    // True when the journal at `journalPath` has a complete header: files may
    // have changed under it. A journal without one changed nothing.
    static bool MayHoldChanges(FileLayer& files, const std::filesystem::path& journalPath);

    class JournaledFile;

private:
    class Layer;
    friend class JournaledFile;

    void Register(JournaledFile* file);
    void Unregister(JournaledFile* file);
    // Adds an entry for the `length` original bytes at `offset` to the unsynced
    // entries; `fill(destination)` puts them there and returns how many it put.
    template <class Fill>
    void AddEntry(std::uint32_t fileNumber, std::uint64_t offset, std::size_t length, Fill fill);
    bool HasUnsyncedEntries() const { return !unsynced_.empty(); }
    void NoteHeldBytes(std::size_t bytes);
    void SyncPoint();

    FileLayer& base_;
    std::filesystem::path path_;
    std::unique_ptr<Layer> layer_;
    std::vector<JournaledFile*> files_;         // open files, in opening order
    std::vector<JournaledFile*> participants_;  // files of the running transaction, numbered by position
    std::vector<std::filesystem::path> participantPaths_;  // theirs, also of those closed before Rollback()
    std::unique_ptr<File> journal_;
    std::uint64_t journalSize_ = 0;
    std::string unsynced_;                      // entries not yet written to the journal
    std::size_t heldBytes_ = 0;
    std::size_t syncThreshold_;
    bool active_ = false;
};

}  // namespace korvel::dbase
