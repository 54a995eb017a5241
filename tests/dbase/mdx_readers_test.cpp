// Our MDX files read by an independent reader, Perl XBase (Debian
// libdbd-xbase-perl): its index_dump and a small script on XBase::Index walk every
// tag and search the table through the CODE tag, after creation and after many
// appends and key changes with page splits.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dbase/mdx_index.h"
#include "mdx_test_support.h"
#include "tests/support/test_support.h"

namespace korvel::dbase {
namespace {

using test::Spec;

// Field name, type, length, decimals and offset in the record. The offsets follow the one-byte
// deletion flag: 1, then 1 + 25 = 26, then 26 + 10 = 36.
const std::vector<FieldDescriptor> kFields = {
    {"CODE", 'C', 25, 0, 1}, {"PRICE", 'N', 10, 2, 26}, {"WHEN", 'D', 8, 0, 36}};
// 1 flag byte + 25 + 10 + 8 = 44.
constexpr std::size_t kRecordLength = 44;

struct Row {
    std::string code;  // 25 bytes
    std::string price; // 10 bytes
    std::string when;  // 8 bytes
    // A leading blank is the deletion flag of a record that is not deleted.
    std::string Record() const { return " " + code + price + when; }
};

// A dBASE IV data file with the production-index flag, as the readers need it.
std::string DataFile(const std::vector<Row>& rows)
{
    std::string b(32, '\0');
    b[0] = 0x03;
    b[1] = 124;
    b[2] = 3;
    b[3] = 9;
    // The record count is stored little-endian at bytes 4 to 7.
    const auto count = static_cast<std::uint32_t>(rows.size());
    for (int i = 0; i < 4; ++i)
        b[4 + i] = static_cast<char>(count >> (8 * i));
    // A 32-byte header, 32 bytes for each field and one terminator byte give 32 + 96 + 1 = 129.
    const std::size_t headerLength = 32 + 32 * kFields.size() + 1;
    b[8] = static_cast<char>(headerLength & 0xFF);
    b[9] = static_cast<char>(headerLength >> 8);
    b[10] = static_cast<char>(kRecordLength);
    // Byte 28 carries the production-index flag the readers look for, and byte 29 holds the same
    // value that is passed to MdxIndex::Create.
    b[28] = 0x01;
    b[29] = 0x57;
    // Each field descriptor has the name at the start, the type at byte 11, the length at byte 16
    // and the decimals at byte 17.
    for (const FieldDescriptor& field : kFields) {
        std::string descriptor(32, '\0');
        descriptor.replace(0, field.name.size(), field.name);
        descriptor[11] = field.type;
        descriptor[16] = static_cast<char>(field.length);
        descriptor[17] = static_cast<char>(field.decimals);
        b += descriptor;
    }
    // 0x0D ends the field descriptors, and 0x1A after the records marks the end of the file.
    b += '\x0D';
    for (const Row& row : rows)
        b += row.Record();
    b += '\x1A';
    return b;
}

// What the command printed on its standard output; it must succeed.
std::string Output(const std::string& command)
{
    // The subshell discards standard error, so only the reader's standard output is parsed. The
    // output is returned even when the status check fails.
    const test::CommandResult result = test::RunCommand("(" + command + " 2>/dev/null)");
    EXPECT_EQ(result.status, 0) << command << "\n" << result.output;
    return result.output;
}

std::string Script()
{
    return KORVEL_SOURCE_DIR "/tests/dbase/mdx_readers/xbase_index.pl";
}

std::uint32_t RecordAtEnd(const std::string& line)
{
    // The record number is the last word on each line. A line with no blank is parsed whole,
    // because npos + 1 is 0.
    return static_cast<std::uint32_t>(std::stoul(line.substr(line.rfind(' ') + 1)));
}

class MdxReadersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KORVEL_SKIP_REST_ON_WINDOWS("Perl XBase reads the index");
        // The test stops here when the command line tools or the Perl module cannot be found.
        ASSERT_EQ(std::system("command -v index_dump >/dev/null && perl -MXBase -e1 2>/dev/null"), 0)
            << "Perl XBase is missing: install libdbd-xbase-perl (scripts/deps test)";
        // The MIXED tag's expression joins an upper-cased CODE with DTOS(WHEN), so it orders
        // differently from the CODE tag.
        index_ = MdxIndex::Create(
            files_, "/t/PRICES.MDX", kFields, 0x57,
            {Spec("CODE", "CODE"), Spec("PRICE", "PRICE"), Spec("WHEN", "WHEN"),
             Spec("MIXED", "UPPER(CODE)+DTOS(WHEN)")},
            CalendarDate{2024, 3, 9});
    }

