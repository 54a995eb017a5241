#pragma once

// One dBASE table: the data file (.dbf), its memo file (.dbt) and its
// production index (.mdx), opened by folder, data file name and index tag.
// Levels III+ (0x03/0x83), IV/5 (0x03/0x8B/0x7B) and 7 (0x04/0x8C) are read
// and written; other formats are refused with a message that names them.
//
// Ownership: Open() returns the only handle; the table owns its files and
// closes them in Close() or its destructor. Every file access goes through
// the FileLayer given to Open(), which must outlive the table. Not thread-safe.
//
// Errors: korvel::Error with the message the user sees. Texts cross this
// interface as Windows-1252 bytes; the table converts them to and from its own
// code page (language driver byte).
//
// Sharing: a table opened for writing holds an exclusive operating-system lock
// on its data file until it is closed; a second writer, in this process or
// another, gets "Table ... is in use". Readers share a second lock on the data
// file while they are open, and a commit holds it alone while it writes the
// change into the files: a reader that opens then waits for it to end, and
// Commit() waits for open readers to close (up to 10 seconds each, then a
// message that says which). Until that moment a transaction changes nothing
// inside the files that a reader (ours or another engine's) reads, so a reader
// never sees a transaction half done. A reader in another Table object sees
// posted changes only once they are written: appended records, memos, the
// index and the header are written at Close(), BeginTransaction() and
// Commit() (and appended records and memos whenever 1 MiB has gathered); a
// writer's own object always sees its posts.
//
// Crash safety: inside a transaction every change is all-or-nothing, for our
// next open and for any other engine (see BeginTransaction). Outside one, the
// header counts a record only after the record is written, so a crash leaves
// earlier records intact, but changed records and the index are not
// protected: wrap writes that matter in a transaction.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/file_layer.h"
#include "dbase/logical_type.h"
#include "dbase/mdx_index.h"
#include "dbase/record_view.h"
#include "dbase/table_spec.h"

namespace korvel::dbase {

enum class Access { ReadOnly, ReadWrite };

class Table {
public:
    virtual ~Table() = default;

    // Opens `dataFileName` in `folder` (found whatever its letter case) with its
    // memo file and production index; `indexTag` becomes the active index (empty:
    // none, physical order). Errors: a missing file, memo file or tag; a header
    // that says it has a production index (byte 28) when no .mdx exists; an index
    // the engine cannot keep true, for writing; a damaged header. A file shorter
    // than its header's record count is readable (as far as it goes) but not
    // writable.
    static std::unique_ptr<Table> Open(FileLayer& files, const std::filesystem::path& folder,
                                       std::string_view dataFileName, std::string_view indexTag, Access access);

    // Creates an empty table with its memo file (when it has memo columns) and
    // index (when it has tags); refuses an existing table or a column the level
    // cannot hold. The companions' extensions follow the data file's letter case.
    static void Create(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                       const TableSpec& spec);

    // Removes the data, index and memo files (and a left-over journal) of a
    // table that no one holds open for writing.
    static void Delete(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName);

    // "Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s",
    // "Size mismatch for field '%s', expecting: %d actual: %d".
    virtual void CheckDeclaredColumns(const std::vector<DeclaredColumn>& declared) const = 0;

    virtual const std::vector<FieldDescriptor>& Fields() const = 0;
    virtual LogicalType ColumnType(std::string_view column) const = 0;
    virtual LogicalType ColumnType(std::size_t field) const = 0;  // by position in Fields()
    virtual std::uint32_t RecordCount() const = 0;
    virtual std::uint8_t LanguageDriver() const = 0;
    virtual MdxIndex* Index() = 0;  // null when the table has none
    virtual std::string_view ActiveTag() const = 0;

    // Reading. Record numbers are 1-based.
    virtual bool IsDeleted(std::uint32_t record) const = 0;
    // The live (not deleted) records in the order of the active index, or physical order without one.
    virtual std::vector<std::uint32_t> RecordsInOrder() const = 0;
    // Live records whose active-index key equals the key of the current edit buffer.
    virtual std::vector<std::uint32_t> FindByActiveKey() const = 0;
    virtual std::string GetText(std::uint32_t record, std::string_view column) const = 0;  // trailing blanks removed; memos whole
    virtual std::optional<double> GetDouble(std::uint32_t record, std::string_view column) const = 0;  // empty when blank
    virtual std::optional<bool> GetBool(std::uint32_t record, std::string_view column) const = 0;
    virtual std::string RawRecord(std::uint32_t record) const = 0;
    // The text GetText gives for `field` of a record that held `rawRecord` (a
    // copy taken before the record was changed; its memos are still there,
    // since a changed memo goes to new blocks).
    virtual std::string TextOfRaw(std::string_view rawRecord, std::size_t field) const = 0;
    // The same reads by a column's position in Fields(), for callers that look a
    // name up once and read it from many records; a position past the last
    // column is an error.
    virtual std::string GetText(std::uint32_t record, std::size_t field) const = 0;
    virtual std::optional<double> GetDouble(std::uint32_t record, std::size_t field) const = 0;
    virtual std::optional<bool> GetBool(std::uint32_t record, std::size_t field) const = 0;

