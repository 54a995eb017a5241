// The real file layer: POSIX calls, every failure turned into korvel::Error
// naming the file and the system's reason.

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/error.h"
#include "dbase/file_layer.h"

namespace korvel::dbase {
namespace {

// Why a file operation failed, in words that tell the user what to do where
// the cause is a common one; the system's own text otherwise.
std::string Reason()
{
    // Saved before anything else runs, so every case below tests the code of the call that failed.
    const int error = errno;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "the disk is full; make room on it and try again";
    case EACCES:
    case EPERM:
        return "access is denied; check that you may change files in that folder";
    case EROFS:
        return "the disk is read-only";
    case EBUSY:
    case ETXTBSY:
        return "it is in use by another program; close it there and try again";
    case EIO:
        return "the disk could not be read or written; check the disk or the network connection and try again";
    default:
        return std::strerror(error);
    }
}

// Owns its descriptor and closes it on destruction; copying is deleted, so the descriptor is
// closed once.
class PosixFile final : public File {
public:
    PosixFile(int descriptor, std::filesystem::path path) : descriptor_(descriptor), path_(std::move(path)) {}
    ~PosixFile() override { ::close(descriptor_); }
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    std::uint64_t Size() override
    {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0)
            throw Error("Cannot read the size of " + path_.string() + ": " + Reason());
        return static_cast<std::uint64_t>(status.st_size);
    }

    // pread may return fewer bytes than asked, so it loops; EINTR is retried, and 0 means the end
    // of the file. A 100-byte file read for 64 bytes at offset 80 gives 20.
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        auto* bytes = static_cast<char*>(data);
        std::size_t done = 0;
        while (done < size) {
            ssize_t got = ::pread(descriptor_, bytes + done, size - done, static_cast<off_t>(offset + done));
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw Error("Cannot read " + path_.string() + ": " + Reason());
            if (got == 0)
                break;
            done += static_cast<std::size_t>(got);
        }
        return done;
    }

    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < size) {
            ssize_t put = ::pwrite(descriptor_, bytes + done, size - done, static_cast<off_t>(offset + done));
            if (put < 0 && errno == EINTR)
                continue;
            // A write of 0 bytes counts as a failure, so the loop cannot spin without progress.
            if (put <= 0)
                throw Error("Cannot write to " + path_.string() + ": " + (put < 0 ? Reason() : "no space written"));
            done += static_cast<std::size_t>(put);
        }
        // The write-back hint runs only once every byte has been written.
        StartWriteBack(offset, size);
    }

    void Truncate(std::uint64_t size) override
    {
        if (::ftruncate(descriptor_, static_cast<off_t>(size)) != 0)
            throw Error("Cannot change the size of " + path_.string() + ": " + Reason());
    }

    void Sync() override
    {
        if (::fsync(descriptor_) != 0)
            throw Error("Cannot write " + path_.string() + " to disk: " + Reason());
    }

    std::int64_t ModificationTime() override
    {
        struct stat status {};
        if (::fstat(descriptor_, &status) != 0)
            throw Error("Cannot read the time of " + path_.string() + ": " + Reason());
        // For 2 seconds and 5 nanoseconds this gives 2000000005.
        return std::int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
    }

    void SetModificationTime(std::int64_t time) override
    {
        // UTIME_OMIT leaves the access time as it is; the count is split back into seconds and
        // nanoseconds for the modification time.
        const struct timespec times[2] = {{0, UTIME_OMIT},
                                          {static_cast<time_t>(time / 1'000'000'000), static_cast<long>(time % 1'000'000'000)}};
        if (::futimens(descriptor_, times) != 0)
            throw Error("Cannot set the time of " + path_.string() + ": " + Reason());
    }

    bool TryLock(bool exclusive) override
    {
        // LOCK_NB makes flock fail at once rather than wait; EWOULDBLOCK means another open file
        // holds a conflicting lock, and EINTR is tried again.
        while (::flock(descriptor_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK)
                return false;
            if (errno != EINTR)
                throw Error("Cannot lock " + path_.string() + ": " + Reason());
        }
        return true;
    }

    void Unlock() override
    {
        if (::flock(descriptor_, LOCK_UN) != 0)
            throw Error("Cannot unlock " + path_.string() + ": " + Reason());
    }

    // An open-file-description lock on one byte far past any data: it belongs
    // to this open file as flock() does (two opens in one process exclude each
    // other) and is apart from the flock() of TryLock.
    bool TryLockContents(bool exclusive) override
    {
        struct flock lock {};
        lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t{1} << 62;
        lock.l_len = 1;
        while (::fcntl(descriptor_, F_OFD_SETLK, &lock) != 0) {
            // A conflicting lock may be reported as either EAGAIN or EACCES.
            if (errno == EAGAIN || errno == EACCES)
                return false;
            if (errno == ENOLCK || errno == EINVAL || errno == EOPNOTSUPP)
                return true;  // a file system without such locks: nothing to keep apart with
            if (errno != EINTR)
                throw Error("Cannot lock " + path_.string() + ": " + Reason());
        }
        return true;
    }

    void UnlockContents() override
    {
        struct flock lock {};
        lock.l_type = F_UNLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = off_t{1} << 62;
        lock.l_len = 1;
        ::fcntl(descriptor_, F_OFD_SETLK, &lock);
    }

