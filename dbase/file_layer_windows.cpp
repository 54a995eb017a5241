// The real file layer on Windows: handles opened as the host product opens
// its tables (shared for reading, writing and deleting), every failure turned
// into korvel::Error naming the file and the system's reason.

#include <windows.h>

#include <limits>
#include <system_error>

#include "common/error.h"
#include "dbase/file_layer.h"

namespace korvel::dbase {
namespace {

// Why a file operation failed, in words that tell the user what to do where
// the cause is a common one (the same words as on POSIX); the system's own
// text otherwise.
std::string Reason(DWORD code = GetLastError())
{
    // Codes with the same advice share one message. The default argument reads GetLastError on
    // entry, so callers that make another system call first capture the code and pass it in.
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full; make room on it and try again";
    case ERROR_ACCESS_DENIED:
        return "access is denied; check that you may change files in that folder";
    case ERROR_WRITE_PROTECT:
        return "the disk is read-only";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return "it is in use by another program; close it there and try again";
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR:
        return "the disk could not be read or written; check the disk or the network connection and try again";
    default:
        return std::system_category().message(static_cast<int>(code));
    }
}

// Windows locks are mandatory: a locked byte cannot be read through another
// handle. Both locks therefore sit far past the 4 GiB any dBASE file can hold
// and past the ranges dBASE engines lock, where no engine ever reads.
constexpr std::uint64_t kWholeFileLock = std::uint64_t{1} << 62;
// The contents lock is the next byte, a separate range of the same handle, so holding either lock
// never blocks taking the other.
constexpr std::uint64_t kContentsLock = kWholeFileLock + 1;

// Splits a 64-bit offset into OVERLAPPED's two 32-bit halves: 1 << 62 gives Offset 0 and
// OffsetHigh 0x40000000. The handles are not opened for overlapped I/O, so calls given this still
// finish before returning.
OVERLAPPED At(std::uint64_t offset)
{
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// FILETIME counts 100 ns from 1601; the layer counts nanoseconds from 1970.
constexpr std::int64_t kFileTimeAtEpoch = 116444736000000000;

// Ten ticks past kFileTimeAtEpoch give 1000 ns; times before 1970 come out negative.
std::int64_t FromFileTime(const FILETIME& time)
{
    const std::int64_t ticks = static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
    return (ticks - kFileTimeAtEpoch) * 100;
}

FILETIME ToFileTime(std::int64_t nanoseconds)
{
    // Dividing by 100 drops anything under 100 ns: 1099 ns is stored as 10 ticks and read back as
    // 1000.
    const auto ticks = static_cast<std::uint64_t>(nanoseconds / 100 + kFileTimeAtEpoch);
    return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// One byte lock of a handle, shared or exclusive, taken without waiting.
// Holding it again in the other kind gives up the first, as flock() does.
class ByteLock {
public:
    explicit ByteLock(std::uint64_t offset) : offset_(offset) {}

    // False when another handle holds a conflicting lock; throws on other failures.
    bool TryTake(HANDLE handle, bool exclusive, const std::filesystem::path& path)
    {
        // A second LockFileEx on a byte this handle already holds would not be a no-op, so a lock
        // of the asked kind is kept as it is.
        if (held_ && exclusive == exclusive_)
            return true;
        const bool wasHeld = held_;
        const bool wasExclusive = exclusive_;
        // A lock cannot change kind in place, and an exclusive request over this handle's own
        // shared lock would conflict with it, so the old lock goes first; another handle may take
        // the byte in between.
        Release(handle);
        if (Take(handle, exclusive, path))
            return true;
        // Example: holding shared and asking exclusive while another handle also holds shared, the
        // exclusive take fails, shared is taken again, and false is returned with it kept. The
        // retake's result is not checked; held_ shows whether it held.
        if (wasHeld)
            Take(handle, wasExclusive, path);  // keep what was held where it can be kept
        return false;
    }

    void Release(HANDLE handle)
    {
        // The unlock's result is ignored; the byte counts as free afterwards either way.
        if (!held_)
            return;
        OVERLAPPED at = At(offset_);
        UnlockFileEx(handle, 0, 1, 0, &at);
        held_ = false;
    }

private:
    bool Take(HANDLE handle, bool exclusive, const std::filesystem::path& path)
    {
        OVERLAPPED at = At(offset_);
        // Fails at once on a conflict instead of waiting.
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        if (!LockFileEx(handle, flags, 0, 1, 0, &at)) {
            const DWORD code = GetLastError();
            // A lock in the way is reported as false; any other failure throws.
            if (code == ERROR_LOCK_VIOLATION || code == ERROR_IO_PENDING)
                return false;
            throw Error("Cannot lock " + path.string() + ": " + Reason(code));
        }
        held_ = true;
        exclusive_ = exclusive;
        return true;
    }

    // The byte this object locks, and whether and how it believes the handle holds it; TryTake and
    // Release skip calls on that belief.
    std::uint64_t offset_;
    bool held_ = false;
    bool exclusive_ = false;
};

// Owns one handle from Open and closes it on destruction; copying is deleted so the handle is
// closed once.
class WindowsFile final : public File {
public:
    WindowsFile(HANDLE handle, std::filesystem::path path) : handle_(handle), path_(std::move(path)) {}
    ~WindowsFile() override { CloseHandle(handle_); }
    WindowsFile(const WindowsFile&) = delete;
    WindowsFile& operator=(const WindowsFile&) = delete;

    std::uint64_t Size() override
    {
        LARGE_INTEGER size{};
        if (!GetFileSizeEx(handle_, &size))
            throw Error("Cannot read the size of " + path_.string() + ": " + Reason());
        return static_cast<std::uint64_t>(size.QuadPart);
    }

    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        auto* bytes = static_cast<char*>(data);
        std::size_t done = 0;
        // One ReadFile may return fewer bytes than asked, so this loops; it stops short only at
        // the end of the file: 100 bytes asked at offset 950 of a 1000-byte file give 50.
        while (done < size) {
            OVERLAPPED at = At(offset + done);
            DWORD got = 0;
            if (!ReadFile(handle_, bytes + done, Chunk(size - done), &got, &at)) {
                const DWORD code = GetLastError();
                // A positioned read at or past the end fails with this code rather than returning
                // zero bytes.
                if (code == ERROR_HANDLE_EOF)
                    break;
                throw Error("Cannot read " + path_.string() + ": " + Reason(code));
            }
            if (got == 0)
                break;
            done += got;
        }
        return done;
    }

    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const char*>(data);
        std::size_t done = 0;
        // Writes everything or throws; writing past the end extends the file. A success that wrote
        // nothing throws, or the loop would never end.
        while (done < size) {
            OVERLAPPED at = At(offset + done);
            DWORD put = 0;
            if (!WriteFile(handle_, bytes + done, Chunk(size - done), &put, &at))
                throw Error("Cannot write to " + path_.string() + ": " + Reason());
            if (put == 0)
                throw Error("Cannot write to " + path_.string() + ": no space written");
            done += put;
        }
    }

    void Truncate(std::uint64_t size) override
    {
        FILE_END_OF_FILE_INFO end{};
        end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
        if (!SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end))
            throw Error("Cannot change the size of " + path_.string() + ": " + Reason());
    }

