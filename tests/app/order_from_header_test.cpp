// "Order from &Header" on page 1: offered for a chosen file whose first line is
// headers, it proposes the field order from the header's names and shows it
// on Yes, unsaved until "&Save Settings".

#include <QCheckBox>
#include <QListWidget>

#include "settings/field_order.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

// Each test starts on page 1 with the fixture settings and headed.txt, whose header names four
// columns; the tests expect "CODE", "short desc" and "Buy-Price" to match fields regardless of
// case and separators, and "Colour" to match none.
class OrderFromHeaderTest : public WizardTest {
protected:
    void SetUp() override
    {
        // The later comparison with FixtureSettingsAfterAPickIn depends on this exact starting
        // content.
        WriteBytes(shop / "KVWIZARD.Cfg", kFixtureSettings);
        // The data row after the header keeps the file from being header-only; only the first line
        // is used for matching.
        WriteBytes(shop / "headed.txt", "CODE\tshort desc\tColour\tBuy-Price\r\nA1\tHammer\tred\t12.5\r\n");
        StartWizard();
        // The Order from Header button and the First Line box are on page 1, so the tests must get
        // there first.
        Click("cmdGotoStep1");
    }

    QPushButton* Button() { return Find<QPushButton>(Main(), "cmdOrderFromHeader"); }
    QCheckBox* FirstLine() { return Find<QCheckBox>(Main(), "chkFirstLine"); }

    // The field order list as "caption" or "caption (unticked)".
    std::vector<QString> Shown()
    {
        // Each unticked item gets " (unticked)" appended, so one vector comparison checks both the
        // order and the tick of every slot.
        auto* list = Find<QListWidget>(Main(), "lstFieldsOrder");
        std::vector<QString> slots;
        for (int i = 0; i < list->count(); ++i)
            slots.push_back(list->item(i)->text() + (list->item(i)->checkState() == Qt::Checked ? "" : " (unticked)"));
        return slots;
    }

    std::vector<SeenBox> PressAnswering(QMessageBox::StandardButton answer)
    {
        // The answerer lives only for this click, so any box the click opens gets `answer`; the
        // boxes it saw are returned so tests can count them.
        MessageBoxAnswerer answerer(answer);
        Click("cmdOrderFromHeader");
        return answerer.seen;
    }
};

// The button needs both a picked file and First Line ticked; after a pick, unticking disables it
// and ticking enables it again, with no new pick.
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
    // After Yes, exactly one box is seen, the confirmation, and no follow-up message.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, "Confirm");
    // Columns are numbered from 1 by their place in the header; column 3 is skipped, so it is
    // listed apart with its reason, and the count reads 3 of 4.
    EXPECT_EQ(seen[0].text, "Set the field order from the file's header? It replaces the order shown.\n\n"
                            "Matched 3 of 4 columns:\n"
                            "1. \"CODE\" as Code\n"
                            "2. \"short desc\" as Short Desc\n"
                            "4. \"Buy-Price\" as Buy Price\n\n"
                            "Skipped (read as <SKIP Field>):\n"
                            "3. \"Colour\": no field of that name\n\n"
                            "Fields the header does not name are left unticked.");
    // It replaces the user's order: Enter must not do that unasked.
    EXPECT_EQ(seen[0].defaultButton, QMessageBox::No);
    EXPECT_EQ(seen[0].escapeButton, QMessageBox::No);

    const std::vector<QString> shown = Shown();
    // There is one slot for each of the 4 header columns, including the skip slot. Subtracting the
    // 3 matched fields means none of them appears a second time among the fields that follow.
    ASSERT_EQ(shown.size(), 4u + 30u - 3u);
    // The header's order comes first, with <SKIP Field> in column 3's place; then come the fields
    // the header does not name, unticked, starting with Category.
    EXPECT_EQ(std::vector<QString>(shown.begin(), shown.begin() + 5),
              (std::vector<QString>{"Code", "Short Desc", "<SKIP Field>", "Buy Price", "Category (unticked)"}));
    // The settings file still equals what a pick alone leaves, so Yes changed only the list shown.
    EXPECT_EQ(ReadBytes(shop / "KVWIZARD.Cfg"), FixtureSettingsAfterAPickIn(shop.Path()));

    // "<SKIP Field>" is shown as written, not taken for markup.
    Qt::TextFormat format = Qt::AutoText;
    {
        // The watcher reads the open box's format and answers No, so this second press leaves the
        // order as Yes set it.
        ModalWatcher watcher([&format](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            format = box->textFormat();
            box->button(QMessageBox::No)->click();
        });
        Click("cmdOrderFromHeader");
    }
    EXPECT_EQ(format, Qt::PlainText);

    // Only Save Settings writes the order; the loaded slots match the list shown earlier.
    Click("cmdSaveSettings");
    FieldOrder saved = LoadFieldsOrder(shop / "KVWIZARD.Cfg");
    ASSERT_EQ(saved.slots.size(), 4u + 30u - 3u);
    EXPECT_EQ(saved.slots[1].caption, "Short Desc");
    EXPECT_TRUE(saved.slots[3].ticked);
    EXPECT_FALSE(saved.slots[4].ticked);
}

// "code" matches Code as "CODE" did, but column 1 already holds Code, so column 3 becomes a skip
// slot and its reason names column 1.
TEST_F(OrderFromHeaderTest, AColumnNamingATakenFieldSaysWhichColumnTookIt)
{
    WriteBytes(shop / "twice.txt", "Code\tPRODUCT\tcode\r\nA1\tHammer\tA1\r\n");
    FirstLine()->setChecked(true);
    Pick(shop / "twice.txt");
    const std::vector<SeenBox> seen = PressAnswering(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_TRUE(seen[0].text.contains("Matched 2 of 3 columns:\n1. \"Code\" as Code\n2. \"PRODUCT\" as Short Desc\n\n"
                                      "Skipped (read as <SKIP Field>):\n3. \"code\": Code is taken by column 1\n"))
        << seen[0].text.toStdString();
    const std::vector<QString> shown = Shown();
    EXPECT_EQ(std::vector<QString>(shown.begin(), shown.begin() + 3),
              (std::vector<QString>{"Code", "Short Desc", "<SKIP Field>"}));
}

TEST_F(OrderFromHeaderTest, NoKeepsTheOrderAndAFileWithoutAHeaderLineSaysSo)
{
    FirstLine()->setChecked(true);
    Pick(shop / "headed.txt");
    const std::vector<QString> before = Shown();
    // No still counts as one box seen, the confirmation, and the order is unchanged.
    EXPECT_EQ(PressAnswering(QMessageBox::No).size(), 1u);
    EXPECT_EQ(Shown(), before);

    WriteBytes(shop / "empty.txt", "");
    Pick(shop / "empty.txt");
    // An empty file gives a message instead of a confirmation; answering Yes to it applies
    // nothing.
    const std::vector<SeenBox> seen = PressAnswering(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, "The file has no header line to take the field order from");
    EXPECT_EQ(Shown(), before);
}

}  // namespace
}  // namespace korvel::test
