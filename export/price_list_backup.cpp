/*
 * Keeps numbered backup generations in a folder beside the price list. NewGeneration picks a
 * number above every numeric name already there, makes that folder with its marker, and removes it
 * again unless Kept() is called. OwnGenerations lists only the folders that strictly look like
 * this program's, sorted by number. NewestKeptChange uses that list to find the newest kept
 * journal, and PruneGenerations uses it to delete incomplete and surplus generations.
 * HasEarlierBackups looks only for the older kind's done file.
 */
#include "export/price_list_backup.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/error.h"
#include "common/whole_number_text.h"
#include "dbase/kept_change.h"
#include "settings/ini_file.h"

namespace korvel {

namespace {

constexpr std::string_view kKeptJournalName = "undo.jnl";
constexpr std::string_view kEarlierDoneFile = "export.done";
// Generation numbers stay far from overflowing anything that reads them.
constexpr std::size_t kLongestNumber = 18;
// The most generations kept, whatever the settings file says, so that a
// damaged file cannot fill the disk.
constexpr int kMostBackupGenerations = 100;

std::filesystem::path BackupsFolder(const std::filesystem::path& priceListFolder)
{
    return priceListFolder / std::string(kBackupsFolderName);
}

// The number a generation's name stands for: digits only, no leading zero.
std::optional<std::uint64_t> GenerationNumber(const std::string& name)
{
    // The length is checked before parsing, so a 19-digit name is refused without any conversion.
    if (name.size() > kLongestNumber)
        return std::nullopt;
    const std::optional<std::uint64_t> number = ReadCanonicalWholeNumber(name);
    // An empty optional compares unequal to 0 and is returned as it is. Only a parsed 0 is
    // refused, so generations count from 1.
    if (number == 0u)
        return std::nullopt;
    return number;
}

struct Generation {
    std::uint64_t number = 0;
    std::filesystem::path folder;
    bool holdsKeptChange = false;
};

// These are the only names a generation may hold. Any other entry makes OwnGenerations pass the
// folder over, and RemoveGeneration then leaves it in place.
std::array<std::string, 4> OwnFileNames()
{
    const std::filesystem::path journal(kKeptJournalName);
    return {std::string(dbase::kKeptChangeMarker), journal.string(), dbase::GuardPathOf(journal).string(),
            dbase::GuardPathOf(journal).string() + ".new"};
}

// The generations this program made, oldest first: real folders with a strict
// name, the marker, and nothing but a generation's own files.
std::vector<Generation> OwnGenerations(dbase::FileLayer& files, const std::filesystem::path& priceListFolder)
{
    const std::filesystem::path backups = BackupsFolder(priceListFolder);
    std::vector<Generation> generations;
    // A link the user put there is followed to find generations, never to remove anything.
    const dbase::PathKind kind = files.KindOf(backups);
    // A missing backups folder, or a plain file by that name, means there are no generations.
    if (kind != dbase::PathKind::Folder && kind != dbase::PathKind::Link)
        return generations;
    const std::array<std::string, 4> own = OwnFileNames();
    for (const std::string& name : files.ListFolder(backups)) {
        const std::optional<std::uint64_t> number = GenerationNumber(name);
        const std::filesystem::path folder = backups / name;
        // Only real folders with a strict number count; a link named like a generation is skipped.
        if (!number || files.KindOf(folder) != dbase::PathKind::Folder)
            continue;
        bool ours = true;
        bool marked = false;
        for (const std::string& entry : files.ListFolder(folder)) {
            // A folder is ours only when every entry is an own name and the marker is a plain
            // file. An empty folder has no marker and is skipped.
            ours = ours && std::find(own.begin(), own.end(), entry) != own.end();
            marked = marked || (entry == dbase::kKeptChangeMarker &&
                                files.KindOf(folder / entry) == dbase::PathKind::File);
        }
        if (!ours || !marked)
            continue;
        // Anything by the journal's or the guard's name: the undo checks what it is.
        const std::filesystem::path journal = folder / std::string(kKeptJournalName);
        const bool kept = files.KindOf(journal) != dbase::PathKind::Missing ||
                          files.KindOf(dbase::GuardPathOf(journal)) != dbase::PathKind::Missing;
        generations.push_back({*number, folder, kept});
    }
    // Sorted by number rather than by name, so "10" comes after "9".
    std::sort(generations.begin(), generations.end(),
              [](const Generation& a, const Generation& b) { return a.number < b.number; });
    return generations;
}

void RemoveGeneration(dbase::FileLayer& files, const Generation& generation)
{
    // Only plain files with the own names are removed. The folder goes only if that leaves it
    // empty.
    for (const std::string& name : OwnFileNames())
        if (files.KindOf(generation.folder / name) == dbase::PathKind::File)
            files.Remove(generation.folder / name);
    files.RemoveEmptyFolder(generation.folder);
}

}  // namespace

int ReadBackupGenerations(const std::filesystem::path& settingsFile)
{
    const int generations = IniFile(settingsFile).ReadInteger(kBackupsFolderName, "Generations", kDefaultBackupGenerations);
    // For example, 250 becomes 100 and -5 becomes 0.
    return std::clamp(generations, 0, kMostBackupGenerations);
}

NewGeneration::NewGeneration(dbase::FileLayer& files, const std::filesystem::path& priceListFolder)
    : files_(files), backups_(BackupsFolder(priceListFolder))
{
    const std::filesystem::path& backups = backups_;
    // The folder is never created through a link. madeBackupsFolder_ keeps CreateFolder's result,
    // and only that lets Discard remove the backups folder.
    madeBackupsFolder_ = files.KindOf(backups) != dbase::PathKind::Link && files.CreateFolder(backups);
    try {
        // After every name that could be a generation, ours or not, so that none is ever reused.
        std::uint64_t highest = 0;
        // For example, generations 3 and 7 plus a foreign folder 12 give 13.
        for (const std::string& name : files.ListFolder(backups))
            if (const std::optional<std::uint64_t> number = GenerationNumber(name))
                highest = std::max(highest, *number);
        const std::string next = std::to_string(highest + 1);
        // The highest 18-digit number plus one has 19 digits, so numbering stops there.
        if (next.size() > kLongestNumber)
            throw Error("Cannot number a new backup in " + backups.string() + ": its folders' numbers are used up");
        // folder_ is set only once the folder and marker exist, so a failure before that makes
        // Discard remove only the backups folder.
        dbase::MakeKeptChangeFolder(files, backups / next);
        folder_ = backups / next;
        // Syncs the folder that holds the newly made backups folder's entry.
        if (madeBackupsFolder_)
            files.SyncFolder(priceListFolder);
    } catch (...) {
        Discard();
        throw;
    }
}

void NewGeneration::Discard() noexcept
{
    try {
        // Only the folder is used by RemoveGeneration, so the number and flag are placeholders.
        if (!folder_.empty())
            RemoveGeneration(files_, {0, folder_, false});
        if (madeBackupsFolder_)
            files_.RemoveEmptyFolder(backups_);
    } catch (const Error&) {
        // A generation without a kept change is removed by the next export.
    }
}

NewGeneration::~NewGeneration()
{
    // Without Kept(), the generation and any backups folder this object made are removed.
    if (!kept_)
        Discard();
}

std::string NewGeneration::KeptJournal() const
{
    // The path is relative to the price list's folder and uses "/" as separator.
    return std::string(kBackupsFolderName) + "/" + folder_.filename().string() + "/" + std::string(kKeptJournalName);
}

std::optional<std::string> NewestKeptChange(dbase::FileLayer& files, const std::filesystem::path& priceListFolder)
{
    const std::vector<Generation> generations = OwnGenerations(files, priceListFolder);
    // Walks newest first and skips generations without a journal or guard.
    for (auto it = generations.rbegin(); it != generations.rend(); ++it)
        if (it->holdsKeptChange)
            return std::string(kBackupsFolderName) + "/" + it->folder.filename().string() + "/" +
                   std::string(kKeptJournalName);
    return std::nullopt;
}

bool HasEarlierBackups(dbase::FileLayer& files, const std::filesystem::path& priceListFolder)
{
    const std::filesystem::path backups = BackupsFolder(priceListFolder);
    const dbase::PathKind kind = files.KindOf(backups);
    if (kind != dbase::PathKind::Folder && kind != dbase::PathKind::Link)
        return false;
    for (const std::string& name : files.ListFolder(backups))
        if (GenerationNumber(name) && files.KindOf(backups / name / std::string(kEarlierDoneFile)) == dbase::PathKind::File)
            return true;
    return false;
}

void PruneGenerations(dbase::FileLayer& files, const std::filesystem::path& priceListFolder, int generations)
{
    // Requires a real folder, so pruning never goes through a link.
    if (files.KindOf(BackupsFolder(priceListFolder)) != dbase::PathKind::Folder)
        return;
    const std::vector<Generation> own = OwnGenerations(files, priceListFolder);
    // At least one kept change always survives, even when generations is 0 or less. For example,
    // with 3 and five kept plus two unkept, the two unkept and the two oldest kept are removed.
    std::size_t keep = static_cast<std::size_t>(std::max(generations, 1));
    for (auto it = own.rbegin(); it != own.rend(); ++it) {
        if (it->holdsKeptChange && keep > 0) {
            --keep;
            continue;
        }
        RemoveGeneration(files, *it);
    }
    // Syncs the backups folder so the removals reach the disk.
    files.SyncFolder(BackupsFolder(priceListFolder));
}

}  // namespace korvel
