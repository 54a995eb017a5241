#pragma once

// A memo file (.dbt) in dBASE III form (512-byte blocks, text ended by 1A 1A)
// or dBASE IV/5/7 form (block size from the header, a multiple of 512, each
// memo led by FF FF 08 00 and its length including those 8 bytes). Internal to
// the engine.
//
// Memos are only ever appended at the end of the file; blocks of replaced
// memos are left as garbage, which every reader tolerates (nothing scans the
// file sequentially), so no write can touch another record's memo. A free-block
// chain written by another program is kept valid: its last run is made to point
// at the new end. Appended memos are gathered in memory (reads see them) and
// written in large pieces: by Flush(), which then writes the header's
// next-free pointer, or whenever 1 MiB has gathered. Memos read one after the
// other in file order (or close to it) are read ahead 64 KiB at a time.
//
// Ownership: owns its File. Errors: korvel::Error naming the file.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "dbase/dbt_layout.h"
#include "dbase/file_layer.h"

namespace korvel::dbase {

class MemoFile {
public:
    MemoFile(std::unique_ptr<File> file, MemoFormat format, std::string displayName);

    // The bytes of an empty memo file (its header block). `stem` is the data
    // file's name without extension; dBASE IV keeps its first 8 characters.
    static std::string EmptyFileImage(MemoFormat format, std::uint16_t blockSize, std::string_view stem);

    std::uint16_t BlockSize() const { return blockSize_; }

    // What is wrong with the header's next-free pointer, when it lies before
    // blocks in use (and at level IV does not head a free chain that leads to
    // the end): another program would write new memos over them.
    std::optional<std::string> NextFreeFault() const;

    // The memo that starts at `block` (1 or more), as stored. A block or a
    // length that lies past the end of the file is an error, never read.
    std::string Read(std::uint32_t block) const;

    // Writes `data` to new blocks at the end of the file; returns the first block.
    std::uint32_t Append(std::string_view data);

    // Writes the gathered memos and then the next-free pointer, when Append() moved it.
    void Flush();
    void Sync() { file_->Sync(); }

private:
    // Reads what the file, with the gathered memos after its end, holds at `offset`.
    std::size_t ReadAt(std::uint64_t offset, char* data, std::size_t size) const;
    // Reads from the file itself, through a read-ahead window when reads follow each other.
    std::size_t ReadFromFile(std::uint64_t offset, char* data, std::size_t size) const;
    std::string ReadUpToTerminator(std::uint64_t offset) const;
    void FindFreeChainEnd(std::uint32_t head);
    void WriteGathered();

    std::unique_ptr<File> file_;
    MemoFormat format_;
    std::string displayName_;
    std::uint16_t blockSize_ = 512;
    std::uint64_t fileSize_ = 0;
    std::uint32_t nextBlock_ = 1;          // where the next memo goes: the end of the file
    std::uint32_t headerNext_ = 0;         // the header's next-free pointer (as Flush() will write it)
    std::uint32_t freeChainLastRun_ = 0;   // 0: no free chain to keep linked
    bool pointerDirty_ = false;
    std::uint64_t gatheredAt_ = 0;         // file offset of the first gathered byte
    std::string gathered_;                 // appended memos not yet written
    mutable std::string window_;           // file bytes read ahead, from windowAt_ on
    mutable std::uint64_t windowAt_ = 0;
    mutable std::uint64_t lastReadEnd_ = 0;
};

}  // namespace korvel::dbase
