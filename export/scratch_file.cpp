/*
 * Implements ScratchBytes, a copy-on-write view of a disk file, and the dbase::File handle that
 * fronts it. A read is assembled in layers: disk bytes below diskPart_, then zeros, then spill
 * bytes at or past diskSize_, then the written pieces in kept_ on top. A write is split at
 * diskSize_: the part past it goes to a spill file made on first need, and the part inside goes to
 * Keep. Handles share one ScratchBytes through shared_ptr and check the stop flag before each
 * access.
 */
#include "export/scratch_file.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "common/error.h"

namespace korvel {

ScratchBytes::ScratchBytes(std::unique_ptr<dbase::File> disk, SpillMaker makeSpill)
    : disk_(std::move(disk)), makeSpill_(std::move(makeSpill))
{
    // With a disk file, all three sizes start at its size. Without one, they stay zero and every
    // offset counts as past the disk.
    if (disk_)
        diskSize_ = diskPart_ = size_ = disk_->Size();
}

dbase::File& ScratchBytes::Spill()
{
    // The spill file is made only on first need, so a dry run that never writes past the disk's
    // size creates none.
    if (!spill_)
        spill_ = makeSpill_();
    return *spill_;
}

std::size_t ScratchBytes::ReadAt(std::uint64_t offset, void* data, std::size_t size)
{
    // The request is clipped to size_. With size_ 100, offset 90 and size 20, count is 10.
    if (offset >= size_)
        return 0;
    const std::uint64_t end = std::min<std::uint64_t>(offset + size, size_);
    const std::size_t count = static_cast<std::size_t>(end - offset);
    char* out = static_cast<char*>(data);
    // The disk's part, zeros, what lies past the disk file's size, then what was written inside it.
    std::size_t got = offset < diskPart_
                          ? disk_->ReadAt(offset, out, static_cast<std::size_t>(std::min(end, diskPart_) - offset))
                          : 0;
    // Whatever the disk did not supply, including the rest of a short disk read, is zeroed before
    // the spill and kept pieces are laid over it.
    std::memset(out + got, 0, count - got);
    if (end > diskSize_ && spill_) {
        // Only the part at or past diskSize_ comes from the spill, at offset minus diskSize_. With
        // diskSize_ 100, offset 90 and end 110, spill bytes 0 to 10 land at out + 10.
        const std::uint64_t outside = std::max(offset, diskSize_);
        spill_->ReadAt(outside - diskSize_, out + (outside - offset), static_cast<std::size_t>(end - outside));
    }
    // Stepping back from upper_bound reaches the last piece that starts at or before `offset`,
    // which may still reach into the range. Later pieces are visited while they start before
    // `end`.
    auto it = kept_.upper_bound(offset);
    if (it != kept_.begin())
        --it;
    for (; it != kept_.end() && it->first < end; ++it) {
        const std::uint64_t start = std::max(offset, it->first);
        const std::uint64_t stop = std::min(end, it->first + it->second.size());
        if (start < stop)
            std::memcpy(out + (start - offset), it->second.data() + (start - it->first), static_cast<std::size_t>(stop - start));
    }
    return count;
}

// Each earlier piece the new range touches is trimmed. One spanning the whole range is overwritten
// in place, as when piece [10,30) takes write [15,20) at its byte 5. One starting before is cut at
// `offset`. One ending after loses its head and is re-keyed at `end`. One wholly inside is erased.
void ScratchBytes::Keep(std::uint64_t offset, const char* data, std::size_t size)
{
    // Pieces never overlap: what the new bytes cover of earlier ones is cut away.
    const std::uint64_t end = offset + size;
    auto it = kept_.upper_bound(offset);
    // The previous piece is included only when it reaches past `offset`.
    if (it != kept_.begin() && std::prev(it)->first + std::prev(it)->second.size() > offset)
        --it;
    while (it != kept_.end() && it->first < end) {
        const std::uint64_t start = it->first;
        const std::uint64_t stop = start + it->second.size();
        if (start < offset && stop > end) {
            std::memcpy(it->second.data() + (offset - start), data, size);
            return;
        }
        if (start < offset) {
            it->second.resize(static_cast<std::size_t>(offset - start));
            ++it;
        } else if (stop > end) {
            std::string tail = it->second.substr(static_cast<std::size_t>(end - start));
            kept_.erase(it);
            kept_.emplace(end, std::move(tail));
            // A piece that ends past `end` means no later piece can start before `end`, because
            // pieces never overlap.
            break;
        } else {
            it = kept_.erase(it);
        }
    }
    kept_.emplace(offset, std::string(data, size));
}

void ScratchBytes::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (size == 0)  // an empty write leaves the size alone, as on disk
        return;
    const char* in = static_cast<const char*>(data);
    const std::uint64_t end = offset + size;
    // With diskSize_ 100, a write of [95,105) puts 5 bytes at spill offset 0 and keeps [95,100) in
    // memory.
    if (end > diskSize_) {
        const std::uint64_t outside = std::max(offset, diskSize_);
        Spill().WriteAt(outside - diskSize_, in + (outside - offset), static_cast<std::size_t>(end - outside));
    }
    // Grown first, so that Keep() reads the bytes between the old end and the write as zeros.
    size_ = std::max(size_, end);
    if (offset < diskSize_)
        Keep(offset, in, static_cast<std::size_t>(std::min(end, diskSize_) - offset));
}

