#pragma once

// The records of an open data file as a table reads and appends them. Records
// read one after another in file order (or close to it, as a merge in key
// order reads them) are read ahead 64 KiB at a time into a window, which
// overwrites keep true; a record read out of that order is read alone, apart
// from the window, so that a merge that jumps away and back (key order
// interleaves runs of records) finds the window still there. Appended records are gathered in memory (reads see
// them) and written together, with the end-of-file marker after them, when
// 1 MiB has gathered and at WriteGathered(): memory stays bounded however many
// records a load appends. Internal to the engine.
//
// Ownership: does not own its File, which must outlive every call. Errors:
// korvel::Error naming the table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dbase/file_layer.h"

namespace korvel::dbase {

class DbfRecords {
public:
    // Starts over on `file`, whose header counts `count` records (none gathered, nothing read ahead).
    void Reset(File* file, std::string tableName, std::uint64_t headerLength, std::uint16_t recordLength,
               std::uint32_t count);

    std::uint32_t Count() const { return count_; }
    std::uint64_t Offset(std::uint32_t record) const { return headerLength_ + std::uint64_t{record - 1} * recordLength_; }

    // The bytes of `record` (1 to Count()); valid until the next call.
    const char* Read(std::uint32_t record) const
    {
        // Most reads are of the records read last: kept small, so that it inlines.
        if (record >= windowFirst_ && record - windowFirst_ < windowCount_) {
            lastRead_ = record;
            return window_.data() + std::size_t{record - windowFirst_} * recordLength_;
        }
        if (record == alone_ && record != 0)
            return aloneBytes_.data();
        return ReadAhead(record);
    }

    // Byte 0 of every record, read in large sequential pieces.
    std::vector<char> DeletionFlags() const;

    // Record Count() + 1.
    void Append(std::string_view record);
    // Writes `length` bytes of `record` from byte `first` on, over `before`
    // (what it holds there now); the window and the gathered records see it.
    void Overwrite(std::uint32_t record, std::size_t first, std::size_t length, const char* bytes, const char* before);
    void WriteGathered();

private:
    const char* ReadAhead(std::uint32_t record) const;
    bool IsGathered(std::uint32_t record) const { return !gathered_.empty() && record >= firstGathered_; }
    std::size_t GatheredOffset(std::uint32_t record) const { return std::size_t{record - firstGathered_} * recordLength_; }
    std::uint32_t OnDisk() const { return gathered_.empty() ? count_ : firstGathered_ - 1; }

    File* file_ = nullptr;
    std::string tableName_;
    std::uint64_t headerLength_ = 0;
    std::uint16_t recordLength_ = 1;
    std::uint32_t count_ = 0;
    std::string gathered_;  // appended records not yet written, from firstGathered_ on
    std::uint32_t firstGathered_ = 0;
    // Records read last, [windowFirst_, windowFirst_ + windowCount_), all on disk.
    mutable std::string window_;
    mutable std::uint32_t windowFirst_ = 0;
    mutable std::uint32_t windowCount_ = 0;
    mutable std::uint32_t lastRead_ = 0;
    // The record last read alone, out of order; 0 for none.
    mutable std::string aloneBytes_;
    mutable std::uint32_t alone_ = 0;
};

}  // namespace korvel::dbase
