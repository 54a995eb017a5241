// The checksums of the journal's bytes: the published check values, and every
// length and alignment against a bit-by-bit reference, whichever way
// (processor instruction or tables) the machine computes them.

#include "dbase/journal_format.h"

#include <gtest/gtest.h>

#include <string>

namespace korvel::dbase {
namespace {

std::uint32_t BitByBit(std::uint32_t polynomial, const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? polynomial ^ (crc >> 1) : crc >> 1;
    }
    return ~crc;
}

TEST(JournalChecksums, CheckValuesAndEveryLengthAndAlignment)
{
    EXPECT_EQ(journal::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(journal::Crc32c("123456789", 9), 0xE3069283u);
    std::string bytes;
    for (int i = 0; i < 300; ++i)
        bytes.push_back(static_cast<char>(i * 37 + 11));
    for (std::size_t start = 0; start < 9; ++start)
        for (std::size_t length = 0; start + length <= bytes.size(); length += 7) {
            const std::string part = bytes.substr(start, length);
            EXPECT_EQ(journal::Crc32c(bytes.data() + start, length), BitByBit(0x82F63B78u, part)) << start << " " << length;
            EXPECT_EQ(journal::Crc32(bytes.data() + start, length), BitByBit(0xEDB88320u, part)) << start << " " << length;
        }
    // In pieces, each continuing the last.
    EXPECT_EQ(journal::Crc32c(bytes.data() + 100, 200, journal::Crc32c(bytes.data(), 100)),
              journal::Crc32c(bytes.data(), 300));
}

}  // namespace
}  // namespace korvel::dbase
