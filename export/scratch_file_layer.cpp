#include "export/scratch_file_layer.h"

#include <algorithm>
#include <cstdint>

namespace korvel {

namespace {

// A price list's data file may be far larger than a damaged file is allowed to grow in a fuzz run.
constexpr std::uint64_t kLargestScratchFile = std::uint64_t{1} << 40;

std::string ReadWhole(dbase::File& file)
{
    std::string content(file.Size(), '\0');
    content.resize(file.ReadAt(0, content.data(), content.size()));
    return content;
}

}  // namespace

ScratchFileLayer::ScratchFileLayer(dbase::FileLayer& base) : base_(base), changed_(kLargestScratchFile) {}

void ScratchFileLayer::TakeIntoMemory(const std::filesystem::path& path)
{
    if (changed_.Exists(path) || hidden_.count(path) != 0 || !base_.Exists(path))
        return;
    changed_.Put(path, ReadWhole(*base_.Open(path, dbase::OpenMode::ReadOnly)));
}

std::unique_ptr<dbase::File> ScratchFileLayer::Open(const std::filesystem::path& path, dbase::OpenMode mode)
{
    if (mode == dbase::OpenMode::CreateTruncate) {
        hidden_.erase(path);
        return changed_.Open(path, mode);
    }
    if (changed_.Exists(path))
        return changed_.Open(path, mode);
    if (mode == dbase::OpenMode::ReadOnly && hidden_.count(path) == 0)
        return base_.Open(path, mode);
    TakeIntoMemory(path);
    return changed_.Open(path, mode);  // a hidden or missing file fails here as on disk
}

bool ScratchFileLayer::Exists(const std::filesystem::path& path)
{
    return changed_.Exists(path) || (hidden_.count(path) == 0 && base_.Exists(path));
}

void ScratchFileLayer::Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    TakeIntoMemory(from);
    changed_.Rename(from, to);
    hidden_.insert(from);
    hidden_.erase(to);
}

void ScratchFileLayer::Remove(const std::filesystem::path& path)
{
    changed_.Remove(path);
    hidden_.insert(path);
}

std::vector<std::string> ScratchFileLayer::ListFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (std::string& name : base_.ListFolder(folder))
        if (hidden_.count(folder / name) == 0 && !changed_.Exists(folder / name))
            names.push_back(std::move(name));
    for (std::string& name : changed_.ListFolder(folder))
        names.push_back(std::move(name));
    return names;
}

void ScratchFileLayer::SyncFolder(const std::filesystem::path&) {}

}  // namespace korvel
