/*
 * Exercises ImportFile end to end. A tab-separated file is read into the staging grid of an
 * ImportState: ticked slots of the field order take tokens in turn, while unticked slots and
 * missing or refused values take the defaults. Missing codes are then numbered. The fixture writes
 * each content to a fresh folder and imports it into one shared state with shared order, defaults
 * and callbacks, so tests that loop reset the state between runs. Cases cover line ends, NULs that
 * end the content, quoting, header lines, path errors, overflow, non-text files, pipes, and files
 * large enough to be read in two halves.
 */
#include "import/import_file.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <csignal>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/catalogue.h"
#include "common/error.h"
#include "import/read_whole_file.h"
#include "tests/support/test_support.h"

namespace korvel {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Grid column indices of the fields these tests inspect.
constexpr int kCode = FieldIndex(Field::Code), kCategory = FieldIndex(Field::Category),
              kShortDesc = FieldIndex(Field::ShortDesc), kBuyPrice = FieldIndex(Field::BuyPrice),
              kTaxRate = FieldIndex(Field::TaxRate);

class ImportFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder_ = fs::path(::testing::TempDir()) /
                  ("import_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        // Code, Category, Buy Price (unticked), Short Desc; no other slot.
        order_.slots = {{"Code", true}, {"Category", true}, {"Buy Price", false}, {"Short Desc", true}};
        // Defaults that no token in the files matches, so a defaulted cell stands out.
        defaults_.Buy = "9.99";
        defaults_.Cat = "Default";
        defaults_.SDesc = "none";
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::string WriteFile(const std::string& content, const std::string& name = "in.txt")
    {
        const fs::path path = folder_ / name;
        std::ofstream(path, std::ios::binary) << content;
        return path.string();
    }

    // Imports into the fixture's state, so a second call in one test imports over the grid the
    // first left.
    ImportOutcome Import(const std::string& content, bool header = false)
    {
        ImportRequest request;
        request.path = WriteFile(content);
        request.firstLineIsHeader = header;
        return ImportFile(state_, order_, defaults_, request, callbacks_);
    }

    // (text, status) of a cell.
    std::pair<std::string, CellStatus> At(int column, int row) const
    {
        return {std::string(state_.grid.Cell(column, row)), state_.grid.Status(column, row)};
    }

    fs::path folder_;
    FieldOrder order_;
    DefaultValues defaults_;
    ImportState state_;
    ImportCallbacks callbacks_;
};

TEST_F(ImportFileTest, TickedSlotsTakeTokensInOrderAndUntickedOnesTakeDefaults)
{
    // The unticked Buy Price slot takes no token, so Hammer goes to Short Desc and Buy Price takes
    // its default.
    ASSERT_EQ(Import("A1\tTools\tHammer\r\n"), ImportOutcome::Completed);
    EXPECT_EQ(state_.grid.RowCount(), 2);
    EXPECT_EQ(At(kCode, 1), std::make_pair(std::string("A1"), csValid));
    EXPECT_EQ(At(kCategory, 1), std::make_pair(std::string("Tools"), csValid));
    EXPECT_EQ(At(kShortDesc, 1), std::make_pair(std::string("Hammer"), csValid));
    EXPECT_EQ(At(kBuyPrice, 1), std::make_pair(std::string("9.99"), csOmitted));
}

TEST_F(ImportFileTest, MissingAndSurplusTokens)
{
    Import("A1\t\tHammer\nA2\nA3\tTools\tHammer\tExtra\n");
    EXPECT_EQ(state_.grid.RowCount(), 4);
    EXPECT_EQ(At(kCategory, 1), std::make_pair(std::string("Default"), csOmitted));
    EXPECT_EQ(At(kShortDesc, 1), std::make_pair(std::string("Hammer"), csValid));
    EXPECT_EQ(At(kCategory, 2), std::make_pair(std::string("Default"), csOmitted));
    EXPECT_EQ(At(kShortDesc, 2), std::make_pair(std::string("none"), csOmitted));
    EXPECT_EQ(At(kShortDesc, 3), std::make_pair(std::string("Hammer"), csValid));
}

TEST_F(ImportFileTest, TickedSkipSlotDropsOneToken)
{
    // Both inserts go at index 1, so the unticked skip ends up before the ticked one. Only the
    // ticked skip uses up "dropped".
    order_.slots.insert(order_.slots.begin() + 1, {"<SKIP Field>", true});
    order_.slots.insert(order_.slots.begin() + 1, {"<SKIP Field>", false});
    Import("A1\tdropped\tTools\tHammer\n");
    EXPECT_EQ(At(kCategory, 1).first, "Tools");
    EXPECT_EQ(At(kShortDesc, 1).first, "Hammer");
}

TEST_F(ImportFileTest, LineEndsOfEveryKindGiveTheSameRows)
{
    // The last file also ends at its NUL, so "junk" and A3 make no row.
    const std::vector<std::string> files = {
        "A1\tT1\tH1\r\nA2\tT2\tH2\r\n", "A1\tT1\tH1\r\nA2\tT2\tH2", "A1\tT1\tH1\nA2\tT2\tH2\n",
        "A1\tT1\tH1\rA2\tT2\tH2\r",     "A1\tT1\tH1\nA2\tT2\tH2\r\n", "A1\tT1\tH1\r\nA2\tT2\tH2\0junk\nA3\n"s,
    };
    for (const std::string& file : files) {
        state_ = ImportState();
        Import(file);
        EXPECT_EQ(state_.grid.RowCount(), 3) << file;
        EXPECT_EQ(At(kCode, 2).first, "A2") << file;
        EXPECT_EQ(At(kShortDesc, 2).first, "H2") << file;
    }
}

TEST_F(ImportFileTest, LfCrEndsALineAndThenAnEmptyLine)
{
    LeftOutLines leftOut;
    callbacks_.leftOut = [&](const LeftOutLines& l) { leftOut = l; };
    // LF then CR is one line end followed by an empty line, not a single two-byte end.
    Import("A1\tT1\tH1\n\rA3\tT3\tH3");
    // The empty line makes no row.
    EXPECT_EQ(state_.grid.RowCount(), 3);
    EXPECT_EQ(At(kCode, 2).first, "A3");
    EXPECT_EQ(leftOut.blankLines, 1);
}

TEST_F(ImportFileTest, HeaderLineIsSkippedAndLeftOutOfTheProgress)
{
    std::uint64_t total = 0, done = 0;
    callbacks_.started = [&](std::uint64_t t) { total = t; };
    callbacks_.progress = [&](std::uint64_t d) { done = d; };
    Import("Code\tCat\tDesc\r\nA1\tTools\tHammer\r\n", true);
    EXPECT_EQ(state_.grid.RowCount(), 2);
    EXPECT_EQ(At(kCode, 1).first, "A1");
    // The total is the size of the whole file, header line included, while progress stops at the
    // data line's length.
    EXPECT_EQ(total, 32u);
    EXPECT_EQ(done, 15u);  // "A1\tTools\tHammer" without its CR LF
}

// An import that makes no row must not leave an earlier import's row 1 for an
// export to take: the row is left as in a new grid, and the import says so.
TEST_F(ImportFileTest, ImportWithoutProductsClearsRowOne)
{
    // Empty content, a lone header, only blanks and tabs, a header followed by NUL padding, and
    // bytes refused as not text.
    const struct {
        std::string content;
        bool header;
        ImportOutcome outcome;
    } cases[] = {
        {"", false, ImportOutcome::NoProducts},
        {"Only a header\r\n", true, ImportOutcome::NoProducts},
        {"\r\n \t \n\t\t\r", false, ImportOutcome::NoProducts},
        {"Header\r\n\r\n\0\0\0"s, true, ImportOutcome::NoProducts},
        {"\x7F" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3E\0\x01\0\0\0\x10\x6A"s, false, ImportOutcome::NotText},
    };
    const StagingGrid fresh;
    for (const auto& c : cases) {
        state_ = ImportState();
        Import("OLD\tTools\tHammer\n");
        state_.grid.SetStatus(kTaxRate, 1, csInvalid);  // a field in no slot, from further back
        ASSERT_EQ(Import(c.content, c.header), c.outcome) << c.content;
        EXPECT_EQ(state_.grid.RowCount(), 2) << c.content;
        EXPECT_EQ(state_.MissingCodeCount, 0) << c.content;
        for (int column = 0; column < kFieldCount; ++column) {
            // Every column of row 1, including the one in no slot, must match a
            // default-constructed grid in both text and status.
            EXPECT_EQ(At(column, 1), std::make_pair(std::string(fresh.Cell(column, 1)), fresh.Status(column, 1)))
                << c.content << ", column " << column;
        }
    }
}

TEST_F(ImportFileTest, ShorterImportHidesButKeepsLaterRows)
{
    Import("A1\tT\tH\nA2\tT\tH\nA3\tT\tH\n");
    Import("B1\tT\tH\n");
    EXPECT_EQ(state_.grid.RowCount(), 2);
    EXPECT_EQ(At(kCode, 1).first, "B1");
    // Row 3 lies beyond the row count but still holds A3.
    EXPECT_EQ(state_.grid.Cell(kCode, 3), "A3");
}

TEST_F(ImportFileTest, FieldsInNoSlotAreNotTouched)
{
    state_.grid.SetCell(kTaxRate, 1, "earlier");
    state_.grid.SetStatus(kTaxRate, 1, csInvalid);
    Import("A1\tT\tH\n");
    EXPECT_EQ(At(kTaxRate, 1), std::make_pair(std::string("earlier"), csInvalid));
}

TEST_F(ImportFileTest, LaterSlotOfTheSameFieldWins)
{
    order_.slots = {{"Code", true}, {"Category", true}, {"Category", true}};
    Import("A1\tfirst\tsecond\n");
    EXPECT_EQ(At(kCategory, 1).first, "second");
}

TEST_F(ImportFileTest, UnknownCaptionReportsFieldErrorOnEveryLineAndTakesNoToken)
{
    order_.slots = {{"Code", true}, {"Nonsense", true}, {"Category", true}};
    std::vector<std::pair<int, int>> errors;
    callbacks_.fieldError = [&](int slot, int row) { errors.emplace_back(slot, row); };
    Import("A1\tTools\nA2\tGarden\n");
    // The unknown caption's slot index 1 is reported once per row. It takes no token, so Tools and
    // Garden still reach Category.
    EXPECT_EQ(errors, (std::vector<std::pair<int, int>>{{1, 1}, {1, 2}}));
    EXPECT_EQ(At(kCategory, 2).first, "Garden");
}

TEST_F(ImportFileTest, MissingCodesAreNumberedAfterTheLastLine)
{
    // The 26-digit code is refused, so its row is numbered like the empty one. 7 blocks only 7,
    // which leaves 1 and 2 for rows 1 and 3.
    Import("\tT\tH\n7\tT\tH\n12345678901234567890123456\tT\tH\n");
    EXPECT_EQ(At(kCode, 1), std::make_pair(std::string("1"), csOmitted));
    EXPECT_EQ(At(kCode, 2), std::make_pair(std::string("7"), csValid));
    EXPECT_EQ(At(kCode, 3), std::make_pair(std::string("2"), csInvalid));
    EXPECT_EQ(state_.MissingCodeCount, 0);
}

TEST_F(ImportFileTest, CodesInOneHalfOfALargeFileBlockTheNumbersOfTheOther)
{
    // Large enough to be read in two halves on two threads.
    const int lines = 20000;
    struct Case {
        std::map<int, std::string> codes;  // by line; the other lines have none
        std::map<int, std::string> expected;
    };
    std::map<int, std::string> laterHalfCodes{{19000, "1"}, {19001, "3"}};
    std::map<int, std::string> earlierHalfCodes{{1, "2"}};
    for (int line = 2; line <= 10000; ++line)
        earlierHalfCodes[line] = "C" + std::to_string(line);
    // First case: codes 1 and 3 in the later half are skipped, so codeless rows take 2, 4, 5, and
    // so on; row k gets k + 2, row 18999 gets 19001, and from 19002 each row gets its own number.
    // Second case: only the first code, 2, is numeric, so row 10001 gets 1, row 10002 gets 3, and
    // row 20000 gets 10001.
    const Case cases[] = {
        {laterHalfCodes, {{1, "2"}, {2, "4"}, {3, "5"}, {18999, std::to_string(19001)}, {19000, "1"}, {20000, "20000"}}},
        {earlierHalfCodes, {{1, "2"}, {10001, "1"}, {10002, "3"}, {20000, "10001"}}},
    };
    for (const Case& c : cases) {
        std::string content;
        for (int line = 1; line <= lines; ++line) {
            const auto code = c.codes.find(line);
            // Each line is its code or nothing, then T and thirty h's, which makes the file large
            // enough for two halves.
            content += (code != c.codes.end() ? code->second : "") + "\tT\t" + std::string(30, 'h') + "\n";
        }
        Import(content);
        for (const auto& [row, code] : c.expected)
            EXPECT_EQ(At(kCode, row).first, code) << "row " << row;
    }
}

TEST_F(ImportFileTest, UntickedCodeSlotCountsEveryRowAsMissing)
{
    // With Code unticked, no line supplies a code, so every row's code is omitted and numbered in
    // row order.
    order_.slots[0].ticked = false;
    Import("T\tH\nT\tH\n");
    EXPECT_EQ(At(kCode, 1), std::make_pair(std::string("1"), csOmitted));
    EXPECT_EQ(At(kCode, 2), std::make_pair(std::string("2"), csOmitted));
}

TEST_F(ImportFileTest, QuotedValuesAreUnquotedBeforeTheCheck)
{
    // The Short Desc token "" unquotes to empty and so counts as omitted.
    Import("\"A\"\"1\"\t \"Tools\"\t\"\"\n");
    EXPECT_EQ(At(kCode, 1).first, "A\"1");
    EXPECT_EQ(At(kCategory, 1).first, "\"Tools\"");  // a blank before the quote keeps both quotes
    EXPECT_EQ(At(kShortDesc, 1), std::make_pair(std::string("none"), csOmitted));
}

TEST_F(ImportFileTest, OverflowEndsTheImportKeepingTheRowsRead)
{
    order_.slots = {{"Code", true}, {"Tax Rate", true}, {"Category", true}};
    // Row 2 is prepared before the import, so its cells show what the failing line left untouched.
    state_.grid.SetRowCount(3);
    state_.grid.SetCell(kCategory, 2, "before");
    try {
        Import("\t5\tA\n\t1E39\tB\n\t6\tC\n");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Floating point overflow");
    }
    EXPECT_EQ(state_.grid.RowCount(), 3);
    EXPECT_EQ(At(kTaxRate, 1).first, "5.00");
    EXPECT_EQ(At(kCode, 1).first, "");  // no automatic codes after a failure
    EXPECT_EQ(At(kTaxRate, 2).second, csValid);
    EXPECT_EQ(At(kCategory, 2).first, "before");
}

TEST_F(ImportFileTest, FileErrors)
{
    ImportRequest request;
    request.path = " \t";
    // A path of blanks means no file was chosen. The missing-code count is reset and the grid
    // shrinks to one empty row, as for an import without products.
    state_.MissingCodeCount = 5;
    state_.grid.SetRowCount(9);
    EXPECT_EQ(ImportFile(state_, order_, defaults_, request, callbacks_), ImportOutcome::NoFileChosen);
    EXPECT_EQ(state_.MissingCodeCount, 0);
    EXPECT_EQ(state_.grid.RowCount(), 2);

    const struct {
        std::string path;
        const char* message;
    } cases[] = {
        {(folder_ / "missing.txt").string(), "File not found"},
        {(folder_ / "missing" / "x.txt").string(), "File not found"},
        {folder_.string(), "File access denied"},
        {(folder_ / std::string(300, 'n')).string(), "File access denied"},
        {(folder_ / "loop").string(), "File access denied"},
    };
#ifndef _WIN32
    // A link to itself cannot be resolved, and opening it is reported as access denied.
    fs::create_symlink(folder_ / "loop", folder_ / "loop");
#endif
    for (const auto& c : cases) {
        if (c.path == (folder_ / "loop").string())
            KORVEL_SKIP_REST_ON_WINDOWS("symbolic links");
        request.path = c.path;
        try {
            ImportFile(state_, order_, defaults_, request, callbacks_);
            ADD_FAILURE() << c.path;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), c.message) << c.path;
        }
    }
}

