#include "dbase/table_check.h"

#include "common/error.h"
#include "dbase/dbf_header.h"
#include "dbase/dbt_file.h"
#include "dbase/table_names.h"

namespace korvel::dbase {

std::optional<std::string> CheckTableFiles(FileLayer& files, const std::filesystem::path& folder,
                                           std::string_view dataFileName)
{
    std::optional<std::filesystem::path> path = FindFileIgnoringCase(files, folder, dataFileName);
    if (!path)
        throw Error("Table " + (folder / std::string(dataFileName)).string() + " does not exist");
    const std::string name = path->filename().string();
    DbfHeader header;
    try {
        std::unique_ptr<File> dbf = files.Open(*path, OpenMode::ReadOnly);
        const std::uint64_t size = dbf->Size();
        char first[kDbfPrefixLength];
        DbfPrefix prefix = ParseDbfPrefix(std::string_view(first, dbf->ReadAt(0, first, sizeof first)), name);
        std::string bytes(prefix.headerLength, '\0');
        bytes.resize(dbf->ReadAt(0, bytes.data(), bytes.size()));
        if (bytes.size() < prefix.headerLength)
            return name + ": its header length " + std::to_string(prefix.headerLength) + " lies past the end of the file";
        header = ParseDbfHeader(bytes, name);
        char after = 0;
        dbf->ReadAt(header.headerLength + std::uint64_t{header.recordCount} * header.recordLength, &after, 1);
        if (std::optional<std::string> fault = RecordRoomFault(header, size, after))
            return name + ": " + *fault;
    } catch (const Error& error) {
        return error.what();
    }

    bool hasMemos = false;
    for (const FieldDescriptor& field : header.fields)
        hasMemos = hasMemos || field.type == 'M' || field.type == 'B' || field.type == 'G';
    if (!hasMemos)
        return std::nullopt;
    const std::string memoName = CompanionFileName(name, "dbt");
    std::optional<std::filesystem::path> memoPath = FindFileIgnoringCase(files, folder, memoName);
    if (!memoPath)
        return "the memo file " + memoName + " is missing";
    try {
        MemoFile memo(files.Open(*memoPath, OpenMode::ReadOnly), MemoFormatOf(header), memoPath->filename().string());
        if (std::optional<std::string> fault = memo.NextFreeFault())
            return memoPath->filename().string() + ": " + *fault;
    } catch (const Error& error) {
        return error.what();
    }
    return std::nullopt;
}

}  // namespace korvel::dbase
