// The dBASE table: opening its files, reading its structure, the life of the
// table object (asserted in Enter) and closing. dbf_table.h lists the other parts.

#include <algorithm>
#include <cassert>

#include "common/ascii_case.h"
#include "common/error.h"
#include "dbase/contents_lock.h"
#include "dbase/dbf_table.h"
#include "dbase/table_columns.h"
#include "dbase/table_names.h"

namespace korvel::dbase {

// Only remembers paths and settings; no file is opened until Load(), so the object stays in its
// opening state until Load() calls Enter().
DbfTable::DbfTable(FileLayer& files, std::filesystem::path dataPath, std::string name, Access access)
    : files_(files), access_(access), folder_(dataPath.parent_path()), dataPath_(std::move(dataPath)),
      name_(std::move(name)), today_(TodayStamp())
{
}

DbfTable::~DbfTable()
{
    // Close() frees the files through its Release guard even when one of its steps throws, so
    // swallowing the error here still leaves every file released.
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; a journal left behind is undone at the next open.
    }
}

// The order matters. A writer opens the data file through the journal's file layer and takes the
// exclusive lock before it recovers a left-over journal, so it never replays another writer's live
// journal. A reader waits for the shared contents lock before it looks at a journal. In both cases
// ReadStructure() runs only after recovery, so the header it parses is the one the recovered files
// hold.
void DbfTable::Load(std::string_view indexTag)
{
    std::string dataFileName = dataPath_.filename().string();
    // When no journal exists yet, the default companion path in the table's folder is used, so a
    // journal started later is created there.
    std::filesystem::path journalPath =
        FindFileIgnoringCase(files_, folder_, CompanionFileName(dataFileName, "jnl"))
            .value_or(folder_ / CompanionFileName(dataFileName, "jnl"));
    if (access_ == Access::ReadWrite) {
        journal_ = std::make_unique<Journal>(files_, journalPath);
        dbf_ = journal_->Files().Open(dataPath_, OpenMode::ReadWrite);
        if (!dbf_->TryLock(true))
            throw Error("Table " + name_ + " is in use: another program, or another export, has it open for writing. "
                        "Close it there, or wait until it is done, and try again");
        // Reached only once the exclusive lock is held, so the journal found here can only be one
        // that a stopped writer left behind.
        Journal::Recover(files_, journalPath, OwnFiles());
    } else {
        dbf_ = files_.Open(dataPath_, OpenMode::ReadOnly);
        // Held until Close(): a transaction waits for readers, and a reader for a running transaction.
        if (!WaitForContentsLock(*dbf_, false))
            throw Error("Table " + name_ + " is being changed by another program or table; try again when it has "
                        "finished");
        RecoverAbandonedJournal(journalPath);
    }
    // Enter() comes last: a throw before it leaves the table in its opening state, which Close()
    // may still move to Closed.
    ReadStructure(indexTag);
    Enter(access_ == Access::ReadWrite ? Life::Writable : Life::Reading);
}

void DbfTable::CheckDeclaredColumns(const std::vector<DeclaredColumn>& declared) const
{
    CheckColumns(header_.fields, declared);
}

LogicalType DbfTable::ColumnType(std::size_t field) const
{
    // Called only for its check of the position, because logicalTypes_ is indexed below without
    // one.
    Field(field);
    return logicalTypes_[field];
}

void DbfTable::Close()
{
    if (life_ == Life::Closed)
        return;
    // The guard's destructor runs on every way out of Close(), including a throw from EndEdit(),
    // Rollback() or FlushWrites(), so the files are always released and the table always ends
    // Closed. dbf_ goes before journal_ because a writer's data file was opened through the
    // journal's file layer, and Enter(Closed) asserts that both are already gone.
    struct Release {
        DbfTable& table;
        ~Release()
        {
            table.index_.reset();
            table.memo_.reset();
            table.dbf_.reset();
            table.journal_.reset();
            table.Enter(Life::Closed);
        }
    } release{*this};
    EndEdit();
    // Rollback inside a transaction keeps the files byte for byte as before. A writable table
    // writes out what is pending and syncs it. Reading and Broken tables write nothing.
    if (life_ == Life::InTransaction) {
        Rollback();
    } else if (life_ == Life::Writable && unsynced_) {
        FlushWrites();
        journal_->SyncFiles();
    }
}

