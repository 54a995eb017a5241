// Model check of the production index: random appends and key changes on tags of
// every key type, compared after every batch with a plain sorted model, and the
// file's tree checked from its bytes (depth, separators, counters, free list).

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dbase/mdx_index.h"
#include "mdx_test_support.h"

namespace korvel::dbase {
namespace {

using test::Spec;

// The date passed to every Create and Open in this file.
constexpr CalendarDate kDay{2024, 3, 9};

// Reads a 4-byte little-endian value: the loop starts at the last byte so each earlier byte
// becomes less significant, and bytes 01 02 00 00 give 0x0201 = 513.
std::uint32_t Get32(const std::string& b, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value * 256 + static_cast<unsigned char>(b[offset + i]);
    return value;
}

// Reads a 2-byte little-endian value, with the byte at `offset` as the low half.
std::uint16_t Get16(const std::string& b, std::size_t offset)
{
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[offset]) |
                                      static_cast<unsigned char>(b[offset + 1]) << 8);
}

// Checks one tag's tree from the file bytes; returns the pages its nodes hold.
std::set<std::uint32_t> CheckTree(const std::string& b, std::size_t tagIndex)
{
    // Tag entries are 32 bytes each and start at byte 544, and their first four bytes hold the
    // block number of the tag header, which is multiplied by 512 to get its byte offset.
    const std::size_t entry = 544 + 32 * tagIndex;
    // Offsets in the tag header used here: root page at 0, tag size at 4, key length at 12,
    // maximum keys per node at 14, item length at 18, and leftmost and rightmost leaf at 248 and
    // 252.
    const std::size_t header = Get32(b, entry) * 512;
    const std::uint32_t root = Get32(b, header);
    const std::uint16_t keyLength = Get16(b, header + 12);
    const std::uint16_t maxKeys = Get16(b, header + 14);
    const std::uint16_t itemLength = Get16(b, header + 18);
    std::set<std::uint32_t> pages;
    std::set<std::size_t> leafDepths;
    // Leaves are recorded in walk order, left to right, so the first and last entries are the
    // leftmost and rightmost leaf.
    std::vector<std::uint32_t> leaves;

    // Returns the greatest key under `page`.
    std::function<std::string(std::uint32_t, std::size_t)> walk = [&](std::uint32_t page, std::size_t depth) {
        EXPECT_TRUE(pages.insert(page).second) << "page " << page << " reached twice";
        // Blocks 0 to 3 belong to the file header, so no node can start below block 4.
        EXPECT_GE(page, 4u);
        const std::size_t node = page * 512;
        // A node spans 1024 bytes, two 512-byte blocks, and has to lie completely inside the file.
        EXPECT_LE(node + 1024, b.size());
        const std::uint32_t count = Get32(b, node);
        EXPECT_LE(count, maxKeys);
        // Items start 8 bytes into the node, after the key count. Each item is a 4-byte page
        // pointer followed by the key, and one more pointer follows the last item.
        const std::size_t last = node + 8 + count * itemLength;
        // A zero last pointer marks a leaf. In a branch it is the rightmost child, so a branch
        // with n keys has n + 1 children.
        const std::uint32_t lastPointer = Get32(b, last);
        // Everything after that last pointer up to the end of the node must be zero, so bytes left
        // behind by shrinking a node are caught.
        EXPECT_TRUE(std::all_of(b.begin() + static_cast<std::ptrdiff_t>(last + 4),
                                b.begin() + static_cast<std::ptrdiff_t>(node + 1024), [](char x) { return x == 0; }))
            << "stale bytes after the items of page " << page;
        auto key = [&](std::uint32_t i) { return b.substr(node + 8 + i * itemLength + 4, keyLength); };
        if (lastPointer == 0) {
            leafDepths.insert(depth);
            leaves.push_back(page);
            // Only the root may be an empty leaf, which is the state of a tag with no keys.
            EXPECT_TRUE(count > 0 || page == root) << "empty leaf " << page;
            return count > 0 ? key(count - 1) : std::string();
        }
        EXPECT_GT(count, 0u) << "branch " << page << " with a single child";
        // Each separator must equal the greatest key in the child it points to, and that child's
        // greatest key is what the recursive walk returns.
        for (std::uint32_t i = 0; i < count; ++i)
            EXPECT_EQ(walk(Get32(b, node + 8 + i * itemLength), depth + 1), key(i))
                << "separator " << i << " of page " << page << " is not the greatest key below it";
        // The greatest key under a branch is the greatest key under its rightmost child.
        return walk(lastPointer, depth + 1);
    };
    walk(root, 0);
    // All leaves must be at the same depth, so the tree is balanced.
    EXPECT_EQ(leafDepths.size(), 1u) << "leaves at different depths";
    // The tag size counts 512-byte blocks, two for each node reached.
    EXPECT_EQ(Get32(b, header + 4), pages.size() * 2) << "tag size";
    EXPECT_EQ(Get32(b, header + 248), leaves.front()) << "leftmost leaf";
    EXPECT_EQ(Get32(b, header + 252), leaves.back()) << "rightmost leaf";
    return pages;
}