TEST_F(ImportFileTest, CatalogueLargerThan64000ProductsImportsWhole)
{
    order_.slots = {{"Code", true}, {"Category", true}};
    std::string content;
    const int lines = 200000;
    for (int line = 1; line <= lines; ++line)
        content += (line % 3 == 0 ? std::string() : "C" + std::to_string(line)) + "\tcat\n";
    Import(content);
    ASSERT_EQ(state_.grid.RowCount(), lines + 1);
    // No line is skipped, so row numbers equal line numbers.
    EXPECT_EQ(At(kCode, lines - 1).first, "C199999");
    EXPECT_EQ(At(kCategory, lines).first, "cat");
    // Every third row had no code: they are numbered 1, 2, 3, ... in row order.
    EXPECT_EQ(At(kCode, 3), std::make_pair(std::string("1"), csOmitted));
    // Row 199998 is the 66666th row without a code, and the C codes are not numeric, so they block
    // no number.
    EXPECT_EQ(At(kCode, lines - 2).first, std::to_string(lines / 3));
}

TEST_F(ImportFileTest, NulEndsTheContentWhateverFollowsIt)
{
    // A NUL and then 200 million line ends: room for the rows after the NUL
    // would be 30 cells for each line end, far more memory than a machine has.
    // Not "nul.txt": Windows takes any name "NUL.*" for its null device.
    const fs::path path = folder_ / "ended-by-a-nul.txt";
    {
        std::ofstream out(path, std::ios::binary);
        out << "A1\tTools\r\nA2\tGarden" << '\0';
        // One mebibyte of LFs, written 200 times after the NUL.
        const std::string lineEnds(1 << 20, '\n');
        for (int i = 0; i < 200; ++i)
            out << lineEnds;
    }
    std::uint64_t total = 0;
    callbacks_.started = [&](std::uint64_t t) { total = t; };
    ImportRequest request;
    request.path = path.string();
    ASSERT_EQ(ImportFile(state_, order_, defaults_, request, callbacks_), ImportOutcome::Completed);
    EXPECT_EQ(state_.grid.RowCount(), 3);
    EXPECT_EQ(At(kCategory, 2).first, "Garden");
    // The size reported at start covers the whole file, NUL and line ends included, though only
    // the part before the NUL is parsed.
    EXPECT_EQ(total, fs::file_size(path));
}