void DbfTable::Enter(Life next)
{
    // Marked maybe_unused because only the assert reads it, and asserts vanish under NDEBUG.
    // Closed is final. Broken can only go back to Writable or be closed. Reading can only be
    // closed.
    [[maybe_unused]] auto allowed = [&] {
        switch (life_) {
        case Life::Opening: return next == Life::Reading || next == Life::Writable || next == Life::Closed;
        case Life::Reading: return next == Life::Closed;
        case Life::Writable: return next == Life::InTransaction || next == Life::Broken || next == Life::Closed;
        case Life::InTransaction: return next == Life::Writable || next == Life::Broken || next == Life::Closed;
        case Life::Broken: return next == Life::Writable || next == Life::Closed;
        case Life::Closed: return false;
        }
        return false;
    };
    assert(allowed() && "a table may not move between these states");
    life_ = next;
    // Ties each state to the journal. Reading has none. Writable has one that is idle.
    // InTransaction has one that is active. Closed holds neither the data file nor the journal.
    assert((life_ != Life::Reading || !journal_) && (life_ != Life::Writable || (journal_ && !journal_->Active())) &&
           (life_ != Life::InTransaction || (journal_ && journal_->Active())) &&
           (life_ != Life::Closed || (!dbf_ && !journal_)));
}

// Used on the read-only path only. The data file is opened for writing just to try the exclusive
// lock, and the lock goes when `lock` leaves scope. If a live writer holds the table, its journal
// is left alone. A JournalRefused passes through unchanged. Any other failure, such as no write
// access, is an error only when the journal may hold changes; if even that check fails, it is
// assumed to hold them.
void DbfTable::RecoverAbandonedJournal(const std::filesystem::path& journalPath)
{
    if (!files_.Exists(journalPath))
        return;
    try {
        // Only undo it when no writer holds the table: a live writer's journal is its own.
        std::unique_ptr<File> lock = files_.Open(dataPath_, OpenMode::ReadWrite);
        if (lock->TryLock(true))
            Journal::Recover(files_, journalPath, OwnFiles());
    } catch (const JournalRefused&) {
        throw;
    } catch (const Error& error) {
        // A journal without a complete header changed nothing: read the table as it stands.
        bool mayHoldChanges = true;
        try {
            mayHoldChanges = Journal::MayHoldChanges(files_, journalPath);
        } catch (const Error&) {
        }
        if (mayHoldChanges)
            throw Error("Table " + name_ + " cannot be read: its journal " + journalPath.string() +
                        " holds changes that a program stopped before finishing, and undoing them needs write "
                        "access to the table and its folder (" + error.what() +
                        "). Open the table once where it may be changed, or ask someone who may change it.");
    }
}

// Lists data, memo and index paths in that order. An absent companion gets its default name, so
// recovery can name a file the change created or removed.
std::vector<std::filesystem::path> DbfTable::OwnFiles()
{
    std::vector<std::filesystem::path> paths{dataPath_};
    for (const char* extension : {"dbt", "mdx"}) {
        std::string wanted = CompanionFileName(dataPath_.filename().string(), extension);
        paths.push_back(FindFileIgnoringCase(files_, folder_, wanted).value_or(folder_ / wanted));
    }
    return paths;
}

void DbfTable::ReadStructure(std::string_view indexTag)
{
    std::uint64_t size = dbf_->Size();
    char first[kDbfPrefixLength];
    // Only the fixed prefix is read first, to learn the header length before the whole header is
    // read.
    std::string_view prefixBytes(first, dbf_->ReadAt(0, first, sizeof first));
    DbfPrefix prefix = ParseDbfPrefix(prefixBytes, name_);
    if (prefix.headerLength > size)
        throw Error("The table " + name_ + " is damaged: its header length " + std::to_string(prefix.headerLength) +
                    " lies past the end of the file (" + std::to_string(size) + " bytes)");
    rawHeader_.assign(prefix.headerLength, '\0');
    dbf_->ReadAt(0, rawHeader_.data(), rawHeader_.size());
    header_ = ParseDbfHeader(rawHeader_, name_);

    // Counts the records that wholly fit after the header. For example, a file of 1000 bytes with
    // a 100-byte header and 50-byte records fits 18. A header that claims 20 is then read as 18
    // records, so a short file stays readable as far as it goes.
    std::uint64_t fit = (size - header_.headerLength) / header_.recordLength;
    records_.Reset(dbf_.get(), name_, header_.headerLength, header_.recordLength,
                   static_cast<std::uint32_t>(std::min<std::uint64_t>(header_.recordCount, fit)));
    if (access_ == Access::ReadWrite) {
        char after = 0;
        // Reads the byte just past the last counted record. A writer needs that room, and that
        // byte, to be sound, or it refuses to open the table for writing.
        dbf_->ReadAt(records_.Offset(records_.Count() + 1), &after, 1);
        if (std::optional<std::string> fault = RecordRoomFault(header_, size, after))
            throw Error("The table " + name_ + " is damaged: " + *fault + "; it can only be read");
        CheckDbfWritable(header_, name_);
    }
    codePage_ = &CodePage::ForLanguageDriver(header_.languageDriver, header_.languageDriverName);

    logicalTypes_.clear();
    fieldTypes_.clear();
    autoIncrementFields_.clear();
    bool hasMemoFields = false;
    for (std::size_t i = 0; i < header_.fields.size(); ++i) {
        const FieldDescriptor& field = header_.fields[i];
        logicalTypes_.push_back(LogicalTypeOf(field));
        fieldTypes_.push_back(&FieldTypeOf(field.type));
        hasMemoFields = hasMemoFields || IsMemoType(field.type);
        // Autoincrement numbering applies only at level 7; other levels treat such a column like
        // any other.
        if (fieldTypes_.back()->autoIncrement && header_.level == TableLevel::DBase7)
            autoIncrementFields_.push_back(i);
    }
    BuildFieldSlots();
    // The template for new records: all blanks, then each field's own blank form laid over its
    // bytes.
    blankRecord_.assign(header_.recordLength, ' ');
    for (const FieldDescriptor& field : header_.fields)
        BlankField(field, blankRecord_.data());
    memoChanges_.assign(header_.fields.size(), MemoChange{});
    OpenMemoFile(hasMemoFields);
    OpenIndex(indexTag);
}

