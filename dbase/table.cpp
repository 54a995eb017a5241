// The dBASE table: a DBF data file with its memo file and production index,
// read and written through the file layer (see table.h for the guarantees).
//
// Writing, step by step:
//   Post(): unique check, changed memos appended to the .dbt, the record (the
//     changed bytes of a changed one in one write; appended ones gathered in memory
//     and written together, with the 0x1A after the last), the index kept in
//     memory. A record posted unchanged writes nothing.
//   FlushWrites(), at Close(), BeginTransaction() and Commit(): the gathered
//     records, the memo file's gathered memos and next-free pointer, the
//     index pages, then the header's date and record count, in that order, so
//     that the header never counts a record before it is complete.
//   Inside a transaction the journal (table_journal.h) keeps the original
//   bytes of everything overwritten until Commit().

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstring>
#include <typeinfo>

#include "common/error.h"
#include "dbase/code_page.h"
#include "dbase/contents_lock.h"
#include "dbase/dbf_field_codec.h"
#include "dbase/dbf_header.h"
#include "dbase/dbf_records.h"
#include "dbase/dbt_file.h"
#include "dbase/field_types.h"
#include "dbase/query_value.h"
#include "dbase/table.h"
#include "dbase/table_columns.h"
#include "dbase/table_journal.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

std::string FormatG(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}




// The bytes [first, end) of a record that differ from its before image; first == end when none do.
struct ChangedSpan {
    std::size_t first = 0;
    std::size_t end = 0;
};

// Eight bytes a step from either end.
ChangedSpan FindChangedSpan(std::string_view after, std::string_view before)
{
    auto equalWords = [&](std::size_t at) { return std::memcmp(after.data() + at, before.data() + at, 8) == 0; };
    ChangedSpan span{0, after.size()};
    while (span.first + 8 <= span.end && equalWords(span.first))
        span.first += 8;
    while (span.first < span.end && after[span.first] == before[span.first])
        ++span.first;
    while (span.end >= span.first + 8 && equalWords(span.end - 8))
        span.end -= 8;
    while (span.end > span.first && after[span.end - 1] == before[span.end - 1])
        --span.end;
    return span;
}

class DbfTable final : public Table {
public:
    // `dataPath` is the data file's real path: its companions and its journal
    // lie beside it, whatever links led to it; `name` is the path the caller gave.
    DbfTable(FileLayer& files, std::filesystem::path dataPath, std::string name, Access access)
        : files_(files), access_(access), folder_(dataPath.parent_path()), dataPath_(std::move(dataPath)),
          name_(std::move(name)), today_(TodayStamp())
    {
    }

    ~DbfTable() override
    {
        try {
            Close();
        } catch (...) {
            // A destructor cannot report; a journal left behind is undone at the next open.
        }
    }

    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;

    void Load(std::string_view indexTag)
    {
        std::string dataFileName = dataPath_.filename().string();
        std::filesystem::path journalPath =
            FindFileIgnoringCase(files_, folder_, CompanionFileName(dataFileName, "jnl"))
                .value_or(folder_ / CompanionFileName(dataFileName, "jnl"));
        if (access_ == Access::ReadWrite) {
            journal_ = std::make_unique<Journal>(files_, journalPath);
            dbf_ = journal_->Files().Open(dataPath_, OpenMode::ReadWrite);
            if (!dbf_->TryLock(true))
                throw Error("Table " + name_ + " is in use: another program, or another export, has it open for writing. "
                            "Close it there, or wait until it is done, and try again");
            Journal::Recover(files_, journalPath, OwnFiles());
        } else {
            dbf_ = files_.Open(dataPath_, OpenMode::ReadOnly);
            // Held until Close(): a transaction waits for readers, and a reader for a running transaction.
            if (!WaitForContentsLock(*dbf_, false))
                throw Error("Table " + name_ + " is being changed by another program or table; try again when it has "
                            "finished");
            RecoverAbandonedJournal(journalPath);
        }
        ReadStructure(indexTag);
        Enter(access_ == Access::ReadWrite ? Life::Writable : Life::Reading);
    }

    void CheckDeclaredColumns(const std::vector<DeclaredColumn>& declared) const override
    {
        CheckColumns(header_.fields, declared);
    }

    const std::vector<FieldDescriptor>& Fields() const override { return header_.fields; }
    LogicalType ColumnType(std::string_view column) const override { return logicalTypes_[FieldIndex(column)]; }
    LogicalType ColumnType(std::size_t field) const override
    {
        Field(field);
        return logicalTypes_[field];
    }
    std::uint32_t RecordCount() const override { return records_.Count(); }
    std::uint8_t LanguageDriver() const override { return header_.languageDriver; }
    MdxIndex* Index() override { return index_.get(); }
    std::string_view ActiveTag() const override { return activeTag_; }