TEST_F(ImportFileTest, PipesAndDevicesAreReadToTheirEnd)
{
    const std::string content = "A1\tTools\tHammer\r\nA2\t\"Gar\"\"den\"\tSpade\nA3\0ignored\n"s;
    std::optional<LeftOutLines> reported;
    callbacks_.leftOut = [&](const LeftOutLines& leftOut) { reported = leftOut; };
    Import(content);
    // The grid and report from the plain file are kept, to compare with those read through the
    // pipe.
    const StagingGrid fromFile = state_.grid;
    const std::optional<LeftOutLines> reportedFromFile = reported;
    reported.reset();

    KORVEL_SKIP_REST_ON_WINDOWS("named pipes and devices of POSIX systems");
#ifndef _WIN32
    const fs::path fifo = folder_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // More than a pipe holds at once, so that the reader must wait for the rest.
    const std::string padding(200000, 'x');
    // Opening a FIFO for writing blocks until a reader opens it, so the writer runs on its own
    // thread.
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << content << padding; });
    std::uint64_t total = 0;
    callbacks_.started = [&](std::uint64_t t) { total = t; };
    ImportRequest request;
    request.path = fifo.string();
    state_ = ImportState();
    std::optional<ImportOutcome> outcome;
    try {
        outcome = ImportFile(state_, order_, defaults_, request, callbacks_);
    } catch (const Error& e) {
        ADD_FAILURE() << e.what();
        // Let the writer's open return and its write fail instead of waiting for ever.
        std::signal(SIGPIPE, SIG_IGN);
        ::close(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK));
    }
    writer.join();
    ASSERT_EQ(outcome, ImportOutcome::Completed);
    // A pipe has no size in advance, so the total counts every byte read from it, content and
    // padding.
    EXPECT_EQ(total, content.size() + padding.size());
    // The rest of line 3, then the padding as one more line.
    EXPECT_EQ(reportedFromFile, (LeftOutLines{0, 3, {true, 0}}));
    EXPECT_EQ(reported, (LeftOutLines{0, 3, {true, 1}}));
    ASSERT_EQ(state_.grid.RowCount(), fromFile.RowCount());
    for (int row = 1; row < fromFile.RowCount(); ++row) {
        for (int column = 0; column < kFieldCount; ++column)
            EXPECT_EQ(state_.grid.Cell(column, row), fromFile.Cell(column, row)) << column << "," << row;
    }

    // /dev/null yields no bytes: the size reported at start is 0, there are no products, and the
    // grid returns to one empty row.
    request.path = "/dev/null";
    ASSERT_EQ(ImportFile(state_, order_, defaults_, request, callbacks_), ImportOutcome::NoProducts);
    EXPECT_EQ(total, 0u);
    EXPECT_EQ(state_.grid.RowCount(), 2);
