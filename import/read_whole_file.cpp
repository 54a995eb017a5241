#include "import/read_whole_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/error.h"
#include "common/helper_thread.h"
#include "import/large_pages.h"
#include "import/text_file_check.h"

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
// growing the buffer (of `capacity` bytes) as needed.
// Returns true at a NUL.
bool ReadUntilEndOrNul(int fd, ImportFileText& text, std::size_t& capacity, const std::string& path)
{
    for (;;) {
        if (text.length == capacity) {
            const std::size_t grown = capacity < 65536 ? 65536 : capacity * 2;
            std::shared_ptr<char[]> bytes = AllocateLargePages(grown);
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

// Reads [offset, offset + count) of the file at `to`; fewer bytes only at the
// end of the file.
std::size_t ReadAt(int fd, char* to, std::size_t count, std::uint64_t offset, const std::string& path)
{
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, to + done, count - done, static_cast<off_t>(offset + done));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR)
                throw CannotOpen(path);
            continue;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

// Bytes of [begin, begin + count) before the first NUL.
std::size_t BeforeNul(const char* begin, std::size_t count)
{
    const void* nul = std::memchr(begin, '\0', count);
    return nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - begin) : count;
}

// Below this size a second thread costs more than it saves.
constexpr std::size_t kSmallestSplitRead = 1 << 20;

// Reads the first `expected` bytes of a regular file in two halves on two
// threads, so that filling the buffer's fresh pages and copying into them
// take half the time; the file offset then stands where a plain read would
// continue. Returns true at a NUL.
bool ReadHalvesUntilNul(int fd, ImportFileText& text, std::size_t expected, const std::string& path)
{
    const std::size_t half = expected / 2;
    char* const bytes = text.bytes.get();
    std::size_t secondRead = 0;
    std::size_t secondContent = 0;
    std::exception_ptr secondFailure;
    std::size_t firstRead = 0;
    {
        const HelperThread helper([&] {
            try {
                secondRead = ReadAt(fd, bytes + half, expected - half, half, path);
                secondContent = BeforeNul(bytes + half, secondRead);
            } catch (...) {
                secondFailure = std::current_exception();
            }
        });
        firstRead = ReadAt(fd, bytes, half, 0, path);
    }
    if (secondFailure)
        std::rethrow_exception(secondFailure);
    // A file that shrank meanwhile ends where its first half ends.
    const std::size_t read = firstRead < half ? firstRead : half + secondRead;
    text.size += read;
    text.length = BeforeNul(bytes, firstRead);
    if (text.length == half)
        text.length += secondContent;
    if (::lseek(fd, static_cast<off_t>(read), SEEK_SET) < 0)
        throw CannotOpen(path);
    return text.length < read;
}

// Reads on from the NUL that ended the content to the end of the file: the
// bytes already in the buffer after it, then the rest, which only the first
// block and the count of unread lines keep.
void ReadPastNul(int fd, ImportFileText& text, const std::string& path)
{
    UnreadLineCounter counter;
    const std::size_t buffered = static_cast<std::size_t>(text.size);
    counter.Feed(text.bytes.get() + text.length + 1, buffered - text.length - 1);
    char rest[65536];
    while (const std::size_t got = ReadSome(fd, rest, sizeof rest, path)) {
        text.size += got;
        if (text.firstBlock.size() < kFirstBlockSize)
            text.firstBlock.append(rest, std::min(got, kFirstBlockSize - text.firstBlock.size()));
        counter.Feed(rest, got);
    }
    text.unread = counter.Unread();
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
    text.bytes = AllocateLargePages(capacity);
    const bool split = S_ISREG(info.st_mode) && capacity > kSmallestSplitRead && std::thread::hardware_concurrency() > 1;
    bool nul = split && ReadHalvesUntilNul(file.get(), text, capacity - 1, path);
    if (!nul)  // the whole file, or after the halves what a growing file added
        nul = ReadUntilEndOrNul(file.get(), text, capacity, path);
    // Until the end is read, text.size counts the bytes in the buffer.
    text.firstBlock.assign(text.bytes.get(), std::min(static_cast<std::size_t>(text.size), kFirstBlockSize));
    if (nul)
        ReadPastNul(file.get(), text, path);
    if (S_ISREG(info.st_mode))
        text.size = static_cast<std::uint64_t>(info.st_size);
    return text;
}

}  // namespace korvel
