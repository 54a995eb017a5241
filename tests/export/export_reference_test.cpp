// The exact bytes an export writes, against reference files: a varied set of
// grids, ticks and price list layouts, each merged, and the price list's files
// kept as their sizes and SHA-256 sums (the dates of last update and of each
// index tag's creation set aside, so that the sums hold on any day).
// The references were written by the export that went through a temporary
// import table on disk, so that any other road to the same merge must give
// the same bytes. KORVEL_WRITE_REFERENCE=1 writes them anew (only ever on
// purpose, when the bytes are meant to change).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>

#include "../support/sha256.h"
#include "dbase/bytes.h"
#include "dbase/mdx_layout.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

// The reference file is read from the source tree, so running with KORVEL_WRITE_REFERENCE rewrites
// the very file that later runs compare against.
const std::filesystem::path kReferenceFile =
    std::filesystem::path(KORVEL_SOURCE_DIR) / "tests" / "export" / "export_reference.txt";

// The bytes with the dates of last update, the index's date of creation and
// each tag's date of creation blanked: a tag made by the fixture carries the
// day the test runs.
std::string WithoutDates(const std::string& name, std::string bytes)
{
    namespace mdx = dbase::mdx;
    // Sets the three bytes at the given offset to zero. An offset whose three bytes would run past
    // the end is skipped, so a short file is hashed as it stands instead of throwing.
    auto blank = [&](std::size_t at) {
        if (bytes.size() >= at + 3)
            bytes.replace(at, 3, 3, '\0');
    };
    // The extension is the text after the last dot, lowered, so "LIST.DBF" and "list.dbf" are
    // treated alike. A name with no dot makes rfind return npos, and npos + 1 wraps to 0, so the
    // whole name is taken; that matches neither "dbf" nor "mdx" and the bytes pass unchanged.
    std::string extension = name.substr(name.rfind('.') + 1);
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // In a .dbf header the three bytes from offset 1 hold the date of last update.
    if (extension == "dbf")
        blank(1);
    // The size check guards every fixed-offset read of the header below. Blanking the index's
    // creation and update dates alone is not enough, because each tag header keeps its own
    // creation date.
    if (extension == "mdx" && bytes.size() >= mdx::kHeaderSize) {
        blank(mdx::file::kCreated);
        blank(mdx::file::kUpdated);
        // The tag count read from the file is capped at kMaxTags, so a damaged count cannot walk
        // the tag table past its fixed size.
        const std::size_t tags = std::min<std::size_t>(dbase::ReadU16(&bytes[mdx::file::kTagsInUse]), mdx::kMaxTags);
        for (std::size_t i = 0; i < tags; ++i) {
            const std::size_t entry = mdx::file::kTagTable + i * mdx::file::kTagEntrySize;
            // The tag's header page number is widened to 64 bits, so page * kPageSize cannot
            // overflow. A page that lies past the end of the file is then ignored by blank's
            // bounds check.
            const std::uint64_t page = dbase::ReadU32(&bytes[entry + mdx::entry::kHeaderPage]);
            blank(static_cast<std::size_t>(page * mdx::kPageSize + mdx::tag::kCreated));
        }
    }
    return bytes;
}

// What one case leaves: the counts, then each file of the price list's folder.
std::string Summary(const Shop& shop, const MergeCounts& counts)
{
    // The first line looks like "added 3 updated 2 untouched 5 records 4 9", with the updated
    // record numbers in the order the merge reports them. After it comes one line per file: its
    // name, its full size and the SHA-256 of its bytes with the dates blanked.
    std::ostringstream out;
    out << "added " << counts.added << " updated " << counts.updated << " untouched " << counts.untouched
        << " records";
    for (std::uint32_t record : counts.updatedRecords)
        out << ' ' << record;
    out << '\n';
    for (const auto& [name, bytes] : shop.Files())
        out << name << ' ' << bytes.size() << ' ' << test::Sha256Hex(WithoutDates(name, bytes)) << '\n';
    return out.str();
}

