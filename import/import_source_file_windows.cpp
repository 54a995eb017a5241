#include "import/import_source_file.h"

#include <windows.h>

#include <filesystem>

#include "common/error.h"

namespace korvel {
namespace {

Error CannotOpen(const std::string& path)
{
    return Error("Cannot open file " + path);
}

// Whether a part of the path is longer than any file system allows a name.
bool HasNameTooLong(const std::string& path)
{
    constexpr std::size_t kLongestName = 255;
    for (const std::filesystem::path& part : std::filesystem::path(path))
        if (part.native().size() > kLongestName)
            return true;
    return false;
}

// The failure to open a file, in the words a user sees. A folder cannot be
// opened as a file: Windows says access denied. A name too long is said as on
// other systems, whatever code Windows gives for it.
Error OpenFailure(const std::string& path, DWORD error)
{
    if (HasNameTooLong(path))
        return Error("File access denied");
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return Error("File not found");
    case ERROR_ACCESS_DENIED:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_CANT_RESOLVE_FILENAME:
        return Error("File access denied");
    default:
        return CannotOpen(path);
    }
}

HANDLE Handle(std::intptr_t handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

DWORD Chunk(std::size_t count)
{
    constexpr std::size_t kLargestCall = std::size_t{1} << 30;
    return static_cast<DWORD>(count < kLargestCall ? count : kLargestCall);
}

}  // namespace

// The path's bytes are UTF-8, as std::filesystem gives them on Windows.
ImportSourceFile::ImportSourceFile(const std::string& path)
    : path_(path),
      handle_(reinterpret_cast<std::intptr_t>(CreateFileW(std::filesystem::path(path).c_str(), GENERIC_READ,
                                                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)))
{
    if (Handle(handle_) == INVALID_HANDLE_VALUE)
        throw OpenFailure(path, GetLastError());
    regular_ = GetFileType(Handle(handle_)) == FILE_TYPE_DISK;
    LARGE_INTEGER size{};
    if (regular_ && !GetFileSizeEx(Handle(handle_), &size)) {
        CloseHandle(Handle(handle_));
        throw CannotOpen(path);
    }
    size_ = regular_ ? static_cast<std::uint64_t>(size.QuadPart) : 0;
}

ImportSourceFile::~ImportSourceFile()
{
    CloseHandle(Handle(handle_));
}

std::size_t ImportSourceFile::ReadSome(char* to, std::size_t count)
{
    DWORD got = 0;
    if (!ReadFile(Handle(handle_), to, Chunk(count), &got, nullptr)) {
        const DWORD error = GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE)
            return 0;
        throw CannotOpen(path_);
    }
    return got;
}

std::size_t ImportSourceFile::ReadAt(char* to, std::size_t count, std::uint64_t offset)
{
    std::size_t done = 0;
    while (done < count) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        DWORD got = 0;
        if (!ReadFile(Handle(handle_), to + done, Chunk(count - done), &got, &at)) {
            if (GetLastError() == ERROR_HANDLE_EOF)
                break;
            throw CannotOpen(path_);
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

void ImportSourceFile::SeekTo(std::uint64_t offset)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(Handle(handle_), to, nullptr, FILE_BEGIN))
        throw CannotOpen(path_);
}

}  // namespace korvel