    // Writing: start a blank record or load an existing one into the edit
    // buffer, assign columns, then Post() writes it and keeps every index tag
    // true. Append() and Edit() refuse while an edit is neither posted nor
    // cancelled. A failed assignment leaves the column as it was. Columns that
    // are not assigned keep their bytes (a new record's are blank; a level 7
    // autoincrement column gets the next number). A changed memo goes to new
    // blocks at the end of the .dbt, so no other record's memo is touched; an
    // unchanged one keeps its blocks. A record posted unchanged writes nothing.
    virtual void Append() = 0;
    virtual void Edit(std::uint32_t record) = 0;
    // Text (C and M columns; N, F, L, D take their text forms), converted to the
    // table's code page and cut to the width.
    virtual void SetText(std::string_view column, std::string_view text) = 0;
    // N and F columns: written with the column's decimals, rounded half away
    // from zero; a value that does not fit the width is an error, never '*'.
    virtual void SetDouble(std::string_view column, double value) = 0;
    virtual void SetBool(std::string_view column, bool value) = 0;
    // Stored as that number in N and F columns; "%g is not a valid value for
    // field '%s'. The allowed range is %g to %g" for a SmallInt (or Integer) out of range.
    virtual void SetInteger(std::string_view column, std::int32_t value) = 0;
    virtual void SetBlank(std::string_view column) = 0;
    // The same assignments by a column's position in Fields().
    virtual void SetText(std::size_t field, std::string_view text) = 0;
    virtual void SetDouble(std::size_t field, double value) = 0;
    virtual void SetBool(std::size_t field, bool value) = 0;
    virtual void SetInteger(std::size_t field, std::int32_t value) = 0;
    virtual void SetBlank(std::size_t field) = 0;
    // Assigns column `sourceField` of `record` in `source` (a different table)
    // to `field`, exactly as WriteValue(*this, field, ReadValue(source, record,
    // sourceField, its logical type)) of query_value.h would, with the same
    // errors; a column whose text is already what the typed route would write
    // is copied as it stands.
    virtual void CopyColumn(const Table& source, std::uint32_t record, std::size_t sourceField, std::size_t field) = 0;
    // The same from a record of another table that need not be stored: the
    // record in its edit buffer (Pending()).
    virtual void CopyColumn(const RecordView& source, std::size_t sourceField, std::size_t field) = 0;
    // The record in the edit buffer as assigned so far, memos included, for
    // reading; valid until the next edit call. "not in edit or append mode" otherwise.
    virtual const RecordView& Pending() const = 0;
    // The active tag's key for the record in the edit buffer, as the index
    // stores it (index key order: mdx_key.h).
    virtual std::string PendingKey() const = 0;

    // The record in the edit buffer as it stands, its assigned memos with it,
    // for another table of the same layout to take (AppendTaken): rows can be
    // converted on one thread and merged on another. Both calls swap their
    // buffers with the record's, so a record handed back and forth reuses them.
    struct TakenRecord {
        std::string bytes;
        std::vector<std::pair<std::size_t, std::string>> memos;  // assigned memo columns, texts in the table's code page
        std::size_t memoCount = 0;                              // of `memos`, those that hold one
    };
    // Puts the record into `taken`; the edit ends.
    virtual void TakePending(TakenRecord& taken) = 0;
    // Append() with `record` in the edit buffer; one of another layout is refused.
    virtual void AppendTaken(TakenRecord& record) = 0;
    // "Key violation: ..." when a unique tag already holds the key; nothing is written then.
    virtual void Post() = 0;
    virtual void Cancel() = 0;

    // All-or-nothing groups of writes. BeginTransaction() writes what is
    // pending and starts the journal "<stem>.jnl" beside the data file
    // (table_journal.h has the steps and the bytes). Until Commit() nothing
    // inside the files' sizes at the start changes on disk: new records, memos
    // and index pages go past the files' ends, and every other write is held
    // in the journal, where this table's reads see it. Commit() makes the
    // whole change durable in the journal, then writes it into the files in
    // one short step and removes the journal, or keeps it where `keep` says,
    // as the record that an undo of the change needs (table_undo.h).
    // Rollback(), or the next Open() after a crash before the commit point
    // (also a read-only one, when no writer holds the table), cuts the files
    // back, so they are byte for byte as before; the next Open() after a crash
    // past it finishes the change. A journal is played only over files that
    // are as the change left them (journal_recovery.h). Closing a table inside
    // a transaction rolls it back.
    // A change that cut a file short cannot be kept (Commit() refuses it before the commit point).
    struct KeepChange {
        std::string keepAs;       // where the journal goes, relative to the table's folder ('/' between parts)
        std::string predecessor;  // the kept change this one follows, to be named in its guard; may be empty
    };
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Commit(const KeepChange& keep) = 0;
    virtual void Rollback() = 0;

    // Writes what is pending, syncs and releases the files; afterwards every
    // call but Close() throws. Destroying an open table closes it (errors are
    // then swallowed; a transaction's journal left behind is undone at the next open).
    virtual void Close() = 0;
};

}  // namespace korvel::dbase
