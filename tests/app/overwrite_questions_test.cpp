// Page 3 and Finish against overwriting products without a word: rows that
// the import numbered, and ticked fields that the file does not supply.

#include <QLabel>
#include <QListWidget>
#include <QTest>

#include "app/merge_preview_runner.h"

#include "host_shop_fixture.h"

namespace korvel::test {
namespace {

using korvel::test::MakeProduct;
using korvel::test::Shop;

constexpr int kBuyPrice = FieldIndex(Field::BuyPrice);
constexpr int kCategory = FieldIndex(Field::Category);

class OverwriteQuestionsTest : public WizardTest {
protected:
    // The price list holds products 1 and 2 (as an earlier file without codes
    // left them) and HAM-01; the file's rows `lines` go through the six slots
    // Code, Category, (Buy Price unticked), Short Desc, N Special, Tax Rate.
    void GoToStep3(const std::string& lines)
    {
        host.Seed({MakeProduct("1"), MakeProduct("2"), MakeProduct("HAM-01")});
        WriteBytes(host.Root() / "KVWIZARD.Cfg", SettingsNamingEveryField());
        WriteBytes(host.Root() / "products.txt", lines);
        ImportAndGoToStep3(host.Root());
    }

    QListWidget* Ticks() { return Find<QListWidget>(Main(), "lstFieldsReplace"); }

    std::array<bool, kFieldCount> Ticked()
    {
        std::array<bool, kFieldCount> ticked{};
        for (int field = 0; field < kFieldCount; ++field)
            ticked[static_cast<std::size_t>(field)] = Ticks()->item(field)->checkState() == Qt::Checked;
        return ticked;
    }

    QString Summary()
    {
        auto* runner = Main().findChild<app::MergePreviewRunner*>();
        EXPECT_TRUE(QTest::qWaitFor([runner] { return !runner->Working(); }, 60000));
        return Find<QLabel>(Main(), "lblMergePreview")->text();
    }