    void Sync() override
    {
        if (!FlushFileBuffers(handle_))
            throw Error("Cannot write " + path_.string() + " to disk: " + Reason());
    }

    std::int64_t ModificationTime() override
    {
        FILETIME written{};
        if (!GetFileTime(handle_, nullptr, nullptr, &written))
            throw Error("Cannot read the time of " + path_.string() + ": " + Reason());
        return FromFileTime(written);
    }

    void SetModificationTime(std::int64_t time) override
    {
        const FILETIME written = ToFileTime(time);
        // Null creation and access times leave those unchanged; only the last-write time is set.
        if (!SetFileTime(handle_, nullptr, nullptr, &written))
            throw Error("Cannot set the time of " + path_.string() + ": " + Reason());
    }

    // Locks belong to the handle, so two WindowsFile objects on one path conflict with each other
    // as two programs would.
    bool TryLock(bool exclusive) override { return wholeFile_.TryTake(handle_, exclusive, path_); }
    void Unlock() override { wholeFile_.Release(handle_); }
    bool TryLockContents(bool exclusive) override { return contents_.TryTake(handle_, exclusive, path_); }
    void UnlockContents() override { contents_.Release(handle_); }

private:
    static DWORD Chunk(std::size_t left)
    {
        // ReadFile and WriteFile take DWORD counts, so each call moves at most 1 GiB: a 3 GiB
        // request takes three calls.
        constexpr std::size_t kLargestCall = std::size_t{1} << 30;
        return static_cast<DWORD>(left < kLargestCall ? left : kLargestCall);
    }

    HANDLE handle_;
    std::filesystem::path path_;
    ByteLock wholeFile_{kWholeFileLock};
    ByteLock contents_{kContentsLock};
};