#endif
}

TEST_F(ImportFileTest, WhatANulLeavesUnreadIsReported)
{
    // NULs followed only by more NULs or by blank lines count as padding and report nothing. Any
    // content after a NUL is reported.
    const struct {
        std::string content;
        bool header;
        int rows;
        std::optional<LeftOutLines> leftOut;
    } cases[] = {
        {"A1\tX\0junk\r\nB2\tY\r\nC3\tZ\r\n"s, false, 1, LeftOutLines{0, 1, {true, 2}}},
        {"H\r\nA1\tX\r\n\0B2\tY\nC3\tZ"s, true, 1, LeftOutLines{0, 3, {true, 1}}},
        {"A1\tX\r\n\0\r\nB2\r\n\r\n"s, false, 1, LeftOutLines{0, 2, {false, 1}}},
        {"\0B2\tY\r\n"s, false, 0, LeftOutLines{0, 1, {true, 0}}},
        {"A1\tX\r\nB2\tY\r\n" + std::string(5000, '\0'), false, 2, std::nullopt},  // padding
        {"A1\tX\r\n\0\0\r\n\t\r\n\0"s, false, 1, std::nullopt},                // nothing but padding and blanks
    };
    for (const auto& c : cases) {
        std::optional<LeftOutLines> reported;
        callbacks_.leftOut = [&](const LeftOutLines& leftOut) { reported = leftOut; };
        state_ = ImportState();
        Import(c.content, c.header);
        // A grid without products still keeps row 1, hence the minimum of 2.
        EXPECT_EQ(state_.grid.RowCount(), std::max(2, c.rows + 1)) << c.content;
        EXPECT_EQ(reported, c.leftOut) << c.content;
    }
}

