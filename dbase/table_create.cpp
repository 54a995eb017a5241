// Creating and deleting whole tables (data file, memo file, production index).

#include <cctype>

#include "common/error.h"
#include "dbase/dbf_header.h"
#include "dbase/dbt_file.h"
#include "dbase/field_types.h"
#include "dbase/table.h"
#include "dbase/table_names.h"

namespace korvel::dbase {
namespace {

struct LevelLimits {
    TableLevel level;
    std::size_t maxFields;
    std::size_t maxNameLength;
    std::size_t maxRecordLength;
};

// DBase7, and any level the switch does not name, gets the widest limits.
LevelLimits LimitsOf(TableLevel level)
{
    switch (level) {
    case TableLevel::DBase3: return {level, 128, 10, 4000};
    case TableLevel::DBase4: return {level, 255, 10, 4000};
    case TableLevel::DBase7: break;
    }
    return {level, 1024, 31, 32767};
}

// Why `column` cannot be part of a table of this level, or empty.
std::string ColumnProblem(const ColumnSpec& column, const LevelLimits& limits)
{
    if (column.name.empty() || column.name.size() > limits.maxNameLength)
        return "its name must have 1 to " + std::to_string(limits.maxNameLength) + " characters";
    if (!std::isalpha(static_cast<unsigned char>(column.name[0])))
        return "its name must start with a letter";
    for (char c : column.name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_')
            return "its name may hold only letters, digits and '_'";
    const FieldType& type = FieldTypeOf(column.type);
    // Relies on TableLevel being ordered from oldest to newest, so a type whose firstLevel is
    // newer than the table's is refused.
    if (type.form == StoredForm::Unknown || type.firstLevel > limits.level)
        return std::string("type ") + column.type + " does not exist at this dBASE level";
    return WidthProblem(type, column.length, column.decimals);
}

void CheckSpec(const TableSpec& spec, const std::string& name)
{
    auto refuse = [&](const std::string& why) { throw Error("Cannot create table " + name + ": " + why); };
    LevelLimits limits = LimitsOf(spec.level);
    if (spec.columns.empty() || spec.columns.size() > limits.maxFields)
        refuse("a table has 1 to " + std::to_string(limits.maxFields) + " columns");
    // Starts at 1 for the deletion flag byte that each dBASE record carries. For example, columns
    // of 10 and 8 bytes make 19.
    std::size_t recordLength = 1;
    for (std::size_t i = 0; i < spec.columns.size(); ++i) {
        const ColumnSpec& column = spec.columns[i];
        std::string problem = ColumnProblem(column, limits);
        if (!problem.empty())
            refuse("column " + column.name + ": " + problem);
        // Comparing with every earlier column finds a case-blind duplicate such as NAME and Name.
        for (std::size_t j = 0; j < i; ++j)
            if (SameNameIgnoringCase(column.name, spec.columns[j].name))
                refuse("column " + column.name + " appears twice");
        recordLength += column.length;
    }
    if (recordLength > limits.maxRecordLength)
        refuse("a record would be " + std::to_string(recordLength) + " bytes, more than " +
               std::to_string(limits.maxRecordLength));
    if (!spec.tags.empty() && spec.level == TableLevel::DBase3)
        refuse("a dBASE III table has no production index");
    // For example, 1024 passes, while 768 and 256 are refused.
    if (spec.memoBlockSize < 512 || spec.memoBlockSize % 512 != 0)
        refuse("the memo block size must be a multiple of 512");
}

void WriteNewFile(FileLayer& files, const std::filesystem::path& path, const std::string& bytes)
{
    // CreateTruncate empties any file already at the path, and Sync makes the bytes durable before
    // the next file is written.
    std::unique_ptr<File> file = files.Open(path, OpenMode::CreateTruncate);
    file->WriteAt(0, bytes.data(), bytes.size());
    file->Sync();
}

}  // namespace

void Table::Create(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName,
                   const TableSpec& spec)
{
    const std::string name = (folder / std::string(dataFileName)).string();
    CheckSpec(spec, name);
    // Found case-blind, so DATA.DBF blocks creating data.dbf.
    if (FindFileIgnoringCase(files, folder, dataFileName))
        throw Error("Cannot create table " + name + ": it already exists");

    // A journal left by an earlier table of this name would be undone into the new one.
    std::string journalName = CompanionFileName(dataFileName, "jnl");
    if (std::optional<std::filesystem::path> stale = FindFileIgnoringCase(files, folder, journalName))
        files.Remove(*stale);

    // The header is built once. It is parsed again below so that the index gets exactly the field
    // offsets the data file will have.
    std::string header = BuildDbfHeader(spec, TodayStamp());
    bool hasMemo = false;
    for (const ColumnSpec& column : spec.columns)
        hasMemo = hasMemo || IsMemoType(column.type);

    // Companions first and the data file last: until it exists there is no table.
    std::vector<std::filesystem::path> created;
    try {
        if (hasMemo) {
            MemoFormat format = spec.level == TableLevel::DBase3 ? MemoFormat::DBase3 : MemoFormat::DBase4;
            std::filesystem::path path = folder / CompanionFileName(dataFileName, "dbt");
            // Each path is recorded before its file is written, so a file left half written by a
            // failure is still removed.
            created.push_back(path);
            WriteNewFile(files, path, MemoFile::EmptyFileImage(format, spec.memoBlockSize, StemOf(dataFileName)));
        }
        if (!spec.tags.empty()) {
            std::filesystem::path path = folder / CompanionFileName(dataFileName, "mdx");
            created.push_back(path);
            DbfHeader parsed = ParseDbfHeader(header, name);
            std::unique_ptr<MdxIndex> index =
                MdxIndex::Create(files, path, parsed.fields, spec.languageDriver, spec.tags);
            index->Flush();
        }
        std::filesystem::path path = folder / std::string(dataFileName);
        created.push_back(path);
        // The header is followed by the 0x1A end-of-file byte of an empty dBASE table.
        WriteNewFile(files, path, header + '\x1A');
        // Makes the new directory entries durable, not only the file contents.
        files.SyncFolder(folder);
    } catch (...) {
        // Removes only files this call created. A cleanup failure is swallowed so that the
        // original exception reaches the caller.
        for (const std::filesystem::path& path : created) {
            try {
                if (files.Exists(path))
                    files.Remove(path);
            } catch (const Error&) {
                // The creation's own error is the one to report.
            }
        }
        throw;
    }
}

void Table::Delete(FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName)
{
    std::optional<std::filesystem::path> path = FindFileIgnoringCase(files, folder, dataFileName);
    if (!path)
        throw Error("Cannot delete table " + (folder / std::string(dataFileName)).string() + ": it does not exist");
    // An exclusive lock that fails means another holder has the data file open. The handle stays
    // open until the function returns, so the lock covers every removal.
    std::unique_ptr<File> lock = files.Open(*path, OpenMode::ReadWrite);
    if (!lock->TryLock(true))
        throw Error("Cannot delete table " + path->string() + ": it is open for writing");
    // The data file goes first: without it the rest is no table any more.
    files.Remove(*path);
    for (std::string_view extension : {"dbt", "mdx", "jnl"}) {
        // Companions are named from the data file's stem and found case-blind; any that are absent
        // are skipped.
        std::string companion = std::string(StemOf(dataFileName)) + "." + std::string(extension);
        if (std::optional<std::filesystem::path> found = FindFileIgnoringCase(files, folder, companion))
            files.Remove(*found);
    }
    files.SyncFolder(folder);
}

}  // namespace korvel::dbase
