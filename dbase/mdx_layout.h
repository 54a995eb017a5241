#pragma once

// Byte positions of the MDX production index file, and little-endian access.
// The file is addressed in 512-byte pages; the header takes pages 0-3 (the file
// header, then the tag table); every tag header and every B-tree node takes one
// block of `pagesPerBlock` pages.

#include <cstddef>
#include <cstdint>

namespace korvel::dbase::mdx {

constexpr std::uint32_t kPageSize = 512;
constexpr std::uint32_t kHeaderPages = 4;
constexpr std::size_t kHeaderSize = kHeaderPages * kPageSize;
constexpr std::uint16_t kDefaultPagesPerBlock = 2;
constexpr std::uint16_t kMaxPagesPerBlock = 32;
constexpr std::size_t kMaxTags = 47;
constexpr std::size_t kMaxCharacterKey = 100;
constexpr std::size_t kMaxTagName = 10;
constexpr std::size_t kMaxExpression = 219;  // 220 bytes with the terminating NUL
// Deepest tree the engine walks; a deeper one can only be a damaged file.
constexpr std::size_t kMaxTreeDepth = 32;

// File header (page 0).
namespace file {
constexpr std::size_t kVersion = 0;
constexpr std::size_t kCreated = 1;          // YY MM DD, YY = year - 1900
constexpr std::size_t kDataFileName = 4;     // 16 bytes
constexpr std::size_t kPagesPerBlock = 20;   // uint16
constexpr std::size_t kBlockSize = 22;       // uint16, bytes
constexpr std::size_t kProduction = 24;
constexpr std::size_t kTagSlots = 25;
constexpr std::size_t kTagEntryLength = 26;
constexpr std::size_t kTagsInUse = 28;       // uint16
constexpr std::size_t kNextTag = 30;
constexpr std::size_t kMarker = 31;          // 0x1B
constexpr std::size_t kPageCount = 32;       // uint32
constexpr std::size_t kFreePage = 36;        // uint32, head of the free-node list
constexpr std::size_t kUpdated = 44;         // YY MM DD
constexpr std::size_t kTagTableAnchor = 529;
constexpr std::size_t kTagTable = 544;       // entry i (1-based) at 544 + 32 * (i - 1)
constexpr std::size_t kTagEntrySize = 32;
}  // namespace file

// One entry of the tag table.
namespace entry {
constexpr std::size_t kHeaderPage = 0;  // uint32
constexpr std::size_t kName = 4;        // 11 bytes, NUL-padded
constexpr std::size_t kKeyFormat = 15;  // 0x10
constexpr std::size_t kLeftThread = 16;
constexpr std::size_t kRightThread = 17;
constexpr std::size_t kParentThread = 18;
constexpr std::size_t kMarker = 19;     // 0x02
constexpr std::size_t kKeyType = 20;
}  // namespace entry

// Tag header (one block).
namespace tag {
constexpr std::size_t kRootPage = 0;         // uint32
constexpr std::size_t kTagPages = 4;         // uint32, pages held by the tag's nodes
constexpr std::size_t kFlags = 8;            // 0x10 base, 0x08 descending, 0x40 unique
constexpr std::size_t kKeyType = 9;
constexpr std::size_t kMarker = 11;          // 0x1B
constexpr std::size_t kKeyLength = 12;       // uint16
constexpr std::size_t kMaxKeys = 14;         // uint16
constexpr std::size_t kIsDate = 16;          // uint16
constexpr std::size_t kItemLength = 18;      // uint16
constexpr std::size_t kChangeCounter = 20;
constexpr std::size_t kUnique = 23;
constexpr std::size_t kExpression = 24;      // 220 bytes, NUL-terminated
constexpr std::size_t kHasFor = 245;
constexpr std::size_t kHasKeys = 246;
constexpr std::size_t kLeftmostLeaf = 248;   // uint32
constexpr std::size_t kRightmostLeaf = 252;  // uint32
constexpr std::size_t kCreated = 257;        // YY MM DD
constexpr std::size_t kSingleField = 480;
constexpr std::size_t kForExpression = 762;  // 220 bytes, NUL-terminated
constexpr std::size_t kSize = 982;           // bytes the tag header uses

constexpr std::uint8_t kFlagBase = 0x10;
constexpr std::uint8_t kFlagDescending = 0x08;
constexpr std::uint8_t kFlagUnique = 0x40;
}  // namespace tag

// B-tree node (one block): count, free-list link, then items of
// (pointer, key padded to the item length); the pointer after the last item is
// 0 in a leaf and the rightmost child in a branch.
namespace node {
constexpr std::size_t kCount = 0;     // uint32
constexpr std::size_t kNextFree = 4;  // uint32, only in a node on the free list
constexpr std::size_t kItems = 8;
constexpr std::size_t kTrailer = 12;  // the count, the link and the last pointer
}  // namespace node

inline std::uint16_t Get16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

inline std::uint32_t Get32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void Put16(std::uint8_t* p, std::uint16_t value)
{
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
}

inline void Put32(std::uint8_t* p, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace korvel::dbase::mdx
