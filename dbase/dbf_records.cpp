#include "dbase/dbf_records.h"

#include <algorithm>
#include <cstring>

#include "common/error.h"
#include "dbase/dbf_layout.h"

namespace korvel::dbase {
namespace {

// How many bytes of appended records are gathered before they are written.
constexpr std::size_t kGatherLimit = 1u << 20;
// How many bytes of records are read at once when records are read in file order.
constexpr std::size_t kReadAhead = 64u << 10;
// A read this far past the last one counts as reading on in file order.
constexpr std::size_t kNearby = kReadAhead / 4;

}  // namespace

void DbfRecords::Reset(File* file, std::string tableName, std::uint64_t headerLength, std::uint16_t recordLength,
                       std::uint32_t count)
{
    file_ = file;
    tableName_ = std::move(tableName);
    headerLength_ = headerLength;
    recordLength_ = recordLength;
    count_ = count;
    gathered_.clear();
    firstGathered_ = 0;
    window_.clear();
    windowFirst_ = 0;
    windowCount_ = 0;
    lastRead_ = 0;
    alone_ = 0;
}

const char* DbfRecords::ReadAhead(std::uint32_t record) const
{
    if (record < 1 || record > count_)
        throw Error("Record " + std::to_string(record) + " does not exist in table " + tableName_);
    if (IsGathered(record))
        return gathered_.data() + GatheredOffset(record);
    bool readingOn = record > lastRead_ && std::uint64_t{record - lastRead_} * recordLength_ <= kNearby;
    lastRead_ = record;
    if (!readingOn) {
        // A jump: the record alone, the window kept for the records around it.
        aloneBytes_.resize(recordLength_);
        if (file_->ReadAt(Offset(record), aloneBytes_.data(), recordLength_) != recordLength_)
            throw Error("The table " + tableName_ + " is damaged: record " + std::to_string(record) +
                        " lies past the end of the file");
        alone_ = record;
        return aloneBytes_.data();
    }
    // A window of the records after it when reading on from the last one, or
    // from a record shortly before it (a merge visits records in key order,
    // which is often nearly file order).
    const std::uint32_t count =
        static_cast<std::uint32_t>(std::clamp<std::size_t>(kReadAhead / recordLength_, 1, OnDisk() - record + 1));
    // Grown only: a string made longer is zeroed first, which cost more than the read.
    const std::size_t want = std::size_t{count} * recordLength_;
    if (window_.size() < want)
        window_.resize(std::max(want, kReadAhead));
    std::size_t got = file_->ReadAt(Offset(record), window_.data(), want);
    windowFirst_ = record;
    windowCount_ = static_cast<std::uint32_t>(got / recordLength_);
    if (windowCount_ == 0)
        throw Error("The table " + tableName_ + " is damaged: record " + std::to_string(record) +
                    " lies past the end of the file");
    if (alone_ >= windowFirst_ && alone_ - windowFirst_ < windowCount_)
        alone_ = 0;  // one copy of a record, so that an overwrite keeps it true
    return window_.data();
}

std::vector<char> DbfRecords::DeletionFlags() const
{
    std::vector<char> flags(count_);
    const std::uint32_t onDisk = OnDisk();
    for (std::uint32_t record = onDisk + 1; record <= count_; ++record)
        flags[record - 1] = gathered_[GatheredOffset(record)];
    std::size_t perChunk = std::max<std::size_t>(1, (1u << 20) / recordLength_);
    std::string chunk;
    for (std::uint32_t first = 0; first < onDisk; first += perChunk) {
        std::size_t count = std::min<std::size_t>(perChunk, onDisk - first);
        chunk.resize(count * recordLength_);
        file_->ReadAt(Offset(first + 1), chunk.data(), chunk.size());
        for (std::size_t i = 0; i < count; ++i)
            flags[first + i] = chunk[i * recordLength_];
    }
    return flags;
}

void DbfRecords::Append(std::string_view record)
{
    if (gathered_.empty())
        firstGathered_ = count_ + 1;
    gathered_ += record;
    ++count_;
    if (gathered_.size() >= kGatherLimit)
        WriteGathered();
}

void DbfRecords::Overwrite(std::uint32_t record, std::size_t first, std::size_t length, const char* bytes,
                           const char* before)
{
    if (IsGathered(record)) {
        gathered_.replace(GatheredOffset(record) + first, length, bytes, length);
        return;
    }
    file_->Overwrite(Offset(record) + first, bytes, length, before);
    if (record >= windowFirst_ && record - windowFirst_ < windowCount_)
        std::memcpy(window_.data() + std::size_t{record - windowFirst_} * recordLength_ + first, bytes, length);
    if (record == alone_)
        std::memcpy(aloneBytes_.data() + first, bytes, length);
}

void DbfRecords::WriteGathered()
{
    if (gathered_.empty())
        return;
    gathered_ += dbf::kFileEnd;
    file_->WriteAt(Offset(firstGathered_), gathered_.data(), gathered_.size());
    gathered_.clear();
}

}  // namespace korvel::dbase