// Lines without content make no row, on one thread and on two; the rows, their
// numbering and the refused values' lines stay those of the file.
TEST_F(ImportFileTest, LinesWithoutContentAreSkippedAndRefusedValuesKeepTheirLines)
{
    order_.slots = {{"Code", true}, {"Buy Price", true}};
    // 40 lines are read in one piece, while 30000 lines are enough to be read in two halves.
    for (const int lines : {40, 30000}) {
        std::string content = "Code\tBuy Price\r\n";
        std::vector<std::string> codes;
        std::vector<int> refusedLines;
        int blank = 0;
        int automatic = 0;
        for (int line = 2; line <= lines; ++line) {
            // Every seventh line is blank, either empty or only blanks and a tab, and is checked
            // first. Every fifth line has a refused price. Every third line lacks a code and gets
            // the next number in row order, since the C codes block none.
            if (line % 7 == 0) {
                content += line % 2 == 0 ? "\r\n" : " \t \r\n";
                ++blank;
                continue;
            }
            const bool refused = line % 5 == 0;
            codes.push_back(line % 3 == 0 ? std::to_string(++automatic) : "C" + std::to_string(line));  // some without a code
            if (refused)
                refusedLines.push_back(line);
            content += (line % 3 == 0 ? "" : "C" + std::to_string(line)) + (refused ? "\tbad\r\n" : "\t1.5\r\n");
        }
        std::optional<LeftOutLines> reported;
        callbacks_.leftOut = [&](const LeftOutLines& leftOut) { reported = leftOut; };
        state_ = ImportState();
        ASSERT_EQ(Import(content, true), ImportOutcome::Completed);
        // The header and the blank lines make no row, so the rows are exactly the nonblank data
        // lines.
        ASSERT_EQ(state_.grid.RowCount(), static_cast<int>(codes.size()) + 1) << lines;
        EXPECT_EQ(At(kCode, 1).first, codes[0]);
        EXPECT_EQ(At(kCode, static_cast<int>(codes.size())).first, codes.back());
        EXPECT_EQ(At(kCode, 6).first, codes[5]);
        std::vector<int> lineNumbers;
        for (const RefusedValue& value : state_.refused)
            lineNumbers.push_back(value.line);
        // Refused values keep their file line numbers, with the header and blank lines counted,
        // not their row numbers.
        EXPECT_EQ(lineNumbers, refusedLines) << lines;
        // Only the blank lines are reported, as nothing follows a NUL.
        EXPECT_EQ(reported, (LeftOutLines{blank, 0, {}})) << lines;
    }
}

