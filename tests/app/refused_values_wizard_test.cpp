// Step 2's help with defaulted cells: the tooltip of a refused value, the
// filter to the rows with defaults and "Save refused values...".

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "wizard_test_support.h"

namespace korvel::test {
namespace {

// Code, Category, Tax Rate, all ticked.
constexpr const char* kSettings =
    "[FieldsOrder]\r\nFields=3\r\nnum0=0\r\nchk0=1\r\nnum1=1\r\nchk1=1\r\nnum2=4\r\nchk2=1\r\n";

// Rows 2 and 4 hold refused tax rates, row 3 has no category.
constexpr const char* kProducts =
    "Code\tCategory\tTax\r\n"
    "A1\tTools\t17.5\r\n"
    "A2\tGarden\tabc\r\n"
    "A3\t\t5\r\n"
    "A4\tTools\t-2\r\n"
    "A5\tTools\t1\r\n";

class RefusedValuesWizardTest : public WizardTest {
protected:
    void SetUp() override
    {
        WriteBytes(shop / "KVWIZARD.Cfg", kSettings);
        StartWizard();
        Main().SetRefusedValuesFileChooser([this](QWidget*, const QString&) { return reportChoice; });
        Click("cmdGotoStep1");
    }

    void Import(const std::string& content)
    {
        WriteBytes(shop / "products.txt", content);
        Find<QCheckBox>(Main(), "chkFirstLine")->setChecked(true);
        PickAndImport(shop / "products.txt");
    }

    QPushButton* SaveButton() { return Find<QPushButton>(Main(), "cmdSaveRefusedValues"); }

    QString reportChoice;  // what the save dialog answers
};

TEST_F(RefusedValuesWizardTest, ARefusedCellSaysWhyAndTheFilterKeepsTheRowsWithDefaults)
{
    Import(kProducts);
    ASSERT_EQ(ShownPage(), "panelStep2");
    EXPECT_EQ(Grid()->index(1, 4).data(Qt::ToolTipRole).toString(),
              "refused: 'abc' is not a number; default 0.00 used");
    EXPECT_EQ(Grid()->index(2, 1).data(Qt::ToolTipRole).toString(), "no value; default Default used");
    EXPECT_FALSE(Grid()->index(0, 4).data(Qt::ToolTipRole).isValid());

    auto* filter = Find<QCheckBox>(Main(), "chkOnlyDefaultedRows");
    EXPECT_EQ(filter->text(), "&Only rows with refused or defaulted values");
    filter->click();
    ASSERT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Grid()->index(0, 0).data().toString(), "A2");
    EXPECT_EQ(Grid()->index(2, 4).data(Qt::ToolTipRole).toString(), "refused: '-2' is below zero; default 0.00 used");

    // The filter stays on for the next import, over its rows.
    Click("cmdBacktoOne");
    Import("Code\tCategory\tTax\r\nB1\tTools\t1\r\nB2\tTools\tx\r\n");
    EXPECT_EQ(Grid()->rowCount(), 1);
    EXPECT_EQ(Grid()->index(0, 0).data().toString(), "B2");
    filter->click();
    EXPECT_EQ(Grid()->rowCount(), 2);
}

// The status line under the grid gives the rows and those with defaults, and
// says what the filter keeps of how many; a new import updates it.
TEST_F(RefusedValuesWizardTest, TheStatusLineCountsTheRowsAndSaysWhatTheFilterShows)
{
    Import(kProducts);
    ASSERT_EQ(ShownPage(), "panelStep2");
    auto* status = Find<QLabel>(Main(), "lblGridStatus");
    EXPECT_TRUE(status->isVisible());
    EXPECT_EQ(status->text(), "5 rows; 2 with a refused value, 3 with a refused or defaulted value");

    auto* filter = Find<QCheckBox>(Main(), "chkOnlyDefaultedRows");
    filter->click();
    EXPECT_EQ(status->text(), "Showing 3 of 5 rows: the rows with a refused value (maroon) or a default for a value "
                              "the file did not give (navy)");

    Click("cmdBacktoOne");
    Import("Code\tCategory\tTax\r\nB1\tTools\tabc\r\nB2\tTools\t1\r\n");
    EXPECT_EQ(status->text(), "Showing 1 of 2 rows: the rows with a refused value (maroon) or a default for a value "
                              "the file did not give (navy)");
    filter->click();
    EXPECT_EQ(status->text(), "2 rows; 1 with a refused value, 1 with a refused or defaulted value");
}

TEST_F(RefusedValuesWizardTest, SaveRefusedValuesWritesTheListOrSaysWhyItCannot)
{
    EXPECT_FALSE(SaveButton()->isEnabled());
    Import(kProducts);
    ASSERT_TRUE(SaveButton()->isEnabled());
    EXPECT_EQ(SaveButton()->text(), "&Save refused values...");

    reportChoice = QString::fromStdString((shop / "refused.txt").string());
    {
        MessageBoxAnswerer ok(QMessageBox::Ok);
        Click("cmdSaveRefusedValues");
        EXPECT_TRUE(ok.Texts().empty());
    }
    EXPECT_EQ(ReadBytes(shop / "refused.txt"),
              "Line\tField\tValue\tReason\r\n"
              "3\tTax Rate\tabc\tnot a number\r\n"
              "5\tTax Rate\t-2\tbelow zero\r\n");

    const std::filesystem::path unwritable = shop / "missing" / "refused.txt";
    reportChoice = QString::fromStdString(unwritable.string());
    {
        MessageBoxAnswerer ok(QMessageBox::Ok);
        Click("cmdSaveRefusedValues");
        ASSERT_EQ(ok.seen.size(), 1u);
        EXPECT_EQ(ok.seen[0].text, QString::fromStdString("Unable to write to " + unwritable.string()));
        EXPECT_EQ(ok.seen[0].icon, QMessageBox::Critical);
    }
    EXPECT_EQ(ShownPage(), "panelStep2");

    // Cancel writes nothing; an import without refusals leaves nothing to save.
    reportChoice.clear();
    std::filesystem::remove(shop / "refused.txt");
    Click("cmdSaveRefusedValues");
    EXPECT_FALSE(std::filesystem::exists(shop / "refused.txt"));
    Click("cmdBacktoOne");
    Import("Code\tCategory\tTax\r\nB1\tTools\t1\r\n");
    EXPECT_FALSE(SaveButton()->isEnabled());
}

}  // namespace
}  // namespace korvel::test