void CheckFile(const std::string& b)
{
    // The file is made of whole 512-byte blocks, and the count at byte 32 must match its length.
    EXPECT_EQ(b.size() % 512, 0u);
    EXPECT_EQ(Get32(b, 32), b.size() / 512) << "page count";
    std::set<std::uint32_t> used;
    // The tag count is a 16-bit value at byte 28. Each tag's header page is claimed before its
    // nodes, so no page can be shared between tags or headers.
    for (std::size_t t = 0; t < Get16(b, 28); ++t) {
        used.insert(Get32(b, 544 + 32 * t));
        for (const std::uint32_t page : CheckTree(b, t))
            EXPECT_TRUE(used.insert(page).second) << "page " << page << " in two tags";
    }
    std::set<std::uint32_t> freePages;
    // The free list starts at the page number stored at byte 36, and each free node links to the
    // next through the 4 bytes at offset 4 of that node. Zero ends the list.
    for (std::uint32_t page = Get32(b, 36); page != 0; page = Get32(b, page * 512 + 4)) {
        // ASSERT stops the walk before it reads past the file or loops forever on a cyclic list.
        ASSERT_LT(page * 512, b.size());
        ASSERT_TRUE(freePages.insert(page).second) << "free list loops";
        EXPECT_EQ(used.count(page), 0u) << "free page " << page << " is in use";
    }
    // Every used or free page is a two-block unit and the header takes 4 blocks, so one tag with
    // only its root leaf and no free pages needs (2 + 0) * 2 + 4 = 8 blocks. Any other block count
    // means a page was lost.
    EXPECT_EQ((used.size() + freePages.size()) * 2 + 4, b.size() / 512) << "pages neither used nor free";
}

// A column of the table and how the model orders its values.
struct ModelCase {
    const char* name;
    // The last initializer is the field's offset in the record, after the one-byte deletion flag.
    FieldDescriptor field;
    std::string expression;
    bool descending;
    // Produces the field text as stored, at the full field width.
    std::function<std::string(std::mt19937&)> randomValue;
    // <0, 0, >0 in ascending tag order.
    std::function<int(const std::string&, const std::string&)> compare;
};

