// The export from outside: a program folder with price lists and the template,
// a grid, and the price list read back through the engine afterwards.

#include "export/export.h"

#include <gtest/gtest.h>

#include "common/error.h"
#include "tests/support/fault_file_layer.h"
#include "export_fixture.h"

namespace korvel {
namespace {

using test::MakeGrid;
using test::MakeProduct;
using test::Product;
using test::Shop;

// Positions of these fields within a Product vector, used to set grid values by index.
constexpr int kBuyPrice = FieldIndex(Field::BuyPrice);
constexpr int kTaxRate = FieldIndex(Field::TaxRate);
constexpr int kNSpecial = FieldIndex(Field::NSpecial);
constexpr int kWeight = FieldIndex(Field::Weight);
constexpr int kLongDescription = FieldIndex(Field::LongDescription);
constexpr int kQtyDisplayType = FieldIndex(Field::QtyDisplayType);

// Returns the exact message of the Error that the export throws, or "(no error)" if it completes,
// so the tests can compare text. Exceptions of other types propagate.
std::string ErrorOf(const StagingGrid& grid, const ExportRequest& request)
{
    try {
        ExportToPriceList(grid, request);
    } catch (const Error& e) {
        return e.what();
    }
    return "(no error)";
}

// Sets ticks by raw field index rather than by Field; an empty list leaves every field unticked.
std::array<bool, kFieldCount> Ticked(std::initializer_list<int> fields)
{
    std::array<bool, kFieldCount> ticks{};
    for (int field : fields)
        ticks[static_cast<std::size_t>(field)] = true;
    return ticks;
}

// Only the first four characters are checked, and only in all-upper or all-lower case.
bool NoImportTableIn(const std::map<std::string, std::string>& files)
{
    for (const auto& [name, bytes] : files)
        if (name.size() >= 4 && (name.substr(0, 4) == "KVT." || name.substr(0, 4) == "kvt."))
            return false;
    return true;
}

// The price list holds A and B; the grid brings a changed A and a new C.
struct MergeScene {
    // A is stored with buy 1.00, tax 10.00, special TRUE and a two-line description, and B with
    // the defaults. The imported A changes its category, buy price, tax rate and description. C is
    // new, with a weight, a display type and a memo of 300 'x' followed by a second line.
    MergeScene()
    {
        Product a = MakeProduct("A");
        a[kBuyPrice] = "1.00";
        a[kTaxRate] = "10.00";
        a[kNSpecial] = "TRUE";
        a[kLongDescription] = "stored\r\ndescription";
        shop.Seed({a, MakeProduct("B")});
        before = shop.Read();

        importedA = MakeProduct("A");
        importedA[FieldIndex(Field::Category)] = "New category";
        importedA[kBuyPrice] = "2.50";
        importedA[kTaxRate] = "20.00";
        importedA[kLongDescription] = "imported";
        importedC = MakeProduct("C");
        importedC[kWeight] = "12";
        importedC[kQtyDisplayType] = "6";
        importedC[kLongDescription] = std::string(300, 'x') + "\r\nsecond line";
    }

    // The grid holds A first and then C, and only the replace mask differs between calls.
    MergeCounts Export(const std::array<bool, kFieldCount>& ticks)
    {
        ExportRequest request = shop.Request();
        request.replace = ticks;
        return ExportToPriceList(MakeGrid({importedA, importedC}), request);
    }

