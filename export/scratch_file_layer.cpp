/*
 * Tracks a dry run's file system in three collections: files_ for paths with their shared
 * ScratchBytes, hidden_ for paths whose disk entries count as gone, and folders_ for folders made
 * in memory. Every query consults these before the base layer. A disk file gets its ScratchBytes
 * on the first Find and keeps it in files_, so later opens share its writes.
 */
#include "export/scratch_file_layer.h"

#include <random>

#include "common/error.h"

namespace korvel {

ScratchFileLayer::ScratchFileLayer(dbase::FileLayer& base, const std::atomic<bool>* stop,
                                   std::filesystem::path spillFolder)
    : base_(base), stop_(stop), spillFolder_(std::move(spillFolder))
{
}

std::unique_ptr<dbase::File> ScratchFileLayer::MakeSpill()
{
    // The process-wide counter and a random number keep spill file names from repeating.
    static std::atomic<unsigned> made{0};
    std::random_device random;
    const std::filesystem::path path = spillFolder_ / ("korvel-dry-run-" + std::to_string(random()) + "-" +
                                                       std::to_string(++made) + ".tmp");
    std::unique_ptr<dbase::File> spill = base_.Open(path, dbase::OpenMode::CreateTruncate);
    base_.Remove(path);  // nothing is left behind, however the dry run ends
    return spill;
}

std::shared_ptr<ScratchBytes> ScratchFileLayer::Find(const std::filesystem::path& path)
{
    if (auto found = files_.find(path); found != files_.end())
        return found->second;
    // A hidden path stays missing even though the disk still has it. Otherwise the disk file is
    // opened read-only, so the base is only ever read.
    if (hidden_.count(path) != 0 || !base_.Exists(path))
        return nullptr;
    auto bytes = std::make_shared<ScratchBytes>(base_.Open(path, dbase::OpenMode::ReadOnly), [this] { return MakeSpill(); });
    files_.emplace(path, bytes);
    return bytes;
}

std::unique_ptr<dbase::File> ScratchFileLayer::Open(const std::filesystem::path& path, dbase::OpenMode mode)
{
    ThrowIfStopped(stop_);
    std::shared_ptr<ScratchBytes> bytes;
    if (mode == dbase::OpenMode::CreateTruncate) {
        // operator[] adds an empty entry for a new path. An entry in files_ takes precedence over
        // hidden_ in Exists, KindOf and ListFolder, so recreating a removed file needs no
        // unhiding.
        std::shared_ptr<ScratchBytes>& held = files_[path];
        if (held)
            held->Truncate(0);  // handles already open see it emptied, as on disk
        else
            held = std::make_shared<ScratchBytes>(nullptr, [this] { return MakeSpill(); });
        bytes = held;
    } else {
        bytes = Find(path);
        if (!bytes)
            throw Error("Cannot open file " + path.string());
    }
    // Only ReadOnly gives a handle that refuses writes. Every other mode opens the shared bytes
    // writably.
    return OpenScratchBytes(std::move(bytes), path, mode == dbase::OpenMode::ReadOnly, stop_);
}

bool ScratchFileLayer::Exists(const std::filesystem::path& path)
{
    return files_.count(path) != 0 || (hidden_.count(path) == 0 && base_.Exists(path));
}

void ScratchFileLayer::Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    // Find runs first so that a file still only on disk can be renamed. The old name is hidden,
    // and an existing entry at `to` is replaced.
    std::shared_ptr<ScratchBytes> bytes = Find(from);
    if (!bytes)
        throw Error("Cannot rename file " + from.string());
    files_.erase(from);
    files_[to] = std::move(bytes);
    hidden_.insert(from);
    hidden_.erase(to);
}

void ScratchFileLayer::Remove(const std::filesystem::path& path)
{
    // Removing a path that exists nowhere is not an error, because it is only hidden.
    files_.erase(path);
    hidden_.insert(path);
}

std::vector<std::string> ScratchFileLayer::ListFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    // A folder made in memory lists only the files_ entries under it. Any other folder lists the
    // base layer's names, minus hidden names and those that files_ also holds, followed by the
    // files_ entries.
    if (folders_.count(folder) != 0) {
        for (const auto& [path, bytes] : files_)
            if (path.parent_path() == folder)
                names.push_back(path.filename().string());
        return names;
    }
    for (std::string& name : base_.ListFolder(folder))
        if (hidden_.count(folder / name) == 0 && files_.count(folder / name) == 0)
            names.push_back(std::move(name));
    for (const auto& [path, bytes] : files_)
        if (path.parent_path() == folder)
            names.push_back(path.filename().string());
    return names;
}

dbase::PathKind ScratchFileLayer::KindOf(const std::filesystem::path& path)
{
    if (files_.count(path) != 0)
        return dbase::PathKind::File;
    if (folders_.count(path) != 0)
        return dbase::PathKind::Folder;
    return hidden_.count(path) != 0 ? dbase::PathKind::Missing : base_.KindOf(path);
}

bool ScratchFileLayer::CreateFolder(const std::filesystem::path& folder)
{
    // Creation fails on any existing path, whether file or folder.
    if (KindOf(folder) != dbase::PathKind::Missing)
        return false;
    folders_.insert(folder);
    hidden_.erase(folder);
    return true;
}

bool ScratchFileLayer::RemoveEmptyFolder(const std::filesystem::path& folder)
{
    // The path is hidden once it lists nothing, without checking that it is a folder.
    if (!ListFolder(folder).empty())
        return false;
    folders_.erase(folder);
    hidden_.insert(folder);
    return true;
}

void ScratchFileLayer::SyncFolder(const std::filesystem::path&) {}

}  // namespace korvel
