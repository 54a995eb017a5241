/*
 * Tests GetDefaultValue, which gives a field's default from a DefaultValues record as text, and
 * CheckFieldValue, which trims an imported value, checks it by the field's kind and either returns
 * it normalised or falls back to that default with a lowered status. Kinds covered are text with
 * length limits, decimals, whole numbers with ranges, flags and multi-line text. Check wraps one
 * call with the missing-code counter at zero, and DistinctDefaults makes every fallback traceable
 * to one member.
 */
#include "import/value_check.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "catalogue/catalogue.h"
#include "common/error.h"

namespace korvel {
namespace {

// Field positions resolved at compile time, used as the field argument both functions take.
constexpr int kCode = FieldIndex(Field::Code);
constexpr int kCategory = FieldIndex(Field::Category);
constexpr int kBuyPrice = FieldIndex(Field::BuyPrice);
constexpr int kTaxRate = FieldIndex(Field::TaxRate);
constexpr int kUrl = FieldIndex(Field::UrlAddress);
constexpr int kNShipTable = FieldIndex(Field::NShipTable);
constexpr int kRShipTable = FieldIndex(Field::RShipTable);
constexpr int kWeight = FieldIndex(Field::Weight);
constexpr int kQtyWeight = FieldIndex(Field::QtyWeight);
constexpr int kQtyDisplayType = FieldIndex(Field::QtyDisplayType);
constexpr int kLongDescription = FieldIndex(Field::LongDescription);

// The fields of each rule that has several, by name.
constexpr Field kFlagFields[] = {Field::NSpecial,       Field::RSpecial,       Field::DisplayBoth,
                                 Field::Option1NewLine, Field::Option2NewLine, Field::Option3NewLine,
                                 Field::Option4NewLine};
// Fields whose double tildes become line breaks and whose values pass at 300 characters.
constexpr Field kMultiLineFields[] = {Field::Option1Options, Field::Option2Options, Field::Option3Options,
                                      Field::Option4Options, Field::LongDescription};

// A record in which every member differs from the built-in values and from
// every other member, so that a default taken from the wrong member shows.
DefaultValues DistinctDefaults()
{
    // Members chosen to expose handling: Cat has outer spaces to show defaults are not trimmed,
    // Tax is not a number to show it is not checked, and NShip is -1, outside the table range.
    DefaultValues d;
    d.Thumb = "thumb.jpg";
    d.DispBth = true;
    d.Cat = " Widgets ";
    d.SDesc = "short";
    d.Url = "http://example.test/";
    d.QtyType = 0;
    d.Buy = "1.00";
    d.Tax = "not checked";
    d.Wgt = "3";
    d.QWgt = "4";
    d.NMUp = "5.00";
    d.RMUp = "6.00";
    d.NShip = -1;
    d.RShip = 3;
    d.NSpec = true;
    d.RSpec = false;
    d.Opt1 = "title 1";
    d.Opt2 = "title 2";
    d.Opt3 = "title 3";
    d.Opt4 = "title 4";
    d.NL1 = false;
    d.NL2 = true;
    d.NL3 = false;
    d.NL4 = true;
    d.LongDesc = "line 1\r\nline 2\r\n";
    d.Options1 = "a\r\n";
    d.Options2 = "b\r\n";
    d.Options3 = "c\r\n";
    d.Options4 = "";
    return d;
}

// One call the way the reader makes it: the status starts at csValid.
struct Checked {
    std::string text;
    CellStatus status = csValid;
    // Raised by one each time the Code field ends up with the empty default.
    std::int32_t missingCodes = 0;
};

// The default argument is evaluated on each call, so each check gets a fresh record.
Checked Check(std::string_view value, int field, const DefaultValues& defaults = DistinctDefaults(),
              char decimalSeparator = '.')
{
    Checked result;
    result.text = CheckFieldValue(value, field, result.status, result.missingCodes, defaults, decimalSeparator);
    return result;
}

TEST(GetDefaultValue, GivesEachFieldItsMemberInItsTextForm)
{
    const DefaultValues defaults = DistinctDefaults();
    // Indexed by field number; Code has no member and gives the empty text, flags give TRUE or
    // FALSE and numbers their decimal text.
    const char* expected[kFieldCount] = {
        "",                  // 0 Code
        " Widgets ",         // 1 Category, unchanged
        "short",             // 2
        "1.00",              // 3 Buy Price
        "not checked",       // 4 Tax Rate, not normalised
        "5.00",              // 5
        "6.00",              // 6
        "http://example.test/",  // 7
        "TRUE",              // 8 N Special
        "FALSE",             // 9 R Special
        "-1",                // 10 N S&H Table, none chosen
        "3",                 // 11 R S&H Table
        "thumb.jpg",         // 12
        "TRUE",              // 13 Display Both
        "3",                 // 14 Weight
        "4",                 // 15 Qty-Weight
        "title 1",           // 16
        "FALSE",             // 17
        "a\r\n",             // 18
        "title 2",           // 19
        "TRUE",              // 20
        "b\r\n",             // 21
        "title 3",           // 22
        "FALSE",             // 23
        "c\r\n",             // 24
        "title 4",           // 25
        "TRUE",              // 26
        "",                  // 27
        "line 1\r\nline 2\r\n",  // 28 Long Description, whole
        "0",                 // 29 Qty Display Type
    };
    for (int field = 0; field < kFieldCount; ++field) {
        // Started at 7 so an increment shows: only Code, whose default is empty, raises it, to 8.
        std::int32_t missingCodes = 7;
        EXPECT_EQ(GetDefaultValue(field, missingCodes, defaults), expected[field]) << Db_Fields[field].Caption;
        EXPECT_EQ(missingCodes, field == kCode ? 8 : 7) << Db_Fields[field].Caption;
    }
}

TEST(GetDefaultValue, BuiltInRecordGivesTheBuiltInTexts)
{
    // A default-constructed record holds the built-in values, e.g. category "Default", N S&H table
    // 6 and Qty Display Type 2.
    const DefaultValues defaults;
    std::int32_t missingCodes = 0;
    EXPECT_EQ(GetDefaultValue(kCategory, missingCodes, defaults), "Default");
    EXPECT_EQ(GetDefaultValue(kBuyPrice, missingCodes, defaults), "0.00");
    EXPECT_EQ(GetDefaultValue(kNShipTable, missingCodes, defaults), "6");
    EXPECT_EQ(GetDefaultValue(kQtyDisplayType, missingCodes, defaults), "2");
    EXPECT_EQ(GetDefaultValue(FieldIndex(Field::NSpecial), missingCodes, defaults), "FALSE");
    EXPECT_EQ(GetDefaultValue(FieldIndex(Field::Option1NewLine), missingCodes, defaults), "TRUE");
    EXPECT_EQ(GetDefaultValue(kLongDescription, missingCodes, defaults), "");
    EXPECT_EQ(missingCodes, 0);
}

TEST(GetDefaultValue, RefusesIndexesOutsideTheProductFields)
{
    std::int32_t missingCodes = 0;
    const DefaultValues defaults;
    // Both -1 and kSkipFieldIndex throw std::out_of_range, and CheckFieldValue throws the same for
    // a skipped field even with a value given.
    EXPECT_THROW(GetDefaultValue(-1, missingCodes, defaults), std::out_of_range);
    EXPECT_THROW(GetDefaultValue(kSkipFieldIndex, missingCodes, defaults), std::out_of_range);
    CellStatus status = csValid;
    EXPECT_THROW(CheckFieldValue("x", kSkipFieldIndex, status, missingCodes, defaults, '.'), std::out_of_range);
}

TEST(CheckFieldValue, EmptyOrBlankValueTakesTheDefaultAsOmittedForEveryField)
{
    const DefaultValues defaults = DistinctDefaults();
    // Control bytes such as 0x01 and 0x1F count as blanks along with spaces, tabs and line ends,
    // so each of these values is empty once trimmed.
    for (const char* blank : {"", "   ", " \t\r\n\x01\x1F "}) {
        for (int field = 0; field < kFieldCount; ++field) {
            std::int32_t unused = 0;
            const Checked checked = Check(blank, field, defaults);
            EXPECT_EQ(checked.text, GetDefaultValue(field, unused, defaults)) << Db_Fields[field].Caption;
            EXPECT_EQ(checked.status, csOmitted) << Db_Fields[field].Caption;
            // The counter rises only for Code, whose default is empty.
            EXPECT_EQ(checked.missingCodes, field == kCode ? 1 : 0) << Db_Fields[field].Caption;
        }
    }
}

TEST(CheckFieldValue, TextIsTrimmedAndRefusedWholeWhenTooLong)
{
    struct Case {
        int field;
        std::string value;
        std::string expected;
        CellStatus status;
    };
    // Limits shown: Category 40, URL 250, Option 4 Title at least 30, Code 25, and a thumbnail of
    // 31 is refused; the limit applies after trimming, and a refused value returns the whole
    // default with its own spaces.
    const Case cases[] = {
        {kCategory, " \tWidgets\t ", "Widgets", csValid},
        {kCategory, "\x01Tools & more\r\n", "Tools & more", csValid},
        {kCategory, "a  \t b", "a  \t b", csValid},
        {kCategory, std::string(40, 'c'), std::string(40, 'c'), csValid},
        {kCategory, "  " + std::string(40, 'c') + "  ", std::string(40, 'c'), csValid},
        {kCategory, std::string(41, 'c'), " Widgets ", csInvalid},
        // Windows-1252 letters and the no-break space are not blanks.
        {kCategory, "\xA0" "caf\xE9\xA0", "\xA0" "caf\xE9\xA0", csValid},
        {kUrl, std::string(250, 'u'), std::string(250, 'u'), csValid},
        {kUrl, std::string(251, 'u'), "http://example.test/", csInvalid},
        {FieldIndex(Field::ThumbNailImage), std::string(31, 't'), "thumb.jpg", csInvalid},
        {FieldIndex(Field::Option4Title), std::string(30, 'o'), std::string(30, 'o'), csValid},
        {kCode, std::string(25, 'K'), std::string(25, 'K'), csValid},
    };
    for (const Case& c : cases) {
        const Checked checked = Check(c.value, c.field);
        EXPECT_EQ(checked.text, c.expected) << c.value;
        EXPECT_EQ(checked.status, c.status) << c.value;
        // Code at its 25-character limit is accepted, so the counter stays at zero.
        EXPECT_EQ(checked.missingCodes, 0) << c.value;
    }
}

TEST(CheckFieldValue, TooLongCodeTakesTheEmptyCodeAndCountsIt)
{
    // One character over the limit: the empty Code default is returned and counted as a missing
    // code.
    const Checked checked = Check(std::string(26, 'K'), kCode);
    EXPECT_EQ(checked.text, "");
    EXPECT_EQ(checked.status, csInvalid);
    EXPECT_EQ(checked.missingCodes, 1);
}

TEST(CheckFieldValue, DecimalIsNormalizedAndRefusedWhenNegative)
{
    struct Case {
        const char* value;
        char separator;
        const char* expected;
        CellStatus status;
    };
    // Valid values come back with two decimals and the given separator, e.g. "7" gives "7.00", and
    // a nine-digit whole number switches to exponent form, "123456789" giving "1.2345679E8". A
    // negative that rounds to 0.00 passes, "-0.004" giving "0.00", while "-0.005" is refused; a
    // foreign separator, a currency sign or an unreadable number is refused and gets Buy's default
    // "1.00".
    const Case cases[] = {
        {"12.345", '.', "12.35", csValid},
        {" 19.99\t", '.', "19.99", csValid},
        {"7", '.', "7.00", csValid},
        {"8.345", '.', "8.35", csValid},
        {"1.005", '.', "1.00", csValid},
        {"0.125", '.', "0.13", csValid},
        {"1234567.891", '.', "1234567.90", csValid},
        {"12345678.9", '.', "12345679.00", csValid},
        {"123456789", '.', "1.2345679E8", csValid},
        {"-0.004", '.', "0.00", csValid},
        {"1.5E2", '.', "150.00", csValid},
        {"1,50", ',', "1,50", csValid},
        {"123456789", ',', "1,2345679E8", csValid},
        {"-0,004", ',', "0,00", csValid},
        {"-0.005", '.', "1.00", csInvalid},
        {"-1", '.', "1.00", csInvalid},
        {"-123456789", '.', "1.00", csInvalid},
        {"1,50", '.', "1.00", csInvalid},
        {"1.50", ',', "1.00", csInvalid},
        {"abc", '.', "1.00", csInvalid},
        {"1E5000", '.', "1.00", csInvalid},
        {"$10", '.', "1.00", csInvalid},
    };
    for (const Case& c : cases) {
        const Checked checked = Check(c.value, kBuyPrice, DistinctDefaults(), c.separator);
        EXPECT_EQ(checked.text, c.expected) << c.value << " with " << c.separator;
        EXPECT_EQ(checked.status, c.status) << c.value << " with " << c.separator;
    }
}

TEST(CheckFieldValue, DecimalOverflowEscapesAndLeavesTheStatusValid)
{
    CellStatus status = csValid;
    std::int32_t missingCodes = 0;
    // This overflow is thrown as Error rather than turned into a refusal, unlike "1E5000" for Buy
    // Price; status and counter are left as they were, so the caller must catch it.
    try {
        (void)CheckFieldValue("1E39", kTaxRate, status, missingCodes, DistinctDefaults(), '.');
        ADD_FAILURE() << "1E39 did not overflow";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Floating point overflow");
    }
    EXPECT_EQ(status, csValid);
    EXPECT_EQ(missingCodes, 0);
}

TEST(CheckFieldValue, WholeNumbersFollowTheirFieldsRanges)
{
    struct Case {
        int field;
        const char* value;
        const char* expected;
        CellStatus status;
    };
    // Table numbers take 0 to 6, weights 1 and up; refused values take the
    // member's text ("-1" for N S&H Table, "3" for R S&H, "0" for Qty Display
    // Type, "3" for Weight, "4" for Qty-Weight).
    const Case cases[] = {
        {kNShipTable, "0", "0", csValid},
        {kNShipTable, "6", "6", csValid},
        {kNShipTable, "06", "6", csValid},
        {kNShipTable, "$6", "6", csValid},
        {kNShipTable, "0x6", "6", csValid},
        {kNShipTable, " 3 ", "3", csValid},
        {kNShipTable, "7", "-1", csInvalid},
        {kNShipTable, "-1", "-1", csInvalid},
        {kNShipTable, "$FFFFFFFF", "-1", csInvalid},
        {kNShipTable, "2.5", "-1", csInvalid},
        {kNShipTable, "A", "-1", csInvalid},
        {kNShipTable, "123456789", "-1", csInvalid},
        {kRShipTable, "5", "5", csValid},
        {kRShipTable, "9", "3", csInvalid},
        {kQtyDisplayType, "6", "6", csValid},
        {kQtyDisplayType, "+2", "2", csValid},
        {kQtyDisplayType, "7", "0", csInvalid},
        {kWeight, "1", "1", csValid},
        {kWeight, "007", "7", csValid},
        {kWeight, "+5", "5", csValid},
        {kWeight, "$10", "16", csValid},
        {kWeight, "999999999", "999999999", csValid},
        {kWeight, "2147483647", "2147483647", csValid},
        {kWeight, "0", "3", csInvalid},
        {kWeight, "-3", "3", csInvalid},
        {kWeight, "1e3", "3", csInvalid},
        {kWeight, "2147483648", "3", csInvalid},
        {kQtyWeight, "12", "12", csValid},
        {kQtyWeight, "0", "4", csInvalid},
    };
    // Hex is read with a $ or 0x prefix ("$10" gives 16) and leading zeros or a plus sign are
    // dropped; Weight takes up to 2147483647, the largest 32-bit signed value, and refuses one
    // more, an exponent or zero.
    for (const Case& c : cases) {
        const Checked checked = Check(c.value, c.field);
        EXPECT_EQ(checked.text, c.expected) << Db_Fields[c.field].Caption << ": " << c.value;
        EXPECT_EQ(checked.status, c.status) << Db_Fields[c.field].Caption << ": " << c.value;
    }
}

TEST(CheckFieldValue, FlagIsDecidedByTheFirstCharacterAndNeverRefused)
{
    // Only the first non-blank character decides: T, Y or 1 in either case gives TRUE ("10",
    // "Tuesday"), anything else FALSE ("2", " -1"), and no value is refused.
    const char* trueValues[] = {"Yes", "yes", "True", "1", "Y", "t", "  yes", "10", "Tuesday"};
    const char* falseValues[] = {"No", "0", "false", "F", "x", "2", "n", " -1", "\xDD"};
    for (const Field flagField : kFlagFields) {
        const int field = FieldIndex(flagField);
        for (const char* value : trueValues) {
            const Checked checked = Check(value, field);
            EXPECT_EQ(checked.text, "TRUE") << Db_Fields[field].Caption << ": " << value;
            EXPECT_EQ(checked.status, csValid);
        }
        for (const char* value : falseValues) {
            const Checked checked = Check(value, field);
            EXPECT_EQ(checked.text, "FALSE") << Db_Fields[field].Caption << ": " << value;
            EXPECT_EQ(checked.status, csValid);
        }
    }
}

TEST(CheckFieldValue, MultiLineTurnsEveryDoubleTildeIntoALineBreak)
{
    struct Case {
        std::string value;
        std::string expected;
    };
    // Tildes pair off from the left, so "~~~" gives a line break then "~", and a lone tilde stays;
    // outer blanks go before the pairs are replaced, as the kept trailing break in the sixth case
    // shows.
    const Case cases[] = {
        {"a~~b", "a\r\nb"},
        {"~~~", "\r\n~"},
        {"~~~~", "\r\n\r\n"},
        {"~~~~~", "\r\n\r\n~"},
        {"a~~", "a\r\n"},
        {"  a~~b~~  ", "a\r\nb\r\n"},
        {"~a~b~", "~a~b~"},
        {"one\ttwo", "one\ttwo"},
        {std::string(300, 'm'), std::string(300, 'm')},
    };
    for (const Field multiLineField : kMultiLineFields) {
        const int field = FieldIndex(multiLineField);
        for (const Case& c : cases) {
            const Checked checked = Check(c.value, field);
            EXPECT_EQ(checked.text, c.expected) << Db_Fields[field].Caption << ": " << c.value;
            EXPECT_EQ(checked.status, csValid);
        }
    }
}

TEST(CheckFieldValue, DefaultsAreUsedAsTheRecordHoldsThemNow)
{
    // The record is read at each call and its values are returned as they stand: an unparsable Buy
    // keeps its spaces, a 60-character Cat passes Category's 40 limit and an out-of-range NShip of
    // 9 comes back as "9".
    DefaultValues defaults = DistinctDefaults();
    EXPECT_EQ(Check("-5", kBuyPrice, defaults).text, "1.00");
    defaults.Buy = "  not a number ";
    EXPECT_EQ(Check("-5", kBuyPrice, defaults).text, "  not a number ");
    defaults.Cat = std::string(60, 'x');
    EXPECT_EQ(Check("", kCategory, defaults).text, std::string(60, 'x'));
    defaults.NShip = 9;
    // 8 is outside 0 to 6, so the record's 9 is returned.
    EXPECT_EQ(Check("8", kNShipTable, defaults).text, "9");
}

}  // namespace
}  // namespace korvel
