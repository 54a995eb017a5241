/*
 * Checks that KeyExpression parses dBASE-style key and FOR expressions against one fixed field
 * layout and evaluates them on a fixed record. Text and Condition parse, evaluate and assert the
 * result type before returning the text or truth value, so each table row tests parsing, typing
 * and evaluation together. Width and Type are read from a parsed expression without any record.
 * The refusal table checks that Parse throws Error with an exact message, and the last test shows
 * that a record too short for a field is rejected rather than read.
 */
#include "dbase/key_expression.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/error.h"

namespace korvel::dbase {
namespace {

// The fifth value is each field's byte offset in the record, starting at 1 because Record puts the
// deletion flag at byte 0. Each offset is the previous one plus its length: NAME at 7 = 1 + 6 and
// PRICE at 17 = 7 + 10, giving 44-byte records.
const std::vector<FieldDescriptor> kFields = {
    {"CODE", 'C', 6, 0, 1}, {"NAME", 'C', 10, 0, 7}, {"PRICE", 'N', 8, 2, 17},
    {"WHEN", 'D', 8, 0, 25}, {"OK", 'L', 1, 0, 33}, {"NOTE", 'M', 10, 0, 34}};

// A record of the fields above.
std::string Record(std::string code, std::string name, std::string price, std::string when, char ok, char flag = ' ')
{
    // Character and date fields are padded with blanks on the right, while the price is
    // right-aligned by inserting blanks in front, so "-12.5" becomes "   -12.5".
    code.resize(6, ' ');
    name.resize(10, ' ');
    price.insert(price.begin(), 8 - price.size(), ' ');
    when.resize(8, ' ');
    // The flag comes first, and '*' makes DELETED() true; the memo field is always ten blanks.
    return flag + code + name + price + when + ok + std::string(10, ' ');
}

// The TRIM, LTRIM and RTRIM cases and the == comparisons depend on the name's leading blanks and
// on the blank after "ab-12".
const std::string kRecord = Record("ab-12", "  Widget", "-12.5", "20240309", 'T');

std::string Text(const std::string& expression, const std::string& record = kRecord)
{
    const ExpressionValue value = KeyExpression::Parse(expression, kFields).Evaluate(record);
    EXPECT_EQ(value.type, ValueType::Character) << expression;
    return value.text;
}

bool Condition(const std::string& expression, const std::string& record = kRecord)
{
    const ExpressionValue value = KeyExpression::Parse(expression, kFields).Evaluate(record);
    EXPECT_EQ(value.type, ValueType::Logical) << expression;
    return value.logical;
}

// STR(-2.5, 4) gives "  -3" because halves round away from zero. SUBSTR starting past the end of
// CODE gives an empty text of width 0, and the long concatenation has width 6 + 8 + 6 = 20.
TEST(KeyExpressionTest, TextFunctionsGiveDBaseResults)
{
    const struct {
        const char* expression;
        const char* text;
        std::size_t width;
    } cases[] = {
        {"CODE", "ab-12 ", 6},
        {"code", "ab-12 ", 6},
        {"UPPER(CODE)", "AB-12 ", 6},
        {"UPPE(code)", "AB-12 ", 6},  // function names cut to four letters
        {"LOWER(UPPER(CODE))", "ab-12 ", 6},
        {"TRIM(CODE)+'|'", "ab-12|", 7},
        {"RTRIM(NAME)", "  Widget", 10},
        {"LTRIM(NAME)", "Widget  ", 10},
        {"LEFT(CODE, 2)", "ab", 2},
        {"STR(-2.5, 4)", "  -3", 4},
        {"RIGHT(CODE,3)", "12 ", 3},
        {"SUBSTR(CODE, 2, 3)", "b-1", 3},
        {"SUBSTR(CODE, 4)", "12 ", 3},
        {"SUBSTR(CODE, 9, 2)", "", 0},
        {"STR(PRICE)", "       -13", 10},  // rounded half away from zero
        {"STR(PRICE, 8, 2)", "  -12.50", 8},
        {"DTOS(WHEN)", "20240309", 8},
        {"UPPER(CODE)+DTOS(WHEN)+STR(PRICE,6,1)", "AB-12 20240309 -12.5", 20},
        {"\"x\"+[y]+CODE", "xyab-12 ", 8},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text(c.expression), c.text) << c.expression;
        // Width is the declared key width, not the length of one result: TRIM(CODE)+'|' gives the
        // six characters "ab-12|" but has width 7, the full six of CODE plus one.
        EXPECT_EQ(KeyExpression::Parse(c.expression, kFields).Width(), c.width) << c.expression;
    }
}

TEST(KeyExpressionTest, ColumnsGiveTheirTypes)
{
    EXPECT_EQ(KeyExpression::Parse("PRICE", kFields).Type(), ValueType::Number);
    EXPECT_EQ(KeyExpression::Parse("WHEN", kFields).Type(), ValueType::Date);
    EXPECT_EQ(KeyExpression::Parse("OK", kFields).Type(), ValueType::Logical);
    // Surrounding blanks do not stop an expression from counting as a single field.
    EXPECT_TRUE(KeyExpression::Parse(" CODE ", kFields).IsSingleField());
    EXPECT_FALSE(KeyExpression::Parse("UPPER(CODE)", kFields).IsSingleField());

    const ExpressionValue price = KeyExpression::Parse("PRICE", kFields).Evaluate(kRecord);
    EXPECT_TRUE(price.number.negative);
    EXPECT_EQ(price.number.digits, "125");
    // -12.5 is held as a sign, a digit string and an exponent: negative, "125", 2.
    EXPECT_EQ(price.number.exponent, 2);
    // Dates that are blank or not dates at all read as no date.
    EXPECT_EQ(KeyExpression::Parse("DTOS(WHEN)", kFields).Evaluate(Record("a", "b", "1", "", 'F')).text, "        ");
    // February 31 is no date, so it reads as blank, just like an empty field.
    EXPECT_EQ(KeyExpression::Parse("DTOS(WHEN)", kFields).Evaluate(Record("a", "b", "1", "20240231", 'F')).text,
              "        ");
}

TEST(KeyExpressionTest, ConditionsOfForClauses)
{
    const struct {
        const char* expression;
        bool result;
    } cases[] = {
        {".NOT. DELETED()", true},
        {"DELE()", false},
        {"OK", true},
        {"!OK", false},
        {"OK = .T.", true},
        {"PRICE < 0 .AND. PRICE >= -12.5", true},
        {"PRICE > 0 .OR. CODE = 'ab'", true},       // '=' is true when the left side begins with the right
        {"CODE == 'ab'", false},
        {"CODE == 'ab-12'", true},                  // trailing blanks do not count
        {"CODE <> 'ab-12' .OR. CODE # 'x'", true},
        {"CODE != 'ab-12'", false},
        {"'-1' $ CODE", true},
        {"EMPTY(PRICE) .OR. EMPTY(NAME)", false},
        {".NOT. (PRICE < 0 .AND. OK)", false},
        {"CODE > 'ab' .AND. CODE < 'ac'", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Condition(c.expression), c.result) << c.expression;
    // Only the flag byte differs from the other records, so DELETED() is driven by the '*' alone.
    EXPECT_TRUE(Condition("DELETED()", Record("a", "b", "1", "", 'F', '*')));
    // A blank date counts as EMPTY, and the logical 'F' counts as false.
    EXPECT_TRUE(Condition("EMPTY(WHEN) .AND. .NOT. OK", Record("a", "b", "1", "", 'F')));
}

TEST(KeyExpressionTest, WhatIsNotUnderstoodIsRefusedWithTheReason)
{
    const struct {
        const char* expression;
        const char* reason;
    } cases[] = {
        {"SOUNDEX(CODE)", "unknown function SOUNDEX()"},
        {"NOSUCH", "unknown column NOSUCH"},
        {"NOTE", "column NOTE of type M cannot be used"},
        {"PRICE + PRICE", "'+' is understood only between texts"},
        {"CODE - NAME", "'-' is not understood"},
        {"UPPER(PRICE)", "UPPER needs a text, not a number"},
        {"LEFT(CODE, PRICE)", "LEFT needs a whole number literal"},
        {"STR(CODE)", "STR needs a number, not a text"},
        {"CODE = 1", "cannot compare a text with a number"},
        {"WHEN > DTOS(WHEN)", "cannot compare a date with a text"},
        {"OK < OK", "logical values can only be compared for equality"},
        {"CODE .AND. OK", ".AND. needs a logical, not a text"},
        {"UPPER(CODE", "')' expected"},
        {"'open", "unterminated text literal"},
        {"CODE CODE", "unexpected 'CODE'"},
        {"T->CODE", "unknown column T"},
        {"", "unexpected end of expression"},
    };
    for (const auto& c : cases) {
        try {
            KeyExpression::Parse(c.expression, kFields);
            ADD_FAILURE() << c.expression << " was accepted";
        } catch (const Error& error) {
            // The message is compared in full, so rewording any parser error breaks this table.
            EXPECT_EQ(std::string(error.what()), c.reason) << c.expression;
        }
    }
}

TEST(KeyExpressionTest, AShortRecordIsAnErrorNotARead)
{
    const KeyExpression expression = KeyExpression::Parse("NAME", kFields);
    // Twelve bytes end inside NAME, which starts at offset 7 and runs ten bytes, so evaluation
    // must throw instead of reading past the record.
    EXPECT_THROW(expression.Evaluate(kRecord.substr(0, 12)), Error);
}

}  // namespace
}  // namespace korvel::dbase