void ScratchBytes::Truncate(std::uint64_t size)
{
    // Shrinking below the disk's size trims kept pieces at `size` and empties the spill. Bytes
    // from the new size up to diskSize_ then read as zeros after any regrowth.
    if (size < diskSize_) {
        // What is cut off reads as zeros if the file grows again.
        diskPart_ = std::min(diskPart_, size);
        auto it = kept_.lower_bound(size);
        if (it != kept_.begin() && std::prev(it)->first + std::prev(it)->second.size() > size) {
            auto before = std::prev(it);
            before->second.resize(static_cast<std::size_t>(size - before->first));
        }
        kept_.erase(it, kept_.end());
        if (spill_)
            spill_->Truncate(0);
    } else if (spill_ || size > diskSize_) {
        Spill().Truncate(size - diskSize_);
    }
    size_ = size;
}

namespace {

// Each handle keeps its own modificationTime_ counter, which starts at 0 and grows on every write
// or truncate. A handle therefore does not see the count that another handle on the same bytes has
// reached.
class ScratchHandle final : public dbase::File {
public:
    ScratchHandle(std::shared_ptr<ScratchBytes> bytes, std::filesystem::path path, bool readOnly,
                  const std::atomic<bool>* stop)
        : bytes_(std::move(bytes)), path_(std::move(path)), readOnly_(readOnly), stop_(stop)
    {
    }

    std::uint64_t Size() override { return bytes_->Size(); }
    std::size_t ReadAt(std::uint64_t offset, void* data, std::size_t size) override
    {
        ThrowIfStopped(stop_);
        return bytes_->ReadAt(offset, data, size);
    }
    void WriteAt(std::uint64_t offset, const void* data, std::size_t size) override
    {
        ThrowIfStopped(stop_);
        RefuseWriteIfReadOnly();
        bytes_->WriteAt(offset, data, size);
        ++modificationTime_;
    }
    void Truncate(std::uint64_t size) override
    {
        ThrowIfStopped(stop_);
        RefuseWriteIfReadOnly();
        bytes_->Truncate(size);
        ++modificationTime_;
    }
    void Sync() override {}
    std::int64_t ModificationTime() override { return modificationTime_; }
    void SetModificationTime(std::int64_t time) override { modificationTime_ = time; }
    // Every lock is granted, whatever is asked.
    bool TryLock(bool) override { return true; }
    void Unlock() override {}

private:
    void RefuseWriteIfReadOnly() const
    {
        if (readOnly_)
            throw Error("Cannot write to " + path_.string() + ": it is open for reading");
    }

    std::shared_ptr<ScratchBytes> bytes_;
    std::filesystem::path path_;
    bool readOnly_;
    const std::atomic<bool>* stop_;
    std::int64_t modificationTime_ = 0;
};

}  // namespace

std::unique_ptr<dbase::File> OpenScratchBytes(std::shared_ptr<ScratchBytes> bytes, std::filesystem::path path,
                                              bool readOnly, const std::atomic<bool>* stop)
{
    return std::make_unique<ScratchHandle>(std::move(bytes), std::move(path), readOnly, stop);
}

void ThrowIfStopped(const std::atomic<bool>* stop)
{
    // The load is relaxed because only the flag itself is read, and no other data is published
    // through it.
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
        throw DryRunStopped();
}

}  // namespace korvel
