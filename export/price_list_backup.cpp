#include "export/price_list_backup.h"

#include <algorithm>
#include <charconv>
#include <cstring>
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

// A price list can be large: its files are copied and summed a chunk at a time.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// Calls `use` with the file's bytes, chunk by chunk (each but the last kChunk long).
template <class Use>
void ForEachChunk(dbase::FileLayer& files, const std::filesystem::path& path, Use use)
{
    const std::unique_ptr<dbase::File> file = files.Open(path, dbase::OpenMode::ReadOnly);
    std::string chunk(kChunk, '\0');
    std::uint64_t offset = 0;
    while (const std::size_t read = file->ReadAt(offset, chunk.data(), chunk.size())) {
        use(std::string_view(chunk.data(), read));
        offset += read;
    }
}

// Calls `copied` with the length of each chunk once it is written.
template <class Copied>
void CopySynced(dbase::FileLayer& files, const std::filesystem::path& from, const std::filesystem::path& to,
                Copied copied)
{
    const std::unique_ptr<dbase::File> copy = files.Open(to, dbase::OpenMode::CreateTruncate);
    std::uint64_t offset = 0;
    ForEachChunk(files, from, [&](std::string_view bytes) {
        copy->WriteAt(offset, bytes.data(), bytes.size());
        offset += bytes.size();
        copied(bytes.size());
    });
    copy->Sync();
}

// A 64-bit FNV-1a style sum taken eight bytes a step, to tell whether a file
// changed (not against tampering). Bytes may be added in pieces whose lengths,
// but for the last, are multiples of eight.
class Checksum {
public:
    void Add(std::string_view bytes)
    {
        std::size_t i = 0;
        for (; i + 8 <= bytes.size(); i += 8) {
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, sizeof word);
            hash_ = (hash_ ^ word) * kPrime;
        }
        for (; i < bytes.size(); ++i)
            hash_ = (hash_ ^ static_cast<unsigned char>(bytes[i])) * kPrime;
        size_ += bytes.size();
    }
    std::uint64_t Size() const { return size_; }
    std::uint64_t Hash() const { return hash_; }

private:
    static constexpr std::uint64_t kPrime = 0x100000001b3ull;
    std::uint64_t hash_ = 0xcbf29ce484222325ull;
    std::uint64_t size_ = 0;
};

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

std::string SummaryLine(std::string_view kind, const Checksum& sum)
{
    std::ostringstream line;
    line << kind << ' ' << sum.Size() << ' ' << std::hex << sum.Hash() << '\n';
    return line.str();
}

std::string SummaryLine(std::string_view kind, std::string_view bytes)
{
    Checksum sum;
    sum.Add(bytes);
    return SummaryLine(kind, sum);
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
                                 std::string_view dataFileName, const dbase::RowProgress& progress)
{
    const std::vector<std::uint64_t> existing = Generations(folder);
    const std::filesystem::path generation =
        BackupsFolder(folder) / std::to_string(existing.empty() ? 1 : existing.back() + 1);
    std::filesystem::create_directories(generation);
    try {
        const std::vector<TableFile> tableFiles = TableFilesIn(files, folder, dataFileName);
        std::uint64_t total = 0;
        if (progress)
            for (const TableFile& file : tableFiles)
                total += files.Open(file.path, dbase::OpenMode::ReadOnly)->Size();
        std::uint64_t done = 0;
        for (const TableFile& file : tableFiles)
            CopySynced(files, file.path, generation / file.path.filename(), [&](std::size_t bytes) {
                done += bytes;
                if (progress)
                    progress(static_cast<std::size_t>(done), static_cast<std::size_t>(total));
            });
        files.SyncFolder(generation);
        files.SyncFolder(BackupsFolder(folder));
    } catch (...) {
        DiscardBackup(generation);
        throw;
    }
    return generation;
}

void RecordExportDone(dbase::FileLayer& files, const std::filesystem::path& generation,
                      const std::filesystem::path& folder, std::string_view dataFileName, int generations)
{
    std::string summary;
    for (const TableFile& file : TableFilesIn(files, folder, dataFileName)) {
        Checksum sum;
        ForEachChunk(files, file.path, [&](std::string_view bytes) { sum.Add(bytes); });
        summary += SummaryLine(file.kind, sum);
    }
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
