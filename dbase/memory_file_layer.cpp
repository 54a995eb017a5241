/*
 * Keeps every file as a shared Node (bytes plus a modification time) in a map keyed by path, and
 * Open hands out MemoryFile handles that point at that same Node, so a write through any handle is
 * seen at once by other handles and by Bytes(). Folders are not stored with files: a path is a
 * folder when CreateFolder recorded it or when some file or recorded folder lies below it, which
 * HoldsAnything works out element by element through IsUnder. Writes and truncations check the
 * layer's size limit before touching the bytes, and they stamp the node from one counter shared by
 * all files. Rename moves the node pointer, so open handles follow the file to its new path;
 * Remove only drops the map entry, and open handles keep their node alive.
 */
#include "dbase/memory_file_layer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "common/error.h"

namespace korvel::dbase {

namespace {

// One clock for every memory file, so that no two writes share a time.
std::int64_t NextWriteTime()
{
    // Pre-incrementing makes the first stamp 1, so a file that has been written never shows a
    // Node's default time of 0, and the atomic keeps stamps distinct across threads.
    static std::atomic<std::int64_t> clock{0};
    return ++clock;
}

class MemoryFile : public File {
public:
    // The handle shares the node with the layer's map and copies the size limit when it is opened.
    MemoryFile(std::shared_ptr<MemoryFileLayer::Node> node, std::uint64_t largestFile)
        : node_(std::move(node)), largestFile_(largestFile)
    {
    }

    std::uint64_t Size() override { return node_->bytes.size(); }

    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        const std::string& bytes = node_->bytes;
        // Reading at or past the end returns 0 bytes instead of throwing.
        if (offset >= bytes.size())
            return 0;
        // Reads are clipped to the bytes that exist: with 10 bytes, offset 8 and size 5 give a
        // count of 2.
        std::size_t count = std::min<std::uint64_t>(size, bytes.size() - offset);
        std::memcpy(data, bytes.data() + offset, count);
        return count;
    }

    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        // The limit is checked before resizing, so a rejected write leaves the bytes and the time
        // unchanged.
        if (offset + size > largestFile_)
            throw Error("Unable to write beyond the memory file's limit");
        std::string& bytes = node_->bytes;
        // A write past the end grows the file and fills the gap with zero bytes: writing 2 bytes
        // at offset 10 into a 4-byte file gives 12 bytes, with bytes 4 to 9 zero.
        if (bytes.size() < offset + size)
            bytes.resize(offset + size);
        std::memcpy(bytes.data() + offset, data, size);
        node_->modificationTime = NextWriteTime();
    }

    void Truncate(std::uint64_t size) override
    {
        if (size > largestFile_)
            throw Error("Unable to grow beyond the memory file's limit");
        // The time moves only when the size really changes, so truncating to the current size
        // leaves the stamp as it is.
        if (size != node_->bytes.size())
            node_->modificationTime = NextWriteTime();
        node_->bytes.resize(size);
    }

    void Sync() override {}
    std::int64_t ModificationTime() override { return node_->modificationTime; }
    void SetModificationTime(std::int64_t time) override { node_->modificationTime = time; }
    // Locking always succeeds and records nothing, so two handles can both hold a lock on one
    // file.
    bool TryLock(bool) override { return true; }
    void Unlock() override {}

private:
    std::shared_ptr<MemoryFileLayer::Node> node_;
    std::uint64_t largestFile_;  // a damaged header can ask for a write far away; keep memory bounded
};

// Compares paths element by element, so "a/b/c" lies under "a/b" but "a/bc" does not, and a path
// never lies under itself.
bool IsUnder(const std::filesystem::path& path, const std::filesystem::path& folder)
{
    auto [end, unused] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end() && path != folder;
}

}  // namespace

// Put always installs a new node, so handles opened before on this path keep the old node and stop
// seeing the file.
void MemoryFileLayer::Put(const std::filesystem::path& path, std::string content)
{
    auto node = std::make_shared<Node>();
    node->bytes = std::move(content);
    node->modificationTime = NextWriteTime();
    files_[path] = std::move(node);
}