// Builds a replace mask that has only the listed fields set. A field listed twice is simply set
// twice.
std::array<bool, kFieldCount> Ticked(std::initializer_list<Field> fields)
{
    std::array<bool, kFieldCount> ticks{};
    for (Field field : fields)
        ticks[FieldIndex(field)] = true;
    return ticks;
}

// Takes the product by value and overrides the listed fields on that copy. If a field is listed
// more than once, the later pair wins.
Product With(Product product, std::initializer_list<std::pair<Field, std::string>> values)
{
    for (const auto& [field, text] : values)
        product[FieldIndex(field)] = text;
    return product;
}

// A product with every kind of value set, memos of several lines and one
// longer than a memo block.
Product Rich(const std::string& code, int n)
{
    // For example, n = 3 gives tax "17.50" (odd n), special "TRUE", ship table and display type
    // "3", weight "9", option 2 "red\r\nblue" (3 % 3 == 0), and a long description of 120 'x'
    // followed by "\r\nend of " and the code.
    const std::string number = std::to_string(n);
    return With(MakeProduct(code), {
                                       {Field::Category, "Category " + number},
                                       {Field::BuyPrice, number + ".25"},
                                       {Field::TaxRate, n % 2 ? "17.50" : "7.00"},
                                       {Field::NormalMarkUp, "1.50"},
                                       {Field::ResellerMarkUp, "0.75"},
                                       {Field::UrlAddress, "http://shop.example/" + code},
                                       {Field::NSpecial, n % 2 ? "TRUE" : "FALSE"},
                                       {Field::NShipTable, std::to_string(n % 7)},
                                       {Field::ThumbNailImage, "img" + number + ".jpg"},
                                       {Field::Weight, std::to_string(n * 3)},
                                       {Field::QtyWeight, "1"},
                                       {Field::Option1Title, "Size"},
                                       {Field::Option1NewLine, "TRUE"},
                                       {Field::Option1Options, "S\r\nM\r\nL"},
                                       {Field::Option2Options, n % 3 ? "" : "red\r\nblue"},
                                       {Field::LongDescription, std::string(static_cast<std::size_t>(40 * n), 'x') +
                                                                    "\r\nend of " + code},
                                       {Field::QtyDisplayType, std::to_string(n % 7)},
                                   });
}

// Appends records as another program would, through the engine: each a list of column = text.
void AppendRecords(const Shop& shop, const std::vector<std::vector<std::pair<std::string, std::string>>>& records)
{
    // Opens folder 0's price list read-write through the engine, ordered by the code tag. Each
    // record goes through Append, SetText per column and Post, which lets a case store duplicate
    // or blank codes directly.
    auto table = dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, kCodeTag,
                                    dbase::Access::ReadWrite);
    for (const auto& record : records) {
        table->Append();
        for (const auto& [column, text] : record)
            table->SetText(column, text);
        table->Post();
    }
    table->Close();
}

dbase::TableSpec HostLayout()
{
    // Starts from the import table's layout and adds two columns and three tags that the import
    // table does not have.
    dbase::TableSpec spec = ImportTableSpec();
    spec.columns.push_back({"SUPPLIER", 'C', 12, 0});
    spec.columns.push_back({"STOCK", 'N', 8, 0});
    spec.tags.push_back({"CATEGORY", "UPPER(CATEGORY)", "", false, false});
    spec.tags.push_back({"PRICE", "BUYPRICE", "", false, false});
    spec.tags.push_back({"SUPPLIER", "SUPPLIER+CODE", "", false, true});
    return spec;
}

