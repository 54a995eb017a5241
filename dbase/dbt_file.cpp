#include "dbase/dbt_file.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <cstring>

#include "common/error.h"
#include "dbase/bytes.h"
#include "dbase/dbt_layout.h"

namespace korvel::dbase {
namespace {

using dbt::kMemoHeaderLength;
using dbt::kUsedMemoSignature;

constexpr std::size_t kGatherLimit = 1u << 20;
constexpr std::size_t kReadAhead = 64u << 10;
// A read this far past the end of the last one counts as reading on.
constexpr std::size_t kNearby = kReadAhead / 4;

bool StartsWithSignature(const char* bytes)
{
    for (std::size_t i = 0; i < sizeof kUsedMemoSignature; ++i)
        if (bytes[i] != kUsedMemoSignature[i])
            return false;
    return true;
}

std::uint32_t BlocksFor(std::uint64_t bytes, std::uint16_t blockSize)
{
    return static_cast<std::uint32_t>((bytes + blockSize - 1) / blockSize);
}

}  // namespace

MemoFile::MemoFile(std::unique_ptr<File> file, MemoFormat format, std::string displayName)
    : file_(std::move(file)), format_(format), displayName_(std::move(displayName))
{
    char header[dbt::kHeaderRead] = {};
    fileSize_ = file_->Size();
    if (file_->ReadAt(0, header, sizeof header) < sizeof header)
        throw Error("The memo file " + displayName_ + " is damaged: it is shorter than its header");
    if (format_ == MemoFormat::DBase4) {
        std::uint16_t declared = ReadU16(header + dbt::kBlockSize);
        blockSize_ = declared == 0 ? dbt::kLevel3BlockSize : declared;
        // Any other size would put block numbers in the middle of other memos.
        if (blockSize_ % dbt::kLevel3BlockSize != 0)
            throw Error("The memo file " + displayName_ + " is damaged: its block size " + std::to_string(blockSize_) +
                        " is not a multiple of 512");
    }
    // New memos always go at the end: a next-free pointer that says otherwise
    // would have us overwrite blocks that records may still use.
    nextBlock_ = std::max<std::uint32_t>(1, BlocksFor(fileSize_, blockSize_));
    headerNext_ = ReadU32(header + dbt::kNextFree);
    if (format_ == MemoFormat::DBase4 && headerNext_ != 0 && headerNext_ < nextBlock_)
        FindFreeChainEnd(headerNext_);
}

std::optional<std::string> MemoFile::NextFreeFault() const
{
    // Level IV may point at a free chain that leads to the end; anything else
    // before the end would have another program write over memos in use.
    bool behind = headerNext_ != 0 && headerNext_ < nextBlock_ &&
                  (format_ == MemoFormat::DBase3 || freeChainLastRun_ == 0);
    if (!behind)
        return std::nullopt;
    return "its next free block " + std::to_string(headerNext_) + " lies before blocks in use (the file holds " +
           std::to_string(nextBlock_) + " blocks)";
}

void MemoFile::FindFreeChainEnd(std::uint32_t head)
{
    // Follow the ascending runs; anything odd means there is no chain worth keeping.
    std::uint32_t run = head;
    std::uint32_t last = 0;
    while (run < nextBlock_) {
        char link[dbt::kFreeLinkLength];
        if (file_->ReadAt(std::uint64_t{run} * blockSize_, link, sizeof link) < sizeof link || StartsWithSignature(link))
            return;
        std::uint32_t next = ReadU32(link + dbt::kFreeNext);
        if (next <= run)
            return;
        last = run;
        run = next;
    }
    freeChainLastRun_ = last;
}

std::string MemoFile::EmptyFileImage(MemoFormat format, std::uint16_t blockSize, std::string_view stem)
{
    std::string image(format == MemoFormat::DBase4 ? blockSize : dbt::kLevel3BlockSize, '\0');
    PutU32(image.data() + dbt::kNextFree, 1);
    if (format == MemoFormat::DBase4) {
        for (std::size_t i = 0; i < stem.size() && i < dbt::kStemLength; ++i)
            image[dbt::kStem + i] = static_cast<char>(std::toupper(static_cast<unsigned char>(stem[i])));
        image[dbt::kLevel4Marks] = dbt::kLevel4MarkBytes[0];
        image[dbt::kLevel4Marks + 1] = dbt::kLevel4MarkBytes[1];
        PutU16(image.data() + dbt::kBlockSize, blockSize);
    } else {
        image[dbt::kLevel3Version] = dbt::kLevel3VersionMark;
    }
    return image;
}

std::string MemoFile::Read(std::uint32_t block) const
{
    std::uint64_t offset = std::uint64_t{block} * blockSize_;
    if (block == 0 || offset >= fileSize_)
        throw Error("The memo file " + displayName_ + " is damaged: memo block " + std::to_string(block) +
                    " lies past its end");
    if (format_ == MemoFormat::DBase4) {
        // Most memos fit their first block: one read gives header and text.
        std::string data(static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_, fileSize_ - offset)), '\0');
        data.resize(ReadAt(offset, data.data(), data.size()));
        if (data.size() >= kMemoHeaderLength && StartsWithSignature(data.data())) {
            std::uint32_t length = ReadU32(data.data() + dbt::kMemoLength);
            if (length < kMemoHeaderLength || offset + length > fileSize_)
                throw Error("The memo file " + displayName_ + " is damaged: the memo at block " +
                            std::to_string(block) + " runs past its end");
            std::size_t have = data.size();
            data.resize(length);
            if (length > have && ReadAt(offset + have, data.data() + have, length - have) < length - have)
                throw Error("The memo file " + displayName_ + " is damaged: the memo at block " +
                            std::to_string(block) + " runs past its end");
            data.erase(0, kMemoHeaderLength);
            return data;
        }
        // Some writers put dBASE III style memos into dBASE IV files.
    } else {
        char start[sizeof kUsedMemoSignature];
        if (ReadAt(offset, start, sizeof start) == sizeof start && StartsWithSignature(start))
            throw Error("The memo file " + displayName_ + " is damaged: the memo at block " + std::to_string(block) +
                        " has the dBASE IV form, but the table marks its memos as dBASE III");
    }
    return ReadUpToTerminator(offset);
}

