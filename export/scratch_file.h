#pragma once

// The bytes of one file in a dry run: what a disk file holds, with every write
// kept apart from it. A write inside the disk file's size is kept in memory,
// exactly the bytes written, so a large price list that an export changes here
// and there costs little more than the changes; a write past it (new records,
// memos and index pages, which can be many) goes to a spill file that no one
// else sees, deleted as soon as it is made. The disk file is read, never
// written.
//
// OpenScratchBytes gives handles on them; every handle sees the writes of the
// others, as handles of one file on disk do. Not thread-safe.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "dbase/file_layer.h"
#include "export/export_progress.h"

namespace korvel {

// What every read and write of a dry run throws once its stop flag is set.
inline constexpr std::string_view kDryRunStoppedMessage = "Dry run stopped";

class DryRunStopped : public WorkStopped {
public:
    DryRunStopped() : WorkStopped(std::string(kDryRunStoppedMessage)) {}
};

class ScratchBytes {
public:
    // Makes an empty file for the bytes past the disk file's size, when the first are written.
    using SpillMaker = std::function<std::unique_ptr<dbase::File>()>;

    // Over `disk` (null: an empty new file).
    ScratchBytes(std::unique_ptr<dbase::File> disk, SpillMaker makeSpill);

    std::uint64_t Size() const { return size_; }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size);
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size);
    void Truncate(std::uint64_t size);

private:
    // Keeps bytes written inside the disk file's size, over what they cover of earlier ones.
    void Keep(std::uint64_t offset, const char* data, std::size_t size);
    dbase::File& Spill();

    std::unique_ptr<dbase::File> disk_;
    SpillMaker makeSpill_;
    std::unique_ptr<dbase::File> spill_;  // the bytes from diskSize_ on, at offset - diskSize_
    std::uint64_t diskSize_ = 0;
    // The disk's bytes before this offset that no write touched are the
    // disk's; later ones are zeros (a truncation cuts the disk's part short).
    std::uint64_t diskPart_ = 0;
    std::uint64_t size_ = 0;
    std::map<std::uint64_t, std::string> kept_;  // bytes written inside the disk file's size, not overlapping
};

// A handle on ScratchBytes; a read-only one refuses writes as the disk would.
// Once `*stop` (when given) is true, every read and write throws DryRunStopped.
std::unique_ptr<dbase::File> OpenScratchBytes(std::shared_ptr<ScratchBytes> bytes, std::filesystem::path path,
                                              bool readOnly, const std::atomic<bool>* stop);

// Throws DryRunStopped when `stop` is given and set.
void ThrowIfStopped(const std::atomic<bool>* stop);

}  // namespace korvel
