// TfrmMain driven by its controls: the moves, "Really Quit?", the field order
// list, "&Pick", "&Import" into the grid, and errors that escape a handler.

#include <QCheckBox>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTest>

#include "app/staging_grid_model.h"
#include "settings/field_order.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

using app::kInvalidColour;
using app::kOmittedColour;
using app::kValidColour;

// Code, Category, (Buy Price unticked), Short Desc, N Special, Tax Rate.
constexpr const char* kProducts =
    "A1\tTools\tHammer\tx\t17.5\r\n"
    "\tGarden\tRake\t\tabc\r\n";

// Fixture for the main window tests: SetUp writes the shared settings file before any test starts
// the wizard, and the two helpers read one cell of the staging grid, as display text or as
// foreground colour.
class MainWindowTest : public WizardTest {
protected:
    // The settings must be on disk before StartWizard, since the start page already shows the
    // saved field order; the thirty-eight-slot test deletes this file to get the list the wizard
    // builds without it.
    void SetUp() override { WriteBytes(shop / "KVWIZARD.Cfg", kFixtureSettings); }

    QString Text(int row, int column) { return Grid()->index(row, column).data().toString(); }
    // The foreground colour carries each cell's status, so tests compare it with kValidColour,
    // kOmittedColour or kInvalidColour.
    QColor Colour(int row, int column) { return Grid()->index(row, column).data(Qt::ForegroundRole).value<QColor>(); }

    // Start page to step 3 through an import of kProducts.
    void GoToStep3()
    {
        // The pick and import buttons are on page 1, and a clean import moves on to page 2, where
        // cmdGotoStep3 is; the clicks must come in this order.
        Click("cmdGotoStep1");
        WriteBytes(shop / "products.txt", kProducts);
        PickAndImport(shop / "products.txt");
        Click("cmdGotoStep3");
    }
};

TEST_F(MainWindowTest, StartsOnTheStartPageWithTheCataloguePreparedAndTheSavedFieldOrder)
{
    StartWizard();
    EXPECT_EQ(Main().windowTitle(), "Korvel Importer");
    EXPECT_EQ(Main().size(), QSize(544, 487));
    EXPECT_EQ(ShownPage(), "panelStart");

    // The replace list holds all thirty catalogue fields, each ticked when the wizard opens.
    auto* replace = Find<QListWidget>(Main(), "lstFieldsReplace");
    ASSERT_EQ(replace->count(), 30);
    EXPECT_EQ(replace->item(0)->text(), "Code");
    EXPECT_EQ(replace->item(29)->text(), "Qty Display Type");
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(replace->item(i)->checkState(), Qt::Checked) << i;

    // Before any import the grid already has one row, and its column headers come from the
    // catalogue.
    EXPECT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Grid()->headerData(3, Qt::Horizontal).toString(), "Buy Price");
    EXPECT_EQ(Grid()->headerData(10, Qt::Horizontal).toString(), "N S&H Table");

    // These six slots and their ticks come from the fixture settings: slot 2, Buy Price, is
    // unticked, as kProducts assumes.
    auto* order = Find<QListWidget>(Main(), "lstFieldsOrder");
    ASSERT_EQ(order->count(), 6);
    EXPECT_EQ(order->item(2)->text(), "Buy Price");
    EXPECT_EQ(order->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(order->item(3)->checkState(), Qt::Checked);
    EXPECT_TRUE(Find<QLineEdit>(Main(), "txtImportFile")->text().isEmpty());
    EXPECT_FALSE(Find<QCheckBox>(Main(), "chkFirstLine")->isChecked());
}

