#pragma once

// The class behind Table (table.h): one dBASE table's files, its edit buffer
// and its life. Internal to the engine. Its work is split by the table's
// states, one file each:
//   table.cpp        opening, the table's structure, the life below, closing
//   table_read.cpp   reading records and columns (Reading, Writable, InTransaction)
//   table_edit.cpp   the edit buffer: Append/Edit, assigning columns, copying them
//   table_write.cpp  writing posted records, memos and the header; transactions
//   table_index.cpp  index upkeep: the active tag, look-ups, keeping tags true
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

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_case.h"
#include "common/error.h"
#include "dbase/code_page.h"
#include "dbase/dbf_header.h"
#include "dbase/dbf_records.h"
#include "dbase/dbt_file.h"
#include "dbase/field_types.h"
#include "dbase/table.h"
#include "dbase/table_journal.h"

namespace korvel::dbase {

// The bytes [first, end) of a record that differ from its before image; first == end when none do.
struct ChangedSpan {
    std::size_t first = 0;
    std::size_t end = 0;
};

class DbfTable final : public Table {
public:
    // `dataPath` is the data file's real path: its companions and its journal
    // lie beside it, whatever links led to it; `name` is the path the caller gave.
    DbfTable(FileLayer& files, std::filesystem::path dataPath, std::string name, Access access);
    ~DbfTable() override;
    DbfTable(const DbfTable&) = delete;
    DbfTable& operator=(const DbfTable&) = delete;
    void Load(std::string_view indexTag);
    void CheckDeclaredColumns(const std::vector<DeclaredColumn>& declared) const override;
    const std::vector<FieldDescriptor>& Fields() const override { return header_.fields; }
    LogicalType ColumnType(std::string_view column) const override { return logicalTypes_[FieldIndex(column)]; }
    LogicalType ColumnType(std::size_t field) const override;
    std::uint32_t RecordCount() const override { return records_.Count(); }
    std::uint8_t LanguageDriver() const override { return header_.languageDriver; }
    MdxIndex* Index() override { return index_.get(); }
    std::string_view ActiveTag() const override { return activeTag_; }
    bool IsDeleted(std::uint32_t record) const override { return RecordBytes(record)[0] == '*'; }
    std::vector<std::uint32_t> RecordsInOrder() const override;
    std::vector<std::uint32_t> FindByActiveKey() const override;
    std::string GetText(std::uint32_t record, std::string_view column) const override;
    std::string GetText(std::uint32_t record, std::size_t index) const override;
    std::optional<double> GetDouble(std::uint32_t record, std::string_view column) const override;
    std::optional<double> GetDouble(std::uint32_t record, std::size_t index) const override;
    std::optional<bool> GetBool(std::uint32_t record, std::string_view column) const override;
    std::optional<bool> GetBool(std::uint32_t record, std::size_t index) const override;
    std::string TextOfRaw(std::string_view rawRecord, std::size_t field) const override;
    std::string RawRecord(std::uint32_t record) const override;
    void Append() override;
    void TakePending(TakenRecord& taken) override;
    void AppendTaken(TakenRecord& record) override;
    void Edit(std::uint32_t record) override;
    void SetText(std::string_view column, std::string_view text) override { SetText(FieldIndex(column), text); }
    void SetText(std::size_t index, std::string_view text) override;
    void SetDouble(std::string_view column, double value) override { SetDouble(FieldIndex(column), value); }
    void SetDouble(std::size_t index, double value) override;
    void SetBool(std::string_view column, bool value) override { SetBool(FieldIndex(column), value); }
    void SetBool(std::size_t index, bool value) override;
    void SetInteger(std::string_view column, std::int32_t value) override { SetDouble(FieldIndex(column), value); }
    void SetInteger(std::size_t index, std::int32_t value) override { SetDouble(index, value); }
    void SetBlank(std::string_view column) override { SetBlank(FieldIndex(column)); }
    void SetBlank(std::size_t index) override;
    void CopyColumn(const Table& source, std::uint32_t record, std::size_t sourceField, std::size_t field) override;
    void CopyColumn(const RecordView& source, std::size_t sourceField, std::size_t field) override;
    const RecordView& Pending() const override;
    std::string PendingKey() const override;
    void Post() override;
    void Cancel() override { EndEdit(); }
    void BeginTransaction() override;
    void Commit() override { Commit(KeepChange{}); }
    void Commit(const KeepChange& keep) override;
    void Rollback() override;
    void Close() override;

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

    void Enter(Life next);
    bool Readable() const { return life_ == Life::Reading || life_ == Life::Writable || life_ == Life::InTransaction; }