// Narrower columns than the import table's, whose stored values its layout carries unchanged.
dbase::TableSpec NarrowLayout()
{
    // Columns are matched by name. Any name not in the import spec is left as it is.
    dbase::TableSpec spec = ImportTableSpec();
    for (dbase::ColumnSpec& column : spec.columns) {
        if (column.name == "CATEGORY")
            column.length = 20;
        if (column.name == "BUYPRICE" || column.name == "NORMALMU")
            column = {column.name, 'N', 10, 2};
        if (column.name == "TAXRATE")
            column = {column.name, 'F', 9, 4};
    }
    return spec;
}

dbase::TableSpec DosLayout()
{
    // The only difference from the import table's layout is the language driver byte.
    dbase::TableSpec spec = ImportTableSpec();
    spec.languageDriver = 0x01;  // code page 437
    return spec;
}

// Each case's name becomes a "case <name>" line ahead of its summary, so a mismatch in the
// reference can be traced to its case.
struct ReferenceCase {
    std::string name;
    std::function<std::string()> run;  // makes the shop, exports, returns Summary()
};

MergeCounts Export(const Shop& shop, const std::vector<Product>& products, std::array<bool, kFieldCount> ticks)
{
    // Every case exports with zero backup generations and the shop's own request, changing only
    // the replace mask.
    ExportRequest request = shop.Request();
    request.replace = ticks;
    request.backupGenerations = 0;
    return ExportToPriceList(MakeGrid(products), request);
}

// Gives codes prefix + n for n from first to first + count - 1, each built with n as its Rich
// number; ("A", 1, 8) gives A1 to A8.
std::vector<Product> RichProducts(const std::string& prefix, int first, int count)
{
    std::vector<Product> products;
    for (int n = first; n < first + count; ++n)
        products.push_back(Rich(prefix + std::to_string(n), n));
    return products;
}

// Existing codes changed in several fields, memos among them, and new codes.
std::vector<Product> ChangedAndNew()
{
    // A2, A5, A7 and A1 arrive out of code order, built with Rich numbers 12, 15, 17 and 11, so
    // most of their values differ from the seeded ones, and option 1 is replaced. N1 to N3 are new
    // codes, and A3, A4, A6 and A8 are not in the grid.
    std::vector<Product> products;
    for (int n : {2, 5, 7, 1})
        products.push_back(With(Rich("A" + std::to_string(n), n + 10),
                                {{Field::Code, "A" + std::to_string(n)}, {Field::Option1Options, "XS\r\nXL"}}));
    for (Product& product : RichProducts("N", 1, 3))
        products.push_back(product);
    return products;
}

std::string SeededMerge(dbase::TableSpec spec, std::array<bool, kFieldCount> ticks)
{
    // The first export, with nothing ticked, fills the empty list with A1 to A8. Only the second
    // export's counts go into the summary, but the file hashes reflect both exports.
    Shop shop({"Main"}, std::move(spec));
    Export(shop, RichProducts("A", 1, 8), {});
    return Summary(shop, Export(shop, ChangedAndNew(), ticks));
}

