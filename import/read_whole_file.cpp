#include "import/read_whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"

namespace korvel {
namespace {

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

Error CannotOpen(const std::string& path)
{
    return Error("Cannot open file " + path);
}

// The failure to open a file, in the words a user sees.
Error OpenFailure(const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return Error("File not found");
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return Error("File access denied");
    default:
        return CannotOpen(path);
    }
}

// Reads up to `count` bytes at `to`; 0 at the end of the file.
std::size_t ReadSome(int fd, char* to, std::size_t count, const std::string& path)
{
    for (;;) {
        const ssize_t got = ::read(fd, to, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw CannotOpen(path);
    }
}

// Reads into `text` from `text.length` on until the end of the file or a NUL,
// growing the buffer (of `capacity` bytes) as needed. Returns true at a NUL.
bool ReadUntilEndOrNul(int fd, ImportFileText& text, std::size_t& capacity, const std::string& path)
{
    for (;;) {
        if (text.length == capacity) {
            const std::size_t grown = capacity < 65536 ? 65536 : capacity * 2;
            std::unique_ptr<char[]> bytes(new char[grown]);
            std::memcpy(bytes.get(), text.bytes.get(), text.length);
            text.bytes = std::move(bytes);
            capacity = grown;
        }
        char* const from = text.bytes.get() + text.length;
        const std::size_t got = ReadSome(fd, from, capacity - text.length, path);
        if (got == 0)
            return false;
        text.size += got;
        if (const void* nul = std::memchr(from, '\0', got); nul != nullptr) {
            text.length += static_cast<std::size_t>(static_cast<const char*>(nul) - from);
            return true;
        }
        text.length += got;
    }
}

}  // namespace

ImportFileText ReadImportFile(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        throw OpenFailure(path, errno);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw CannotOpen(path);
    if (S_ISDIR(info.st_mode))
        throw Error("File access denied");

    ImportFileText text;
    // A regular file is read into a buffer of its size (one spare byte lets the
    // last read see the end), up to a bound that keeps a huge file whose content
    // a NUL ends early from asking for its whole size. Other files, and a file
    // that grew since it was measured, grow the buffer as they come.
    constexpr std::uint64_t kLargestFirstBuffer = std::uint64_t{1} << 30;
    std::size_t capacity =
        S_ISREG(info.st_mode) ? static_cast<std::size_t>(std::min<std::uint64_t>(info.st_size, kLargestFirstBuffer)) + 1 : 0;
    text.bytes.reset(new char[capacity]);
    const bool nul = ReadUntilEndOrNul(file.get(), text, capacity, path);
    if (S_ISREG(info.st_mode)) {
        text.size = static_cast<std::uint64_t>(info.st_size);
    } else if (nul) {
        // Read a pipe to its end, so that its writer is not cut off and its size is known.
        char rest[65536];
        while (const std::size_t got = ReadSome(file.get(), rest, sizeof rest, path))
            text.size += got;
    }
    return text;
}

}  // namespace korvel
