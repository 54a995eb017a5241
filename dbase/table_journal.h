#pragma once

// The journal of one table's transaction: "<stem>.jnl" beside the data file
// (the extension's letter case follows the data file's). Internal to the
// engine.
//
// The table is shared with programs that know nothing of this journal (the
// host product reads and writes it with its own engine), so a transaction
// changes nothing another engine reads until the whole change is durable,
// and then writes it in one short final step. The table opens its data, memo
// and index files through Files(). Outside a transaction their writes go
// straight to the files. Between Begin() and Commit():
//   1. Begin() writes the journal's header (each file's name, size,
//      modification time and first bytes) and syncs it and the folder, before
//      any file changes.
//   2. A write past a file's size at Begin() goes to the file at once (new
//      records, memo blocks and index pages): no reader looks there while the
//      headers are unchanged.
//   3. A write inside it is held: the bytes it overwrites are added to the
//      journal (B entries, once per byte) and the new bytes stay in memory,
//      where reads see them; beyond `heldLimit` bytes they are put aside in the
//      journal (S entries) and read back from there, so memory stays bounded.
//   4. Commit() syncs the files (what lies past their old ends is durable),
//      adds every held byte to the journal (A entries) and the commit record
//      (each file's final size, what becomes of the journal), and syncs the
//      journal: the commit point.
//   5. It then writes the A entries over the files, gives each its final
//      size and syncs them: the only time another engine may see part of the
//      change, for as long as these writes take.
//   6. Last, the journal is removed, or kept as the record of the change that
//      an undo needs (kept_change.h), and the folder is synced.
// Rollback() cuts the files back to their sizes at Begin() and gives them
// back their modification times: nothing inside them was written. After a
// crash, recovery (journal_recovery.h) does the same before the commit point
// and finishes steps 5 and 6 after it, in both cases only when the files are
// still as the change left them. The bytes on disk: journal_format.h.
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
#include "dbase/journal_format.h"

namespace korvel::dbase {

// Recovery refusing a journal that does not fit the table's files, or files
// that another program changed since the journal was written.
class JournalRefused : public Error {
public:
    using Error::Error;
};

class Journal {
public:
    // How many bytes of held writes stay in memory before they are put aside.
    static constexpr std::size_t kDefaultHeldLimit = 8u << 20;
    Journal(FileLayer& files, std::filesystem::path journalPath, std::size_t heldLimit = kDefaultHeldLimit);
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Opens files whose writes this journal protects.
    FileLayer& Files();

    bool Active() const { return active_; }
    // Syncs every file opened through Files().
    void SyncFiles();
    void Begin();
    // Steps 4 to 6 above; `after` says what becomes of the journal. A failure
    // before the commit point leaves the transaction running (Rollback() it).
    // One after it is tried once more as recovery would; when that fails too,
    // the transaction has ended all the same and the next open finishes it.
    void Commit(const journal::AfterCommit& after = {});
    void Rollback();

    // Finishes or undoes what a journal left by a crash says, and removes it
    // (journal_recovery.h). False when there is no journal at `journalPath`.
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
    void AddEntry(journal::EntryKind kind, std::uint32_t file, std::uint64_t offset, std::string_view bytes);
    // Writes `bytes` to the journal as an S entry; returns where they lie.
    std::uint64_t PutAside(std::uint32_t file, std::uint64_t offset, std::string_view bytes);
    std::size_t ReadAside(std::uint64_t at, char* data, std::size_t size);
    void NoteHeldBytes(std::size_t bytes);
    void WritePending();
    void EndTransaction();

    FileLayer& base_;
    std::filesystem::path path_;
    std::unique_ptr<Layer> layer_;
    std::vector<JournaledFile*> files_;         // open files, in opening order
    std::vector<JournaledFile*> participants_;  // files of the running transaction, numbered by position
    std::vector<std::filesystem::path> participantPaths_;
    std::unique_ptr<File> journal_;
    std::unique_ptr<journal::WindowReader> asideReader_;  // reads back what was put aside
    std::uint64_t journalSize_ = 0;
    std::uint32_t entryCount_ = 0;  // B, S and A entries
    std::string pending_;  // entries not yet written to the journal file
    std::size_t heldBytes_ = 0;
    std::size_t heldLimit_;
    bool active_ = false;
};

}  // namespace korvel::dbase