    bool IsDeleted(std::uint32_t record) const override { return RecordBytes(record)[0] == '*'; }

    std::vector<std::uint32_t> RecordsInOrder() const override
    {
        std::vector<char> flags = DeletionFlags();
        std::vector<std::uint32_t> records;
        auto live = [&](std::uint32_t record) { return record >= 1 && record <= flags.size() && flags[record - 1] != '*'; };
        if (!activeTag_.empty()) {
            for (std::uint32_t record : index_->RecordsInOrder(activeTag_))
                if (live(record))
                    records.push_back(record);
        } else {
            for (std::uint32_t record = 1; record <= records_.Count(); ++record)
                if (live(record))
                    records.push_back(record);
        }
        return records;
    }

    std::vector<std::uint32_t> FindByActiveKey() const override
    {
        RequireEdit();
        if (activeTag_.empty())
            throw Error("Table " + name_ + " has no active index to search");
        std::vector<std::uint32_t> records;
        for (std::uint32_t record : index_->FindEqual(activeTag_, edit_))
            if (record >= 1 && record <= records_.Count() && !IsDeleted(record))
                records.push_back(record);
        return records;
    }

    std::string GetText(std::uint32_t record, std::string_view column) const override
    {
        return GetText(record, FieldIndex(column));
    }

    std::string GetText(std::uint32_t record, std::size_t index) const override
    {
        return TextOf(RecordBytes(record), index, record, false);
    }

    std::optional<double> GetDouble(std::uint32_t record, std::string_view column) const override
    {
        return GetDouble(record, FieldIndex(column));
    }

    std::optional<double> GetDouble(std::uint32_t record, std::size_t index) const override
    {
        return DoubleOf(RecordBytes(record), index, record);
    }

    std::optional<bool> GetBool(std::uint32_t record, std::string_view column) const override
    {
        return GetBool(record, FieldIndex(column));
    }

    std::optional<bool> GetBool(std::uint32_t record, std::size_t index) const override
    {
        return BoolOf(RecordBytes(record), index);
    }

    std::string TextOfRaw(std::string_view rawRecord, std::size_t field) const override
    {
        if (rawRecord.size() != header_.recordLength)
            throw Error("A record of " + name_ + " is " + std::to_string(header_.recordLength) + " bytes long, not " +
                        std::to_string(rawRecord.size()));
        return TextOf(rawRecord.data(), field, 0, false);
    }

    std::string RawRecord(std::uint32_t record) const override
    {
        return std::string(RecordBytes(record), header_.recordLength);
    }

    void Append() override
    {
        StartEdit();
        edit_.assign(blankRecord_);
        mode_ = EditMode::Append;
        editRecord_ = 0;
    }

    void TakePending(TakenRecord& taken) override
    {
        RequireEdit();
        taken.bytes.swap(edit_);
        taken.memoCount = 0;
        for (std::size_t i = 0; i < memoChanges_.size(); ++i) {
            if (!memoChanges_[i].assigned)
                continue;
            if (taken.memoCount == taken.memos.size())
                taken.memos.emplace_back();
            auto& [field, text] = taken.memos[taken.memoCount++];
            field = i;
            text.swap(memoChanges_[i].text);
        }
        EndEdit();
    }

    void AppendTaken(TakenRecord& record) override
    {
        if (record.bytes.size() != header_.recordLength)
            throw Error("A record of " + std::to_string(record.bytes.size()) + " bytes does not fit table " + name_);
        for (std::size_t i = 0; i < record.memoCount; ++i)
            if (record.memos[i].first >= header_.fields.size() || Form(record.memos[i].first) != StoredForm::TextMemo)
                throw Error("A record for another layout does not fit table " + name_);
        StartEdit();
        mode_ = EditMode::Append;
        editRecord_ = 0;
        edit_.swap(record.bytes);
        for (std::size_t i = 0; i < record.memoCount; ++i) {
            auto& [field, text] = record.memos[i];
            memoChanges_[field].assigned = true;
            memoChanges_[field].text.swap(text);
        }
    }

    void Edit(std::uint32_t record) override
    {
        StartEdit();
        const char* stored = RecordBytes(record);
        edit_.assign(stored, header_.recordLength);
        before_.assign(stored, header_.recordLength);
        mode_ = EditMode::Edit;
        editRecord_ = record;
    }

    void SetText(std::string_view column, std::string_view text) override { SetText(FieldIndex(column), text); }

