// Code pages of the language driver byte, checked against Python's codecs.

#include <gtest/gtest.h>

#include <sstream>

#include "dbase/code_page.h"
#include "dbf_test_support.h"

namespace korvel::dbase {
namespace {

// Each listed byte maps to a code page number, and 0 stands for no code page. A level 7 driver
// name that is known takes precedence over the byte, so "DB437US0" gives 437 for byte 0x00. An
// unknown name falls back to the byte, so 0x02 still gives 850.
TEST(CodePage, DriverBytesAndLevel7NamesSelectTheCodePage)
{
    const std::pair<std::uint8_t, int> bytes[] = {{0x57, 1252}, {0x58, 1252}, {0x03, 1252}, {0x01, 437},
                                                  {0x02, 850},  {0x64, 852},  {0x66, 865},  {0xC8, 1250},
                                                  {0x00, 0},    {0x26, 0},    {0x4D, 0},    {0xFF, 0}};
    for (const auto& [driver, number] : bytes)
        EXPECT_EQ(CodePage::ForLanguageDriver(driver).Number(), number) << int(driver);
    EXPECT_EQ(CodePage::ForLanguageDriver(0x00, "DB437US0").Number(), 437);
    EXPECT_EQ(CodePage::ForLanguageDriver(0x01, "DBWINWE0").Number(), 1252);
    EXPECT_EQ(CodePage::ForLanguageDriver(0x02, "UNKNOWN").Number(), 850);
}

TEST(CodePage, SharedCharactersMatchPythonsCodecs)
{
    KORVEL_SKIP_REST_ON_WINDOWS("Python's codecs give the tables");
    // Each entry pairs a Python codec name with the driver byte that must select that page. name +
    // 2 skips "cp", so std::stoi gives the page number to compare.
    const std::pair<const char*, std::uint8_t> pages[] = {{"cp437", 0x01}, {"cp850", 0x02}, {"cp852", 0x64},
                                                          {"cp860", 0x24}, {"cp861", 0x67}, {"cp863", 0x1C},
                                                          {"cp865", 0x66}, {"cp1250", 0xC8}};
    for (const auto& [name, driver] : pages) {
        SCOPED_TRACE(name);
        const CodePage& page = CodePage::ForLanguageDriver(driver);
        ASSERT_EQ(page.Number(), std::stoi(name + 2));
        auto result = test::RunPythonReader("codepage_table.py", name);
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream lines(result.output);
        int windows = 0, table = 0, count = 0;
        // The script prints pairs of hex numbers, each a Windows-1252 byte and the page's byte for
        // the same character. Both conversion directions must agree with every pair.
        while (lines >> std::hex >> windows >> table) {
            EXPECT_EQ(static_cast<unsigned char>(page.FromWindows1252(static_cast<char>(windows))), table) << windows;
            EXPECT_EQ(static_cast<unsigned char>(page.ToWindows1252(static_cast<char>(table))), windows) << table;
            ++count;
        }
        // Requiring more than 20 pairs keeps an empty or cut-off script output from passing
        // without checking anything.
        EXPECT_GT(count, 20);
    }
}

// Every one of the 256 bytes must survive a round trip in both directions for each driver,
// including 0x00, which has no code page, and 0x57.
TEST(CodePage, EveryByteGoesAndComesBack)
{
    for (std::uint8_t driver : {0x01, 0x02, 0x64, 0xC8, 0x57, 0x00}) {
        const CodePage& page = CodePage::ForLanguageDriver(driver);
        for (int b = 0; b < 256; ++b) {
            char c = static_cast<char>(b);
            EXPECT_EQ(page.ToWindows1252(page.FromWindows1252(c)), c) << int(driver) << " " << b;
            EXPECT_EQ(page.FromWindows1252(page.ToWindows1252(c)), c) << int(driver) << " " << b;
        }
    }
    // For 0x57 the conversion leaves bytes unchanged, even bytes such as 0x81.
    EXPECT_EQ(CodePage::ForLanguageDriver(0x57).FromWindows1252("\x80\x81\xFF"), "\x80\x81\xFF");
}

}  // namespace
}  // namespace korvel::dbase