TEST_F(MainWindowTest, ExitAsksOnEveryPageAndNoKeepsThePage)
{
    WriteBytes(shop / "products.txt", kProducts);
    StartWizard();
    const std::vector<std::pair<const char*, const char*>> pages{
        {"panelStart", "BitBtn4"}, {"panelStep1", "BitBtn8"}, {"panelStep2", "BitBtn2"}, {"panelStep3", "BitBtn3"}};
    for (const auto& [page, exit] : pages) {
        SCOPED_TRACE(page);
        // The pages are reached one after another, each from the one before, so the vector's order
        // matters: page 2 needs an import from page 1, and page 3 needs page 2.
        if (QString(page) == "panelStep1")
            Click("cmdGotoStep1");
        if (QString(page) == "panelStep2")
            PickAndImport(shop / "products.txt");
        if (QString(page) == "panelStep3")
            Click("cmdGotoStep3");
        ASSERT_EQ(ShownPage(), page);

        // Both the click and the Escape key raise "Really Quit?", so two boxes are expected, and
        // each is answered No.
        MessageBoxAnswerer no(QMessageBox::No);
        Click(exit);
        // Esc presses the Exit button of the page shown, from whichever control has the focus.
        QWidget* focus = Find<QWidget>(Main(), page)->findChild<QAbstractItemView*>();
        // Escape goes to the page's item view when it has one, and otherwise to the main window.
        QTest::keyClick(focus != nullptr ? focus : static_cast<QWidget*>(&Main()), Qt::Key_Escape);
        ASSERT_EQ(no.seen.size(), 2u);
        for (const SeenBox& box : no.seen) {
            EXPECT_EQ(box.title, "Confirm");
            EXPECT_EQ(box.text, "Really Quit?");
            EXPECT_EQ(box.icon, QMessageBox::Question);
            EXPECT_EQ(box.defaultButton, QMessageBox::Yes);
            EXPECT_EQ(box.escapeButton, QMessageBox::No);
        }
        EXPECT_TRUE(Main().isVisible());
        EXPECT_EQ(ShownPage(), page);
    }

    MessageBoxAnswerer yes(QMessageBox::Yes);
    // The loop ends on page 3, so BitBtn3 is the Exit button shown.
    Click("BitBtn3");
    EXPECT_EQ(yes.seen.size(), 1u);
    EXPECT_FALSE(Main().isVisible());
}

TEST_F(MainWindowTest, ExitWithYesEndsFromTheStartPageAndTheCloseBoxEndsWithoutAsking)
{
    StartWizard();
    {
        MessageBoxAnswerer yes(QMessageBox::Yes);
        Click("BitBtn4");
        EXPECT_EQ(yes.Texts(), std::vector<QString>{"Really Quit?"});
        EXPECT_FALSE(Main().isVisible());
    }
    StartWizard();
    MessageBoxAnswerer any(QMessageBox::Yes);
    // close() returning true with no box seen shows that the window's close box ends the wizard
    // without asking.
    EXPECT_TRUE(Main().close());
    EXPECT_TRUE(any.seen.empty());
    EXPECT_FALSE(Main().isVisible());
}

TEST_F(MainWindowTest, PreviousAndNextKeepEveryChoiceAndTheGrid)
{
    StartWizard();
    Click("cmdGotoStep1");
    auto* order = Find<QListWidget>(Main(), "lstFieldsOrder");
    // These choices are made before the import, so the test can check that going back to page 1
    // keeps them.
    order->item(4)->setCheckState(Qt::Unchecked);
    Find<QCheckBox>(Main(), "chkFirstLine")->setChecked(true);
    // With "first line" ticked, the header line is skipped, so the grid still gets kProducts's two
    // rows.
    WriteBytes(shop / "products.txt", std::string("header line\r\n") + kProducts);
    PickAndImport(shop / "products.txt");
    ASSERT_EQ(ShownPage(), "panelStep2");
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Text(0, 0), "A1");

    Click("cmdBacktoOne");
    EXPECT_EQ(ShownPage(), "panelStep1");
    EXPECT_EQ(Find<QLineEdit>(Main(), "txtImportFile")->text(), QString::fromStdString((shop / "products.txt").string()));
    EXPECT_TRUE(Find<QCheckBox>(Main(), "chkFirstLine")->isChecked());
    EXPECT_EQ(order->item(4)->checkState(), Qt::Unchecked);
    EXPECT_EQ(order->item(5)->checkState(), Qt::Checked);

    // The grid stays as it was until a new import.
    Click("cmdImportFile");
    ASSERT_EQ(ShownPage(), "panelStep2");
    Click("cmdGotoStep3");
    ASSERT_EQ(ShownPage(), "panelStep3");
    auto* replace = Find<QListWidget>(Main(), "lstFieldsReplace");
    // A tick cleared on page 3 must survive a trip back to page 2 and forward again.
    replace->item(3)->setCheckState(Qt::Unchecked);
    Click("cmdBacktoTwo");
    EXPECT_EQ(ShownPage(), "panelStep2");
    EXPECT_EQ(Text(0, 0), "A1");
    EXPECT_EQ(Text(1, 1), "Garden");
    Click("cmdGotoStep3");
    EXPECT_EQ(replace->item(3)->checkState(), Qt::Unchecked);
    EXPECT_EQ(replace->item(4)->checkState(), Qt::Checked);
}