    void SetText(std::size_t index, std::string_view text) override
    {
        RequireEdit();
        const FieldDescriptor& field = Field(index);
        switch (Form(index)) {
        case StoredForm::Text: {
            std::size_t length = std::min<std::size_t>(text.size(), field.length);
            char* out = edit_.data() + field.offset;
            if (codePage_->Converts()) {
                for (std::size_t i = 0; i < length; ++i)
                    out[i] = codePage_->FromWindows1252(text[i]);
            } else if (length > 0) {
                std::memcpy(out, text.data(), length);
            }
            std::memset(out + length, ' ', field.length - length);
            return;
        }
        case StoredForm::TextMemo: {
            MemoChange& change = memoChanges_[index];
            change.assigned = true;
            change.text.assign(text);
            if (codePage_->Converts())
                for (char& c : change.text)
                    c = codePage_->FromWindows1252(c);
            return;
        }
        case StoredForm::NumberText: {
            double value = 0;
            switch (ParseNumber(text, value)) {
            case NumberText::Blank: BlankField(field); return;
            case NumberText::Value: SetDouble(index, value); return;
            case NumberText::Invalid: break;
            }
            throw Error("'" + std::string(text) + "' is not a valid floating point value");
        }
        case StoredForm::Flag: {
            std::string_view trimmed = TrimBlanks(text);
            if (trimmed.empty()) {
                BlankField(field);
                return;
            }
            std::optional<bool> flag = ParseLogical(trimmed.front());
            if (!flag)
                throw Error("'" + std::string(text) + "' is not a valid boolean value");
            SetBool(index, *flag);
            return;
        }
        case StoredForm::Date:
            if (!WriteDate(text, edit_.data() + field.offset, field.length))
                throw Error("'" + std::string(text) + "' is not a valid date");
            return;
        default:
            throw NotWritable(field);
        }
    }

    void SetDouble(std::string_view column, double value) override { SetDouble(FieldIndex(column), value); }

    void SetDouble(std::size_t index, double value) override
    {
        RequireEdit();
        const FieldDescriptor& field = Field(index);
        if (Form(index) != StoredForm::NumberText) {
            if (Form(index) == StoredForm::Binary)
                throw NotWritable(field);
            throw Error("Field '" + field.name + "' of " + name_ + " is not a number field");
        }
        CheckRange(field, logicalTypes_[index], value);
        if (!FormatNumber(value, field.length, field.decimals, edit_.data() + field.offset))
            throw Error(FormatG(value) + " does not fit field '" + field.name + "' (width " +
                        std::to_string(field.length) + ", " + std::to_string(field.decimals) + " decimals)");
    }

    void SetBool(std::string_view column, bool value) override { SetBool(FieldIndex(column), value); }

    void SetBool(std::size_t index, bool value) override
    {
        RequireEdit();
        const FieldDescriptor& field = Field(index);
        if (Form(index) != StoredForm::Flag)
            throw Error("Field '" + field.name + "' of " + name_ + " is not a logical field");
        edit_[field.offset] = value ? 'T' : 'F';
    }

    void SetInteger(std::string_view column, std::int32_t value) override { SetDouble(FieldIndex(column), value); }
    void SetInteger(std::size_t index, std::int32_t value) override { SetDouble(index, value); }

    void SetBlank(std::string_view column) override { SetBlank(FieldIndex(column)); }

    void SetBlank(std::size_t index) override
    {
        RequireEdit();
        const FieldDescriptor& field = Field(index);
        switch (Form(index)) {
        case StoredForm::TextMemo:
            memoChanges_[index].assigned = true;
            memoChanges_[index].text.clear();
            return;
        case StoredForm::Text: case StoredForm::NumberText: case StoredForm::Flag: case StoredForm::Date:
            BlankField(field);
            return;
        default:
            throw NotWritable(field);
        }
    }

    void CopyColumn(const Table& source, std::uint32_t record, std::size_t sourceField, std::size_t field) override
    {
        // (typeid, not dynamic_cast: this runs for every column of every row.)
        if (typeid(source) == typeid(DbfTable)) {
            const auto& table = static_cast<const DbfTable&>(source);
            if (CopyAsItStands(table, table.RecordBytes(record), record, false, sourceField, field))
                return;
        }
        WriteValue(*this, field, ReadValue(source, record, sourceField, source.ColumnType(sourceField)));
    }

    void CopyColumn(const RecordView& source, std::size_t sourceField, std::size_t field) override
    {
        if (typeid(source) == typeid(PendingView)) {
            const DbfTable& table = static_cast<const PendingView&>(source).Owner();
            table.RequireEdit();
            if (CopyAsItStands(table, table.edit_.data(), 0, true, sourceField, field))
                return;
        }
        WriteValue(*this, field, ReadValue(source, sourceField, source.ColumnType(sourceField)));
    }

    const RecordView& Pending() const override
    {
        RequireEdit();
        return pending_;
    }

    std::string PendingKey() const override
    {
        RequireEdit();
        if (activeTag_.empty())
            throw Error("Table " + name_ + " has no active index to search");
        return index_->KeyOf(activeTag_, edit_);
    }

