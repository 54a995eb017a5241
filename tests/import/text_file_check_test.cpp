/*
 * Tests LooksLikeText, which decides from the bytes at the start of a file whether it is text to
 * import. The cases mark its edges: NUL padding, stray control bytes and Windows-1252 or UTF-8
 * letters still pass, while an executable, compressed data, UTF-16 and a run of NULs followed by
 * text do not. Scrambled produces bytes spread evenly, as compressed content is, and Lines
 * produces ordinary tab-separated rows with CR LF ends.
 */
#include "import/text_file_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

namespace korvel {
namespace {

using namespace std::string_literals;

// Bytes as compressed data looks: every value about equally often.
std::string Scrambled(std::size_t count, std::uint32_t seed)
{
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        // A linear congruential step; only the top byte is kept, since the low bits of such a
        // generator repeat with short periods.
        seed = seed * 1664525u + 1013904223u;
        bytes += static_cast<char>(seed >> 24);
    }
    return bytes;
}

std::string Lines(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "HAM-" + std::to_string(i) + "\tTools\tClaw hammer, 16 oz\t12.35\r\n";
    return text;
}

TEST(LooksLikeText, TextWithPaddingOrStrayBytesIsTextAndProgramsPicturesArchivesAreNot)
{
    // Reads the running test binary through the Linux /proc link; the assertion fails the test if
    // nothing was read and makes sure the executable case is longer than one block.
    std::ifstream self("/proc/self/exe", std::ios::binary);
    const std::string program{std::istreambuf_iterator<char>(self), std::istreambuf_iterator<char>()};
    ASSERT_GT(program.size(), kFirstBlockSize);
    const struct {
        const char* what;
        std::string bytes;
        bool text;
    } cases[] = {
        {"empty", "", true},
        {"lines", Lines(200), true},
        {"one line without a line end", "A1\tTools", true},
        {"padded with NULs to far past the block", Lines(3) + std::string(10000, '\0'), true},
        {"only NULs", std::string(5000, '\0'), true},
        {"a NUL inside row 1 of 3", "A1\tX\0junk\r\nB2\tY\r\nC3\tZ\r\n"s, true},
        {"a stray control byte in descriptions", Lines(2) + "A\tClaw\x01hammer\x1A\r\nB\tSaw\x7F\r\n" + Lines(2), true},
        {"Windows-1252 letters", "A1\tCaf\xE9 \x80 \x85 \x9F\r\n", true},
        {"UTF-8 letters", "A1\tCaf\xC3\xA9 \xE2\x82\xAC\r\n", true},
        {"a NUL in a short file", "A\0x\nB\nC\n"s, true},
        {"three control bytes in a short file", "\x01\x02\x03", true},
        {"four control bytes in a short file", "\x01\x02\x03\x04", false},
        {"nine control bytes in a hundred", std::string(9, '\x02') + std::string(91, 'a'), true},
        {"ten control bytes in a hundred", std::string(10, '\x02') + std::string(90, 'a'), false},
        {"this test's own executable", program, false},
        {"a picture", "\x89PNG\r\n\x1A\n\0\0\0\rIHDR\0\0\x01\0\0\0\x01\0\x08\x06\0\0\0"s + Scrambled(6000, 7), false},
        {"an archive", "\x1F\x8B\x08\0\0\0\0\0\0\x03"s + Scrambled(3000, 11), false},
        {"a small archive", "PK\x03\x04\x14\0\0\0\x08\0"s + Scrambled(200, 3), false},
        {"UTF-16 text", "\xFF\xFE" "A\0" "1\0" "\t\0" "X\0" "\r\0" "\n\0"s, false},
        {"a run of NULs with text after it", "A1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0B2\r\n"s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LooksLikeText(c.bytes), c.text) << c.what;
}

// Bytes past the first kFirstBlockSize are not judged: a good first block carries 100000 scrambled
// bytes after it, and a scrambled first block fails however much text follows.
TEST(LooksLikeText, OnlyTheFirstBlockCounts)
{
    EXPECT_TRUE(LooksLikeText(Lines(200) + Scrambled(100000, 5)));
    EXPECT_FALSE(LooksLikeText(Scrambled(kFirstBlockSize, 5) + Lines(200)));
}

}  // namespace
}  // namespace korvel
