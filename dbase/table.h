#pragma once

// One dBASE table: the data file (.dbf), its memo file (.dbt) and its
// production index (.mdx), opened by folder, data file name and index tag.
//
// Texts cross this interface as Windows-1252 bytes; the table converts them to
// and from its own code page (language driver byte). Errors are thrown as
// korvel::Error with the message the user sees. A table opened for writing holds
// an exclusive operating-system lock on its files until it is closed; a second
// writer gets a clear message instead of interleaved writes.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/field_descriptor.h"
#include "dbase/file_layer.h"
#include "dbase/mdx_index.h"

namespace korvel::dbase {

enum class TableLevel { DBase3, DBase4, DBase7 };

enum class Access { ReadOnly, ReadWrite };

// The logical type a column shows the program (its class in the host's engine).
enum class LogicalType { String, SmallInt, Integer, Float, Boolean, Date, Memo, Other };

// "String", "SmallInt", "Integer", "Float", "Boolean", "Date", "Memo", ...
std::string_view LogicalTypeName(LogicalType type);

struct ColumnSpec {
    std::string name;
    char type = 'C';
    std::uint16_t length = 0;
    std::uint8_t decimals = 0;
};

struct TableSpec {
    TableLevel level = TableLevel::DBase4;
    std::uint8_t languageDriver = 0x57;  // ANSI (Windows-1252)
    std::vector<ColumnSpec> columns;
    std::vector<TagSpec> tags;           // an .mdx is made when there are tags (levels IV and 7)
    std::uint16_t memoBlockSize = 512;   // .dbt block size at levels IV and 7 (a multiple of 512)
};

// A column the program declares: the table must have it by name, of this
// logical type, and for a string of this width.
struct DeclaredColumn {
    std::string name;
    LogicalType type = LogicalType::String;
    int size = 0;  // width for String, else 0
};

class Table {
public:
    virtual ~Table() = default;

    // Opens `dataFileName` in `folder` (found whatever its letter case) with its
    // memo file and production index; `indexTag` becomes the active index (empty:
    // none, physical order).
    static std::unique_ptr<Table> Open(FileLayer& files, const std::filesystem::path& folder,
                                       std::string_view dataFileName, std::string_view indexTag, Access access);

    // Creates an empty table with its memo file (when it has memo columns) and index.
    static void Create(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                       const TableSpec& spec);

    // Removes the data, index and memo files of a closed table.
    static void Delete(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName);

    // "Field '%s' not found", "Type mismatch for field '%s', expecting: %s actual: %s",
    // "Size mismatch for field '%s', expecting: %d actual: %d".
    virtual void CheckDeclaredColumns(const std::vector<DeclaredColumn>& declared) const = 0;

    virtual const std::vector<FieldDescriptor>& Fields() const = 0;
    virtual LogicalType ColumnType(std::string_view column) const = 0;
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

    // Writing: start a blank record or load an existing one into the edit
    // buffer, assign columns, then Post() writes it and keeps every index tag true.
    virtual void Append() = 0;
    virtual void Edit(std::uint32_t record) = 0;
    virtual void SetText(std::string_view column, std::string_view text) = 0;  // cut to the width
    virtual void SetDouble(std::string_view column, double value) = 0;  // must fit width and decimals
    virtual void SetBool(std::string_view column, bool value) = 0;
    // "%g is not a valid value for field '%s'. The allowed range is %g to %g" for a SmallInt out of range.
    virtual void SetInteger(std::string_view column, std::int32_t value) = 0;
    virtual void SetBlank(std::string_view column) = 0;
    virtual void Post() = 0;
    virtual void Cancel() = 0;

    // All-or-nothing groups of writes: until Commit(), the original bytes of every
    // region a write changes are kept in a journal beside the table; Rollback(), or
    // the next open after a crash, puts them back, so the files are exactly as before.
    virtual void BeginTransaction() = 0;
    virtual void Commit() = 0;
    virtual void Rollback() = 0;

    // Flushes, syncs and releases the files. Destroying an open table closes it.
    virtual void Close() = 0;
};

}  // namespace korvel::dbase