TEST_F(MainWindowTest, ArrowButtonsFollowTheSelectionOfAThirtyEightSlotList)
{
    // With no settings file, the order list has 38 slots.
    std::filesystem::remove(shop / "KVWIZARD.Cfg");
    StartWizard();
    Click("cmdGotoStep1");
    auto* order = Find<QListWidget>(Main(), "lstFieldsOrder");
    auto* up = Find<QPushButton>(Main(), "cmdOrderUp");
    auto* down = Find<QPushButton>(Main(), "cmdOrderDown");
    ASSERT_EQ(order->count(), 38);
    // No row is selected yet, so neither arrow can move anything.
    EXPECT_FALSE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());

    struct Case {
        int selected;
        bool upEnabled;
        bool downEnabled;
    };
    // Row 0 can only go down, row 37 only up, and a middle row both ways; row -1 clears the
    // selection and disables both.
    for (const Case& c : {Case{0, false, true}, Case{37, true, false}, Case{12, true, true}, Case{-1, false, false}}) {
        order->setCurrentRow(c.selected);
        EXPECT_EQ(up->isEnabled(), c.upEnabled) << c.selected;
        EXPECT_EQ(down->isEnabled(), c.downEnabled) << c.selected;
    }

    // Moving onto either end updates the buttons the same way.
    order->setCurrentRow(1);
    up->click();
    EXPECT_EQ(order->currentRow(), 0);
    EXPECT_FALSE(up->isEnabled());
    EXPECT_TRUE(down->isEnabled());
    order->setCurrentRow(36);
    down->click();
    EXPECT_EQ(order->currentRow(), 37);
    EXPECT_TRUE(up->isEnabled());
    EXPECT_FALSE(down->isEnabled());
}

