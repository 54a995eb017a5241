#include "common/byte_chunk.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/tab_escape.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

using test::PlainEscape;

// Each test of a chunk against the same test a byte at a time: every byte
// value at every place of the chunk, among bytes that the test never sets.
TEST(ByteChunk, EachTestSetsTheBitOfEveryByteOfItsKindAndNoOther)
{
    for (int place = 0; place < ByteChunk::kSize; ++place) {
        for (int value = 0; value < 256; ++value) {
            SCOPED_TRACE(testing::Message() << "byte " << value << " at " << place);
            std::array<unsigned char, ByteChunk::kSize> bytes;
            bytes.fill('a');
            bytes[static_cast<std::size_t>(place)] = static_cast<unsigned char>(value);
            const ByteChunk chunk = ByteChunk::Load(bytes.data());
            const unsigned bit = 1u << place;
            const unsigned c = static_cast<unsigned>(value);
            EXPECT_EQ(chunk.LineEnds<false>(), c == '\r' || c == '\n' ? bit : 0u);
            EXPECT_EQ(chunk.LineEnds<true>(), c == '\r' || c == '\n' || c == '\t' ? bit : 0u);
            EXPECT_EQ(chunk.BeyondAscii(), c >= 0x80 ? bit : 0u);
            EXPECT_EQ(chunk.TabsLineBreaksAndBackslashes(), (c >= '\t' && c <= '\r') || c == '\\' ? bit : 0u);
        }
    }
}

TEST(ByteChunk, WordsAndStoresKeepTheBytesInMemoryOrder)
{
    const char text[] = "0123456789abcdef";
    std::uint64_t low;
    std::uint64_t high;
    std::memcpy(&low, text, 8);
    std::memcpy(&high, text + 8, 8);
    char stored[ByteChunk::kSize];
    ByteChunk::FromWords(low, high).Store(stored);
    EXPECT_EQ(std::string(stored, sizeof stored), "0123456789abcdef");
    // A backslash in the last byte of the high word, a LF in the first of the low one.
    EXPECT_EQ(ByteChunk::FromWords(std::uint64_t{'\n'}, std::uint64_t{'\\'} << 56).TabsLineBreaksAndBackslashes(),
              (1u << 15) | 1u);
}

TEST(AppendEscaped, AppendsAfterWhatIsThereAndLeavesOtherControlBytes)
{
    for (std::size_t size = 0; size <= 40; ++size) {
        for (const char special : {'\\', '\t', '\r', '\n', '\v', '\f', '\0', '\x7F'}) {
            std::string text(size, 'x');
            if (size > 0)
                text[size / 3] = special;
            SCOPED_TRACE(testing::PrintToString(text));
            std::string out = "before\t";
            AppendEscaped(out, text);
            EXPECT_EQ(out, "before\t" + PlainEscape(text));
            EXPECT_EQ(EscapeText(text), PlainEscape(text));
        }
    }
}

TEST(EscapeTextAndControls, WritesOtherControlBytesInHex)
{
    EXPECT_EQ(EscapeTextAndControls(std::string("a\\b\tc\r\nd\x01\x1F\x7F\x80 \0", 14)),
              "a\\\\b\\tc\\r\\nd\\x01\\x1F\\x7F\x80 \\x00");
}

}  // namespace
}  // namespace korvel
