#include "export/scratch_file.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "import/large_pages.h"

namespace korvel {

namespace {

constexpr std::size_t kBlockSize = std::size_t{2} << 20;
// A price list's data file may be far larger than a memory file may grow.
constexpr std::uint64_t kLargestFile = std::uint64_t{1} << 40;

}  // namespace

char* ScratchBytes::NewPiece()
{
    if (blocks_.empty() || usedOfLastBlock_ == kBlockSize) {
        blocks_.push_back(AllocateLargePages(kBlockSize));
        usedOfLastBlock_ = 0;
    }
    char* piece = blocks_.back().get() + usedOfLastBlock_;
    usedOfLastBlock_ += kPieceSize;
    return piece;
}

ScratchBytes::ScratchBytes(std::unique_ptr<dbase::File> disk) : disk_(std::move(disk))
{
    if (disk_) {
        diskPart_ = disk_->Size();
        size_ = diskPart_;
    }
}

void ScratchBytes::ReadUnwritten(std::uint64_t offset, char* data, std::size_t size)
{
    const std::size_t fromDisk =
        offset < diskPart_ ? static_cast<std::size_t>(std::min<std::uint64_t>(size, diskPart_ - offset)) : 0;
    const std::size_t got = fromDisk == 0 ? 0 : disk_->ReadAt(offset, data, fromDisk);
    // A disk file that shrank under us reads as zeros, as bytes past the disk's part do.
    std::memset(data + got, 0, size - got);
}

std::size_t ScratchBytes::ReadAt(std::uint64_t offset, void* data, std::size_t size)
{
    if (offset >= size_)
        return 0;
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, size_ - offset));
    char* out = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < count) {
        const std::uint64_t at = offset + done;
        std::uint64_t piece = at / kPieceSize;
        if (piece < pieces_.size() && pieces_[piece]) {
            const std::size_t within = static_cast<std::size_t>(at % kPieceSize);
            const std::size_t part = std::min(count - done, kPieceSize - within);
            std::memcpy(out + done, pieces_[piece] + within, part);
            done += part;
            continue;
        }
        // A run of unwritten pieces is one read from the disk.
        std::uint64_t runEnd = (piece + 1) * kPieceSize;
        while (runEnd < at + (count - done) && !(++piece < pieces_.size() && pieces_[piece]))
            runEnd += kPieceSize;
        const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, runEnd - at));
        ReadUnwritten(at, out + done, part);
        done += part;
    }
    return count;
}

char* ScratchBytes::WritablePiece(std::uint64_t piece, bool coveredWhole)
{
    if (piece >= pieces_.size())
        pieces_.resize(piece + 1);
    if (!pieces_[piece]) {
        pieces_[piece] = NewPiece();
        if (!coveredWhole)
            ReadUnwritten(piece * kPieceSize, pieces_[piece], kPieceSize);
    }
    return pieces_[piece];
}

void ScratchBytes::WriteAt(std::uint64_t offset, const void* data, std::size_t size)
{
    if (offset > kLargestFile || size > kLargestFile - offset)
        throw Error("Unable to write beyond the memory file's limit");
    const char* in = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const std::uint64_t at = offset + done;
        const std::size_t within = static_cast<std::size_t>(at % kPieceSize);
        const std::size_t part = std::min(size - done, kPieceSize - within);
        std::memcpy(WritablePiece(at / kPieceSize, part == kPieceSize) + within, in + done, part);
        done += part;
    }
    if (size > 0)  // an empty write leaves the size alone, as on disk
        size_ = std::max(size_, offset + size);
}

void ScratchBytes::Truncate(std::uint64_t size)
{
    if (size > kLargestFile)
        throw Error("Unable to grow beyond the memory file's limit");
    if (size < size_) {
        // What is cut off reads as zeros if the file grows again.
        diskPart_ = std::min(diskPart_, size);
        const std::uint64_t kept = (size + kPieceSize - 1) / kPieceSize;
        if (pieces_.size() > kept)
            pieces_.resize(kept);
        if (size % kPieceSize != 0 && size / kPieceSize < pieces_.size() && pieces_[size / kPieceSize]) {
            const std::size_t within = static_cast<std::size_t>(size % kPieceSize);
            std::memset(pieces_[size / kPieceSize] + within, 0, kPieceSize - within);
        }
    }
    size_ = size;
}

namespace {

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
    }
    void Truncate(std::uint64_t size) override
    {
        ThrowIfStopped(stop_);
        RefuseWriteIfReadOnly();
        bytes_->Truncate(size);
    }
    void Sync() override {}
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
};

}  // namespace

std::unique_ptr<dbase::File> OpenScratchBytes(std::shared_ptr<ScratchBytes> bytes, std::filesystem::path path,
                                              bool readOnly, const std::atomic<bool>* stop)
{
    return std::make_unique<ScratchHandle>(std::move(bytes), std::move(path), readOnly, stop);
}

void ThrowIfStopped(const std::atomic<bool>* stop)
{
    if (stop != nullptr && stop->load(std::memory_order_relaxed))
        throw Error(std::string(kDryRunStoppedMessage));
}

}  // namespace korvel