    Shop host{{"Main Shop"}};
};

constexpr const char* kTwoRowsWithoutCode = "\tGarden\tRake\t\t5\r\n\tGarden\tSpade\t\t5\r\n";

TEST_F(OverwriteQuestionsTest, RowsNumberedOverExistingCodesAreCountedAndRenumberedAfterTheHighestCode)
{
    GoToStep3(kTwoRowsWithoutCode);
    EXPECT_TRUE(Summary().endsWith("; products updated by rows numbered by the import: 2")) << Summary().toStdString();

    MessageBoxAnswerer answers(QMessageBox::Ok, QMessageBox::Yes);
    Click("cmdGotoStep4");
    // Renumbered, the rows update nothing, so the fields not in the file are not asked about.
    ASSERT_EQ(answers.questions.size(), 1u);
    EXPECT_TRUE(answers.questions[0].text.startsWith("2 products of the file had no code"));
    EXPECT_TRUE(answers.questions[0].text.contains("from 3?")) << answers.questions[0].text.toStdString();
    EXPECT_EQ(answers.questions[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(answers.Texts(), std::vector<QString>{"Process Finished"});

    const auto records = host.Read(0);
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records.at("1").at("PRODUCT"), "Product 1");
    EXPECT_EQ(records.at("2").at("PRODUCT"), "Product 2");
    EXPECT_EQ(records.at("3").at("PRODUCT"), "Rake");
    EXPECT_EQ(records.at("4").at("PRODUCT"), "Spade");
    EXPECT_EQ(Grid()->index(0, 0).data().toString(), "3");
}

TEST_F(OverwriteQuestionsTest, NoKeepsTheNumbersAndUpdatesTheProductsAsBefore)
{
    GoToStep3(kTwoRowsWithoutCode);
    Click("cmdTickFileFields");  // so that the only question is the one about the codes
    MessageBoxAnswerer answers(QMessageBox::Ok, QMessageBox::No);
    Click("cmdGotoStep4");
    ASSERT_EQ(answers.questions.size(), 1u);
    EXPECT_EQ(answers.Texts(), std::vector<QString>{"Process Finished"});

    const auto records = host.Read(0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at("1").at("PRODUCT"), "Rake");
    EXPECT_EQ(records.at("2").at("PRODUCT"), "Spade");
    EXPECT_EQ(records.at("1").at("BUYPRICE"), "10.5000");  // not in the file, not ticked
}

TEST_F(OverwriteQuestionsTest, FieldsNotInTheFileAreMarkedAndTheButtonsSetTheTicks)
{
    GoToStep3("HAM-01\tTools\tNew Hammer\tx\t17.5\r\n");
    EXPECT_TRUE(Ticks()->item(kBuyPrice)->font().italic());
    EXPECT_FALSE(Ticks()->item(kBuyPrice)->toolTip().isEmpty());
    for (const int field : {kCategory, FieldIndex(Field::Code)}) {
        EXPECT_FALSE(Ticks()->item(field)->font().italic());
        EXPECT_TRUE(Ticks()->item(field)->toolTip().isEmpty());
    }

    std::array<bool, kFieldCount> inFile{};
    for (const Field field : {Field::Code, Field::Category, Field::ShortDesc, Field::NSpecial, Field::TaxRate})
        inFile[static_cast<std::size_t>(FieldIndex(field))] = true;
    struct Press {
        const char* button;
        std::array<bool, kFieldCount> ticked;
    };
    const Press presses[] = {
        {"cmdTickFileFields", inFile},
        {"cmdSelectAllFields", ExportRequest::AllTicked()},
        {"cmdSelectNoFields", {}},
        {"cmdTickFileFields", inFile},
    };
    for (const Press& press : presses) {
        Click(press.button);
        EXPECT_EQ(Ticked(), press.ticked) << press.button;
    }
    // Ticked as the file supplies, Finish asks nothing and keeps the other fields.
    MessageBoxAnswerer answers(QMessageBox::Ok, QMessageBox::Yes);
    Click("cmdGotoStep4");
    EXPECT_TRUE(answers.questions.empty());
    EXPECT_EQ(answers.Texts(), std::vector<QString>{"Process Finished"});
    EXPECT_EQ(host.Read(0).at("HAM-01").at("BUYPRICE"), "10.5000");
    EXPECT_EQ(host.Read(0).at("HAM-01").at("PRODUCT"), "New Hammer");
}

TEST_F(OverwriteQuestionsTest, FinishAsksBeforeDefaultsOverwriteExistingProductsAndNoChangesNothing)
{
    GoToStep3("HAM-01\tTools\tNew Hammer\tx\t17.5\r\n");
    const auto before = host.Files(0);
    {
        MessageBoxAnswerer answers(QMessageBox::Ok, QMessageBox::No);
        Click("cmdGotoStep4");
        ASSERT_EQ(answers.questions.size(), 1u);
        const SeenBox& question = answers.questions[0];
        EXPECT_TRUE(question.text.startsWith("These ticked fields are not in the file: Buy Price, Normal MarkUp"))
            << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(" 1 existing products"));
        EXPECT_EQ(question.defaultButton, QMessageBox::No);
        EXPECT_TRUE(answers.seen.empty());  // no "Process Finished"
    }
    EXPECT_EQ(ShownPage(), "panelStep3");
    EXPECT_EQ(host.Files(0), before);

    // Yes goes on as Finish always did: the defaults replace the stored values.
    MessageBoxAnswerer answers(QMessageBox::Ok, QMessageBox::Yes);
    Click("cmdGotoStep4");
    EXPECT_EQ(answers.questions.size(), 1u);
    EXPECT_EQ(answers.Texts(), std::vector<QString>{"Process Finished"});
    EXPECT_NE(host.Read(0).at("HAM-01").at("BUYPRICE"), "10.5000");
}

}  // namespace
}  // namespace korvel::test