// Editing through this reference does not move the modification time.
std::string& MemoryFileLayer::Bytes(const std::filesystem::path& path)
{
    return files_.at(path)->bytes;
}

const std::string& MemoryFileLayer::Bytes(const std::filesystem::path& path) const
{
    return files_.at(path)->bytes;
}

std::unique_ptr<File> MemoryFileLayer::Open(const std::filesystem::path& path, OpenMode mode)
{
    auto file = files_.find(path);
    // CreateTruncate replaces any existing file with a fresh empty node, and the lookup is
    // repeated because the earlier iterator may have been end(); every other mode needs the file
    // to exist.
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
    return KindOf(path) != PathKind::Missing;
}

void MemoryFileLayer::Rename(const std::filesystem::path& from, const std::filesystem::path& to)
{
    auto file = files_.find(from);
    if (file == files_.end())
        throw Error("Cannot rename file " + from.string());
    // Any file already at `to` is replaced; the moved node keeps its bytes and its time.
    files_[to] = file->second;
    files_.erase(from);
}

void MemoryFileLayer::Remove(const std::filesystem::path& path)
{
    // Removing a missing path does nothing, and recorded folders are not touched.
    files_.erase(path);
}

std::vector<std::string> MemoryFileLayer::ListFolder(const std::filesystem::path& folder)
{
    std::set<std::string> names;
    // For a file anywhere below the folder, the name taken is the element right after the folder's
    // own elements, so folder "d" with file "d/x/y.dbf" lists "x"; the set removes repeats and
    // sorts the names.
    for (const auto& [path, node] : files_)
        if (IsUnder(path, folder))
            names.insert(std::next(path.begin(), std::distance(folder.begin(), folder.end()))->string());
    // Recorded folders are listed only when they are direct children of `folder`.
    for (const std::filesystem::path& made : folders_)
        if (made.parent_path() == folder)
            names.insert(made.filename().string());
    return {names.begin(), names.end()};
}

PathKind MemoryFileLayer::KindOf(const std::filesystem::path& path)
{
    // A file at the path wins over a recorded folder of the same name.
    if (files_.count(path) != 0)
        return PathKind::File;
    return folders_.count(path) != 0 || HoldsAnything(path) ? PathKind::Folder : PathKind::Missing;
}

bool MemoryFileLayer::CreateFolder(const std::filesystem::path& folder)
{
    if (files_.count(folder) != 0)
        throw Error("Cannot make the folder " + folder.string() + ": a file has that name");
    // Returns false when the folder already exists, whether it was recorded or is implied by what
    // lies below it.
    if (KindOf(folder) == PathKind::Folder)
        return false;
    folders_.insert(folder);
    return true;
}

bool MemoryFileLayer::RemoveEmptyFolder(const std::filesystem::path& folder)
{
    if (HoldsAnything(folder))
        return false;
    // Returns true only for a recorded folder; a folder that exists only through its contents has
    // been refused above.
    return folders_.erase(folder) != 0;
}

void MemoryFileLayer::SyncFolder(const std::filesystem::path&) {}

// Scans every file and every recorded folder, so its cost grows with everything the layer holds.
bool MemoryFileLayer::HoldsAnything(const std::filesystem::path& folder) const
{
    for (const auto& [path, node] : files_)
        if (IsUnder(path, folder))
            return true;
    for (const std::filesystem::path& made : folders_)
        if (IsUnder(made, folder))
            return true;
    return false;
}

std::vector<std::filesystem::path> MemoryFileLayer::Paths() const
{
    std::vector<std::filesystem::path> paths;
    // The map keeps paths sorted, so the list comes out in path order and leaves out folders.
    for (const auto& [path, node] : files_)
        paths.push_back(path);
    return paths;
}

}  // namespace korvel::dbase
