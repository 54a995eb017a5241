// ImportFile against the plain reference path over generated files that hold
// every kind of value the reader meets, and over a few small files whose grids
// are written out here by hand.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "tests/import/reference_import.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A small deterministic generator: one seed always gives the same sequence, so a seed printed in a
// failure message reruns the same files.
class Random {
public:
    // The seed is scrambled by a multiply and an add of 1 so that seed 0 still starts from a
    // nonzero state; a shift-and-xor state of zero would stay zero for ever.
    explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    std::uint32_t Next()
    {
        // Three shift-and-xor steps update the state. The result is bits 11 to 42 of the new
        // state, since the cast to 32 bits drops everything above them.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint32_t>(state_ >> 11);
    }
    // Gives a value in [0, n) by taking the remainder; n must be positive.
    int Below(int n) { return static_cast<int>(Next() % static_cast<std::uint32_t>(n)); }
    bool OneIn(int n) { return Below(n) == 0; }
    template <typename T, std::size_t N>
    const T& Pick(const T (&items)[N])
    {
        // N is deduced from the array type, so any fixed array of any length can be picked from.
        return items[Below(static_cast<int>(N))];
    }

private:
    std::uint64_t state_;
};

std::string Digits(Random& random, int count)
{
    std::string digits;
    for (int i = 0; i < count; ++i)
        digits += static_cast<char>('0' + random.Below(10));
    return digits;
}

// A number in one of the shapes a file may hold, good or bad, for either separator.
std::string Number(Random& random)
{
    // The separator is drawn once and shared by every shape below that needs one. The import draws
    // its own separator independently, so half the numbers carry the separator the import does not
    // expect.
    const char separator = random.OneIn(2) ? '.' : ',';
    // Values that are hard to parse: signs, padding, exponents, hex-looking and currency prefixes,
    // rounding ties, values at and past the 32-bit limits, float overflow and underflow, and
    // values that are empty, blank or only a separator.
    static const char* const fixed[] = {"0",    "-0",   "+7",    " 12 ", "1e3",      "1.5E2", "-0.004", "-0.005",
                                        "1,50", "0x6",  "$10",   "x1F",  "0X7fffffff", "$FFFFFFFF", "06",  "",
                                        ".",    ",",    "-",     "1e",   "8.345",    "1.005", "2.675",  "0.125",
                                        "99999999.996", "123456789", "2147483648", "-2147483649", "1E38", "3.4E38",
                                        "1E39", "1E-5000", "1E5000", "   ", "7 7", "1..2", "0.0000001", "5E-3"};
    // Six shapes: a fixed oddity, a short integer, a decimal with 0 to 8 digits before the
    // separator and 0 to 4 after (so even the separator alone), an exponent form, an integer of 10
    // to 34 digits, and a blank-padded decimal.
    switch (random.Below(6)) {
    case 0: return random.Pick(fixed);
    case 1: return Digits(random, 1 + random.Below(4));
    case 2: return (random.OneIn(4) ? "-" : "") + Digits(random, random.Below(9)) + separator + Digits(random, random.Below(5));
    case 3: return Digits(random, 1 + random.Below(3)) + separator + Digits(random, 1 + random.Below(3)) + (random.OneIn(2) ? "e" : "E") +
                   (random.OneIn(3) ? "-" : "") + Digits(random, 1 + random.Below(2));
    case 4: return Digits(random, 10 + random.Below(25));
    default: return " " + Digits(random, 1 + random.Below(3)) + separator + Digits(random, 2) + "  ";
    }
}

std::string Text(Random& random, int longest)
{
    // The words include control bytes, a byte above 127, tilde runs, quotes, a backslash and words
    // that look like booleans or numbers.
    static const char* const words[] = {"steel", "Garden", "x", "caf\xE9", "  ", "~~", "~", "a~~b", "\x01", "\x1F",
                                        "\x7F", "\xA0", "\"", "\"\"", "'", "\\", "Yes", "no", "TRUE", "1"};
    std::string text;
    const int length = random.Below(longest + 1);
    // Whole words are appended until the target length is reached, so text may run past it by part
    // of a word; a target of 0 gives an empty string.
    while (static_cast<int>(text.size()) < length)
        text += random.Pick(words);
    return text;
}

// One value: quoted or not, with blanks around it or not, of any kind.
std::string Value(Random& random)
{
    std::string value;
    switch (random.Below(5)) {
    case 0: value = Number(random); break;
    case 1: value = Text(random, 12); break;
    case 2: value = Text(random, 60); break;
    // Mostly empty, and one time in eight a long text of up to 400 characters.
    case 3: value = random.OneIn(8) ? Text(random, 400) : ""; break;
    default: value = random.OneIn(2) ? std::to_string(random.Below(12)) : Text(random, 4); break;
    }
    // One value in five is quoted. Each inner quote is doubled only half the time, and one quoted
    // value in eight lacks its closing quote, so broken quoting is produced too.
    if (random.OneIn(5)) {
        std::string quoted = "\"";
        for (char c : value)
            quoted += c == '"' && random.OneIn(2) ? "\"\""s : std::string(1, c);
        value = quoted + (random.OneIn(8) ? "" : "\"");
    }
    // A trailing tab here ends the value early and adds an empty token after it.
    if (random.OneIn(6))
        value = " " + value + (random.OneIn(2) ? "\t" : " ");
    return value;
}

