#pragma once

// Byte positions of a DBF data file's header and field descriptors. Internal
// to the engine; the rules of each field type are in field_types.h.

#include <cstddef>

namespace korvel::dbase {

// Bytes 0..31 are common to all levels; level 7 adds the driver name at 32..63.
constexpr std::size_t kDbfPrefixLength = 32;
constexpr std::size_t kLevel7DescriptorsStart = 68;

namespace dbf {
constexpr std::size_t kVersion = 0;
constexpr std::size_t kUpdated = 1;          // YY MM DD, YY = year - 1900; the record count follows
constexpr std::size_t kRecordCount = 4;      // uint32
constexpr std::size_t kHeaderLength = 8;     // uint16
constexpr std::size_t kRecordLength = 10;    // uint16
constexpr std::size_t kTransaction = 14;     // an unfinished dBASE transaction when not 0
constexpr std::size_t kEncryption = 15;
constexpr std::size_t kProductionIndex = 28; // 0x01: the table has an .mdx
constexpr std::size_t kLanguageDriver = 29;
constexpr std::size_t kDriverName = 32;      // level 7: 32 bytes
constexpr char kHeaderEnd = 0x0D;
constexpr char kFileEnd = 0x1A;

// A field descriptor: 32 bytes at levels III and IV, 48 at level 7.
struct DescriptorLayout {
    std::size_t size;
    std::size_t nameLength;    // the name starts the descriptor, NUL-padded
    std::size_t type;
    std::size_t length;
    std::size_t decimals;
    std::size_t indexed;       // 0x01: a tag is built on exactly this field
    std::size_t autoIncrement; // level 7: uint32, the next value of a + column
};
constexpr DescriptorLayout kDescriptor{32, 11, 11, 16, 17, 31, 0};
constexpr DescriptorLayout kLevel7Descriptor{48, 32, 32, 33, 34, 37, 40};
}  // namespace dbf

}  // namespace korvel::dbase
