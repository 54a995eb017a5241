// ImportFile on UTF-8 files: converted to Windows-1252 before the values are
// read when asked (or detected), read byte for byte otherwise, and every
// character without a Windows-1252 form reported with its line and field.

#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "import/field_order_from_header.h"
#include "import/import_file.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;

constexpr int kCode = FieldIndex(Field::Code), kCategory = FieldIndex(Field::Category),
              kShortDesc = FieldIndex(Field::ShortDesc);

// "Café", "€ 5 “best”" and "naïve ÿ" with a header line and CR LF ends, in both encodings.
const std::string kUtf8File =
    "\xEF\xBB\xBF" "Code\tCategory\tShort Desc\r\n"
    "A1\tCaf\xC3\xA9\t\xE2\x82\xAC 5 \xE2\x80\x9C" "best\xE2\x80\x9D\r\n"
    "\"\xC3\x84\"\"2\"\tna\xC3\xAFve \xC3\xBF\t\r\n";
const std::string kWindows1252File =
    "Code\tCategory\tShort Desc\r\n"
    "A1\tCaf\xE9\t\x80 5 \x93" "best\x94\r\n"
    "\"\xC4\"\"2\"\tna\xEFve \xFF\t\r\n";

struct Reported {
    UnconvertibleCharacter character;
    std::string where;
    bool operator==(const Reported&) const = default;
};

Reported Entry(std::uint64_t line, std::size_t column, char32_t codePoint, const std::string& bytes,
               const std::string& where)
{
    return {{line, column, codePoint, bytes}, where};
}

void PrintTo(const Reported& reported, std::ostream* out)
{
    *out << DescribeUnconvertible(reported.character, reported.where) << " (column " << reported.character.column
         << ")";
}

class Utf8ImportTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Code, an unknown caption (takes no value), Category, Buy Price (unticked), Short Desc.
        order_.slots = {{"Code", true}, {"Nonsense", true}, {"Category", true}, {"Buy Price", false},
                        {"Short Desc", true}};
        defaults_.Cat = "Default";
        callbacks_.unconvertible = [this](const UnconvertibleCharacter& character, const std::string& where) {
            reported_.push_back({character, where});
        };
    }

    // The grid after importing `content`: every cell's text and status, row by row.
    std::vector<std::string> Import(const std::string& content, TextEncoding encoding, bool header = true)
    {
        const fs::path path = folder_ / "in.txt";
        test::WriteBytes(path, content);
        ImportRequest request;
        request.path = path.string();
        request.firstLineIsHeader = header;
        request.encoding = encoding;
        ImportState state;
        EXPECT_EQ(ImportFile(state, order_, defaults_, request, callbacks_), ImportOutcome::Completed);
        std::vector<std::string> rows;
        for (int row = 1; row < state.grid.RowCount(); ++row) {
            std::string cells;
            for (int column = 0; column < kFieldCount; ++column)
                cells += std::to_string(static_cast<int>(state.grid.Status(column, row))) + ":" +
                         std::string(state.grid.Cell(column, row)) + "|";
            rows.push_back(cells);
        }
        return rows;
    }

    static std::string Cell(const std::vector<std::string>& rows, int row, int column)
    {
        std::string_view cells = rows.at(static_cast<std::size_t>(row - 1));
        for (int i = 0; i < column; ++i)
            cells.remove_prefix(cells.find('|') + 1);
        return std::string(cells.substr(0, cells.find('|')));
    }

    test::ScratchFolder folder_;
    FieldOrder order_;
    DefaultValues defaults_;
    ImportCallbacks callbacks_;
    std::vector<Reported> reported_;
};

TEST_F(Utf8ImportTest, Utf8FileGivesTheGridOfItsWindows1252Twin)
{
    const std::vector<std::string> twin = Import(kWindows1252File, TextEncoding::Windows1252);
    ASSERT_EQ(twin.size(), 2u);
    EXPECT_EQ(Cell(twin, 1, kCategory), "0:Caf\xE9");
    EXPECT_EQ(Cell(twin, 2, kCode), "0:\xC4\"2");
    for (const TextEncoding encoding : {TextEncoding::Utf8, TextEncoding::Auto}) {
        EXPECT_EQ(Import(kUtf8File, encoding), twin) << static_cast<int>(encoding);
        // Without a header line, the byte order mark is gone from the first value.
        EXPECT_EQ(Cell(Import(kUtf8File, encoding, false), 1, kCode), "0:Code");
    }
    EXPECT_TRUE(reported_.empty());
}

TEST_F(Utf8ImportTest, OtherFilesAreReadByteForByte)
{
    const std::vector<std::string> twin = Import(kWindows1252File, TextEncoding::Windows1252);
    EXPECT_EQ(Import(kWindows1252File, TextEncoding::Auto), twin);

    // Asked for Windows-1252, a UTF-8 file keeps its bytes, byte order mark included.
    const std::vector<std::string> asBytes = Import(kUtf8File, TextEncoding::Windows1252, false);
    EXPECT_EQ(Cell(asBytes, 1, kCode), "0:\xEF\xBB\xBF" "Code");
    EXPECT_EQ(Cell(asBytes, 2, kCategory), "0:Caf\xC3\xA9");
    EXPECT_TRUE(reported_.empty());
}

