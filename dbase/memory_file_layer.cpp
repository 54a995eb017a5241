#include "dbase/memory_file_layer.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"

namespace korvel::dbase {

namespace {

class MemoryFile : public File {
public:
    MemoryFile(std::shared_ptr<std::string> content, std::uint64_t largestFile)
        : content_(std::move(content)), largestFile_(largestFile)
    {
    }

    std::uint64_t Size() override { return content_->size(); }

    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        if (offset >= content_->size())
            return 0;
        std::size_t count = std::min<std::uint64_t>(size, content_->size() - offset);
        std::memcpy(data, content_->data() + offset, count);
        return count;
    }

    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        if (offset + size > largestFile_)
            throw Error("Unable to write beyond the memory file's limit");
        if (content_->size() < offset + size)
            content_->resize(offset + size);
        std::memcpy(content_->data() + offset, data, size);
    }

    void Truncate(std::uint64_t size) override
    {
        if (size > largestFile_)
            throw Error("Unable to grow beyond the memory file's limit");
        content_->resize(size);
    }

    void Sync() override {}
    bool TryLock(bool) override { return true; }
    void Unlock() override {}

private:
    std::shared_ptr<std::string> content_;
    std::uint64_t largestFile_;  // a damaged header can ask for a write far away; keep memory bounded
};

}  // namespace

void MemoryFileLayer::Put(const std::filesystem::path& path, std::string content)
{
    files_[path] = std::make_shared<std::string>(std::move(content));
}

std::string& MemoryFileLayer::Bytes(const std::filesystem::path& path)
{
    return *files_.at(path);
}

std::unique_ptr<File> MemoryFileLayer::Open(const std::filesystem::path& path, OpenMode mode)
{
    auto file = files_.find(path);
    if (mode == OpenMode::CreateTruncate) {
        Put(path, "");
        file = files_.find(path);
    } else if (file == files_.end()) {
        throw Error("Cannot open file " + path.string());
    }
    return std::make_unique<MemoryFile>(file->second, largestFile_);
}

bool MemoryFileLayer::Exists(const std::filesystem::path& path)
{
    return files_.count(path) != 0;
}

void MemoryFileLayer::Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    auto file = files_.find(from);
    if (file == files_.end())
        throw Error("Cannot rename file " + from.string());
    files_[to] = file->second;
    files_.erase(from);
}

void MemoryFileLayer::Remove(const std::filesystem::path& path)
{
    files_.erase(path);
}

std::vector<std::string> MemoryFileLayer::ListFolder(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    for (const auto& [path, content] : files_)
        if (path.parent_path() == folder)
            names.push_back(path.filename().string());
    return names;
}

void MemoryFileLayer::SyncFolder(const std::filesystem::path&) {}

std::vector<std::filesystem::path> MemoryFileLayer::Paths() const
{
    std::vector<std::filesystem::path> paths;
    for (const auto& [path, content] : files_)
        paths.push_back(path);
    return paths;
}

}  // namespace korvel::dbase