    struct MemoChange {
        bool assigned = false;
        std::string text;  // in the table's code page
    };

    FileLayer& Layer() { return journal_ ? journal_->Files() : files_; }
    std::string ToWindows1252(std::string_view text) const;
    std::string ToWindows1252(std::string&& text) const;
    void RecoverAbandonedJournal(const std::filesystem::path& journalPath);

    // The data, memo and index files of this table, the only files its journal may restore.
    std::vector<std::filesystem::path> OwnFiles();
    void ReadStructure(std::string_view indexTag);
    void OpenMemoFile(bool hasMemoFields);
    void OpenIndex(std::string_view requestedTag);
    // Post()'s index upkeep for the edit buffer: the unique check before
    // anything is written, then the tags kept true for record `record`.
    void RefuseKeyViolation(std::uint32_t record, bool appending) const;
    void KeepIndexForAppended(std::uint32_t record);
    void KeepIndexForChanged(std::uint32_t record);
    StoredForm Form(std::size_t index) const { return fieldTypes_[index]->form; }
    const FieldDescriptor& Field(std::size_t index) const;
    std::size_t FieldIndex(std::string_view column) const;

    // Length and the first, second and last characters, spread over the bits:
    // enough to tell field names apart cheaply.
    static std::size_t NameHash(std::string_view name);
    void BuildFieldSlots();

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
    std::string TextOf(const char* bytes, std::size_t index, std::uint32_t record, bool pending) const;
    std::optional<double> DoubleOf(const char* bytes, std::size_t index, std::uint32_t record) const;
    std::optional<bool> BoolOf(const char* bytes, std::size_t index) const;

    // A memo column's text in the table's code page: the edit buffer's
    // assigned text, or the memo its block number points at.
    std::string MemoOf(std::uint32_t record, std::size_t index, std::string_view raw, bool pending) const;
    const char* RecordBytes(std::uint32_t record) const;
    std::vector<char> DeletionFlags() const;
    std::string ReadMemo(std::uint32_t record, const FieldDescriptor& field, std::string_view raw) const;
    void StartEdit();
    void EndEdit();
    void RequireEdit() const;
    void RequireWritable() const;
    void RequireTransaction() const;
    Error NotWritable(const FieldDescriptor& field) const;
    void BlankField(const FieldDescriptor& field) { BlankField(field, edit_.data()); }
    void BlankField(const FieldDescriptor& field, char* record) const;
    void CheckRange(const FieldDescriptor& field, LogicalType type, double value) const;

    // Changed memos go to new blocks; an unchanged one keeps its blocks.
    void WriteMemos();
    void AssignAutoIncrements();

    // Copies a column of the same type and size whose bytes the typed route
    // would write unchanged (texts trimmed and padded again, flags made T or
    // F, memo texts handed over); false, with nothing done, for anything else.
    // `sourceBytes`: the source record's bytes (`record` for messages); `pending`: the source's edit buffer.
    bool CopyAsItStands(const DbfTable& source, const char* sourceBytes, std::uint32_t record, bool pending,
                        std::size_t sourceField, std::size_t field);

    // Writes the bytes of the edit buffer that differ from the record's before
    // image: fewer bytes to write and to keep in the journal.
    void OverwriteRecord(std::uint32_t record, ChangedSpan changed);

    // Gathered records, then memos and the memo pointer, the index pages and the header, in that order.
    void FlushWrites();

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

// On the per-column paths of every part, so defined where each part can inline them.

inline const FieldDescriptor& DbfTable::Field(std::size_t index) const
{
    if (index >= header_.fields.size())
        throw Error("Field number " + std::to_string(index) + " does not exist in table " + name_);
    return header_.fields[index];
}

inline std::size_t DbfTable::FieldIndex(std::string_view column) const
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

inline std::size_t DbfTable::NameHash(std::string_view name)
{
    if (name.empty())
        return 0;
    std::uint64_t key = name.size();
    key = key << 8 | static_cast<unsigned char>(name.front() | 0x20);
    key = key << 8 | static_cast<unsigned char>(name[name.size() > 1 ? 1 : 0] | 0x20);
    key = key << 8 | static_cast<unsigned char>(name.back() | 0x20);
    return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> 40);
}

inline const char* DbfTable::RecordBytes(std::uint32_t record) const
{
    if (!Readable())
        throw Error("Table " + name_ + " is closed");
    return records_.Read(record);
}

inline void DbfTable::RequireEdit() const
{
    if (mode_ == EditMode::None)
        throw Error("Table " + name_ + " is not in edit or append mode");
}

}  // namespace korvel::dbase
