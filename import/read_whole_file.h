#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "import/unread_lines.h"

namespace korvel {

// The content of an import file: its bytes up to the first NUL, which ends the
// content, in a buffer of its own that the import may change in place.
struct ImportFileText {
    std::shared_ptr<char[]> bytes;
    std::size_t length = 0;  // the bytes before the first NUL (or all of them)
    std::uint64_t size = 0;  // the file's size: measured when it is a regular file,
                             // else the bytes that came before its end
    std::string firstBlock;  // the file's first kFirstBlockSize bytes (all of a shorter
                             // file), a NUL and what follows it included
    UnreadAfterNul unread;   // what follows the NUL that ended the content

    std::string_view View() const { return {bytes.get(), length}; }
};

// Opens the file once for reading and reads it whole, to its end: the content
// up to its first NUL, and past a NUL only what its first block and `unread`
// need (so that a pipe's writer is not cut off, and its size is known). Throws korvel::Error "File not found" (no such
// file or folder), "File access denied" (no right to read it, a folder, a name too
// long, a loop of symbolic links), else "Cannot open file <path>" when it cannot
// be opened or read.
ImportFileText ReadImportFile(const std::string& path);

}  // namespace korvel