TEST_F(MainWindowTest, AMoveCarriesTheTickWithTheCaptionAndSaveSettingsWritesTheList)
{
    StartWizard();
    Click("cmdGotoStep1");
    auto* order = Find<QListWidget>(Main(), "lstFieldsOrder");
    order->setCurrentRow(2);  // Buy Price, unticked
    // The move swaps the whole item, so the tick goes with the caption, and the selection follows
    // the moved row.
    Click("cmdOrderUp");
    EXPECT_EQ(order->currentRow(), 1);
    EXPECT_EQ(order->item(1)->text(), "Buy Price");
    EXPECT_EQ(order->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(order->item(2)->text(), "Category");
    EXPECT_EQ(order->item(2)->checkState(), Qt::Checked);

    Click("cmdSaveSettings");
    // Reloading the saved file shows that the swap was written, ticks included, and saving leaves
    // the selection where it was.
    const FieldOrder saved = LoadFieldsOrder(shop / "KVWIZARD.Cfg");
    ASSERT_EQ(saved.slots.size(), 6u);
    EXPECT_EQ(saved.slots[1].caption, "Buy Price");
    EXPECT_FALSE(saved.slots[1].ticked);
    EXPECT_EQ(saved.slots[2].caption, "Category");
    EXPECT_TRUE(saved.slots[2].ticked);
    EXPECT_EQ(order->currentRow(), 1);
}

TEST_F(MainWindowTest, PickPreselectsTheLastFileAndCancelKeepsIt)
{
    StartWizard();
    Click("cmdGotoStep1");
    auto* file = Find<QLineEdit>(Main(), "txtImportFile");
    EXPECT_TRUE(file->isReadOnly());
    // nextChoice is what the test's file dialog returns; an empty string stands for Cancel, which
    // leaves the field as it was.
    nextChoice = "/data/first.txt";
    Click("cmdPickImportFile");
    EXPECT_EQ(file->text(), "/data/first.txt");
    nextChoice = "";
    Click("cmdPickImportFile");
    EXPECT_EQ(file->text(), "/data/first.txt");
    // preselected records the path each dialog was opened with: empty the first time, then the
    // file picked before.
    EXPECT_EQ(preselected, (std::vector<QString>{"", "/data/first.txt"}));
}

TEST_F(MainWindowTest, ImportFillsTheGridWithTextsAndStatusColours)
{
    StartWizard();
    Click("cmdGotoStep1");
    WriteBytes(shop / "products.txt", kProducts);
    EXPECT_TRUE(PickAndImport(shop / "products.txt").empty());
    ASSERT_EQ(ShownPage(), "panelStep2");
    ASSERT_EQ(Grid()->rowCount(), 2);

    struct Cell {
        int row;
        int column;
        const char* text;
        QColor colour;
    };
    // Row 0's Buy Price slot is unticked, so its column shows 0.00 as omitted. In row 1 the empty
    // code becomes 1, shown as omitted, and the empty N Special becomes FALSE, also omitted. The
    // unparsable Tax Rate "abc" shows 0.00 in the invalid colour.
    const std::vector<Cell> cells{
        {0, 0, "A1", kValidColour},       {0, 1, "Tools", kValidColour},  {0, 2, "Hammer", kValidColour},
        {0, 3, "0.00", kOmittedColour},   {0, 4, "17.50", kValidColour},  {0, 8, "FALSE", kValidColour},
        {1, 0, "1", kOmittedColour},      {1, 1, "Garden", kValidColour}, {1, 2, "Rake", kValidColour},
        {1, 4, "0.00", kInvalidColour},   {1, 8, "FALSE", kOmittedColour},
        {1, 5, "", kValidColour},  // a field no slot names is not touched
    };
    for (const Cell& cell : cells) {
        EXPECT_EQ(Text(cell.row, cell.column), cell.text) << cell.row << "," << cell.column;
        EXPECT_EQ(Colour(cell.row, cell.column), cell.colour) << cell.row << "," << cell.column;
    }
    // Once the import ends, the progress window is hidden and its bar is left at 100.
    auto* progress = Find<QProgressBar>(windows->frmProgress, "progBar");
    EXPECT_FALSE(windows->frmProgress.isVisible());
    EXPECT_EQ(progress->value(), 100);
}

TEST_F(MainWindowTest, ImportShowsWindows1252TextsAsTheirCharacters)
{
    StartWizard();
    Click("cmdGotoStep1");
    // The file is read as Windows-1252, so bytes in the 0x80 to 0x9F range become printable
    // characters rather than control codes.
    WriteBytes(shop / "products.txt", "A1\tCaf\xE9 \x80 \x96 \x9F\tx\r\n");
    PickAndImport(shop / "products.txt");
    EXPECT_EQ(Text(0, 1), QString::fromUtf8("Café € – Ÿ"));
}

TEST_F(MainWindowTest, ImportWithoutAFileSaysSoAndStaysOnStep1)
{
    StartWizard();
    Click("cmdGotoStep1");
    // Ok answers the box that the import raises when no file has been picked.
    MessageBoxAnswerer ok(QMessageBox::Ok);
    Click("cmdImportFile");
    EXPECT_EQ(ok.Texts(), std::vector<QString>{"You Must First Select a File to Import"});
    EXPECT_EQ(ShownPage(), "panelStep1");
}

TEST_F(MainWindowTest, ASlotWithAnUnknownCaptionGivesFieldErrorOnEveryLineAndTheImportGoesOn)
{
    StartWizard();
    Click("cmdGotoStep1");
    // A caption that matches no field makes the slot unknown: each of the two lines raises a Field
    // Error box, and the import goes on.
    Find<QListWidget>(Main(), "lstFieldsOrder")->item(1)->setText("Colour");
    WriteBytes(shop / "products.txt", kProducts);
    EXPECT_EQ(PickAndImport(shop / "products.txt"), (std::vector<QString>{"Field Error", "Field Error"}));
    EXPECT_EQ(ShownPage(), "panelStep2");
    EXPECT_EQ(Text(0, 2), "Tools");  // the unknown slot took no token
}

TEST_F(MainWindowTest, AnErrorEscapingImportIsShownAndTheWizardGoesOn)
{
    StartWizard();
    Click("cmdGotoStep1");
    std::vector<SeenBox> seen;
    {
        // Picking a path that does not exist lets the import's error escape its handler; it is
        // shown as a Critical box, and the page and progress window are put back.
        nextChoice = QString::fromStdString((shop / "missing.txt").string());
        Click("cmdPickImportFile");
        MessageBoxAnswerer ok(QMessageBox::Ok);
        Click("cmdImportFile");
        seen = ok.seen;
    }
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "File not found");
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(ShownPage(), "panelStep1");
    EXPECT_FALSE(windows->frmProgress.isVisible());

    // A decimal too large to hold stops the import at that cell; the rows so far stay.
    WriteBytes(shop / "overflow.txt", "A1\tTools\tHammer\tx\t1e40\r\nA2\tTools\r\n");
    // The second line is never read, so the grid keeps only the first row.
    EXPECT_EQ(PickAndImport(shop / "overflow.txt"), std::vector<QString>{"Floating point overflow"});
    EXPECT_EQ(ShownPage(), "panelStep1");
    EXPECT_FALSE(windows->frmProgress.isVisible());
    EXPECT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Text(0, 2), "Hammer");

    WriteBytes(shop / "products.txt", kProducts);
    // A good import after the failures still works and moves on to page 2.
    EXPECT_TRUE(PickAndImport(shop / "products.txt").empty());
    EXPECT_EQ(ShownPage(), "panelStep2");
    EXPECT_EQ(Text(1, 1), "Garden");
}