// Small merges made up at random, as the plan's own test makes them.
std::string RandomMerge(unsigned seed)
{
    // Each field offers spellings of nearly the same value, such as "10.50" and "10.5", a trailing
    // space, or extra decimals, together with an empty text.
    const std::vector<std::pair<Field, std::vector<std::string>>> choices = {
        {Field::Category, {"", "Tools", "Tools  ", "Garden"}},
        {Field::BuyPrice, {"10.50", "10.5", "10.505", "0", "-3.25", "1e2"}},
        {Field::TaxRate, {"17.50", "17.5", "0", "20", "17.555"}},
        {Field::NShipTable, {"0", "2", "02"}},
        {Field::NSpecial, {"TRUE", "FALSE", "yes"}},
        {Field::Weight, {"0", "7"}},
        {Field::Option1Options, {"", "S\r\nM", "S\r\nL"}},
        {Field::LongDescription, {"", "one", "two\r\nlines", "one "}},
    };
    // std::mt19937 produces a sequence fixed by the standard, so a seed gives the same case on
    // every platform. The order of the random() calls below is therefore part of the reference:
    // reordering them changes every random case's bytes.
    std::mt19937 random(seed);
    auto pick = [&](const std::vector<std::string>& texts) { return texts[random() % texts.size()]; };
    auto product = [&](const std::string& code) {
        Product made = MakeProduct(code);
        for (const auto& [field, texts] : choices)
            made[FieldIndex(field)] = pick(texts);
        return made;
    };
    Shop shop;
    std::vector<Product> stored;
    // Between 0 and 8 stored products, with distinct codes counting down from Cn to C1.
    for (std::uint32_t n = random() % 9; n > 0; --n)
        stored.push_back(product("C" + std::to_string(n)));
    if (!stored.empty()) {
        Export(shop, stored, {});
        // Half the time, one stored record, numbered from 1, is marked deleted before the merge.
        if (random() % 2 == 0)
            shop.MarkDeleted(static_cast<std::uint32_t>(random() % stored.size()) + 1);
    }
    std::vector<Product> imported;
    // Between 0 and 9 grid rows with codes drawn from C0 to C11, so codes may repeat, match stored
    // ones or be new.
    for (std::uint32_t n = random() % 10; n > 0; --n)
        imported.push_back(product("C" + std::to_string(random() % 12)));
    std::array<bool, kFieldCount> ticks{};
    for (bool& ticked : ticks)
        ticked = random() % 2 == 0;
    // A grid with no rows gets C0, which is never a stored code because stored codes start at C1.
    // The ticks are drawn before this row, so adding it does not shift them.
    if (imported.empty())
        imported.push_back(product("C0"));
    return Summary(shop, Export(shop, imported, ticks));
}

