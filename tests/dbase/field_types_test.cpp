// The field type table against the rules it took over, for every byte a
// descriptor's type may hold: widths, memo and binary types, the level that
// first has a type, logical types, key forms and blanks.

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "dbase/dbf_field_codec.h"
#include "dbase/field_types.h"

namespace korvel::dbase {
namespace {

// One row of what the type table must say for a letter.
struct Expected {
    char letter;
    unsigned fixedLength;   // 0: the column chooses
    unsigned binaryLength;  // 0: not a binary number
    bool memo;
    TableLevel firstLevel;
    LogicalType logical;    // with decimals, or wide enough to be no whole number
    KeyForm key;
    char blank;             // what a blank column of width 1 holds at level IV
};

// One row per letter the table knows. The next test lists the same twelve letters in a string, and
// a letter added here but not there would be checked as unknown.
constexpr Expected kKnown[] = {
    {'C', 0, 0, false, TableLevel::DBase3, LogicalType::String, KeyForm::Character, ' '},
    {'N', 0, 0, false, TableLevel::DBase3, LogicalType::Float, KeyForm::Number, ' '},
    {'F', 0, 0, false, TableLevel::DBase4, LogicalType::Float, KeyForm::Number, ' '},
    {'L', 1, 0, false, TableLevel::DBase3, LogicalType::Boolean, KeyForm::Logical, '?'},
    {'D', 8, 0, false, TableLevel::DBase3, LogicalType::Date, KeyForm::Date, ' '},
    {'M', 10, 0, true, TableLevel::DBase3, LogicalType::Memo, KeyForm::None, ' '},
    {'B', 10, 0, true, TableLevel::DBase4, LogicalType::Other, KeyForm::None, ' '},
    {'G', 10, 0, true, TableLevel::DBase4, LogicalType::Other, KeyForm::None, ' '},
    {'I', 4, 4, false, TableLevel::DBase7, LogicalType::Integer, KeyForm::None, '\0'},
    {'+', 4, 4, false, TableLevel::DBase7, LogicalType::Integer, KeyForm::None, '\0'},
    {'O', 8, 8, false, TableLevel::DBase7, LogicalType::Float, KeyForm::None, '\0'},
    {'@', 8, 8, false, TableLevel::DBase7, LogicalType::Other, KeyForm::None, '\0'},
};

TEST(FieldTypes, EveryKnownLetterKeepsItsRules)
{
    for (const Expected& e : kKnown) {
        SCOPED_TRACE(std::string("type ") + e.letter);
        const FieldType& type = FieldTypeOf(e.letter);
        EXPECT_EQ(type.letter, e.letter);
        EXPECT_NE(type.form, StoredForm::Unknown);
        EXPECT_EQ(FixedLength(e.letter), e.fixedLength);
        EXPECT_EQ(BinaryLength(e.letter), e.binaryLength);
        EXPECT_EQ(IsMemoType(e.letter), e.memo);
        EXPECT_EQ(type.firstLevel, e.firstLevel);
        EXPECT_EQ(type.logical, e.logical);
        EXPECT_EQ(type.key, e.key);
        // Only '+' counts as auto-increment.
        EXPECT_EQ(type.autoIncrement, e.letter == '+');
        // Prefilled with 'x' so that a WriteBlank that writes nothing shows up as a mismatch.
        char blank = 'x';
        WriteBlank(e.letter, false, &blank, 1);
        EXPECT_EQ(blank, e.blank);
    }
}

TEST(FieldTypes, EveryOtherByteIsUnknownAndNeverWritten)
{
    const std::string_view known = "CNFLDMBGI+O@";
    // Covers all 256 byte values. The cast gives the negative char values too where char is
    // signed.
    for (int byte = 0; byte < 256; ++byte) {
        const char letter = static_cast<char>(byte);
        if (known.find(letter) != std::string_view::npos)
            continue;
        SCOPED_TRACE(byte);
        const FieldType& type = FieldTypeOf(letter);
        EXPECT_EQ(type.form, StoredForm::Unknown);
        EXPECT_EQ(FixedLength(letter), 0u);
        EXPECT_EQ(BinaryLength(letter), 0u);
        EXPECT_FALSE(IsMemoType(letter));
        EXPECT_EQ(type.logical, LogicalType::Other);
        EXPECT_EQ(type.key, KeyForm::None);
        // For an unknown type, the stored text is the column with its trailing spaces dropped: "ab
        // " gives "ab".
        EXPECT_EQ(type.storedText("ab  "), "ab");
    }
}

TEST(FieldTypes, WidthRulesSayWhatIsWrong)
{
    struct Case {
        char letter;
        unsigned width;
        unsigned decimals;
        std::string_view problem;
    };
    // WidthProblem returns an empty text when the width and decimals fit, and otherwise the
    // message. 'F' 4 wide with 2 decimals passes, while 3 wide with 2 decimals fails.
    const Case cases[] = {
        {'C', 1, 0, ""},
        {'C', 254, 0, ""},
        {'C', 0, 0, "a character column is 1 to 254 wide"},
        {'C', 255, 0, "a character column is 1 to 254 wide"},
        {'C', 10, 2, "only number columns have decimals"},
        {'N', 20, 4, ""},
        {'N', 21, 0, "a number column is 1 to 20 wide"},
        {'F', 4, 2, ""},
        {'F', 3, 2, "its decimals leave no room for the sign and the point"},
        {'L', 2, 0, "a logical column is 1 wide"},
        {'D', 8, 1, "only number columns have decimals"},
        {'M', 4, 0, "a memo column is 10 wide"},
        {'G', 10, 0, ""},
        {'I', 8, 0, "a long integer column is 4 wide"},
        {'O', 4, 0, "a double or timestamp column is 8 wide"},
        {'@', 8, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("type ") + c.letter + " width " + std::to_string(c.width));
        EXPECT_EQ(WidthProblem(FieldTypeOf(c.letter), c.width, c.decimals), c.problem);
    }
}

TEST(FieldTypes, StoredTextIsTheColumnWithoutItsPadding)
{
    // A character column keeps its leading spaces and drops trailing ones. A number drops leading
    // spaces, and a date of all zeros reads as empty.
    EXPECT_EQ(FieldTypeOf('C').storedText("  ab  "), "  ab");
    EXPECT_EQ(FieldTypeOf('N').storedText("  1.50"), "1.50");
    EXPECT_EQ(FieldTypeOf('L').storedText("T"), "T");
    EXPECT_EQ(FieldTypeOf('D').storedText("00000000"), "");
    EXPECT_EQ(FieldTypeOf('D').storedText("20240131"), "20240131");
    // The same four bytes must give the same number through the 'I' and '+' readers.
    const char minusTwo[4] = {'\x7F', '\xFF', '\xFF', '\xFE'};
    EXPECT_EQ(FieldTypeOf('I').binaryNumber(minusTwo), -2.0);
    EXPECT_EQ(FieldTypeOf('+').binaryNumber(minusTwo), -2.0);
    // Types with no binary reader hold a null function pointer.
    EXPECT_EQ(FieldTypeOf('@').binaryNumber, nullptr);
    EXPECT_EQ(FieldTypeOf('N').binaryNumber, nullptr);
}

}  // namespace
}  // namespace korvel::dbase
