// "Order from &Header" on page 1: offered for a chosen file whose first line is
// headers, it proposes the field order from the header's names and shows it
// on Yes, unsaved until "&Save Settings".

#include <QCheckBox>
#include <QListWidget>

#include "settings/field_order.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

class OrderFromHeaderTest : public WizardTest {
protected:
    void SetUp() override
    {
        WriteBytes(shop / "KVWIZARD.Cfg", kFixtureSettings);
        WriteBytes(shop / "headed.txt", "CODE\tshort desc\tColour\tBuy-Price\r\nA1\tHammer\tred\t12.5\r\n");
        StartWizard();
        Click("cmdGotoStep1");
    }

    QPushButton* Button() { return Find<QPushButton>(Main(), "cmdOrderFromHeader"); }
    QCheckBox* FirstLine() { return Find<QCheckBox>(Main(), "chkFirstLine"); }

    // The field order list as "caption" or "caption (unticked)".
    std::vector<QString> Shown()
    {
        auto* list = Find<QListWidget>(Main(), "lstFieldsOrder");
        std::vector<QString> slots;
        for (int i = 0; i < list->count(); ++i)
            slots.push_back(list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "" : " (unticked)"));
        return slots;
    }

    std::vector<SeenBox> PressAnswering(QMessageBox::StandardButton answer)
    {
        MessageBoxAnswerer answerer(answer);
        Click("cmdOrderFromHeader");
        return answerer.seen;
    }
};

TEST_F(OrderFromHeaderTest, OfferedOnlyForAChosenFileWithHeaders)
{
    EXPECT_FALSE(Button()->isEnabled());
    FirstLine()->setChecked(true);
    EXPECT_FALSE(Button()->isEnabled());  // no file yet
    Pick(shop / "headed.txt");
    EXPECT_TRUE(Button()->isEnabled());
    FirstLine()->setChecked(false);
    EXPECT_FALSE(Button()->isEnabled());
    FirstLine()->setChecked(true);
    EXPECT_TRUE(Button()->isEnabled());
}

TEST_F(OrderFromHeaderTest, YesShowsTheProposedOrderWhichIsSavedOnlyBySaveSettings)
{
    FirstLine()->setChecked(true);
    Pick(shop / "headed.txt");
    const std::vector<SeenBox> seen = PressAnswering(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Confirm");
    EXPECT_TRUE(seen[0].text.contains("1. Code\n2. Short Desc\n3. <SKIP Field>\n4. Buy Price\n"))
        << seen[0].text.toStdString();

    const std::vector<QString> shown = Shown();
    ASSERT_EQ(shown.size(), 4u + 30u - 3u);
    EXPECT_EQ(std::vector<QString>(shown.begin(), shown.begin() + 5),
              (std::vector<QString>{"Code", "Short Desc", "<SKIP Field>", "Buy Price", "Category (unticked)"}));
    EXPECT_EQ(ReadBytes(shop / "KVWIZARD.Cfg"), FixtureSettingsAfterAPickIn(shop.Path()));

    // "<SKIP Field>" is shown as written, not taken for markup.
    Qt::TextFormat format = Qt::AutoText;
    {
        ModalWatcher watcher([&format](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        });
        Click("cmdOrderFromHeader");
    }
    EXPECT_EQ(format, Qt::PlainText);

    Click("cmdSaveSettings");
    FieldOrder saved = LoadFieldsOrder(shop / "KVWIZARD.Cfg");
    ASSERT_EQ(saved.slots.size(), 4u + 30u - 3u);
    EXPECT_EQ(saved.slots[1].caption, "Short Desc");
    EXPECT_TRUE(saved.slots[3].ticked);
    EXPECT_FALSE(saved.slots[4].ticked);
}

TEST_F(OrderFromHeaderTest, NoKeepsTheOrderAndAFileWithoutAHeaderLineSaysSo)
{
    FirstLine()->setChecked(true);
    Pick(shop / "headed.txt");
    const std::vector<QString> before = Shown();
    EXPECT_EQ(PressAnswering(QMessageBox::No).size(), 1u);
    EXPECT_EQ(Shown(), before);

    WriteBytes(shop / "empty.txt", "");
    Pick(shop / "empty.txt");
    const std::vector<SeenBox> seen = PressAnswering(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "The file has no header line to take the field order from");
    EXPECT_EQ(Shown(), before);
}

}  // namespace
}  // namespace korvel::test