// A large file is read in two halves; either may hold no row at all.
TEST_F(ImportFileTest, AHalfOfOnlyBlankLinesMakesNoRows)
{
    std::string products;
    for (int i = 1; i <= 10; ++i)
        products += "C" + std::to_string(i) + "\tTools\tHammer\r\n";
    // 400000 LFs make the file large enough for two halves, so with the products first or last,
    // one half holds only blank lines.
    const std::string blanks(400000, '\n');
    for (const std::string& content : {blanks + products, products + blanks, blanks}) {
        std::optional<LeftOutLines> reported;
        callbacks_.leftOut = [&](const LeftOutLines& leftOut) { reported = leftOut; };
        state_ = ImportState();
        const ImportOutcome outcome = Import(content);
        ASSERT_TRUE(reported);
        EXPECT_EQ(reported->blankLines, 400000);
        if (content == blanks) {
            EXPECT_EQ(outcome, ImportOutcome::NoProducts);
            continue;
        }
        EXPECT_EQ(outcome, ImportOutcome::Completed);
        ASSERT_EQ(state_.grid.RowCount(), 11);
        for (int row = 1; row <= 10; ++row)
            EXPECT_EQ(At(kCode, row).first, "C" + std::to_string(row));
    }
}

TEST_F(ImportFileTest, ProgramsAreRefusedBeforeAnythingIsRead)
{
    bool started = false;
    callbacks_.started = [&](std::uint64_t) { started = true; };
    ImportRequest request;
    // On Linux, this path is the running test program itself, which is not text.
    request.path = "/proc/self/exe";
    EXPECT_EQ(ImportFile(state_, order_, defaults_, request, callbacks_), ImportOutcome::NotText);
    EXPECT_FALSE(started);  // no progress shown for a refused file
    EXPECT_EQ(state_.grid.RowCount(), 2);
    // Row 1 is left as in a new grid: an empty code with valid status.
    EXPECT_EQ(At(kCode, 1), std::make_pair(std::string(), csValid));

    // Text padded with NULs, with a stray control byte in a value, imports as before.
    ASSERT_EQ(Import("A1\tTo\x01ols\tHam\x1Amer\r\nA2\tT\tH\r\n" + std::string(8000, '\0')),
              ImportOutcome::Completed);
    EXPECT_TRUE(started);
    EXPECT_EQ(state_.grid.RowCount(), 3);
    // A control byte inside a value is kept as it is.
    EXPECT_EQ(At(kShortDesc, 1).first, "Ham\x1Amer");
}