    void Post() override
    {
        RequireEdit();
        RequireWritable();
        bool appending = mode_ == EditMode::Append;
        std::uint32_t record = appending ? records_.Count() + 1 : editRecord_;
        if (index_ && (appending ? index_->WouldViolateUnique(0, edit_)
                                 : index_->WouldViolateUnique(record, edit_, std::string_view(before_))))
            throw Error("Key violation: table " + name_ + " already holds a record with this key in a unique index");
        WriteMemos();
        if (appending) {
            AssignAutoIncrements();
            if (index_)
                index_->InsertRecord(record, edit_);
            records_.Append(edit_);
        } else if (ChangedSpan changed = FindChangedSpan(edit_, before_); changed.first < changed.end) {
            OverwriteRecord(record, changed);
            if (index_)
                index_->UpdateRecord(record, before_, edit_);
        } else {
            EndEdit();
            return;
        }
        headerDirty_ = true;
        unsynced_ = true;
        EndEdit();
    }

    void Cancel() override { EndEdit(); }

    void BeginTransaction() override
    {
        RequireWritable();
        if (life_ == Life::InTransaction)
            throw Error("A transaction is already running on this table");
        FlushWrites();
        try {
            journal_->Begin();
        } catch (...) {
            // A journal left half made would be undone at the next open, so no
            // write may follow it: the table must be opened again.
            Enter(Life::Broken);
            throw;
        }
        Enter(Life::InTransaction);
    }

    void Commit() override { Commit(KeepChange{}); }

    void Commit(const KeepChange& keep) override
    {
        RequireTransaction();
        FlushWrites();
        // No reader may see the files while the change is written into them.
        if (!WaitForContentsLock(*dbf_, true))
            throw Error("Table " + name_ + " is being read by another program or table; try again when it has "
                        "finished");
        try {
            journal_->Commit({keep.keepAs, keep.predecessor, {}, {}});
        } catch (...) {
            dbf_->UnlockContents();
            // Past the commit point the journal belongs to the next open, which finishes the change.
            if (!journal_->Active())
                Enter(Life::Broken);
            throw;
        }
        dbf_->UnlockContents();
        Enter(Life::Writable);
        unsynced_ = false;
    }

    void Rollback() override
    {
        RequireTransaction();
        EndEdit();
        // The index and memo objects hold state of the undone writes: drop them
        // first (anything they write now is undone too), then read everything anew.
        Enter(Life::Broken);
        index_.reset();
        memo_.reset();
        records_.Reset(nullptr, name_, 0, 1, 0);  // the gathered records are dropped
        journal_->Rollback();
        headerDirty_ = false;
        autoIncrementDirty_ = false;
        ReadStructure(activeTag_);
        Enter(Life::Writable);
    }

    void Close() override
    {
        if (life_ == Life::Closed)
            return;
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
        if (life_ == Life::InTransaction) {
            Rollback();
        } else if (life_ == Life::Writable && unsynced_) {
            FlushWrites();
            journal_->SyncFiles();
        }
    }

private:
    enum class EditMode { None, Append, Edit };

    // The life of a table object. Transitions:
    //   Opening        -> Reading (opened read-only) or Writable (opened for writing)
    //   Writable       -> InTransaction (BeginTransaction), Broken (BeginTransaction failed)
    //   InTransaction  -> Writable (Commit),
    //                     Broken (Rollback, until the files are read anew; for good when that
    //                     fails; a Commit that failed past its commit point, for good)
    //   Broken         -> Writable (Rollback has read the files anew)
    //   any            -> Closed (Close, or the destructor)
    // Invariants: a journal exists exactly when the table was opened for
    // writing, and it is active exactly in InTransaction; only Commit() holds
    // the contents lock alone, while it writes the change into the files;
    // reads work in Reading, Writable and InTransaction, writes in Writable
    // and InTransaction; Closed holds no file.
    enum class Life { Opening, Reading, Writable, InTransaction, Broken, Closed };

    void Enter(Life next)
    {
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
        assert((life_ != Life::Reading || !journal_) && (life_ != Life::Writable || (journal_ && !journal_->Active())) &&
               (life_ != Life::InTransaction || (journal_ && journal_->Active())) &&
               (life_ != Life::Closed || (!dbf_ && !journal_)));
    }

    bool Readable() const { return life_ == Life::Reading || life_ == Life::Writable || life_ == Life::InTransaction; }

    struct MemoChange {
        bool assigned = false;
        std::string text;  // in the table's code page
    };

    FileLayer& Layer() { return journal_ ? journal_->Files() : files_; }

