/*
 * Reads a table's data, memo and index files, or writes earlier bytes back over them, always while
 * holding the writer's lock on the data file and after any journal left by a crash has been
 * undone. FindTable resolves the real paths the way an open does. LockedTable takes the lock and
 * recovers in its constructor, so Read and Replace only see settled files. RestoreTableFiles reads
 * the current contents, asks its callback, and only then replaces them in one journaled
 * transaction, with the locked data file kept open by the LockedTable throughout.
 */
#include "dbase/table_restore.h"

#include <memory>
#include <vector>

#include "common/error.h"
#include "dbase/table_journal.h"
#include "dbase/table_names.h"

namespace korvel::dbase {

namespace {

// The table's files found as an open finds them: the data file by its real
// path, its companions and journal beside it.
struct TablePaths {
    std::filesystem::path data, memo, index, journal;
};

// A data file that cannot be found throws. A companion that does not exist still gets a path,
// realFolder / wanted, so the Exists checks and recovery have a name to look at.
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

std::string ReadWhole(File& file)
{
    std::string bytes(file.Size(), '\0');
    // Shrinks to the count ReadAt returns, so a file that got shorter between Size and ReadAt
    // yields only the bytes actually read.
    bytes.resize(file.ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

std::optional<std::string> ReadIfThere(FileLayer& files, const std::filesystem::path& path)
{
    // A missing memo or index file becomes nullopt, which is how TableFileContents marks a table
    // without one.
    if (!files.Exists(path))
        return std::nullopt;
    return ReadWhole(*files.Open(path, OpenMode::ReadOnly));
}

// Holds the writer's lock on the data file and has undone a crash's journal.
class LockedTable {
public:
    LockedTable(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName)
        : files_(files), paths_(FindTable(files, folder, dataFileName)), journal_(files, paths_.journal)
    {
        // Opened through the journal's file layer, so the writes in Replace are journaled. The
        // lock is tried once without waiting, and a second writer gets the error at once.
        data_ = journal_.Files().Open(paths_.data, OpenMode::ReadWrite);
        if (!data_->TryLock(true))
            throw Error("Table " + paths_.data.string() + " is in use: another program or table has it open for writing");
        // Recovery runs only after the lock is held, so no other writer can be using the journal
        // while it is undone.
        Journal::Recover(files_, paths_.journal, {paths_.data, paths_.memo, paths_.index});
    }

    TableFileContents Read() { return {ReadWhole(*data_), ReadIfThere(files_, paths_.memo), ReadIfThere(files_, paths_.index)}; }

    void Replace(const TableFileContents& earlier, const TableFileContents& current)
    {
        // Only files present on both sides are written, so a memo or index that appeared or
        // vanished is refused before any byte changes.
        if (earlier.memo.has_value() != current.memo.has_value() || earlier.index.has_value() != current.index.has_value())
            throw Error("Table " + paths_.data.string() + " cannot be put back: its memo file or index came or went");
        std::vector<std::pair<std::unique_ptr<File>, const std::string*>> writes;
        // The locked data handle is moved into the list so the data file is written first through
        // it; after the commit it is moved back into data_.
        writes.emplace_back(std::move(data_), &earlier.data);
        if (earlier.memo)
            writes.emplace_back(journal_.Files().Open(paths_.memo, OpenMode::ReadWrite), &*earlier.memo);
        if (earlier.index)
            writes.emplace_back(journal_.Files().Open(paths_.index, OpenMode::ReadWrite), &*earlier.index);
        journal_.Begin();
        try {
            for (auto& [file, bytes] : writes) {
                file->WriteAt(0, bytes->data(), bytes->size());
                // Truncating after the write cuts a file that has grown since the backup back to
                // the earlier size; a file shorter than the backup is lengthened by WriteAt
                // itself.
                file->Truncate(bytes->size());
            }
            journal_.Commit();
        } catch (...) {
            // A failing rollback must not replace the first error, so its Error is swallowed and
            // the original exception is rethrown below.
            try {
                journal_.Rollback();
            } catch (const Error&) {
                // The journal stays on disk, and the next open undoes it.
            }
            throw;
        }
        data_ = std::move(writes.front().first);
    }

private:
    FileLayer& files_;
    TablePaths paths_;
    Journal journal_;
    std::unique_ptr<File> data_;
};

}  // namespace

TableFileContents ReadTableFiles(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName)
{
    return LockedTable(files, folder, dataFileName).Read();
}

bool RestoreTableFiles(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                       const TableFileContents& earlier,
                       const std::function<bool(const TableFileContents& current)>& mayRestore)
{
    LockedTable table(files, folder, dataFileName);
    const TableFileContents current = table.Read();
    if (!mayRestore(current))
        return false;
    table.Replace(earlier, current);
    return true;
}

}  // namespace korvel::dbase