void DbfTable::OpenMemoFile(bool hasMemoFields)
{
    if (!hasMemoFields)
        return;
    std::string wanted = CompanionFileName(dataPath_.filename().string(), "dbt");
    std::optional<std::filesystem::path> path = FindFileIgnoringCase(files_, folder_, wanted);
    if (!path)
        throw Error("The memo file " + (folder_ / wanted).string() + " of table " + name_ + " is missing");
    OpenMode mode = access_ == Access::ReadWrite ? OpenMode::ReadWrite : OpenMode::ReadOnly;
    memo_ = std::make_unique<MemoFile>(Layer().Open(*path, mode), MemoFormatOf(header_), path->string());
    if (access_ == Access::ReadWrite)
        if (std::optional<std::string> fault = memo_->NextFreeFault())
            throw Error("The memo file " + path->string() + " is damaged: " + *fault + "; the table " + name_ +
                        " can only be read");
}

// Builds an open-addressed table of field names with linear probing. Its size is a power of two of
// at least 8 and at least four times the field count, so `& (size - 1)` acts as the modulus and at
// most a quarter of the slots are full. For example, 10 fields need at least 40 slots, so the size
// goes 8, 16, 32 and stops at 64.
void DbfTable::BuildFieldSlots()
{
    std::size_t size = 8;
    while (size < header_.fields.size() * 4)
        size *= 2;
    fieldSlots_.assign(size, -1);
    for (std::size_t i = 0; i < header_.fields.size(); ++i) {
        std::string_view name = header_.fields[i].name;
        std::size_t slot = NameHash(name) & (size - 1);
        bool duplicate = false;
        // Walks the whole cluster up to an empty slot, so an equal name is found even when other
        // names sit between them. Empty slots always remain, so the walk ends.
        for (; fieldSlots_[slot] >= 0; slot = (slot + 1) & (size - 1))
            duplicate = duplicate || SameNameIgnoringCase(header_.fields[fieldSlots_[slot]].name, name);
        if (!duplicate)  // the first of two equal names wins
            fieldSlots_[slot] = static_cast<int>(i);
    }
}

void DbfTable::RequireWritable() const
{
    // A closed table is reported first, so a closed read-only table says "closed".
    if (!Readable())
        throw Error("Table " + name_ + " is closed");
    if (life_ == Life::Reading)
        throw Error("Table " + name_ + " is open for reading only");
}

void DbfTable::RequireTransaction() const
{
    RequireWritable();
    if (life_ != Life::InTransaction)
        throw Error("No transaction is running on table " + name_);
}

std::unique_ptr<Table> Table::Open(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                                   std::string_view indexTag, Access access)
{
    std::optional<std::filesystem::path> path = FindFileIgnoringCase(files, folder, dataFileName);
    if (!path)
        throw Error("Table " + (folder / std::string(dataFileName)).string() + " does not exist");
    // If Load() throws, the unique_ptr destroys the table. Its destructor's Close() then releases
    // whatever Load() had opened, since Opening may move to Closed.
    auto table = std::make_unique<DbfTable>(files, files.RealPath(*path), path->string(), access);
    table->Load(indexTag);
    return table;
}

}  // namespace korvel::dbase