private:
    // A large write (gathered records or memos) is sent on its way to the disk
    // at once, without waiting, so that the Sync() that makes it durable has
    // less left to do. Only a hint: durability still comes from Sync().
    void StartWriteBack(std::uint64_t offset, std::size_t size)
    {
#ifdef SYNC_FILE_RANGE_WRITE
        // Writes below 256 KiB get no hint; with 256 << 10, a 300 KiB write gets it.
        constexpr std::size_t kLargeWrite = 256u << 10;
        if (size >= kLargeWrite)
            ::sync_file_range(descriptor_, static_cast<off_t>(offset), static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE);
#else
        (void)offset;
        (void)size;
#endif
    }

    int descriptor_;
    std::filesystem::path path_;
};

class PosixFileLayer final : public FileLayer {
public:
    std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override
    {
        // O_CLOEXEC keeps the descriptor from passing to programs this process starts.
        int flags = O_CLOEXEC;
        switch (mode) {
        case OpenMode::ReadOnly: flags |= O_RDONLY; break;
        case OpenMode::ReadWrite: flags |= O_RDWR; break;
        case OpenMode::CreateTruncate: flags |= O_RDWR | O_CREAT | O_TRUNC; break;
        }
        int descriptor;
        // The mode 0644 counts only when O_CREAT makes the file; an open cut short by a signal is
        // tried again.
        do
            descriptor = ::open(path.c_str(), flags, 0644);
        while (descriptor < 0 && errno == EINTR);
        if (descriptor < 0)
            throw Error("Cannot open file " + path.string() + ": " + Reason());
        return std::make_unique<PosixFile>(descriptor, path);
    }

    bool Exists(const std::filesystem::path& path) override
    {
        struct stat status {};
        return ::stat(path.c_str(), &status) == 0;
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        if (::rename(from.c_str(), to.c_str()) != 0)
            throw Error("Cannot rename " + from.string() + " to " + to.string() + ": " + Reason());
    }

    void Remove(const std::filesystem::path& path) override
    {
        if (::unlink(path.c_str()) != 0)
            throw Error("Cannot delete " + path.string() + ": " + Reason());
    }

    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        // An empty folder path stands for the current folder.
        DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
        if (directory == nullptr)
            throw Error("Cannot list the folder " + folder.string() + ": " + Reason());
        std::vector<std::string> names;
        // Names come in the order readdir gives them, without "." and "..".
        while (const dirent* entry = ::readdir(directory)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                names.push_back(std::move(name));
        }
        ::closedir(directory);
        return names;
    }

    PathKind KindOf(const std::filesystem::path& path) override
    {
        struct stat status {};
        // lstat looks at a symbolic link itself. ENOTDIR, where a part of the path is not a
        // folder, counts as missing, as ENOENT does.
        if (::lstat(path.c_str(), &status) != 0) {
            if (errno == ENOENT || errno == ENOTDIR)
                return PathKind::Missing;
            throw Error("Cannot look at " + path.string() + ": " + Reason());
        }
        if (S_ISREG(status.st_mode))
            return PathKind::File;
        if (S_ISDIR(status.st_mode))
            return PathKind::Folder;
        if (S_ISLNK(status.st_mode))
            return PathKind::Link;
        return PathKind::Other;
    }

    bool CreateFolder(const std::filesystem::path& folder) override
    {
        if (::mkdir(folder.c_str(), 0755) == 0)
            return true;
        // A file or link of that name, rather than a folder, is an error, not false.
        if (errno == EEXIST && KindOf(folder) == PathKind::Folder)
            return false;
        throw Error("Cannot make the folder " + folder.string() + ": " + Reason());
    }

    bool RemoveEmptyFolder(const std::filesystem::path& folder) override
    {
        if (::rmdir(folder.c_str()) == 0)
            return true;
        // A folder that still holds something may be reported as ENOTEMPTY or as EEXIST.
        if (errno == ENOTEMPTY || errno == EEXIST)
            return false;
        throw Error("Cannot remove the folder " + folder.string() + ": " + Reason());
    }

    std::filesystem::path RealPath(const std::filesystem::path& path) override
    {
        std::error_code error;
        // canonical fails for a path that does not exist, and the path then comes back as given.
        std::filesystem::path real = std::filesystem::canonical(path, error);
        return error ? path : real;
    }

    void SyncFolder(const std::filesystem::path& folder) override
    {
        // fsync on the folder itself makes renames and removes in it durable.
        int descriptor = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (descriptor < 0)
            throw Error("Cannot open the folder " + folder.string() + ": " + Reason());
        int result = ::fsync(descriptor);
        // The reason is taken before close, which could change errno.
        std::string reason = result != 0 ? Reason() : "";
        ::close(descriptor);
        if (result != 0)
            throw Error("Cannot write the folder " + folder.string() + " to disk: " + reason);
    }
};

}  // namespace

FileLayer& RealFileLayer()
{
    // One layer for the whole process, built on the first call; the language makes that first
    // construction safe across threads.
    static PosixFileLayer layer;
    return layer;
}

}  // namespace korvel::dbase
