#pragma once

// The bytes of one file in a dry run: what a disk file holds, with every write
// kept in memory over it, 64 KiB at a time. Only the pieces a write touches are
// copied from the disk, so a large price list that an export changes here and
// there costs little more than the changes. The disk file is read, never written.
//
// OpenScratchBytes gives handles on them; every handle sees the writes of the
// others, as handles of one file on disk do. Not thread-safe.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/file_layer.h"

namespace korvel {

// What every read and write of a dry run throws once its stop flag is set.
inline constexpr std::string_view kDryRunStoppedMessage = "Dry run stopped";

class ScratchBytes {
public:
    static constexpr std::size_t kPieceSize = std::size_t{64} << 10;

    // Over `disk` (null: an empty new file).
    explicit ScratchBytes(std::unique_ptr<dbase::File> disk);

    std::uint64_t Size() const { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size);
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    void Truncate(std::uint64_t size);

private:
    // The piece in memory, copied from the disk the first time it is written
    // unless the write covers it whole.
    char* WritablePiece(std::uint64_t piece, bool coveredWhole);
    // Pieces are cut from blocks of 2 MiB that the system may back with huge
    // pages: a page fault per 4 KiB made the first write of each piece cost
    // more than the write itself. A piece that a truncation drops stays taken
    // until these bytes go.
    char* NewPiece();
    // Disk bytes of [offset, offset + size) that no write has touched; zeros past the disk's part.
    void ReadUnwritten(std::uint64_t offset, char* data, std::size_t size);

    std::unique_ptr<dbase::File> disk_;
    // The bytes before this offset that no write touched are the disk's; later
    // ones are zeros (a truncation cuts the disk's part short).
    std::uint64_t diskPart_ = 0;
    std::uint64_t size_ = 0;
    std::vector<std::shared_ptr<char[]>> blocks_;
    std::size_t usedOfLastBlock_ = 0;
    std::vector<char*> pieces_;  // by piece number; null: not written
};

// A handle on ScratchBytes; a read-only one refuses writes as the disk would.
// Once `*stop` (when given) is true, every read and write throws
// korvel::Error(kDryRunStoppedMessage).
std::unique_ptr<dbase::File> OpenScratchBytes(std::shared_ptr<ScratchBytes> bytes, std::filesystem::path path,
                                              bool readOnly, const std::atomic<bool>* stop);

// Throws korvel::Error(kDryRunStoppedMessage) when `stop` is given and set.
void ThrowIfStopped(const std::atomic<bool>* stop);

}  // namespace korvel
