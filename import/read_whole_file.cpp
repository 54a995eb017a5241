#include "import/read_whole_file.h"

#include <cerrno>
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

}  // namespace

std::uint64_t MeasureFile(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            throw Error("File not found");
        if (errno == EACCES || errno == EPERM)
            throw Error("File access denied");
        throw CannotOpen(path);
    }
    struct stat info {};
    if (::fstat(file.get(), &info) != 0)
        throw CannotOpen(path);
    if (S_ISDIR(info.st_mode))
        throw Error("File access denied");
    return static_cast<std::uint64_t>(info.st_size);
}

std::string ReadWholeFile(const std::string& path)
{
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw CannotOpen(path);
    std::string content;
    // One spare byte lets the final read see the end without growing the buffer.
    content.resize(static_cast<std::size_t>(info.st_size) + 1);
    std::size_t done = 0;
    for (;;) {
        // The file may have grown since it was measured: read until the end.
        if (done == content.size())
            content.resize(content.size() + 65536);
        const ssize_t got = ::read(file.get(), content.data() + done, content.size() - done);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw CannotOpen(path);
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    content.resize(done);
    return content;
}

}  // namespace korvel
