#include "export/scratch_file_layer.h"

#include <algorithm>
#include <cstdint>

#include "common/error.h"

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

// A disk file opened for reading that turns to the memory copy once there is
// one, so that a reader opened before a write (an open that then undoes a
// journal, say) sees what the write did, as it would on disk.
class ScratchFileLayer::ReadingFile final : public dbase::File {
public:
    ReadingFile(ScratchFileLayer& layer, std::filesystem::path path, std::unique_ptr<dbase::File> disk)
        : layer_(layer), path_(std::move(path)), disk_(std::move(disk))
    {
    }

    std::uint64_t Size() override { return Current().Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        return Current().ReadAt(offset, data, size);
    }
    void WriteAt(std::uint64_t, const void*, std::size_t) override { RefuseWrite(); }
    void Truncate(std::uint64_t) override { RefuseWrite(); }
    void Sync() override {}
    bool TryLock(bool) override { return true; }
    void Unlock() override {}

private:
    [[noreturn]] void RefuseWrite() const { throw Error("Cannot write to " + path_.string() + ": it is open for reading"); }

    dbase::File& Current()
    {
        if (!memory_ && layer_.changed_.Exists(path_))
            memory_ = layer_.changed_.Open(path_, dbase::OpenMode::ReadWrite);
        return memory_ ? *memory_ : *disk_;
    }

    ScratchFileLayer& layer_;
    std::filesystem::path path_;
    std::unique_ptr<dbase::File> disk_;
    std::unique_ptr<dbase::File> memory_;
};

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
        return std::make_unique<ReadingFile>(*this, path, base_.Open(path, mode));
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