TEST_F(MainWindowTest, TheImportTakesTheDefaultValuesAsTheDialogHoldsThemAfterCancel)
{
    StartWizard();
    Click("cmdGotoStep1");
    bool dialogShown = false;
    {
        // The watcher sees each modal window; only the default values dialog is handled. It edits
        // the category and then presses BitBtn1, which closes it without saving.
        ModalWatcher edit([&](QWidget* modal) {
            if (modal != &windows->frmDefValues)
                return;
            dialogShown = true;
            Find<QLineEdit>(*modal, "txtDefCategory")->setText("Garden Tools");
            Find<QPushButton>(*modal, "BitBtn1")->click();
        });
        Click("cmdSetDefaultValues");
    }
    EXPECT_TRUE(dialogShown);
    WriteBytes(shop / "products.txt", "A1\t\tHammer\r\n");
    PickAndImport(shop / "products.txt");
    // The empty category takes the text the dialog was left holding, in the omitted colour, even
    // though the dialog was cancelled.
    EXPECT_EQ(Text(0, 1), "Garden Tools");
    EXPECT_EQ(Colour(0, 1), kOmittedColour);
    // Cancel saved nothing.
    EXPECT_EQ(ReadBytes(shop / "KVWIZARD.Cfg"), FixtureSettingsAfterAPickIn(shop.Path()));
}

}  // namespace
}  // namespace korvel::test