const char* LineEnd(Random& random)
{
    // LF CR is included because the reader takes it as a line end followed by an empty line.
    static const char* const ends[] = {"\r\n", "\n", "\r", "\n\r"};
    return random.Pick(ends);
}

std::string GeneratedFile(Random& random, int lines)
{
    std::string content;
    for (int line = 0; line < lines; ++line) {
        // One line in ten holds 0 to 2 values and the rest 0 to 35, so lines both fall short of
        // the slots and run past them.
        const int values = random.OneIn(10) ? random.Below(3) : random.Below(36);
        for (int i = 0; i < values; ++i) {
            if (i > 0)
                content += '\t';
            content += Value(random);
        }
        // The last line lacks a line end half the time.
        if (line + 1 < lines || random.OneIn(2))
            content += LineEnd(random);
    }
    // One file in eight gets a tail that starts with a NUL, inserted at any offset, even inside a
    // value. Both paths must leave out everything after the NUL in the same way.
    if (random.OneIn(8)) {
        static const std::string tails[] = {"\0tail\n"s, "\0\0\0"s, "\0\r\n\t \nlost\r\n\0lost too"s, "\0\n\0\0"s};
        content.insert(static_cast<std::size_t>(random.Below(static_cast<int>(content.size()) + 1)),
                       random.Pick(tails));
    }
    return content;
}

FieldOrder GeneratedOrder(Random& random)
{
    FieldOrder order;
    const int kind = random.Below(4);
    if (kind == 0) {  // the catalogue in order, all ticked, as a full export reads
        for (int i = 0; i < kFieldCount; ++i)
            order.slots.push_back({std::string(Db_Fields[i].Caption), true});
        return order;
    }
    // The other kinds take up to 39 slots. One in four is unticked, and a caption may repeat, so a
    // later slot of the same field overwrites an earlier one.
    const int slots = random.Below(40);
    for (int i = 0; i < slots; ++i) {
        std::string caption;
        if (kind == 1 && random.OneIn(25))
            caption = "code";  // no caption of the catalogue: a Field Error on every line
        else
            caption = Db_Fields[static_cast<std::size_t>(random.Below(kFieldCount + 1))].Caption;
        order.slots.push_back({caption, !random.OneIn(4)});
    }
    return order;
}

DefaultValues GeneratedDefaults(Random& random)
{
    DefaultValues defaults;
    // Half the runs use default-constructed defaults.
    if (random.OneIn(2))
        return defaults;
    defaults.Cat = random.OneIn(3) ? "" : Text(random, 20);
    // Either empty or up to 4999 L's followed by CR LF, to test long defaults.
    defaults.LongDesc = random.OneIn(2) ? std::string(static_cast<std::size_t>(random.Below(5000)), 'L') + "\r\n" : "";
    defaults.Buy = Number(random);
    // Spans -1 to 6, so it includes a negative value.
    defaults.NShip = random.Below(8) - 1;
    defaults.NSpec = random.OneIn(2);
    defaults.Wgt = "";
    defaults.Options2 = "o\r\np\r\n";
    return defaults;
}

class ImportEquivalenceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // One folder for each test name keeps tests apart. It is removed first in case an earlier
        // failed run left it behind.
        folder_ = fs::path(::testing::TempDir()) /
                  ("equivalence_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string Write(const std::string& content)
    {
        const fs::path path = folder_ / "in.txt";
        // Binary mode writes the bytes as given, so CR, LF and NUL reach the reader unchanged.
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    fs::path folder_;
};

TEST_F(ImportEquivalenceTest, GeneratedFilesGiveTheGridOfThePlainPath)
{
    // 240 fixed seeds make every run identical, and the seed in each message points to the file
    // that differed.
    for (std::uint64_t seed = 1; seed <= 240; ++seed) {
        Random random(seed);
        // Two imports in a row on one state, as the wizard may run them: the
        // second overwrites exactly the cells it writes.
        ImportState actual;
        ImportState expected;
        int rowsSet = 2;  // rows below the greatest row count set, which both grids hold
        for (int round = 0; round < 2; ++round) {
            // Now and then a file large enough to be read in two halves on two threads.
            const int lines = random.OneIn(10)   ? random.Below(3)
                              : random.OneIn(15) ? 2000 + random.Below(500)
                                                 : random.Below(120);
            const std::string content = GeneratedFile(random, lines);
            const FieldOrder order = GeneratedOrder(random);
            const DefaultValues defaults = GeneratedDefaults(random);
            ImportRequest request;
            request.path = Write(content);
            request.firstLineIsHeader = random.OneIn(3);
            request.decimalSeparator = random.OneIn(2) ? '.' : ',';

            // Both paths get the same file, order, defaults and request, each applied to its own
            // state carried over from the previous round.
            const test::ImportReport expectedReport = test::ReferenceImport(expected, order, defaults, request);
            const test::ImportReport actualReport = test::RunImportFile(actual, order, defaults, request);
            // The error alone is compared first, so a mismatch shows it plainly before the full
            // report comparison.
            EXPECT_EQ(actualReport.error, expectedReport.error) << "seed " << seed << ", round " << round;
            EXPECT_EQ(actualReport, expectedReport) << "seed " << seed << ", round " << round;
            // Taking the maximum over the rounds also compares the rows a shorter second import
            // hid. The grid keeps them, so they must match too.
            rowsSet = std::max(rowsSet, expected.grid.RowCount());
            const std::string difference = test::FirstDifference(actual, expected, rowsSet);
            ASSERT_EQ(difference, "") << "seed " << seed << ", round " << round;
        }
    }
}

TEST_F(ImportEquivalenceTest, SmallFilesGiveTheseGrids)
{
    // Code, Buy Price, Long Description (unticked, then ticked), N Special.
    FieldOrder order;
    order.slots = {{"Code", true},
                   {"Buy Price", true},
                   {"Long Description", false},
                   {"Long Description", true},
                   {"N Special", true}};
    DefaultValues defaults;
    // These defaults differ from every parsed value, so a defaulted cell is easy to spot in the
    // expected strings.
    defaults.Buy = "0.50";
    defaults.LongDesc = "none\r\n";
    struct Case {
        std::string content;
        char separator;
        bool header;
        std::vector<std::string> rows;  // per row: Code|Buy Price|Long Description|N Special, each status:text
    };
    // Status 0 is a parsed value, 1 an omitted one and 2 a refused one, the last two holding the
    // default. In the first file, 1.005 prints as 1.00, a tilde pair becomes CR LF, and the third
    // line's empty code is numbered 1 while its x is refused for 0.50. In the second file, the
    // header and the blank lines make no row. In the third, everything after the NUL is dropped.
    const Case cases[] = {
        {"A\t1.005\ta~~b\tyes\r\n\"B\"\"\"\t7\t\" ~~x~~ \"\tN\n\tx\t\t\r", '.', false,
         {"0:A|0:1.00|0:a\r\nb|0:TRUE", "0:B\"|0:7.00|0:\r\nx\r\n|0:FALSE", "1:1|2:0.50|1:none\r\n|1:FALSE"}},
        {"Code\tBuy\r\n7\t1,5\t\t1\r\n\r\n \t\r\n\t\"\"\r\n", ',', true,
         {"0:7|0:1,50|1:none\r\n|0:TRUE", "1:1|1:0.50|1:none\r\n|1:FALSE"}},
        {"9\t 12345678.9 \t\"\"\"\"\tt\0\r\nlost\tlost"s, '.', false,
         {"0:9|0:12345679.00|0:\"|0:TRUE"}},
        {"x\t-0.004\n2\t1.2E9\n\t-1\n", '.', false,
         {"0:x|0:0.00|1:none\r\n|1:FALSE", "0:2|0:1.2E9|1:none\r\n|1:FALSE", "1:1|2:0.50|1:none\r\n|1:FALSE"}},
    };
    const int columns[] = {FieldIndex(Field::Code), FieldIndex(Field::BuyPrice), FieldIndex(Field::LongDescription),
                           FieldIndex(Field::NSpecial)};
    for (const Case& c : cases) {
        ImportState state;
        ImportRequest request;
        request.path = Write(c.content);
        request.decimalSeparator = c.separator;
        request.firstLineIsHeader = c.header;
        const test::ImportReport report = test::RunImportFile(state, order, defaults, request);
        EXPECT_FALSE(report.error) << c.content;
        // Row 0 is the header row, so n products give a row count of n + 1.
        ASSERT_EQ(state.grid.RowCount(), static_cast<int>(c.rows.size()) + 1) << c.content;
        for (std::size_t row = 0; row < c.rows.size(); ++row) {
            std::string printed;
            for (const int column : columns) {
                if (!printed.empty())
                    printed += '|';
                printed += std::to_string(state.grid.Status(column, static_cast<int>(row) + 1)) + ":" +
                           std::string(state.grid.Cell(column, static_cast<int>(row) + 1));
            }
            EXPECT_EQ(printed, c.rows[row]) << c.content;
        }
    }
}

}  // namespace
}  // namespace korvel