std::vector<ReferenceCase> Cases()
{
    std::vector<ReferenceCase> cases = {
        {"all new into an empty list",
         [] {
             Shop shop;
             return Summary(shop, Export(shop, RichProducts("N", 1, 6), ExportRequest::AllTicked()));
         }},
        {"buy price ticked", [] { return SeededMerge(ImportTableSpec(), Ticked({Field::BuyPrice})); }},
        {"nothing ticked", [] { return SeededMerge(ImportTableSpec(), {}); }},
        {"all ticked", [] { return SeededMerge(ImportTableSpec(), ExportRequest::AllTicked()); }},
        {"tax rate and memos ticked",
         [] {
             return SeededMerge(ImportTableSpec(),
                                Ticked({Field::TaxRate, Field::Option1Options, Field::LongDescription}));
         }},
        {"host layout with more columns and tags",
         [] { return SeededMerge(HostLayout(), Ticked({Field::Category, Field::BuyPrice, Field::Code})); }},
        {"narrower columns",
         [] { return SeededMerge(NarrowLayout(), Ticked({Field::Category, Field::BuyPrice, Field::TaxRate})); }},
        {"code page 437",
         [] {
             Shop shop({"Main"}, DosLayout());
             // The codes and texts contain bytes above 0x7F. The first export adds the product
             // with nothing ticked; the second updates its category and adds a new code carrying a
             // memo.
             Export(shop, {With(MakeProduct("\xC9T\xC9"), {{Field::Category, "Caf\xE9 cr\xE8me"}})}, {});
             return Summary(shop, Export(shop,
                                         {With(MakeProduct("\xC9T\xC9"), {{Field::Category, "D\xE9j\xE0 vu"}}),
                                          With(MakeProduct("NO\xCBL"), {{Field::LongDescription, "\xA3 5\r\n\xE6"}})},
                                         Ticked({Field::Category})));
         }},
        {"codes repeated in the grid",
         [] {
             // A2 and N1 each appear twice in the grid, with different values, and A3 once. The
             // reference fixes which occurrence reaches the file and how the counts come out.
             Shop shop;
             Export(shop, RichProducts("A", 1, 4), {});
             const std::vector<Product> grid = {
                 With(Rich("A2", 20), {{Field::Code, "A2"}}), With(Rich("N1", 21), {{Field::Code, "N1"}}),
                 With(Rich("A2", 22), {{Field::Code, "A2"}}), With(Rich("N1", 23), {{Field::Code, "N1"}}),
                 With(Rich("A3", 24), {{Field::Code, "A3"}})};
             return Summary(shop, Export(shop, grid, Ticked({Field::BuyPrice, Field::Category})));
         }},
        {"codes repeated in the list and blank codes",
         [] {
             Shop shop;
             Export(shop, RichProducts("A", 1, 3), {});
             // The engine appends a second and a third A2 and one record with a blank code after
             // the three exported records. The grid then brings one A2 and two blank codes.
             AppendRecords(shop, {{{"CODE", "A2"}, {"CATEGORY", "second A2"}, {"BUYPRICE", "2.5"}},
                                  {{"CODE", ""}, {"CATEGORY", "no code"}, {"BUYPRICE", "1"}},
                                  {{"CODE", "A2"}, {"CATEGORY", "third A2"}, {"PDESC", "kept\r\nmemo"}}});
             const std::vector<Product> grid = {With(Rich("A2", 30), {{Field::Code, "A2"}}),
                                                With(Rich("", 31), {{Field::Code, ""}}),
                                                With(Rich("", 32), {{Field::Code, ""}})};
             return Summary(shop, Export(shop, grid, Ticked({Field::BuyPrice})));
         }},
        {"hundreds of rows, half new",
         [] {
             // The stored codes are K0, K2, ... K598 (300 codes), and the grid codes are K0, K3,
             // ... K1197 (400 codes). They share the multiples of 6 below 600, which are 100
             // codes, so 300 grid codes are new and 200 stored codes are not in the grid.
             Shop shop;
             std::vector<Product> stored;
             for (int n = 0; n < 300; ++n)
                 stored.push_back(Rich("K" + std::to_string(n * 2), n % 40));
             Export(shop, stored, {});
             std::vector<Product> grid;
             for (int n = 0; n < 400; ++n)
                 grid.push_back(With(Rich("K" + std::to_string(n * 3), n % 30),
                                     {{Field::Code, "K" + std::to_string(n * 3)}}));
             return Summary(shop, Export(shop, grid, Ticked({Field::BuyPrice, Field::Option1Options})));
         }},
    };
    // Twelve random cases, seeds 1 to 12, each seed captured by value.
    for (unsigned seed = 1; seed <= 12; ++seed)
        cases.push_back({"random " + std::to_string(seed), [seed] { return RandomMerge(seed); }});
    return cases;
}

std::string AllSummaries()
{
    std::string text;
    // The cases run in order, each building its own shop, and their summaries join into one text.
    for (const ReferenceCase& reference : Cases())
        text += "case " + reference.name + "\n" + reference.run();
    return text;
}

TEST(ExportReference, WritesTheSameBytesAsTheReferenceForEveryCase)
{
    const std::string summaries = AllSummaries();
    // Any value of the variable, even an empty one, rewrites the reference and skips the test, so
    // nothing is compared in that run.
    if (std::getenv("KORVEL_WRITE_REFERENCE") != nullptr) {
        test::WriteBytes(kReferenceFile, summaries);
        GTEST_SKIP() << "wrote " << kReferenceFile;
    }
    // Both texts are compared line by line, so a failure shows the differing lines rather than one
    // long string.
    const std::vector<std::string> expected = test::Lines(test::ReadBytes(kReferenceFile));
    const std::vector<std::string> actual = test::Lines(summaries);
    // An empty reference ends the test here, naming the file, instead of reporting every line as
    // different.
    ASSERT_FALSE(expected.empty()) << kReferenceFile << " is missing";
    EXPECT_EQ(actual, expected);
}

}  // namespace
}  // namespace korvel