    std::string ToWindows1252(std::string_view text) const
    {
        return codePage_->Converts() ? codePage_->ToWindows1252(text) : std::string(text);
    }
    std::string ToWindows1252(std::string&& text) const
    {
        return codePage_->Converts() ? codePage_->ToWindows1252(text) : std::move(text);
    }

    void RecoverAbandonedJournal(const std::filesystem::path& journalPath)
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

    // The data, memo and index files of this table, the only files its journal may restore.
    std::vector<std::filesystem::path> OwnFiles()
    {
        std::vector<std::filesystem::path> paths{dataPath_};
        for (const char* extension : {"dbt", "mdx"}) {
            std::string wanted = CompanionFileName(dataPath_.filename().string(), extension);
            paths.push_back(FindFileIgnoringCase(files_, folder_, wanted).value_or(folder_ / wanted));
        }
        return paths;
    }

    void ReadStructure(std::string_view indexTag)
    {
        std::uint64_t size = dbf_->Size();
        char first[kDbfPrefixLength];
        std::string_view prefixBytes(first, dbf_->ReadAt(0, first, sizeof first));
        DbfPrefix prefix = ParseDbfPrefix(prefixBytes, name_);
        if (prefix.headerLength > size)
            throw Error("The table " + name_ + " is damaged: its header length " + std::to_string(prefix.headerLength) +
                        " lies past the end of the file (" + std::to_string(size) + " bytes)");
        rawHeader_.assign(prefix.headerLength, '\0');
        dbf_->ReadAt(0, rawHeader_.data(), rawHeader_.size());
        header_ = ParseDbfHeader(rawHeader_, name_);

        std::uint64_t fit = (size - header_.headerLength) / header_.recordLength;
        records_.Reset(dbf_.get(), name_, header_.headerLength, header_.recordLength,
                       static_cast<std::uint32_t>(std::min<std::uint64_t>(header_.recordCount, fit)));
        if (access_ == Access::ReadWrite) {
            char after = 0;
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
            if (fieldTypes_.back()->autoIncrement && header_.level == TableLevel::DBase7)
                autoIncrementFields_.push_back(i);
        }
        BuildFieldSlots();
        blankRecord_.assign(header_.recordLength, ' ');
        for (const FieldDescriptor& field : header_.fields)
            BlankField(field, blankRecord_.data());
        memoChanges_.assign(header_.fields.size(), MemoChange{});
        OpenMemoFile(hasMemoFields);
        OpenIndex(indexTag);
    }

    void OpenMemoFile(bool hasMemoFields)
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

    void OpenIndex(std::string_view requestedTag)
    {
        const std::string indexTag(requestedTag);  // may view activeTag_, which is cleared below
        if (header_.productionIndex) {
            std::string wanted = CompanionFileName(dataPath_.filename().string(), "mdx");
            std::optional<std::filesystem::path> path = FindFileIgnoringCase(files_, folder_, wanted);
            if (!path)
                throw Error("The production index " + (folder_ / wanted).string() + " of table " + name_ +
                            " is missing (the table's header says it has one)");
            bool writable = access_ == Access::ReadWrite;
            index_ = MdxIndex::Open(Layer(), *path, header_.fields, header_.languageDriver, writable);
            if (writable) {
                if (std::optional<std::string> refusal = index_->WriteRefusal())
                    throw Error("Cannot write to " + name_ + ": " + *refusal);
                // Checked before anything is written, so that a refusal changes nothing.
                if (std::optional<std::string> fault = index_->StructureFault())
                    throw Error("The index of " + name_ + " is damaged (" + path->filename().string() + ": " +
                                *fault + "); it cannot be written until it is rebuilt");
            }
        }
        activeTag_.clear();
        if (indexTag.empty())
            return;
        if (!index_)
            throw Error("Index tag " + std::string(indexTag) + " not found: table " + name_ +
                        " has no production index");
        for (const TagInfo& tag : index_->Tags())
            if (SameNameIgnoringCase(tag.name, indexTag))
                activeTag_ = tag.name;
        if (activeTag_.empty())
            throw Error("Index tag " + std::string(indexTag) + " not found in table " + name_);
    }

    StoredForm Form(std::size_t index) const { return fieldTypes_[index]->form; }

    const FieldDescriptor& Field(std::size_t index) const
    {
        if (index >= header_.fields.size())
            throw Error("Field number " + std::to_string(index) + " does not exist in table " + name_);
        return header_.fields[index];
    }

    std::size_t FieldIndex(std::string_view column) const
    {
        // Open addressing over a power-of-two table of field numbers, hashed
        // and compared without regard to ASCII case: no allocation per lookup.
        std::size_t mask = fieldSlots_.size() - 1;
        for (std::size_t slot = NameHash(column) & mask; !fieldSlots_.empty(); slot = (slot + 1) & mask) {
            int field = fieldSlots_[slot];
            if (field < 0)
                break;
            if (EqualIgnoringAsciiCase(header_.fields[field].name, column))
                return static_cast<std::size_t>(field);
        }
        throw Error("Field '" + std::string(column) + "' not found in table " + name_);
    }

