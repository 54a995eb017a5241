#pragma once

// All file access of the dBASE engine goes through this small layer, so that a
// test can replace it: make the n-th call fail, or stop the "process" there, and
// check what is left on disk. Every operation reports failure by throwing
// korvel::Error with a message that names the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::dbase {

enum class OpenMode {
    ReadOnly,          // existing file, reading only
    ReadWrite,         // existing file, reading and writing
    CreateTruncate,    // new or emptied file, reading and writing
};

// One open file. Not shared between threads.
class File {
public:
    virtual ~File() = default;
    virtual std::uint64_t Size() = 0;
    // Reads up to `size` bytes at `offset`; returns how many were read (fewer at the end).
    virtual std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) = 0;
    virtual void WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
    // Writes as WriteAt does, over bytes the caller knows: `current` holds what
    // the file holds at [offset, offset + size) now. A file that keeps the
    // original bytes of what it overwrites takes them from there instead of
    // reading them.
    virtual void Overwrite(std::uint64_t offset, const void* data, std::size_t size, const void* current)
    {
        (void)current;
        WriteAt(offset, data, size);
    }
    virtual void Truncate(std::uint64_t size) = 0;
    virtual void Sync() = 0;
    // When the file's content last changed, as a count that every write
    // moves on (nanoseconds since the epoch for a file on disk), and setting
    // it back: a change rolled back leaves the file as it found it.
    virtual std::int64_t ModificationTime() = 0;
    virtual void SetModificationTime(std::int64_t time) = 0;
    // Operating-system lock on the whole file: shared for readers, exclusive for a
    // writer. False when another process holds a conflicting lock (no waiting).
    virtual bool TryLock(bool exclusive) = 0;
    virtual void Unlock() = 0;
    // A second lock, apart from TryLock's, on what the file holds: readers share
    // it while they read, a writer holds it alone while a transaction changes
    // the file. False when another open file holds a conflicting one (no
    // waiting). Files that cannot be shared (kept in memory) always get it.
    virtual bool TryLockContents(bool exclusive)
    {
        (void)exclusive;
        return true;
    }
    virtual void UnlockContents() {}
};

// What a name in a folder stands for, its symbolic link itself, not what the link leads to.
enum class PathKind { Missing, File, Folder, Link, Other };

class FileLayer {
public:
    virtual ~FileLayer() = default;
    virtual std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) = 0;
    virtual bool Exists(const std::filesystem::path& path) = 0;
    virtual void Rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
    virtual void Remove(const std::filesystem::path& path) = 0;
    virtual std::vector<std::string> ListFolder(const std::filesystem::path& folder) = 0;
    virtual PathKind KindOf(const std::filesystem::path& path) = 0;
    // Makes a folder in an existing one; false when a folder of that name is there already.
    virtual bool CreateFolder(const std::filesystem::path& folder) = 0;
    // Removes a folder that holds nothing; false when it holds something.
    virtual bool RemoveEmptyFolder(const std::filesystem::path& folder) = 0;
    // Makes a completed rename or remove in `folder` durable.
    virtual void SyncFolder(const std::filesystem::path& folder) = 0;
    // The path with every symbolic link resolved, so that one file has one
    // path whatever link reaches it; `path` itself where nothing is linked.
    virtual std::filesystem::path RealPath(const std::filesystem::path& path) { return path; }
};

// The operating system's files. On POSIX systems: descriptors, pread/pwrite
// (large writes start their write-back at once where the system offers it),
// fsync, and flock() for TryLock (locks belong to the open file, so two opens
// in one process exclude each other as two processes do). On Windows: handles
// shared for reading, writing and deleting, FlushFileBuffers, renames written
// through, and both locks as LockFileEx bytes far past any data (a handle's
// lock, so two opens in one process exclude each other there too).
FileLayer& RealFileLayer();

// The entry `name` of `folder` through `files`, matched without regard to ASCII
// letter case (an exact match wins); empty when there is none.
std::optional<std::filesystem::path> FindFileIgnoringCase(FileLayer& files, const std::filesystem::path& folder,
                                                          std::string_view name);

}  // namespace korvel::dbase
