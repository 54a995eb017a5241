#include "export/price_list_backup.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/error.h"
#include "dbase/table_restore.h"
#include "settings/ini_file.h"

namespace korvel {

namespace {

constexpr std::string_view kDoneFileName = "export.done";

std::filesystem::path BackupsFolder(const std::filesystem::path& folder)
{
    return folder / std::string(kBackupsFolderName);
}

// The generation numbers under the backups folder, in ascending order.
std::vector<std::uint64_t> Generations(const std::filesystem::path& folder)
{
    std::vector<std::uint64_t> numbers;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(BackupsFolder(folder), ec)) {
        const std::string name = entry.path().filename().string();
        std::uint64_t number = 0;
        const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
        if (error == std::errc() && end == name.data() + name.size() && entry.is_directory())
            numbers.push_back(number);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::string ReadWhole(dbase::FileLayer& files, const std::filesystem::path& path)
{
    const std::unique_ptr<dbase::File> file = files.Open(path, dbase::OpenMode::ReadOnly);
    std::string bytes(file->Size(), '\0');
    bytes.resize(file->ReadAt(0, bytes.data(), bytes.size()));
    return bytes;
}

void WriteSynced(dbase::FileLayer& files, const std::filesystem::path& path, const std::string& bytes)
{
    const std::unique_ptr<dbase::File> file = files.Open(path, dbase::OpenMode::CreateTruncate);
    file->WriteAt(0, bytes.data(), bytes.size());
    file->Sync();
}

std::uint64_t Checksum(std::string_view bytes)
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (unsigned char c : bytes)
        hash = (hash ^ c) * 0x100000001b3ull;
    return hash;
}

// The table's files that exist: the data file, then its memo file and index
// ("dbf", "dbt", "mdx"), each found whatever the letter case of its name.
struct TableFile {
    std::string_view kind;
    std::filesystem::path path;
};

std::vector<TableFile> TableFilesIn(dbase::FileLayer& files, const std::filesystem::path& folder,
                                    std::string_view dataFileName)
{
    const std::string stem(dataFileName.substr(0, dataFileName.rfind('.')));
    std::vector<TableFile> found;
    for (std::string_view kind : {"dbf", "dbt", "mdx"})
        if (auto path = dbase::FindFileIgnoringCase(files, folder, stem + "." + std::string(kind)))
            found.push_back({kind, *path});
    return found;
}

std::string SummaryLine(std::string_view kind, std::string_view bytes)
{
    std::ostringstream line;
    line << kind << ' ' << bytes.size() << ' ' << std::hex << Checksum(bytes) << '\n';
    return line.str();
}

// What "export.done" holds for these contents.
std::string Summary(const dbase::TableFileContents& contents)
{
    std::string summary = SummaryLine("dbf", contents.data);
    if (contents.memo)
        summary += SummaryLine("dbt", *contents.memo);
    if (contents.index)
        summary += SummaryLine("mdx", *contents.index);
    return summary;
}

}  // namespace

int ReadBackupGenerations(const std::filesystem::path& settingsFile)
{
    const int generations = IniFile(settingsFile).ReadInteger(kBackupsFolderName, "Generations", kDefaultBackupGenerations);
    return std::clamp(generations, 0, 100);
}

std::filesystem::path KeepBackup(dbase::FileLayer& files, const std::filesystem::path& folder,
                                 std::string_view dataFileName)
{
    const std::vector<std::uint64_t> existing = Generations(folder);
    const std::filesystem::path generation =
        BackupsFolder(folder) / std::to_string(existing.empty() ? 1 : existing.back() + 1);
    std::filesystem::create_directories(generation);
    for (const TableFile& file : TableFilesIn(files, folder, dataFileName))
        WriteSynced(files, generation / file.path.filename(), ReadWhole(files, file.path));
    files.SyncFolder(generation);
    files.SyncFolder(BackupsFolder(folder));
    return generation;
}

void RecordExportDone(dbase::FileLayer& files, const std::filesystem::path& generation,
                      const std::filesystem::path& folder, std::string_view dataFileName, int generations)
{
    std::string summary;
    for (const TableFile& file : TableFilesIn(files, folder, dataFileName))
        summary += SummaryLine(file.kind, ReadWhole(files, file.path));
    WriteSynced(files, generation / std::string(kDoneFileName), summary);
    files.SyncFolder(generation);

    const std::vector<std::uint64_t> numbers = Generations(folder);
    const std::size_t keep = static_cast<std::size_t>(std::max(generations, 1));
    for (std::size_t i = 0; i + keep < numbers.size(); ++i)
        DiscardBackup(BackupsFolder(folder) / std::to_string(numbers[i]));
}

void DiscardBackup(const std::filesystem::path& generation)
{
    std::error_code ignored;
    std::filesystem::remove_all(generation, ignored);
}

void RestoreNewestBackup(dbase::FileLayer& files, const std::filesystem::path& folder, std::string_view dataFileName)
{
    std::optional<std::filesystem::path> newest;
    for (std::uint64_t number : Generations(folder)) {
        const std::filesystem::path generation = BackupsFolder(folder) / std::to_string(number);
        if (files.Exists(generation / std::string(kDoneFileName)))
            newest = generation;
    }
    if (!newest)
        throw Error("There is no export into " + folder.string() + " to undo");

    dbase::TableFileContents earlier;
    const std::vector<TableFile> kept = TableFilesIn(files, *newest, dataFileName);
    for (const TableFile& file : kept) {
        std::string bytes = ReadWhole(files, file.path);
        if (file.kind == "dbf")
            earlier.data = std::move(bytes);
        else if (file.kind == "dbt")
            earlier.memo = std::move(bytes);
        else
            earlier.index = std::move(bytes);
    }
    if (kept.empty() || kept.front().kind != "dbf")
        throw Error("The backup " + newest->string() + " holds no data file");
    const std::string done = ReadWhole(files, *newest / std::string(kDoneFileName));
    const bool restored = dbase::RestoreTableFiles(files, folder, dataFileName, earlier,
                                                   [&](const dbase::TableFileContents& current) {
                                                       return Summary(current) == done;
                                                   });
    if (!restored)
        throw Error("The price list in " + folder.string() +
                    " has changed since the last export, so that export can no longer be undone");
    DiscardBackup(*newest);
}

}  // namespace korvel