    // Length and the first, second and last characters, spread over the bits:
    // enough to tell field names apart cheaply.
    static std::size_t NameHash(std::string_view name)
    {
        if (name.empty())
            return 0;
        std::uint64_t key = name.size();
        key = key << 8 | static_cast<unsigned char>(name.front() | 0x20);
        key = key << 8 | static_cast<unsigned char>(name[name.size() > 1 ? 1 : 0] | 0x20);
        key = key << 8 | static_cast<unsigned char>(name.back() | 0x20);
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
    }

    void BuildFieldSlots()
    {
        std::size_t size = 8;
        while (size < header_.fields.size() * 4)
            size *= 2;
        fieldSlots_.assign(size, -1);
        for (std::size_t i = 0; i < header_.fields.size(); ++i) {
            std::string_view name = header_.fields[i].name;
            std::size_t slot = NameHash(name) & (size - 1);
            bool duplicate = false;
            for (; fieldSlots_[slot] >= 0; slot = (slot + 1) & (size - 1))
                duplicate = duplicate || SameNameIgnoringCase(header_.fields[fieldSlots_[slot]].name, name);
            if (!duplicate)  // the first of two equal names wins
                fieldSlots_[slot] = static_cast<int>(i);
        }
    }

    // The record in the edit buffer, read through the table's layout.
    class PendingView final : public RecordView {
    public:
        explicit PendingView(const DbfTable& table) : table_(table) {}
        const DbfTable& Owner() const { return table_; }
        const std::vector<FieldDescriptor>& Fields() const override { return table_.header_.fields; }
        LogicalType ColumnType(std::size_t field) const override { return table_.ColumnType(field); }
        std::string GetText(std::size_t field) const override
        {
            table_.RequireEdit();
            return table_.TextOf(table_.edit_.data(), field, 0, true);
        }
        std::optional<double> GetDouble(std::size_t field) const override
        {
            table_.RequireEdit();
            return table_.DoubleOf(table_.edit_.data(), field, 0);
        }
        std::optional<bool> GetBool(std::size_t field) const override
        {
            table_.RequireEdit();
            return table_.BoolOf(table_.edit_.data(), field);
        }

    private:
        const DbfTable& table_;
    };

    // A column of the record holding `bytes` (`record` for messages, 0 for
    // the edit buffer), as GetText gives it; `pending`: the edit buffer, whose
    // assigned memos are not yet in the memo file.
    std::string TextOf(const char* bytes, std::size_t index, std::uint32_t record, bool pending) const
    {
        const FieldDescriptor& field = Field(index);
        const FieldType& type = *fieldTypes_[index];
        std::string_view raw(bytes + field.offset, field.length);
        switch (type.form) {
        case StoredForm::Text: return ToWindows1252(type.storedText(raw));
        case StoredForm::TextMemo: return ToWindows1252(MemoOf(record, index, raw, pending));
        case StoredForm::BinaryMemo: return MemoOf(record, index, raw, pending);
        default: return std::string(type.storedText(raw));
        }
    }

    std::optional<double> DoubleOf(const char* bytes, std::size_t index, std::uint32_t record) const
    {
        const FieldDescriptor& field = Field(index);
        const FieldType& type = *fieldTypes_[index];
        const char* raw = bytes + field.offset;
        if (type.form == StoredForm::NumberText) {
            double value = 0;
            switch (ParseNumber(std::string_view(raw, field.length), value)) {
            case NumberText::Blank: return std::nullopt;
            case NumberText::Value: return value;
            case NumberText::Invalid: break;
            }
            throw Error("Field '" + field.name + "' of " +
                        (record == 0 ? std::string("the record being edited") : "record " + std::to_string(record)) +
                        " in " + name_ + " holds '" + std::string(TrimBlanks(std::string_view(raw, field.length))) +
                        "', which is not a number");
        }
        if (!type.binaryNumber)
            throw Error("Field '" + field.name + "' of " + name_ + " is not a number field");
        if (std::all_of(raw, raw + field.length, [](char c) { return c == '\0'; }))
            return std::nullopt;
        return type.binaryNumber(raw);
    }

    std::optional<bool> BoolOf(const char* bytes, std::size_t index) const
    {
        const FieldDescriptor& field = Field(index);
        if (Form(index) != StoredForm::Flag)
            throw Error("Field '" + field.name + "' of " + name_ + " is not a logical field");
        return ParseLogical(bytes[field.offset]);
    }