    Shop shop;
    std::map<std::string, test::Record> before;
    Product importedA;
    Product importedC;
};


// The counts are 1 added, 1 updated and 1 untouched in every case, even with nothing ticked, so a
// matched code counts as updated whatever the ticks. Each column of A must be either the imported
// value, for the listed columns, or its stored value.
TEST(OutcomePerCode, NewCodeTakesAllValuesExistingTakesTickedFieldsOthersStay)
{
    struct Case {
        const char* name;
        std::array<bool, kFieldCount> ticks;
        std::vector<std::string> changedColumnsOfA;
    };
    const std::vector<std::string> all{"CATEGORY", "BUYPRICE", "TAXRATE", "NSPEC", "PDESC"};
    const Case cases[] = {
        {"only Buy Price", Ticked({kBuyPrice}), {"BUYPRICE"}},
        {"none", Ticked({}), {}},
        {"all", ExportRequest::AllTicked(), all},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        MergeScene scene;
        const MergeCounts counts = scene.Export(test.ticks);
        EXPECT_EQ(counts.added, 1u);
        EXPECT_EQ(counts.updated, 1u);
        EXPECT_EQ(counts.untouched, 1u);

        const auto after = scene.shop.Read();
        ASSERT_EQ(after.size(), 3u);
        EXPECT_EQ(after.at("B"), scene.before.at("B"));

        const test::Record& a = after.at("A");
        // Stored forms: buy 2.50 becomes "2.5000", tax 20.00 becomes the factor "1.2000" (1 +
        // 20/100) and the default special becomes "F". The new C takes the default buy 10.5000 and
        // tax 17.50, stored as 1.1750.
        const std::map<std::string, std::string> imported{{"CATEGORY", "New category"}, {"BUYPRICE", "2.5000"},
                                                          {"TAXRATE", "1.2000"}, {"NSPEC", "F"}, {"PDESC", "imported"}};
        for (const auto& [column, value] : a) {
            const bool changed = std::find(test.changedColumnsOfA.begin(), test.changedColumnsOfA.end(), column) !=
                                 test.changedColumnsOfA.end();
            EXPECT_EQ(value, changed ? imported.at(column) : scene.before.at("A").at(column)) << column;
        }

        const test::Record& c = after.at("C");
        EXPECT_EQ(c.at("PRODUCT"), "Product C");
        EXPECT_EQ(c.at("BUYPRICE"), "10.5000");
        EXPECT_EQ(c.at("TAXRATE"), "1.1750");
        EXPECT_EQ(c.at("WEIGHT"), "12.0000");
        EXPECT_EQ(c.at("DISPTYPE"), "6");
        EXPECT_EQ(c.at("PDESC"), scene.importedC[kLongDescription]);
        EXPECT_EQ(c.at("NSPEC"), "F");
    }
}

TEST(OutcomePerCode, UntickedTaxRateKeepsTheStoredFactorOnEveryExport)
{
    MergeScene scene;
    std::array<bool, kFieldCount> ticks = ExportRequest::AllTicked();
    ticks[kTaxRate] = false;
    scene.Export(ticks);
    scene.Export(ticks);
    EXPECT_EQ(scene.shop.Read().at("A").at("TAXRATE"), "1.1000");
    EXPECT_EQ(scene.shop.Read().at("C").at("TAXRATE"), "1.1750");
}

// On the second run A and C both exist, so the counts are 0 added, 2 updated and B untouched, and
// the records read back equal those after the first run.
TEST(OutcomePerCode, SecondExportOfTheSameGridUpdatesWithTheSameValues)
{
    MergeScene scene;
    scene.Export(ExportRequest::AllTicked());
    const auto once = scene.shop.Read();
    const MergeCounts again = scene.Export(ExportRequest::AllTicked());
    EXPECT_EQ(again.added, 0u);
    EXPECT_EQ(again.updated, 2u);
    EXPECT_EQ(again.untouched, 1u);
    EXPECT_EQ(scene.shop.Read(), once);
    EXPECT_TRUE(NoImportTableIn(scene.shop.Files()));
}

// Four price list folders; exports at positions 0 and 3 must change only their own folder, each
// compared against snapshots taken just before that export.
TEST(ExportFolders, PositionChoosesTheFolderAndOnlyThatOneChanges)
{
    Shop shop({"Main", "Wholesale", "Outlet", "Web"});
    for (int position : {0, 3}) {
        SCOPED_TRACE(position);
        std::vector<std::map<std::string, std::string>> before;
        for (int n = 0; n < 4; ++n)
            before.push_back(shop.Files(n));
        ExportToPriceList(MakeGrid({MakeProduct("P" + std::to_string(position))}), shop.Request(position));
        for (int n = 0; n < 4; ++n) {
            if (n != position) {
                EXPECT_EQ(shop.Files(n), before[static_cast<std::size_t>(n)]) << n;
            }
        }
        EXPECT_EQ(shop.Read(position).count("P" + std::to_string(position)), 1u);
        EXPECT_TRUE(NoImportTableIn(shop.Files(position)));
    }
    EXPECT_EQ(shop.Folder(3).filename(), "List 3");
}

TEST(ExportFolders, NoConfiguredPriceListIsRefusedAndNothingIsWritten)
{
    Shop shop({"Main"});
    const auto before = test::Snapshot(shop.Folder(0));
    // Position 1 of a one-list shop is refused with a message naming the config path. Blanking
    // List0 in the config is then refused as naming none, and folder 0 stays byte for byte.
    EXPECT_EQ(ErrorOf(MakeGrid({MakeProduct("A")}), shop.Request(1)),
              "No price list is configured at position 1: " + (shop.Root() / "Price Lists" / "KVHOST.Cfg").string() +
                  " names 1");
    test::WriteBytes(shop.Root() / "Price Lists" / "KVHOST.Cfg", "[Korvels]\r\nList0=  \r\n");
    EXPECT_EQ(ErrorOf(MakeGrid({MakeProduct("A")}), shop.Request(0)),
              "No price list is configured: " + (shop.Root() / "Price Lists" / "KVHOST.Cfg").string() + " names none");
    EXPECT_EQ(test::Snapshot(shop.Folder(0)), before);
}

TEST(ExportLeftovers, FilesOfAnEarlierImportTableAreReplacedAndRemoved)
{
    Shop shop;
    // A failed run left its import table in another letter case, and a journal
    // that would overwrite the fresh copy if it were played.
    test::WriteBytes(shop.Folder(0) / "kvt.dbf", "garbage");
    test::WriteBytes(shop.Folder(0) / "KVT.MDX", "garbage");
    test::WriteBytes(shop.Folder(0) / "KVT.jnl", std::string(4096, '\x55'));
    // After the export, no file starting with KVT. remains in the folder, whatever its letter
    // case, and the new code is added in spite of the garbage files.
    const MergeCounts counts = ExportToPriceList(MakeGrid({MakeProduct("A")}), shop.Request());
    EXPECT_EQ(counts.added, 1u);
    EXPECT_TRUE(NoImportTableIn(shop.Files()));
    EXPECT_EQ(shop.Files().count("KVT.jnl"), 0u);
}

// Failures before the merge leave the price list byte for byte and no import table.
TEST(ExportFailures, EachStepFailsCleanlyWithItsMessage)
{
    // The grid holds A (stored), then C and D (new), and each fault goes on grid[1], which is C.
    // The snapshot is taken before arrange; the template lives in Db-d, outside the price list
    // folder, so the snapshot and the later comparison cover only the price list folder.
    struct Case {
        const char* name;
        std::function<void(Shop&, std::vector<Product>&)> arrange;
        std::string message;  // empty: only checked to be an error
    };
    const Case cases[] = {
        {"missing template",
         [](Shop& shop, std::vector<Product>&) { std::filesystem::remove(shop.Root() / "Db-d" / "KVT.Mdx"); },
         "File not found"},
        {"template of another layout",
         [](Shop& shop, std::vector<Product>&) {
             dbase::TableSpec spec = ImportTableSpec();
             // A CODE column of 24 instead of 25 makes the template's layout differ from the
             // expected one, giving the size mismatch message.
             spec.columns[0].length = 24;
             dbase::Table::Delete(dbase::RealFileLayer(), shop.Root() / "Db-d", kImportTableFile);
             dbase::Table::Create(dbase::RealFileLayer(), shop.Root() / "Db-d", kImportTableFile, spec);
         },
         "Size mismatch for field 'CODE', expecting: 25 actual: 24"},
        {"empty Buy Price", [](Shop&, std::vector<Product>& grid) { grid[1][kBuyPrice] = ""; },
         "'' is not a valid floating point value"},
        {"whole number", [](Shop&, std::vector<Product>& grid) { grid[1][kWeight] = "1.5"; },
         "'1.5' is not a valid integer value"},
        {"Qty Display Type out of range", [](Shop&, std::vector<Product>& grid) { grid[1][kQtyDisplayType] = "40000"; },
         "40000 is not a valid value for field 'DISPTYPE'. The allowed range is -32768 to 32767"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Shop shop;
        shop.Seed({MakeProduct("A"), MakeProduct("B")});
        const auto before = shop.Files();
        std::vector<Product> products{MakeProduct("A"), MakeProduct("C"), MakeProduct("D")};
        test.arrange(shop, products);
        EXPECT_EQ(ErrorOf(MakeGrid(products), shop.Request()), test.message);
        EXPECT_EQ(shop.Files(), before);
    }
}

TEST(ExportFailures, PriceListWithoutTagCodeIsRefusedBeforeAnythingIsWritten)
{
    // Renaming the first tag leaves the price list with no tag named CODE.
    dbase::TableSpec spec = ImportTableSpec();
    spec.tags[0].name = "ITEM";
    Shop shop({"Main"}, spec);
    const auto before = shop.Files();
    EXPECT_NE(ErrorOf(MakeGrid({MakeProduct("A")}), shop.Request()), "(no error)");
    EXPECT_EQ(shop.Files(), before);
}

TEST(ExportFailures, KeyViolationInTheMergeRollsTheWholeMergeBack)
{
    dbase::TableSpec spec = ImportTableSpec();
    // The extra PRODUCT tag makes the short description unique. A is stored, B is added, and C
    // then clashes with B, so nothing of the merge, B's record included, may remain.
    spec.tags.push_back({"PRODUCT", "PRODUCT", "", true, false});
    Shop shop({"Main"}, spec);
    shop.Seed({MakeProduct("A")});
    const auto before = shop.Files();
    Product second = MakeProduct("C");
    second[FieldIndex(Field::ShortDesc)] = "Product B";  // the same short description as B: the unique tag refuses it
    const std::string message = ErrorOf(MakeGrid({MakeProduct("A"), MakeProduct("B"), second}), shop.Request());
    EXPECT_NE(message.find("Key violation"), std::string::npos) << message;
    EXPECT_EQ(shop.Files(), before);
}

TEST(ExportFailures, SecondExportIntoAPriceListInUseIsToldSoAndChangesNothing)
{
    Shop shop;
    shop.Seed({MakeProduct("A")});
    const auto before = shop.Files();
    // The open read-write handle keeps the price list in use. The KVT.Dbf written next must
    // survive the refused export unchanged, so a refused export leaves another run's import table
    // alone.
    auto running = dbase::Table::Open(dbase::RealFileLayer(), shop.Folder(0), kPriceListTableFile, kCodeTag,
                                      dbase::Access::ReadWrite);
    test::WriteBytes(shop.Folder(0) / "KVT.Dbf", "the running export's import table");
    const std::string message = ErrorOf(MakeGrid({MakeProduct("B")}), shop.Request());
    EXPECT_NE(message.find("is in use"), std::string::npos) << message;
    running.reset();
    auto after = shop.Files();
    EXPECT_EQ(after.at("KVT.Dbf"), "the running export's import table");
    after.erase("KVT.Dbf");
    EXPECT_EQ(after, before);
}

TEST(ExportFailures, RetryAfterAFailureStartsCleanAndWorks)
{
    Shop shop;
    shop.Seed({MakeProduct("A")});
    std::vector<Product> products{MakeProduct("A"), MakeProduct("B")};
    // B is new and its buy price fails to parse. The retry with a valid price must merge fully,
    // adding B and updating A, with no trace of the failed run.
    products[1][kBuyPrice] = "abc";
    EXPECT_EQ(ErrorOf(MakeGrid(products), shop.Request()), "'abc' is not a valid floating point value");
    products[1][kBuyPrice] = "3.00";
    const MergeCounts counts = ExportToPriceList(MakeGrid(products), shop.Request());
    EXPECT_EQ(counts.added, 1u);
    EXPECT_EQ(counts.updated, 1u);
    EXPECT_EQ(shop.Read().at("B").at("BUYPRICE"), "3.0000");
}

// Every file call of a whole export made to fail in turn: the price list ends as
// it was, or fully merged when the failure came after the commit; no import
// table stays; and the next export works.
TEST(ExportFailures, AFailureAtAnyFileCallLeavesThePriceListAsItWasOrFullyMerged)
{
    const std::vector<Product> seeded{MakeProduct("A"), MakeProduct("B")};
    Product changed = MakeProduct("A");
    changed[kBuyPrice] = "99.00";
    const StagingGrid grid = MakeGrid({changed, MakeProduct("C"), MakeProduct("D")});

    // A first run through a counting layer records how many file calls a clean export makes and
    // the files it ends with. The checks below compare against that result.
    std::map<std::string, std::string> merged;
    std::uint64_t calls = 0;
    {
        Shop shop;
        shop.Seed(seeded);
        test::FaultFileLayer counting(dbase::RealFileLayer());
        ExportToPriceList(grid, shop.Request(), counting);
        calls = counting.Calls();
        merged = shop.Files();
    }
    // More than 20 calls shows that the export's file work really went through the given layer.
    ASSERT_GT(calls, 20u);
    for (std::uint64_t call = 1; call <= calls; ++call) {
        SCOPED_TRACE(call);
        Shop shop;
        shop.Seed(seeded);
        const auto before = shop.Files();
        test::FaultFileLayer faulty(dbase::RealFileLayer());
        faulty.FailAt(call);
        // The outcome is judged by the files, not by whether an Error reached this point.
        try {
            ExportToPriceList(grid, shop.Request(), faulty);
        } catch (const Error&) {
        }
        const auto after = shop.Files();
        EXPECT_TRUE(after == before || after == merged);
        EXPECT_TRUE(NoImportTableIn(after) || after == merged);
        // Whatever the failed run left, a plain export must then give exactly the merged files.
        ExportToPriceList(grid, shop.Request());
        EXPECT_EQ(shop.Files(), merged);
    }
}

}  // namespace
}  // namespace korvel