// The batch tool reads the file first to take its field order from the header.
TEST_F(ImportFileTest, ContentReadBeforehandImportsAsTheFileDoes)
{
    const std::string content = "A1\tTools\tHammer\r\n\r\nA2\tT\tH\0lost\r\n"s;
    std::optional<LeftOutLines> reported;
    callbacks_.leftOut = [&](const LeftOutLines& leftOut) { reported = leftOut; };
    Import(content);
    const StagingGrid fromFile = state_.grid;
    const std::optional<LeftOutLines> reportedFromFile = reported;

    ImportRequest request;
    request.path = WriteFile(content, "again.txt");
    state_ = ImportState();
    reported.reset();
    // ReadImportFile reads the whole file, and ImportFileContent imports from those bytes. The
    // result must match the direct import in both report and grid.
    ASSERT_EQ(ImportFileContent(state_, order_, defaults_, request, callbacks_, ReadImportFile(request.path)),
              ImportOutcome::Completed);
    EXPECT_EQ(reported, reportedFromFile);
    ASSERT_EQ(state_.grid.RowCount(), 3);
    for (int column = 0; column < kFieldCount; ++column)
        EXPECT_EQ(state_.grid.Cell(column, 2), fromFile.Cell(column, 2));
}

TEST(UnquoteValue, DropsEnclosingQuotesAndEverySecondInnerQuote)
{
    const struct {
        std::string token;
        std::string expected;
    } cases[] = {
        {"\"a \"\"b\"\" c\"", "a \"b\" c"},
        {"\"a\"b\"c\"", "a\"bc"},
        {"\"\"", ""},
        {"\"", ""},
        {"\"abc", "\"abc"},
        {" \"abc\"", " \"abc\""},
        {"plain", "plain"},
        {"", ""},
        {"\"\"\"\"", "\""},
    };
    // Between the enclosing quotes, quotes are taken in pairs and the first of each pair kept, so
    // a"b"c gives a"bc. A single quote gives an empty value. A token with no closing quote, or
    // with a blank before its opening quote, stays as it is.
    for (const auto& c : cases)
        EXPECT_EQ(UnquoteValue(c.token), c.expected) << c.token;
}

}  // namespace
}  // namespace korvel