    // A memo column's text in the table's code page: the edit buffer's
    // assigned text, or the memo its block number points at.
    std::string MemoOf(std::uint32_t record, std::size_t index, std::string_view raw, bool pending) const
    {
        if (pending && memoChanges_[index].assigned)
            return memoChanges_[index].text;
        return ReadMemo(record, header_.fields[index], raw);
    }

    const char* RecordBytes(std::uint32_t record) const
    {
        if (!Readable())
            throw Error("Table " + name_ + " is closed");
        return records_.Read(record);
    }

    std::vector<char> DeletionFlags() const
    {
        if (!Readable())
            throw Error("Table " + name_ + " is closed");
        return records_.DeletionFlags();
    }

    std::string ReadMemo(std::uint32_t record, const FieldDescriptor& field, std::string_view raw) const
    {
        std::optional<std::uint32_t> block = ParseMemoBlock(raw);
        if (!block)
            throw Error("The table " + name_ + " is damaged: field '" + field.name + "' of record " +
                        std::to_string(record) + " holds '" + std::string(raw) + "', which is not a memo block");
        if (*block == 0)
            return {};
        return memo_->Read(*block);
    }

    void StartEdit()
    {
        RequireWritable();
        if (mode_ != EditMode::None)
            throw Error("Table " + name_ + " has an edit that is neither posted nor cancelled");
    }

    void EndEdit()
    {
        mode_ = EditMode::None;
        for (MemoChange& change : memoChanges_) {
            change.assigned = false;
            change.text.clear();
        }
    }

    void RequireEdit() const
    {
        if (mode_ == EditMode::None)
            throw Error("Table " + name_ + " is not in edit or append mode");
    }

    void RequireWritable() const
    {
        if (!Readable())
            throw Error("Table " + name_ + " is closed");
        if (life_ == Life::Reading)
            throw Error("Table " + name_ + " is open for reading only");
    }

    void RequireTransaction() const
    {
        RequireWritable();
        if (life_ != Life::InTransaction)
            throw Error("No transaction is running on table " + name_);
    }

    Error NotWritable(const FieldDescriptor& field) const
    {
        return Error("Field '" + field.name + "' of " + name_ + " has type " + field.type +
                     ", which this engine reads but does not write");
    }

    void BlankField(const FieldDescriptor& field) { BlankField(field, edit_.data()); }

    void BlankField(const FieldDescriptor& field, char* record) const
    {
        WriteBlank(field.type, header_.level == TableLevel::DBase7, record + field.offset, field.length);
    }

    void CheckRange(const FieldDescriptor& field, LogicalType type, double value) const
    {
        double low = type == LogicalType::SmallInt ? -32768.0 : -2147483648.0;
        double high = type == LogicalType::SmallInt ? 32767.0 : 2147483647.0;
        if ((type == LogicalType::SmallInt || type == LogicalType::Integer) && (value < low || value > high))
            throw Error(FormatG(value) + " is not a valid value for field '" + field.name +
                        "'. The allowed range is " + FormatG(low) + " to " + FormatG(high));
    }

    // Changed memos go to new blocks; an unchanged one keeps its blocks.
    void WriteMemos()
    {
        for (std::size_t i = 0; i < memoChanges_.size(); ++i) {
            MemoChange& change = memoChanges_[i];
            if (!change.assigned)
                continue;
            const FieldDescriptor& field = header_.fields[i];
            char* pointer = edit_.data() + field.offset;
            std::optional<std::uint32_t> current = ParseMemoBlock(std::string_view(pointer, field.length));
            if (change.text.empty()) {
                std::memset(pointer, ' ', field.length);
                continue;
            }
            if (current && *current != 0 && memo_->Read(*current) == change.text)
                continue;
            FormatMemoBlock(memo_->Append(change.text), pointer);
        }
    }

    void AssignAutoIncrements()
    {
        for (std::size_t i : autoIncrementFields_) {
            char* next = rawHeader_.data() + header_.descriptorOffsets[i] + dbf::kLevel7Descriptor.autoIncrement;
            std::uint32_t value = ReadU32(next);
            EncodeLevel7Long(static_cast<std::int32_t>(value), edit_.data() + header_.fields[i].offset);
            PutU32(next, value + 1);
            autoIncrementDirty_ = true;
        }
    }