int CompareText(const std::string& a, const std::string& b)
{
    // Folds std::string::compare into -1, 0 or 1 by byte order.
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string Pick(std::mt19937& random, int pool, int width)
{
    // Draws "K" plus a number below `pool`, padded with blanks to the field width, so a small pool
    // gives many duplicate keys. "K12" pads with blanks and sorts before "K120" because a blank is
    // below '0'.
    std::string code = "K" + std::to_string(std::uniform_int_distribution<int>(0, pool - 1)(random));
    code.resize(static_cast<std::size_t>(width), ' ');
    return code;
}

std::vector<ModelCase> Cases()
{
    auto number = [](std::mt19937& r) {
        const int cents = std::uniform_int_distribution<int>(-30000, 30000)(r);
        const int pick = std::uniform_int_distribution<int>(0, 9)(r);
        // One value in ten is a blank field, which the numeric key treats as zero.
        if (pick == 0)
            return std::string(10, ' ');
        char text[16];
        // When pick is 1, 2 or 3 the cents are divided down twice, so 12345 becomes 123 and then
        // 1.23, which keeps many values below 3 in magnitude. Otherwise 12345 prints as "
        // 123.45".
        std::snprintf(text, sizeof text, "%10.2f", (pick < 4 ? cents / 100 : cents) / 100.0);
        return std::string(text);
    };
    auto date = [](std::mt19937& r) {
        if (std::uniform_int_distribution<int>(0, 9)(r) == 0)
            return std::string(8, ' ');
        char text[16];
        std::snprintf(text, sizeof text, "%04d%02d%02d", std::uniform_int_distribution<int>(1990, 2030)(r),
                      std::uniform_int_distribution<int>(1, 12)(r), std::uniform_int_distribution<int>(1, 28)(r));
        return std::string(text);
    };
    auto numberOrder = [](const std::string& a, const std::string& b) {
        const auto value = [](const std::string& t) {
            // A blank field counts as 0, as NumericKey keys it, so a blank and "      0.00"
            // compare equal and fall into one run of equal keys.
            return t.find_first_not_of(' ') == std::string::npos ? 0.0 : std::stod(t);
        };
        const double x = value(a);
        const double y = value(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    };
    auto dateOrder = [](const std::string& a, const std::string& b) {
        // A blank date is replaced by "~", which sorts after every digit, matching the blank date
        // key that sorts last.
        return CompareText(a == "        " ? "~" : a, b == "        " ? "~" : b);
    };
    // One case per test parameter, indexed 0 to 4 by the instantiation at the end of the file. The
    // NAME case has keys of 100 bytes, so fewer fit in a node and splits happen early.
    return {
        {"codes with many duplicates", {"CODE", 'C', 25, 0, 1}, "CODE", false,
         [](std::mt19937& r) { return Pick(r, 300, 25); }, CompareText},
        {"mostly distinct codes", {"CODE", 'C', 25, 0, 1}, "CODE", false,
         [](std::mt19937& r) { return Pick(r, 1000000, 25); }, CompareText},
        {"long keys, few per node, descending", {"NAME", 'C', 100, 0, 1}, "NAME", true,
         [](std::mt19937& r) { return Pick(r, 500, 100); }, CompareText},
        {"numbers", {"PRICE", 'N', 10, 2, 1}, "PRICE", false, number, numberOrder},
        {"dates", {"WHEN", 'D', 8, 0, 1}, "WHEN", false, date, dateOrder},
    };
}

class MdxModelTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(MdxModelTest, EveryTagFindsEveryRecordAfterRandomAppendsAndChanges)
{
    const ModelCase c = Cases()[GetParam()];
    SCOPED_TRACE(c.name);
    // The seed depends on the case, so each run is repeatable and the cases do not share a random
    // sequence.
    std::mt19937 random(12345 + static_cast<unsigned>(GetParam()));
    MemoryFileLayer files;
    auto index =
        MdxIndex::Create(files, "/t/M.MDX", {c.field}, 0x57, {Spec("T", c.expression, "", false, c.descending)}, kDay);

    // Each stored record is the one-byte deletion flag followed by the field value.
    std::vector<std::string> records;  // records[r - 1]: the record with number r
    auto expectedOrder = [&] {
        std::vector<std::uint32_t> order(records.size());
        for (std::uint32_t r = 0; r < order.size(); ++r)
            order[r] = r + 1;
        // Record numbers start in ascending order and the sort is stable, so equal keys keep
        // ascending record order. A descending tag only reverses the key order, not the order
        // among ties.
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            // substr(1) drops the deletion flag, so a deleted record keeps its place in the order.
            const int byKey = c.compare(records[a - 1].substr(1), records[b - 1].substr(1));
            return c.descending ? byKey > 0 : byKey < 0;
        });
        return order;
    };

    for (int batch = 0; batch < 8; ++batch) {
        for (int step = 0; step < 700; ++step) {
            // Actions 0 to 4 append, 5 to 8 give a record a new random value, and 9 only toggles
            // the deletion flag.
            const int action = std::uniform_int_distribution<int>(0, 9)(random);
            // Checking for an empty vector keeps the change branch from drawing a record number
            // out of an empty range.
            if (action < 5 || records.empty()) {
                records.push_back(" " + c.randomValue(random));
                index->InsertRecord(static_cast<std::uint32_t>(records.size()), records.back());
            } else {
                const auto count = static_cast<std::uint32_t>(records.size());
                const auto r = std::uniform_int_distribution<std::uint32_t>(1, count)(random);
                std::string changed = action < 9 ? " " + c.randomValue(random) : records[r - 1];
                if (action == 9)
                    changed[0] = changed[0] == '*' ? ' ' : '*';  // deleting keeps the key
                // The index gets both the old and the new record, so it can find and remove the
                // old key before it adds the new one.
                index->UpdateRecord(r, records[r - 1], changed);
                records[r - 1] = changed;
            }
        }
        // The index is flushed first so the bytes checked are the current tree.
        index->Flush();
        CheckFile(files.Bytes("/t/M.MDX"));
        // From batch 4 on, the index works on a copy read back from its own bytes, so state held
        // only in memory cannot hide a fault in the file.
        if (batch == 3)
            index = MdxIndex::Open(files, "/t/M.MDX", {c.field}, 0x57, true, kDay);

        const std::vector<std::uint32_t> order = expectedOrder();
        ASSERT_EQ(index->RecordsInOrder("T"), order) << "batch " << batch;
        // Runs of equal keys in the expected order: each is what a look-up must return.
        for (std::size_t first = 0; first < order.size();) {
            const std::string value = records[order[first] - 1].substr(1);
            std::vector<std::uint32_t> expected;
            while (first < order.size() && c.compare(records[order[first] - 1].substr(1), value) == 0)
                expected.push_back(order[first++]);
            // The look-up value is given in record form, with a leading flag byte, and the index
            // must return the whole run in record order.
            ASSERT_EQ(index->FindEqual("T", " " + value), expected) << "'" << value << "' in batch " << batch;
        }
    }
}

