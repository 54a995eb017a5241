#pragma once

// Byte positions of a memo file's (.dbt) header, of a level IV memo's block
// header and of a free run's link. Internal to the engine.

#include <cstddef>
#include <cstdint>

namespace korvel::dbase {

// The form of a table's memo file, as its data file's version byte says (None: not said).
enum class MemoFormat { None, DBase3, DBase4 };

}  // namespace korvel::dbase

namespace korvel::dbase::dbt {

// The header is block 0; the rest of the block is zero.
constexpr std::size_t kNextFree = 0;          // uint32: the block past the end, or the head of a free chain
constexpr std::size_t kStem = 8;              // level IV: the data file's name, its first kStemLength characters
constexpr std::size_t kStemLength = 8;
constexpr std::size_t kLevel3Version = 16;    // level III: kLevel3VersionMark
constexpr std::size_t kLevel4Marks = 18;      // level IV: kLevel4MarkBytes, which other writers put there
constexpr std::size_t kBlockSize = 20;        // level IV: uint16, a multiple of 512 (0: 512)
constexpr std::size_t kHeaderRead = 24;       // the header bytes the engine reads
constexpr char kLevel3VersionMark = 0x03;
constexpr char kLevel4MarkBytes[2] = {0x02, 0x01};

// Level III blocks are always this size; level IV's header may name a multiple of it.
constexpr std::uint16_t kLevel3BlockSize = 512;

// The first block of a level IV memo: the signature, then the memo's length
// including this header (uint32), then the text.
constexpr char kUsedMemoSignature[4] = {'\xFF', '\xFF', '\x08', '\x00'};
constexpr std::size_t kMemoLength = 4;
constexpr std::size_t kMemoHeaderLength = 8;

// A free run of a level IV chain: the next run's block (uint32), then the run's length in blocks.
constexpr std::size_t kFreeNext = 0;
constexpr std::size_t kFreeLinkLength = 8;

// A level III memo ends with these two bytes.
constexpr char kLevel3Terminator[2] = {0x1A, 0x1A};

}  // namespace korvel::dbase::dbt
