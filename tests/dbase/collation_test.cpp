/*
 * Checks which language driver bytes give a key order the engine treats as byte order: only 0x57
 * and 0x01 do, each other byte tried reports Unknown, and the reason text names the driver in
 * uppercase hex.
 */
#include "dbase/collation.h"

#include <gtest/gtest.h>

namespace korvel::dbase {
namespace {

TEST(CollationTest, OnlyDriversKnownToSortByBytesAreWritable)
{
    EXPECT_EQ(KeyOrderOfDriver(0x57), KeyOrder::Binary);  // ANSI, Windows-1252
    EXPECT_EQ(KeyOrderOfDriver(0x01), KeyOrder::Binary);  // US MS-DOS, cp437
    for (const int driver : {0x00, 0x02, 0x03, 0x58, 0x59, 0x64, 0xC8, 0xF0})
        EXPECT_EQ(KeyOrderOfDriver(static_cast<std::uint8_t>(driver)), KeyOrder::Unknown) << driver;
    EXPECT_FALSE(UnknownKeyOrderReason(0x57));
    EXPECT_EQ(UnknownKeyOrderReason(0x02).value_or(""), "the sort order of language driver 0x02 is not known");
    EXPECT_EQ(LanguageDriverLabel(0xC8), "language driver 0xC8");
}

}  // namespace
}  // namespace korvel::dbase
