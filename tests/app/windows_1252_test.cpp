// The crossing between the core's Windows-1252 bytes and QString.

#include <gtest/gtest.h>

#include "app/windows_1252.h"

namespace korvel::test {
namespace {

using app::FromWindows1252;
using app::MessageText;
using app::ToWindows1252;

// Every one of the 256 byte values maps to exactly one character and back again, including the
// bytes Windows-1252 leaves undefined.
TEST(Windows1252Test, EveryByteComesBackAsItWent)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes.push_back(static_cast<char>(b));
    const QString text = FromWindows1252(bytes);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(ToWindows1252(text), bytes);
}

TEST(Windows1252Test, TheHighControlBlockHoldsTheWindowsCharacters)
{
    struct Case {
        char byte;
        char16_t character;
    };
    // The 0x80–0x9F block gives characters such as the euro sign and the en dash. Undefined 0x81
    // passes through as U+0081, and 0xE9 maps as in Latin-1.
    for (const Case& c : {Case{'\x80', u'\u20AC'}, Case{'\x8A', u'\u0160'}, Case{'\x96', u'\u2013'},
                          Case{'\x9F', u'\u0178'}, Case{'\x81', u'\u0081'}, Case{'\xE9', u'\u00E9'}}) {
        EXPECT_EQ(FromWindows1252(std::string(1, c.byte)), QString(QChar(c.character))) << int(c.byte & 0xFF);
        EXPECT_EQ(ToWindows1252(QString(QChar(c.character))), std::string(1, c.byte));
    }
    // A character that has no Windows-1252 byte is written as '?'.
    EXPECT_EQ(ToWindows1252(QString::fromUtf8("a\u4E2Db")), "a?b");
}

TEST(Windows1252Test, MessagesReadAsUtf8WhenTheyAreElseAsWindows1252)
{
    // Valid UTF-8 is read as UTF-8. A lone 0xE9 is not valid UTF-8, so the second text is read as
    // Windows-1252, and both give the same "café".
    EXPECT_EQ(MessageText("Cannot open file /tmp/caf\xC3\xA9.txt"), QString::fromUtf8("Cannot open file /tmp/café.txt"));
    EXPECT_EQ(MessageText("'caf\xE9' is not a valid floating point value"),
              QString::fromUtf8("'café' is not a valid floating point value"));
}

}  // namespace
}  // namespace korvel::test