std::string MemoFile::ReadUpToTerminator(std::uint64_t offset) const
{
    // A memo without its end marker stops at the end of the file, at the start
    // of the next dBASE IV memo, and in a dBASE III file at the next free block.
    std::uint64_t end = fileSize_;
    if (format_ == MemoFormat::DBase3 && headerNext_ > offset / blockSize_)
        end = std::min(end, std::uint64_t{headerNext_} * blockSize_);
    std::string data;
    std::string block(blockSize_, '\0');
    bool first = true;
    while (offset < end) {
        std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(blockSize_ - offset % blockSize_, end - offset));
        std::size_t got = ReadAt(offset, block.data(), want);
        if (!first && got >= sizeof kUsedMemoSignature && StartsWithSignature(block.data()))
            break;
        first = false;
        for (std::size_t i = 0; i < got; ++i)
            if (block[i] == dbt::kLevel3Terminator[0]) {
                data.append(block.data(), i);
                return data;
            }
        if (got == 0)
            break;
        data.append(block.data(), got);
        offset += got;
    }
    return data;
}

std::size_t MemoFile::ReadFromFile(std::uint64_t offset, char* data, std::size_t size) const
{
    bool readingOn = offset >= lastReadEnd_ && offset - lastReadEnd_ <= kNearby;
    lastReadEnd_ = offset + size;
    if (offset < windowAt_ || offset + size > windowAt_ + window_.size()) {
        if (!readingOn)
            return file_->ReadAt(offset, data, size);
        // Memos read one after another lie one after another, or close to it
        // when some records between are skipped: read on ahead.
        window_.resize(std::max(size, kReadAhead));
        window_.resize(file_->ReadAt(offset, window_.data(), window_.size()));
        windowAt_ = offset;
    }
    std::size_t got = static_cast<std::size_t>(std::min<std::uint64_t>(size, windowAt_ + window_.size() - offset));
    std::memcpy(data, window_.data() + (offset - windowAt_), got);
    return got;
}

std::size_t MemoFile::ReadAt(std::uint64_t offset, char* data, std::size_t size) const
{
    std::size_t done = 0;
    if (offset < gatheredAt_ || gathered_.empty()) {
        std::size_t fromFile =
            gathered_.empty() ? size : static_cast<std::size_t>(std::min<std::uint64_t>(size, gatheredAt_ - offset));
        done = ReadFromFile(offset, data, fromFile);
        if (done < fromFile || gathered_.empty())
            return done;
    }
    std::uint64_t at = offset + done - gatheredAt_;
    if (at < gathered_.size()) {
        std::size_t fromMemory = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, gathered_.size() - at));
        std::memcpy(data + done, gathered_.data() + at, fromMemory);
        done += fromMemory;
    }
    return done;
}

std::uint32_t MemoFile::Append(std::string_view data)
{
    if (format_ == MemoFormat::DBase3 && data.find('\x1A') != std::string_view::npos)
        throw Error("Cannot write to " + displayName_ +
                    ": a dBASE III memo cannot hold the byte 0x1A, which ends a memo there");
    std::uint32_t first = nextBlock_;
    if (gathered_.empty())
        gatheredAt_ = std::uint64_t{first} * blockSize_;
    std::size_t start = gathered_.size();
    if (format_ == MemoFormat::DBase4) {
        gathered_.append(kUsedMemoSignature, sizeof kUsedMemoSignature);
        char length[4];
        PutU32(length, static_cast<std::uint32_t>(data.size() + kMemoHeaderLength));
        gathered_.append(length, sizeof length);
        gathered_.append(data);
    } else {
        gathered_.append(data);
        gathered_.append(dbt::kLevel3Terminator, sizeof dbt::kLevel3Terminator);
    }
    std::uint32_t blocks = BlocksFor(gathered_.size() - start, blockSize_);
    gathered_.resize(start + std::size_t{blocks} * blockSize_, '\0');
    nextBlock_ += blocks;
    fileSize_ = std::max(fileSize_, std::uint64_t{nextBlock_} * blockSize_);
    pointerDirty_ = true;
    if (freeChainLastRun_ == 0)
        headerNext_ = nextBlock_;  // what Flush() writes to the header
    if (gathered_.size() >= kGatherLimit)
        WriteGathered();
    return first;
}

void MemoFile::WriteGathered()
{
    if (gathered_.empty())
        return;
    window_.clear();
    file_->WriteAt(gatheredAt_, gathered_.data(), gathered_.size());
    gathered_.clear();
}

void MemoFile::Flush()
{
    WriteGathered();
    if (!pointerDirty_)
        return;
    window_.clear();
    char next[4];
    PutU32(next, nextBlock_);
    // With a free chain the header keeps pointing at its first run; its last run leads to the end.
    static_assert(dbt::kNextFree == dbt::kFreeNext, "the header's pointer and a run's link are written alike");
    file_->WriteAt(std::uint64_t{freeChainLastRun_} * blockSize_ + dbt::kFreeNext, next, sizeof next);
    pointerDirty_ = false;
}

}  // namespace korvel::dbase