TEST_F(Utf8ImportTest, EachUnconvertibleCharacterIsReplacedAndReportedWithItsLineAndField)
{
    const std::string file =
        "Code\tCategory\tShort Desc\r\n"
        "A1\tT\xE4\xB8\xAD\tH\xF0\x9F\x98\x80\textra \xE2\x82\r\n"
        "\n"
        "\xC5\x81\xC3\xB3" "d\xC5\xBA\n";
    const std::vector<std::string> rows = Import(file, TextEncoding::Utf8);
    ASSERT_EQ(rows.size(), 2u);  // the empty line makes no row
    EXPECT_EQ(Cell(rows, 1, kCategory), "0:T?");
    EXPECT_EQ(Cell(rows, 1, kShortDesc), "0:H?");
    EXPECT_EQ(Cell(rows, 2, kCode), "0:?\xF3" "d?");
    const std::vector<Reported> expected = {
        Entry(2, 1, 0x4E2D, "\xE4\xB8\xAD", "Category"),
        Entry(2, 2, 0x1F600, "\xF0\x9F\x98\x80", "Short Desc"),
        Entry(2, 3, kNotUtf8, "\xE2\x82", "column 4"),
        Entry(4, 0, 0x141, "\xC5\x81", "Code"),
        Entry(4, 0, 0x17A, "\xC5\xBA", "Code"),
    };
    EXPECT_EQ(reported_, expected);

    // Its malformed sequence keeps Auto from taking the file for UTF-8.
    reported_.clear();
    EXPECT_EQ(Cell(Import(file, TextEncoding::Auto), 1, kCategory), "0:T\xE4\xB8\xAD");
    EXPECT_TRUE(reported_.empty());
}

TEST_F(Utf8ImportTest, ReportIsInFileOrderWhenTheLinesAreReadOnTwoThreads)
{
    // Large enough for the import to read its two halves on two threads.
    std::string file;
    const int lines = 8000;
    for (int line = 1; line <= lines; ++line)
        file += "C" + std::to_string(line) + "\t\xE4\xB8\xAD\t" + std::string(40, 'x') + "\xC3\xA9\r\n";
    ASSERT_GT(file.size(), 256u * 1024u);
    const std::vector<std::string> rows = Import(file, TextEncoding::Utf8, false);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(lines));
    EXPECT_EQ(Cell(rows, lines, kShortDesc), "0:" + std::string(40, 'x') + "\xE9");
    ASSERT_EQ(reported_.size(), static_cast<std::size_t>(lines));
    for (int line = 1; line <= lines; ++line)
        ASSERT_EQ(reported_[static_cast<std::size_t>(line - 1)],
                  Entry(static_cast<std::uint64_t>(line), 1, 0x4E2D, "\xE4\xB8\xAD", "Category"));
}

TEST_F(Utf8ImportTest, HeaderLineIsConvertedSoThatItsNamesMatch)
{
    const fs::path path = folder_ / "headed.txt";
    test::WriteBytes(path, "\xEF\xBB\xBF" "Code\tCat\xC3\xA9gorie\tShort Desc \xE4\xB8\xAD\r\nA1\n");
    EXPECT_EQ(ReadHeaderLine(path, TextEncoding::Utf8), "Code\tCat\xE9gorie\tShort Desc ?");
    EXPECT_EQ(ReadHeaderLine(path, TextEncoding::Auto), "Code\tCat\xE9gorie\tShort Desc ?");
    EXPECT_EQ(ReadHeaderLine(path), "\xEF\xBB\xBF" "Code\tCat\xC3\xA9gorie\tShort Desc \xE4\xB8\xAD");

    // A UTF-8 line is taken as it is when the rest of the file is not UTF-8.
    test::WriteBytes(path, "Cat\xC3\xA9gorie\r\nCaf\xE9\n");
    EXPECT_EQ(ReadHeaderLine(path, TextEncoding::Auto), "Cat\xC3\xA9gorie");
}

TEST_F(Utf8ImportTest, DetectionOfAFileLeavesPipesAndDevicesUnread)
{
    const fs::path path = folder_ / "utf8.txt";
    test::WriteBytes(path, kUtf8File);
    EXPECT_TRUE(FileLooksLikeUtf8(path.string()));
    test::WriteBytes(path, kWindows1252File);
    EXPECT_FALSE(FileLooksLikeUtf8(path.string()));

    EXPECT_THROW(FileLooksLikeUtf8((folder_ / "missing.txt").string()), Error);

    // Reading a pipe would wait for its writer and take its content from the import.
    KORVEL_SKIP_REST_ON_WINDOWS("named pipes and devices of POSIX systems");
#ifndef _WIN32
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(FileLooksLikeUtf8(fifo.string()));
    EXPECT_FALSE(FileLooksLikeUtf8("/dev/null"));
#endif
}

}  // namespace
}  // namespace korvel
