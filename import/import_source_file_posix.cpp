/*
 * Opens the import file with POSIX calls and reads it either through the file position or at given
 * offsets. Every failure, including a later read error, becomes a korvel::Error in the user's
 * words. The size is kept only for regular files; pipes and devices report 0.
 */
#include "import/import_source_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/error.h"

namespace korvel {
namespace {

Error CannotOpen(const std::string& path)
{
    return Error("Cannot open file " + path);
}

// The failure to open a file, in the words a user sees.
Error OpenFailure(const std::string& path, int error)
{
    switch (error) {
    case ENOENT:
    // ENOTDIR also counts as not found: some part of the path that should be a folder is not one.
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

}  // namespace

ImportSourceFile::ImportSourceFile(const std::string& path) : path_(path), handle_(::open(path.c_str(), O_RDONLY | O_CLOEXEC))
{
    const int fd = static_cast<int>(handle_);
    if (fd < 0)
        throw OpenFailure(path, errno);
    struct stat info {};
    const bool known = ::fstat(fd, &info) == 0;
    // Opening a folder read-only succeeds on POSIX, so folders are refused here with the same
    // words as EISDIR. A failed fstat also closes the descriptor before throwing.
    if (!known || S_ISDIR(info.st_mode)) {
        ::close(fd);
        throw known ? Error("File access denied") : CannotOpen(path);
    }
    regular_ = S_ISREG(info.st_mode);
    size_ = regular_ ? static_cast<std::uint64_t>(info.st_size) : 0;
}

ImportSourceFile::~ImportSourceFile()
{
    ::close(static_cast<int>(handle_));
}

std::size_t ImportSourceFile::ReadSome(char* to, std::size_t count)
{
    for (;;) {
        // A read cut short by a signal (EINTR) is retried; any other failure is reported as a
        // failure to open the file.
        const ssize_t got = ::read(static_cast<int>(handle_), to, count);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw CannotOpen(path_);
    }
}

std::size_t ImportSourceFile::ReadAt(char* to, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        // pread takes its own offset, so two threads can read separate ranges without sharing a
        // file position; short reads are continued until `count` or the end of the file.
        const ssize_t got = ::pread(static_cast<int>(handle_), to + done, count - done, static_cast<off_t>(offset + done));
        if (got == 0)
            break;
        if (got < 0) {
            if (errno != EINTR)
                throw CannotOpen(path_);
            continue;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void ImportSourceFile::SeekTo(std::uint64_t offset)
{
    if (::lseek(static_cast<int>(handle_), static_cast<off_t>(offset), SEEK_SET) < 0)
        throw CannotOpen(path_);
}

}  // namespace korvel
