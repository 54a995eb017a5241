/*
 * Undoes a committed change whose rollback journal was kept. UndoKeptChange takes the writer's
 * lock and recovers any crash journal. CheckKeptChange then reads the kept journal whole and
 * verifies it and its guard against the table. Next, the journal's before-images are written back
 * and each file is cut to its size before the change, all inside a new transaction of the table's
 * own journal. That transaction's commit retires the kept journal and names the earlier kept
 * change, found by UndoablePredecessor, as undoable next. KeptChangeIsLatest runs the guard
 * comparison without the lock and without contents.
 */
#include "dbase/table_undo.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "dbase/contents_lock.h"
#include "dbase/journal_recovery.h"
#include "dbase/kept_change.h"
#include "dbase/table_journal.h"
#include "dbase/table_names.h"

namespace korvel::dbase {

namespace {

// The table's files found as an open finds them: the data file by its real
// path, its companions and journal beside it.
struct TablePaths {
    std::filesystem::path data, memo, index, journal;
    // Data, memo and index in that order: the list given to recovery and to JournalFilePaths for
    // matching against a journal's files.
    std::vector<std::filesystem::path> Own() const { return {data, memo, index}; }
};

// A data file not found throws; absent companions still get a path in the data file's real folder.
TablePaths FindTable(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName)
{
    const std::optional<std::filesystem::path> found = FindFileIgnoringCase(files, folder, dataFileName);
    if (!found)
        throw Error("Table " + (folder / std::string(dataFileName)).string() + " does not exist");
    TablePaths paths;
    paths.data = files.RealPath(*found);
    const std::filesystem::path realFolder = paths.data.parent_path();
    auto companion = [&](std::string_view extension) {
        const std::string wanted = CompanionFileName(paths.data.filename().string(), extension);
        return FindFileIgnoringCase(files, realFolder, wanted).value_or(realFolder / wanted);
    };
    paths.memo = companion("dbt");
    paths.index = companion("mdx");
    paths.journal = companion("jnl");
    return paths;
}

// Every damaged-record refusal names the kept file, giving messages such as "the record of the
// change, <path>, is missing".
UndoRefused Damaged(const std::filesystem::path& kept, const std::string& what)
{
    return UndoRefused(UndoRefused::Reason::KeptChangeDamaged, "the record of the change, " + kept.string() + ", " + what);
}

// The kept change read whole and checked against the table and its guard.
struct CheckedChange {
    std::unique_ptr<File> file;
    journal::Contents contents;
    Guard guard;
    std::vector<std::filesystem::path> paths;  // the table's files in the journal's order
};

// Each failed check throws UndoRefused. The file must exist and read as a journal with a commit
// record, and its header must name this table's files. Its guard must carry the same journal id
// and this table's folder, and agree with the commit record on every final size. Only then is the
// table itself compared with the guard. The open file stays in the result, so the undo reads the
// same file it checked.
CheckedChange CheckKeptChange(FileLayer& files, const TablePaths& table, const std::filesystem::path& kept)
{
    CheckedChange change;
    if (files.KindOf(kept) != PathKind::File)
        throw Damaged(kept, "is missing");
    change.file = files.Open(kept, OpenMode::ReadOnly);
    std::optional<journal::Contents> contents = journal::ReadContents(*change.file, kept.string());
    if (!contents)
        throw Damaged(kept, "is not a journal");
    // Without a commit record the journal does not describe a finished change; the reader's own
    // problem text is used when it gave one.
    if (!contents->commit)
        throw Damaged(kept, "is damaged: " + (contents->problem.empty() ? "it has no commit record" : contents->problem));
    change.contents = std::move(*contents);
    try {
        change.paths = JournalFilePaths(change.contents.header, table.Own(), "");
    } catch (const JournalRefused& refused) {
        throw Damaged(kept, std::string("belongs to another table: ") + refused.what());
    }
    std::optional<Guard> guard = ReadGuard(files, kept);
    // The id match ties the guard to this very journal rather than to any guard file that happens
    // to sit beside it.
    if (!guard || guard->journalId != change.contents.header.id)
        throw Damaged(kept, "has no guard of its own beside it");
    if (guard->tableFolder != table.data.parent_path().string())
        throw Damaged(kept, "was kept for the table in " + guard->tableFolder + ", not this one");
    change.guard = std::move(*guard);
    // Compared index by index in change.paths order; a disagreement means guard and journal
    // describe different end states, so the record counts as damaged.
    for (std::size_t i = 0; i < change.paths.size(); ++i)
        if (change.guard.files[i].size != change.contents.commit->sizes[i].final)
            throw Damaged(kept, "and its guard do not agree about " + change.paths[i].filename().string());
    // Passing the contents lets the comparison cover the bytes the change wrote as well. A
    // mismatch here means the table moved on, reported as TableChanged rather than damage.
    if (std::optional<std::string> why = GuardMismatch(files, change.guard, change.paths, &change.contents))
        throw UndoRefused(UndoRefused::Reason::TableChanged, *why);
    return change;
}

// The kept change before this one, when its record is still there: its guard is then made true again.
std::string UndoablePredecessor(FileLayer& files, const std::filesystem::path& tableFolder, const Guard& guard)
{
    // An empty name, or one not accepted as a relative path under the table folder, yields no
    // predecessor.
    if (guard.predecessor.empty() || !journal::IsSafeRelativePath(guard.predecessor))
        return {};
    const std::filesystem::path path = UnderFolder(tableFolder, guard.predecessor);
    if (files.KindOf(path) != PathKind::File)
        return {};
    std::unique_ptr<File> file = files.Open(path, OpenMode::ReadOnly);
    const std::optional<journal::Header> header = journal::ReadHeader(*file, path.string());
    // A header whose id differs from the one the guard recorded is not the predecessor; an empty
    // string means none.
    return header && header->id == guard.predecessorId ? guard.predecessor : std::string();
}

}  // namespace

void UndoKeptChange(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                    const std::string& keptJournal, const RowProgress& progress)
{
    const TablePaths table = FindTable(files, folder, dataFileName);
    const std::filesystem::path tableFolder = table.data.parent_path();
    Journal journal(files, table.journal);
    // Opened through the journal's file layer, so the restoring writes are journaled. The lock is
    // tried once and refused at once if held.
    std::unique_ptr<File> data = journal.Files().Open(table.data, OpenMode::ReadWrite);
    if (!data->TryLock(true))
        throw Error("Table " + table.data.string() +
                    " is in use: another program, or another export, has it open for writing. Close it there, or "
                    "wait until it is done, and try again");
    // Recovery comes first, so a crash's journal is undone before the kept change is compared with
    // the files.
    Journal::Recover(files, table.journal, table.Own());

    CheckedChange change = CheckKeptChange(files, table, UnderFolder(tableFolder, keptJournal));
    std::vector<std::unique_ptr<File>> opened;
    std::vector<File*> targets;
    // targets follows change.paths, the journal's file order, so entry.file indexes it directly.
    // The data file reuses the locked handle instead of a second open.
    for (const std::filesystem::path& path : change.paths) {
        if (path == table.data) {
            targets.push_back(data.get());
        } else {
            opened.push_back(journal.Files().Open(path, OpenMode::ReadWrite));
            targets.push_back(opened.back().get());
        }
    }

    // Only before-image bytes are counted, the same bytes writeBatch adds to done, so the last
    // progress call reports total of total.
    std::size_t total = 0;
    for (const journal::EntryRef& entry : change.contents.entries)
        if (entry.kind == journal::EntryKind::Before)
            total += entry.length;
    journal.Begin();
    try {
        {
            // Batches of the kept change's B entries, read in the journal's order
            // and written in the files' order, so that both are read on, not jumped about in.
            constexpr std::size_t kBatchBytes = 8u << 20;
            journal::WindowReader reader(*change.file);
            struct Piece {
                std::uint32_t file = 0;
                std::uint32_t length = 0;
                std::uint64_t offset = 0;
                std::size_t at = 0;  // in `bytes`
            };
            std::vector<Piece> batch;
            std::string bytes;
            std::size_t done = 0;
            // Sorting by file, then by offset, turns the journal's order into forward writes
            // within each file.
            auto writeBatch = [&] {
                std::sort(batch.begin(), batch.end(), [](const Piece& a, const Piece& b) {
                    return a.file != b.file ? a.file < b.file : a.offset < b.offset;
                });
                for (const Piece& piece : batch) {
                    targets[piece.file]->WriteAt(piece.offset, bytes.data() + piece.at, piece.length);
                    done += piece.length;
                    if (progress)
                        progress(done, total);
                }
                batch.clear();
                bytes.clear();
            };
            for (const journal::EntryRef& entry : change.contents.entries) {
                if (entry.kind != journal::EntryKind::Before)
                    continue;
                // at is the buffer length before this entry's bytes are appended, i.e. where they
                // will start.
                batch.push_back({entry.file, entry.length, entry.offset, bytes.size()});
                bytes += journal::ReadEntryBytes(reader, entry);
                // A batch is flushed once it reaches 8 << 20 = 8,388,608 bytes, so memory holds
                // about that plus one entry, whatever the table's size.
                if (bytes.size() >= kBatchBytes)
                    writeBatch();
            }
            // Writes the last, partial batch; an empty batch writes nothing.
            writeBatch();
        }
        // The commit removes the kept change's record: closed first, as Windows
        // keeps a removed file, and so its folder, while it is open.
        change.file.reset();
        // header.files[i].size is each file's size before the change, so a file the change
        // lengthened is cut back after its old bytes are restored.
        for (std::size_t i = 0; i < targets.size(); ++i)
            targets[i]->Truncate(change.contents.header.files[i].size);
        // Readers are kept out while the commit makes the restored bytes final, and the contents
        // lock is released on both the success and failure paths.
        if (!WaitForContentsLock(*data, true))
            throw Error("Table " + table.data.string() +
                        " is being read by another program or table; try again when it has finished");
        try {
            // The commit is the step that retires keptJournal and hands on the predecessor found
            // above; an empty predecessor leaves no further undo.
            journal.Commit({"", "", keptJournal, UndoablePredecessor(files, tableFolder, change.guard)});
        } catch (...) {
            data->UnlockContents();
            throw;
        }
        data->UnlockContents();
    } catch (...) {
        // Past the commit point no transaction is active, so nothing is rolled back here and the
        // journal on disk finishes the undo at the next open.
        if (journal.Active()) {
            try {
                journal.Rollback();
            } catch (const Error&) {
                // The journal stays on disk, and the next open undoes it.
            }
        }
        throw;
    }
}

// A missing kept file, an unreadable header, or an absent or mismatched guard gives false instead
// of throwing.
bool KeptChangeIsLatest(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                        const std::string& keptJournal)
{
    const TablePaths table = FindTable(files, folder, dataFileName);
    const std::filesystem::path kept = UnderFolder(table.data.parent_path(), keptJournal);
    if (files.KindOf(kept) != PathKind::File)
        return false;
    std::unique_ptr<File> file = files.Open(kept, OpenMode::ReadOnly);
    const std::optional<journal::Header> header = journal::ReadHeader(*file, kept.string());
    const std::optional<Guard> guard = ReadGuard(files, kept);
    if (!header || !guard || guard->journalId != header->id)
        return false;
    try {
        // With nullptr instead of contents the comparison reads none of the files, only sizes and
        // modification times. A header naming another table's files also gives false.
        return !GuardMismatch(files, *guard, JournalFilePaths(*header, table.Own(), ""), nullptr);
    } catch (const JournalRefused&) {
        return false;
    }
}

}  // namespace korvel::dbase
