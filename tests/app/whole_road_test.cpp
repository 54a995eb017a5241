// One run's whole road on a fixture shop: "&Begin", "&Pick", "&Import", the
// grid, "&Next", the price lists, the ticks, "&Finish", "Process Finished",
// and the merged price list read back through the engine.

#include <QListWidget>
#include <QTableView>

#include <algorithm>

#include "app/staging_grid_model.h"
#include "host_shop_fixture.h"

namespace korvel::test {
namespace {

using korvel::test::Shop;

// The index of Category in the catalogue. The test uses it as the row of the "lstFieldsReplace"
// list, so it relies on that list following the catalogue's field order.
constexpr int kCategory = FieldIndex(Field::Category);

// A host shop with two price lists, plus a products.txt of two rows that every test imports and
// merges in step 3.
class WholeRoadTest : public WizardTest {
protected:
    void SetUp() override
    {
        // Buy Price is unticked, so each line's five tab-separated values fill the other five
        // slots. The second row has an empty code and "abc" where the grid shows an invalid value.
        SeedHostShop(host);
        // Code, Category, (Buy Price unticked), Short Desc, N Special, Tax Rate.
        WriteBytes(host.Root() / "products.txt",
                   "HAM-01\tTools\tNew Hammer\tx\t17.5\r\n"
                   "\tGarden\tRake\t\tabc\r\n");
    }

    // Presses "&Finish" with each box answered by `answer`, and returns the texts of all boxes
    // shown during that click.
    std::vector<QString> Finish(QMessageBox::StandardButton answer)
    {
        MessageBoxAnswerer answerer(answer, QMessageBox::Yes);
        Click("cmdGotoStep4");
        return answerer.Texts();
    }

    // The order of the names gives the price-list indexes that Read and Files take: "Main Shop" is
    // 0 and "Second Shop" is 1.
    Shop host{{"Main Shop", "Second Shop"}};
};

TEST_F(WholeRoadTest, FromBeginToProcessFinished)
{
    ImportAndGoToStep3(host.Root());
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Grid()->index(0, 2).data().toString(), "New Hammer");
    // A row with an empty code is shown with the code "1" in the omitted colour. The merged list
    // below stores that row under the key "1".
    EXPECT_EQ(Grid()->index(1, 0).data().toString(), "1");
    EXPECT_EQ(Grid()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), app::kOmittedColour);
    // The "abc" in column 4 is drawn in the invalid colour, yet the import still shows no box and
    // step 3 is reached.
    EXPECT_EQ(Grid()->index(1, 4).data(Qt::ForegroundRole).value<QColor>(), app::kInvalidColour);

    auto* lists = Find<QListWidget>(Main(), "lstKorvel");
    ASSERT_EQ(lists->count(), 2);
    EXPECT_EQ(lists->item(0)->text(), "Main Shop");
    EXPECT_EQ(lists->item(1)->text(), "Second Shop");
    // The first price list is chosen unless the user picks another, so the merge below goes to
    // list 0.
    EXPECT_EQ(lists->currentRow(), 0);
    // Unticking Category keeps the stored category of records that already exist. New records
    // still take every field.
    Find<QListWidget>(Main(), "lstFieldsReplace")->item(kCategory)->setCheckState(Qt::Unchecked);

    MessageBoxAnswerer ok(QMessageBox::Ok, QMessageBox::Yes);
    Click("cmdGotoStep4");
    ASSERT_EQ(ok.seen.size(), 1u);
    EXPECT_EQ(ok.seen[0].text, "Process Finished");
    EXPECT_EQ(ok.seen[0].icon, QMessageBox::Information);
    // Answering OK to "Process Finished" hides the main window.
    EXPECT_FALSE(Main().isVisible());

    const auto records = host.Read(0);
    // HAM-01 and KEEP were already in list 0 and "1" is new, so two stored records plus one added
    // make three.
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at("HAM-01").at("PRODUCT"), "New Hammer");  // ticked: replaced
    EXPECT_EQ(records.at("HAM-01").at("CATEGORY"), "Old Tools");  // unticked: kept
    EXPECT_EQ(records.at("1").at("CATEGORY"), "Garden");          // new: every field
    EXPECT_EQ(records.at("1").at("PRODUCT"), "Rake");
    EXPECT_EQ(records.at("KEEP").at("PRODUCT"), "Product KEEP");
    // The list that was not chosen keeps its one seeded record.
    EXPECT_EQ(host.Read(1).size(), 1u);
}

TEST_F(WholeRoadTest, TheChosenPriceListIsTheOneMerged)
{
    ImportAndGoToStep3(host.Root());
    Find<QListWidget>(Main(), "lstKorvel")->setCurrentRow(1);
    EXPECT_EQ(Finish(QMessageBox::Ok), std::vector<QString>{"Process Finished"});
    // List 0 keeps its two seeded records. List 1 gains HAM-01 and "1", so it grows from one
    // record to three.
    EXPECT_EQ(host.Read(0).size(), 2u);
    const auto records = host.Read(1);
    EXPECT_EQ(records.size(), 3u);
    // Category is ticked here, so the imported "Tools" is stored rather than "Old Tools".
    EXPECT_EQ(records.at("HAM-01").at("CATEGORY"), "Tools");
}

TEST_F(WholeRoadTest, TheCloseBoxOfProcessFinishedKeepsStep3AndASecondFinishWorks)
{
    ImportAndGoToStep3(host.Root());
    // Closing the box (NoButton) instead of pressing OK leaves the wizard open on step 3, although
    // the merge has already run.
    EXPECT_EQ(Finish(QMessageBox::NoButton), std::vector<QString>{"Process Finished"});
    EXPECT_TRUE(Main().isVisible());
    EXPECT_EQ(ShownPage(), "panelStep3");
    EXPECT_EQ(Finish(QMessageBox::Ok), std::vector<QString>{"Process Finished"});
    EXPECT_FALSE(Main().isVisible());
    // Merging the same file a second time still leaves three records, so the repeat adds no
    // duplicates.
    EXPECT_EQ(host.Read(0).size(), 3u);
}

TEST_F(WholeRoadTest, AFailedFinishIsShownLeavesThePriceListAsItWasAndASecondFinishWorks)
{
    ImportAndGoToStep3(host.Root());
    const auto before = host.Files(0);
    const std::filesystem::path templates = host.Root() / "Db-d";
    const std::filesystem::path aside = host.Root() / "Db-d aside";
    // Moving "Db-d" aside makes the finish fail.
    std::filesystem::rename(templates, aside);

    std::vector<SeenBox> seen;
    {
        // This answerer covers only the one click. Its list of boxes is copied out before it goes
        // out of scope.
        MessageBoxAnswerer ok(QMessageBox::Ok, QMessageBox::Yes);
        Click("cmdGotoStep4");
        seen = ok.seen;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
    EXPECT_FALSE(seen[0].text.isEmpty());
    EXPECT_NE(seen[0].text, "Process Finished");
    EXPECT_EQ(ShownPage(), "panelStep3");
    // The failed finish leaves the files of price list 0 exactly as they were before it.
    EXPECT_EQ(host.Files(0), before);

    // Once "Db-d" is back, a second finish on the same step 3 merges normally.
    std::filesystem::rename(aside, templates);
    EXPECT_EQ(Finish(QMessageBox::Ok), std::vector<QString>{"Process Finished"});
    EXPECT_EQ(host.Read(0).size(), 3u);
}

}  // namespace
}  // namespace korvel::test