    // Copies a column of the same type and size whose bytes the typed route
    // would write unchanged (texts trimmed and padded again, flags made T or
    // F, memo texts handed over); false, with nothing done, for anything else.
    // `sourceBytes`: the source record's bytes (`record` for messages); `pending`: the source's edit buffer.
    bool CopyAsItStands(const DbfTable& source, const char* sourceBytes, std::uint32_t record, bool pending,
                        std::size_t sourceField, std::size_t field)
    {
        // A column out of range takes the typed route, which says so.
        if (sourceField >= source.header_.fields.size() || field >= header_.fields.size())
            return false;
        const FieldDescriptor& from = source.header_.fields[sourceField];
        const FieldDescriptor& to = header_.fields[field];
        if (from.type != to.type || from.length != to.length || from.decimals != to.decimals)
            return false;
        std::string_view raw(sourceBytes + from.offset, from.length);
        StoredForm form = Form(field);
        if (form == StoredForm::TextMemo) {
            if (codePage_->Converts() || source.codePage_->Converts())
                return false;
            std::string text = source.MemoOf(record, sourceField, raw, pending);
            RequireEdit();
            memoChanges_[field].assigned = true;
            memoChanges_[field].text = std::move(text);
            return true;
        }
        RequireEdit();
        char* out = edit_.data() + to.offset;
        switch (form) {
        case StoredForm::Text: {
            if (codePage_->Converts() || source.codePage_->Converts())
                return false;
            std::string_view text = TrimTrailingBlanks(raw);
            std::memcpy(out, text.data(), text.size());
            std::memset(out + text.size(), ' ', to.length - text.size());
            return true;
        }
        case StoredForm::NumberText:
            // A record being appended holds only numbers its setters formatted, or blanks.
            if (!(pending && source.mode_ == EditMode::Append) && !IsCanonicalNumberText(raw, to.decimals))
                return false;
            std::memcpy(out, raw.data(), raw.size());
            return true;
        case StoredForm::Flag:
            if (std::optional<bool> flag = ParseLogical(*raw.data()))
                *out = *flag ? 'T' : 'F';
            else
                BlankField(to);
            return true;
        default:
            return false;
        }
    }

    // Writes the bytes of the edit buffer that differ from the record's before
    // image: fewer bytes to write and to keep in the journal.
    void OverwriteRecord(std::uint32_t record, ChangedSpan changed)
    {
        records_.Overwrite(record, changed.first, changed.end - changed.first, edit_.data() + changed.first,
                           before_.data() + changed.first);
    }

    // Gathered records, then memos and the memo pointer, the index pages and the header, in that order.
    void FlushWrites()
    {
        records_.WriteGathered();
        if (memo_)
            memo_->Flush();
        if (index_)
            index_->Flush();
        if (autoIncrementDirty_) {
            for (std::size_t i : autoIncrementFields_) {
                std::size_t at = header_.descriptorOffsets[i] + dbf::kLevel7Descriptor.autoIncrement;
                dbf_->WriteAt(at, rawHeader_.data() + at, 4);
            }
            autoIncrementDirty_ = false;
        }
        if (headerDirty_) {
            std::array<char, 7> bytes = DateAndCount(today_, records_.Count());
            dbf_->WriteAt(dbf::kUpdated, bytes.data(), bytes.size());
            std::memcpy(rawHeader_.data() + dbf::kUpdated, bytes.data(), bytes.size());
            headerDirty_ = false;
        }
    }

    FileLayer& files_;
    Access access_;
    std::filesystem::path folder_;
    std::filesystem::path dataPath_;
    std::string name_;
    std::array<char, 3> today_;

    // Declared before the files, so that it outlives them.
    std::unique_ptr<Journal> journal_;
    std::unique_ptr<File> dbf_;
    std::unique_ptr<MemoFile> memo_;
    std::unique_ptr<MdxIndex> index_;
    DbfRecords records_;  // reads and appends through dbf_

    DbfHeader header_;
    std::string rawHeader_;
    const CodePage* codePage_ = nullptr;
    std::vector<LogicalType> logicalTypes_;
    std::vector<const FieldType*> fieldTypes_;  // by field number
    std::vector<int> fieldSlots_;  // field numbers by name hash, -1 for a free slot
    std::vector<std::size_t> autoIncrementFields_;
    std::string activeTag_;

    EditMode mode_ = EditMode::None;
    std::uint32_t editRecord_ = 0;
    std::string edit_;
    std::string before_;
    std::string blankRecord_;  // what Append() starts from
    std::vector<MemoChange> memoChanges_;
    PendingView pending_{*this};
    bool headerDirty_ = false;
    bool autoIncrementDirty_ = false;
    bool unsynced_ = false;  // posted changes not yet synced to disk
    Life life_ = Life::Opening;

};

}  // namespace

std::unique_ptr<Table> Table::Open(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                                   std::string_view indexTag, Access access)
{
    std::optional<std::filesystem::path> path = FindFileIgnoringCase(files, folder, dataFileName);
    if (!path)
        throw Error("Table " + (folder / std::string(dataFileName)).string() + " does not exist");
    auto table = std::make_unique<DbfTable>(files, files.RealPath(*path), path->string(), access);
    table->Load(indexTag);
    return table;
}

}  // namespace korvel::dbase
