#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace korvel {

// The import file opened once for reading: the calls of the whole-file read
// that differ by system. Every failure throws korvel::Error in the words a
// user sees.
class ImportSourceFile {
public:
    // Throws "File not found" (no such file or folder), "File access denied"
    // (no right to read it, a folder, a name too long, a loop of symbolic
    // links), else "Cannot open file <path>".
    explicit ImportSourceFile(const std::string& path);
    ~ImportSourceFile();
    ImportSourceFile(const ImportSourceFile&) = delete;
    ImportSourceFile& operator=(const ImportSourceFile&) = delete;

    // A regular file, and its size when it was opened (0 for anything else).
    bool IsRegular() const { return regular_; }
    std::uint64_t Size() const { return size_; }

    // Reads up to `count` bytes at the file position at `to`; 0 at the end.
    std::size_t ReadSome(char* to, std::size_t count);
    // Reads [offset, offset + count) at `to`; fewer bytes only at the end of
    // the file. May be called from two threads at once; the file position
    // afterwards is unknown until SeekTo.
    std::size_t ReadAt(char* to, std::size_t count, std::uint64_t offset);
    void SeekTo(std::uint64_t offset);

private:
    std::string path_;
    std::intptr_t handle_;  // a descriptor, or a Windows handle
    bool regular_ = false;
    std::uint64_t size_ = 0;
};

}  // namespace korvel