TEST(MdxModelFreeListTest, EmptiedNodesGoToTheFreeListAndAreReused)
{
    MemoryFileLayer files;
    const FieldDescriptor field{"CODE", 'C', 25, 0, 1};
    auto index = MdxIndex::Create(files, "/t/F.MDX", {field}, 0x57, {Spec("CODE", "CODE")}, kDay);
    auto record = [](std::string code) {
        code.resize(25, ' ');
        return " " + code;
    };
    // code('M', 5) gives "M10005". The offset of 10000 keeps every number five digits long, so
    // byte order matches numeric order.
    auto code = [](char letter, int n) { return letter + std::to_string(10000 + n); };
    // 2000 keys appended in ascending order fill the leaves from left to right.
    for (int n = 0; n < 2000; ++n)
        index->InsertRecord(static_cast<std::uint32_t>(n + 1), record(code('M', n)));
    index->Flush();

    // Moving the first 1500 keys behind all others empties the leaves that held them.
    for (int n = 0; n < 1500; ++n)
        index->UpdateRecord(static_cast<std::uint32_t>(n + 1), record(code('M', n)), record(code('Z', n)));
    index->Flush();
    const std::string& b = files.Bytes("/t/F.MDX");
    CheckFile(b);
    // A non-zero head at byte 36 means at least one node was freed.
    EXPECT_NE(Get32(b, 36), 0u) << "no free node";

    std::size_t freeNodes = 0;
    for (std::uint32_t page = Get32(b, 36); page != 0; page = Get32(b, page * 512 + 4))
        ++freeNodes;
    const std::size_t size = b.size();

    // New leaves for appended keys come from the free list: the file does not grow.
    const auto appended = static_cast<int>(31 * (freeNodes / 2));
    for (int n = 0; n < appended; ++n)
        index->InsertRecord(static_cast<std::uint32_t>(2001 + n), record(code('Z', 5000 + n)));
    index->Flush();
    CheckFile(files.Bytes("/t/F.MDX"));
    // The file keeps its size, so every new node came from the free list.
    EXPECT_EQ(files.Bytes("/t/F.MDX").size(), size);
    EXPECT_EQ(index->RecordsInOrder("CODE").size(), 2000u + appended);
}

// Runs the model test once for each entry that Cases returns.
INSTANTIATE_TEST_SUITE_P(KeyTypes, MdxModelTest, ::testing::Range<std::size_t>(0, 5));

}  // namespace
}  // namespace korvel::dbase