    Row RandomRow()
    {
        auto pick = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); };
        Row row;
        // One code in four starts with a lower-case "k", so CODE, which orders by bytes, and
        // MIXED, which upper-cases the code, give different orders.
        row.code = (pick(0, 3) == 0 ? "k" : "K") + std::to_string(pick(0, 2500));
        row.code.resize(25, ' ');
        char text[32];
        // The range -99999 to 999999 divided by 100 always fits the ten-character field with two
        // decimals.
        std::snprintf(text, sizeof text, "%10.2f", pick(-99999, 999999) / 100.0);
        row.price = text;
        // One date in ten is blank.
        if (pick(0, 9) == 0) {
            row.when = std::string(8, ' ');
        } else {
            std::snprintf(text, sizeof text, "%04d%02d%02d", pick(1995, 2030), pick(1, 12), pick(1, 28));
            row.when = text;
        }
        return row;
    }

    void Save()
    {
        // The index is flushed before its bytes are copied, and the data file is rebuilt from
        // rows_, so both files on disk describe the same rows.
        index_->Flush();
        test::SaveTo(files_, "/t/PRICES.MDX", folder_ / "PRICES.MDX");
        std::ofstream(folder_ / "PRICES.DBF", std::ios::binary) << DataFile(rows_);
    }

    std::vector<std::uint32_t> ExpectedOrder(const std::function<bool(const Row&, const Row&)>& less) const
    {
        std::vector<std::uint32_t> order(rows_.size());
        for (std::uint32_t r = 0; r < order.size(); ++r)
            order[r] = r + 1;
        // The stable sort keeps ties in ascending record-number order, which is the order the
        // readers must report for equal keys.
        std::stable_sort(order.begin(), order.end(),
                         [&](std::uint32_t a, std::uint32_t b) { return less(rows_[a - 1], rows_[b - 1]); });
        return order;
    }

    std::vector<std::uint32_t> PerlWalk(const std::string& tag) const
    {
        std::vector<std::uint32_t> records;
        const std::string command = "perl " + Script() + " walk " + (folder_ / "PRICES.MDX").string() + " " + tag;
        for (const std::string& line : test::Lines(Output(command)))
            records.push_back(RecordAtEnd(line));
        return records;
    }

    void CheckWithPerl()
    {
        Save();
        // index_dump prints "key record" for every entry of the tag, in index order.
        std::vector<std::uint32_t> dumped;
        for (const std::string& line : test::Lines(Output("index_dump " + (folder_ / "PRICES.MDX").string() + " CODE")))
            dumped.push_back(RecordAtEnd(line));
        EXPECT_EQ(dumped, ExpectedOrder([](const Row& a, const Row& b) { return a.code < b.code; }));

        auto price = [](const Row& row) { return std::stod(row.price); };
        EXPECT_EQ(PerlWalk("PRICE"), ExpectedOrder([&](const Row& a, const Row& b) { return price(a) < price(b); }));
        // Blank dates are modelled as "~" so that they sort after every real date.
        auto date = [](const Row& row) { return row.when == "        " ? std::string("~") : row.when; };
        EXPECT_EQ(PerlWalk("WHEN"), ExpectedOrder([&](const Row& a, const Row& b) { return date(a) < date(b); }));
        // The model upper-cases ASCII letters only and keeps a blank date as its eight blanks, so
        // a blank date sorts before any real date within the same code.
        auto mixed = [](const Row& row) {
            std::string key = row.code + row.when;
            for (char& c : key)
                c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
            return key;
        };
        EXPECT_EQ(PerlWalk("MIXED"), ExpectedOrder([&](const Row& a, const Row& b) { return mixed(a) < mixed(b); }));

        // An indexed search for each code lands on its first record.
        std::ofstream codes(folder_ / "codes.txt");
        std::vector<std::string> expected;
        // Every seventh row is searched. Its code loses the trailing padding, and a code has no
        // blank inside it.
        for (std::size_t i = 0; i < rows_.size(); i += 7) {
            const std::string code = rows_[i].code.substr(0, rows_[i].code.find(' '));
            codes << code << "\n";
            // The expected answer is the first record whose code matches exactly, case included,
            // printed with its 1-based number and the code.
            const auto first =
                std::find_if(rows_.begin(), rows_.end(), [&](const Row& row) { return row.code == rows_[i].code; });
            expected.push_back(std::to_string(first - rows_.begin() + 1) + " " + code);
        }
        codes.close();
        // The script's find mode reads the codes from standard input, one per line.
        EXPECT_EQ(test::Lines(Output("perl " + Script() + " find " + (folder_ / "PRICES.DBF").string() + " " +
                                   (folder_ / "PRICES.MDX").string() + " CODE < " + (folder_ / "codes.txt").string())),
                  expected);
    }

    test::ScratchFolder folder_;
    MemoryFileLayer files_;
    std::unique_ptr<MdxIndex> index_;
    // The model of the table: rows_[r - 1] holds record r.
    std::vector<Row> rows_;
    // A fixed seed, so the random rows are the same on every run.
    std::mt19937 random_{2024};
};

TEST_F(MdxReadersTest, PerlXBaseWalksAndSearchesEveryTagAfterAppendsAndChanges)
{
    // The first check runs before any insert, so the readers also have to handle tags that are
    // empty.
    CheckWithPerl();  // a new, empty index

    for (int i = 0; i < 3000; ++i) {
        rows_.push_back(RandomRow());
        index_->InsertRecord(static_cast<std::uint32_t>(rows_.size()), rows_.back().Record());
    }
    CheckWithPerl();

    for (int i = 0; i < 3000; ++i) {
        // One step in three appends a row; the other steps change the values of a random existing
        // row.
        if (i % 3 == 0) {
            rows_.push_back(RandomRow());
            index_->InsertRecord(static_cast<std::uint32_t>(rows_.size()), rows_.back().Record());
            continue;
        }
        // r counts from zero, so the record number passed to the index is r + 1.
        const auto r = std::uniform_int_distribution<std::size_t>(0, rows_.size() - 1)(random_);
        Row changed = RandomRow();
        // Keeping the old date leaves the WHEN key unchanged while the other tags' keys may move,
        // so UpdateRecord is exercised with keys that do not change.
        if (i % 3 == 1)
            changed.when = rows_[r].when;  // some changes leave a tag's key alone
        index_->UpdateRecord(static_cast<std::uint32_t>(r + 1), rows_[r].Record(), changed.Record());
        rows_[r] = changed;
    }
    CheckWithPerl();
}

}  // namespace
}  // namespace korvel::dbase