// A folder's path for the calls that take one: "." for the empty path.
std::filesystem::path FolderPath(const std::filesystem::path& folder)
{
    return folder.empty() ? std::filesystem::path(".") : folder;
}

class WindowsFileLayer final : public FileLayer {
public:
    std::unique_ptr<File> Open(const std::filesystem::path& path, OpenMode mode) override
    {
        // Every mode reads; CreateTruncate also creates the file or empties an existing one.
        DWORD access = GENERIC_READ;
        DWORD disposition = OPEN_EXISTING;
        switch (mode) {
        case OpenMode::ReadOnly: break;
        case OpenMode::ReadWrite: access |= GENERIC_WRITE; break;
        case OpenMode::CreateTruncate:
            access |= GENERIC_WRITE;
            disposition = CREATE_ALWAYS;
            break;
        }
        // Other handles may read, write, rename or delete the file while it is open; coordination
        // is left to the byte locks.
        const HANDLE handle = CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE)
            throw Error("Cannot open file " + path.string() + ": " + Reason());
        return std::make_unique<WindowsFile>(handle, path);
    }

    bool Exists(const std::filesystem::path& path) override
    {
        // Folders count as existing; any failure to read attributes, access denied included, reads
        // as absent.
        return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        // Replaces an existing target; MOVEFILE_WRITE_THROUGH returns only after the move has
        // reached the disk.
        if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            throw Error("Cannot rename " + from.string() + " to " + to.string() + ": " + Reason());
    }

    void Remove(const std::filesystem::path& path) override
    {
        if (!DeleteFileW(path.c_str()))
            throw Error("Cannot delete " + path.string() + ": " + Reason());
    }

    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        WIN32_FIND_DATAW entry{};
        const HANDLE search = FindFirstFileW((FolderPath(folder) / L"*").c_str(), &entry);
        if (search == INVALID_HANDLE_VALUE)
            throw Error("Cannot list the folder " + folder.string() + ": " + Reason());
        std::vector<std::string> names;
        do {
            const std::wstring name = entry.cFileName;
            // The folder's own . and .. entries are left out.
            if (name != L"." && name != L"..")
                names.push_back(std::filesystem::path(name).string());
        } while (FindNextFileW(search, &entry));
        // Read before FindClose can change it, and the search handle is closed before any throw;
        // ERROR_NO_MORE_FILES is the normal end of the listing.
        const DWORD code = GetLastError();
        FindClose(search);
        if (code != ERROR_NO_MORE_FILES)
            throw Error("Cannot list the folder " + folder.string() + ": " + Reason(code));
        return names;
    }

    PathKind KindOf(const std::filesystem::path& path) override
    {
        const DWORD attributes = GetFileAttributesW(path.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES) {
            const DWORD code = GetLastError();
            // Only these codes mean Missing; other failures throw.
            if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND || code == ERROR_INVALID_NAME)
                return PathKind::Missing;
            throw Error("Cannot look at " + path.string() + ": " + Reason(code));
        }
        // Checked before the folder bit, so a linked folder or junction reports Link.
        if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
            return PathKind::Link;
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return PathKind::Folder;
        if (attributes & FILE_ATTRIBUTE_DEVICE)
            return PathKind::Other;
        return PathKind::File;
    }

    bool CreateFolder(const std::filesystem::path& folder) override
    {
        if (CreateDirectoryW(folder.c_str(), nullptr))
            return true;
        const DWORD code = GetLastError();
        // An existing folder gives false; a file already at that path throws with the
        // already-exists reason.
        if (code == ERROR_ALREADY_EXISTS && KindOf(folder) == PathKind::Folder)
            return false;
        throw Error("Cannot make the folder " + folder.string() + ": " + Reason(code));
    }

    bool RemoveEmptyFolder(const std::filesystem::path& folder) override
    {
        if (RemoveDirectoryW(folder.c_str()))
            return true;
        const DWORD code = GetLastError();
        // A non-empty folder gives false and stays; other failures, a missing folder included,
        // throw.
        if (code == ERROR_DIR_NOT_EMPTY)
            return false;
        throw Error("Cannot remove the folder " + folder.string() + ": " + Reason(code));
    }

    // A rename is made durable by MOVEFILE_WRITE_THROUGH itself, and Windows
    // offers no flush of a folder's entries: nothing is left to do here.
    void SyncFolder(const std::filesystem::path& folder) override { (void)folder; }
};

}  // namespace

FileLayer& RealFileLayer()
{
    // Built on first call, with initialization made thread-safe by the language; every caller
    // shares this one object.
    static WindowsFileLayer layer;
    return layer;
}

}  // namespace korvel::dbase
