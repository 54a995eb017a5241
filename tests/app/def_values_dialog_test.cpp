// TfrmDefValues: the six exit checks, Save, Reset Values, Finish, Cancel and
// Select File, driven by object name.

#include <QClipboard>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <map>

#include "settings/default_values.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

// The text each number field holds after it is left empty. After a failing case, the loop below
// leaves the emptied field and expects this text with no message: "0.00" for prices and rates, "1"
// for the two weights.
const std::map<std::string, const char*> kNumberFallbacks{
    {"txtDefBuyPrice", "0.00"}, {"txtDefTaxRate", "0.00"}, {"txtDefWeight", "1"},
    {"txtDefQtyWeight", "1"},   {"txtDefNRate", "0.00"},   {"txtDefRRate", "0.00"}};

// Every helper works on windows->frmDefValues, so one dialog carries its field texts and Values()
// from each case to the next within a test.
class DefValuesDialogTest : public WizardTest {
protected:
    app::TfrmDefValues& Dialog() { return windows->frmDefValues; }

    // Shows the dialog as a plain window, so that the test can move the focus.
    void ShowDialog()
    {
        StartWizard();
        Dialog().show();
        Dialog().activateWindow();
        // The ASSERT here ends only this helper when the window never becomes active. The calling
        // test goes on and fails at its own checks.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Dialog()));
    }

    // Types `text` into `field`, then moves the focus away: to the category
    // field, or by bringing the tab "Selectable Options" to the front.
    std::vector<QString> TypeAndLeave(const char* field, const QString& text, bool leaveByTab = false)
    {
        // A message box closed in the offscreen platform leaves no window active.
        Dialog().activateWindow();
        // This is an EXPECT rather than an ASSERT because gtest's ASSERT macros can only be used
        // in functions returning void, and this one returns the messages.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&Dialog()));
        auto* edit = Find<QLineEdit>(Dialog(), field);
        // The field gets the focus before its text is set, so the focus move below is what
        // triggers the field's exit check.
        edit->setFocus();
        EXPECT_EQ(QApplication::focusWidget(), edit);
        edit->setText(text);
        // The answerer is created after the text is set, so it records only the boxes raised by
        // leaving the field. Its watcher clicks OK from inside the box's own event loop, so the
        // focus change below returns. It is destroyed at return, after Texts() has been copied.
        MessageBoxAnswerer ok(QMessageBox::Ok);
        if (leaveByTab) {
            // Tab index 1 is the "Selectable Options" page; txtDefOpt1 lies on it.
            Find<QTabWidget>(Dialog(), "pageProdInfo")->setCurrentIndex(1);
            Find<QLineEdit>(Dialog(), "txtDefOpt1")->setFocus();
        } else
            Find<QLineEdit>(Dialog(), "txtDefCategory")->setFocus();
        return ok.Texts();
    }
};

TEST_F(DefValuesDialogTest, TheSixNumberFieldsAreCheckedWhenTheFocusLeavesThem)
{
    ShowDialog();
    struct Case {
        const char* field;
        const char* typed;
        const char* message;  // "" for none
        const char* after;    // the field's text afterwards
    };
    // A failing case expects the field emptied and the focus kept on it. A passing case expects
    // the reformatted text: "12.345" becomes "12.35", "007" becomes "7", and blank or
    // whitespace-only input becomes the fallback.
    const std::vector<Case> cases{
        {"txtDefBuyPrice", "abc", "Error - Invalid Buy Price", ""},
        {"txtDefBuyPrice", "-1", "Error - Buy Price Value Must be 0.00 or Greater", ""},
        {"txtDefBuyPrice", "  ", "", "0.00"},
        {"txtDefBuyPrice", "12.345", "", "12.35"},
        {"txtDefBuyPrice", "-0.004", "", "0.00"},
        {"txtDefTaxRate", "abc", "Error - Invalid Default Tax Rate", ""},
        {"txtDefTaxRate", "-1", "Error - Default Tax Rate Can Not be Negative", ""},
        {"txtDefTaxRate", "", "", "0.00"},
        {"txtDefTaxRate", "7", "", "7.00"},
        {"txtDefWeight", "2.5", "Error - Invalid Default Weight", ""},
        {"txtDefWeight", "0", "Error - Default Weight must be a minimum of 1", ""},
        {"txtDefWeight", "", "", "1"},
        {"txtDefWeight", "007", "", "7"},
        {"txtDefQtyWeight", "1x", "Error - Invalid Default Qty/Weight", ""},
        {"txtDefQtyWeight", "0", "Error - Default Qty/Weight must be a minimum of 1", ""},
        {"txtDefQtyWeight", "\t", "", "1"},
        {"txtDefQtyWeight", "12", "", "12"},
        {"txtDefNRate", "1,5", "Error - Invalid Default Retail Markup Rate", ""},
        {"txtDefNRate", "-2", "Error - Default Retail Markup Rate Can Not be Negative", ""},
        {"txtDefNRate", "", "", "0.00"},
        {"txtDefNRate", "123456789", "", "1.2345679E8"},
        {"txtDefRRate", "1e", "Error - Invalid Default Reseller Markup Rate", ""},
        {"txtDefRRate", "-0.5", "Error - Default Reseller Markup Rate Can Not be Negative", ""},
        {"txtDefRRate", "", "", "0.00"},
        {"txtDefRRate", "2.5", "", "2.50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " '" + c.typed + "'");
        // An empty message marks a case that passes the check.
        const bool fails = *c.message != '\0';
        // The field is fetched before typing so that, on failure, the test can check that the
        // focus went back to this same control.
        auto* field = Find<QLineEdit>(Dialog(), c.field);
        const std::vector<QString> messages = TypeAndLeave(c.field, c.typed);
        if (fails) {
            EXPECT_EQ(messages, std::vector<QString>{c.message});
            EXPECT_EQ(Dialog().focusWidget(), field);
        } else {
            EXPECT_TRUE(messages.empty());
        }
        EXPECT_EQ(field->text(), QString(c.after));
        // Leaving the emptied field puts the fallback in, without a message.
        if (fails) {
            // This second leave sets the field to its fallback, so the next case of the same field
            // starts from a valid value.
            EXPECT_TRUE(TypeAndLeave(c.field, "").empty());
            EXPECT_EQ(field->text(), QString(kNumberFallbacks.at(c.field)));
        }
    }
    // Values() reflects the last accepted text of each field. For example, txtDefBuyPrice's last
    // case "-0.004" leaves "0.00", not the earlier "12.35".
    const DefaultValues& values = Dialog().Values();
    EXPECT_EQ(values.Buy, "0.00");
    EXPECT_EQ(values.Tax, "7.00");
    EXPECT_EQ(values.Wgt, "7");
    EXPECT_EQ(values.QWgt, "12");
    EXPECT_EQ(values.NMUp, "1.2345679E8");
    EXPECT_EQ(values.RMUp, "2.50");
}

TEST_F(DefValuesDialogTest, LeavingABadFieldForTheOtherTabBringsProductInfoBack)
{
    ShowDialog();
    auto* tabs = Find<QTabWidget>(Dialog(), "pageProdInfo");
    EXPECT_EQ(TypeAndLeave("txtDefWeight", "2.5", true), std::vector<QString>{"Error - Invalid Default Weight"});
    // The failed check brings tab 0 back to the front, so the emptied field is visible again.
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefWeight")->text(), "");
}

TEST_F(DefValuesDialogTest, AnOverflowIsShownAsAnErrorAndTheTextStaysAsTyped)
{
    ShowDialog();
    // Unlike the failing cases above, "1e39" gives the overflow message: the text stays as typed,
    // Values() takes it, and the dialog stays open.
    const std::vector<QString> messages = TypeAndLeave("txtDefBuyPrice", "1e39");
    EXPECT_EQ(messages, std::vector<QString>{"Floating point overflow"});
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefBuyPrice")->text(), "1e39");
    EXPECT_EQ(Dialog().Values().Buy, "1e39");
    EXPECT_TRUE(Dialog().isVisible());
}

TEST_F(DefValuesDialogTest, SaveResetFinishAndCancel)
{
    ShowDialog();
    const std::filesystem::path settings = shop / "KVWIZARD.Cfg";
    Find<QLineEdit>(Dialog(), "txtDefCategory")->setText("Hand Tools");
    Find<QComboBox>(Dialog(), "cboDefQtyType")->setCurrentIndex(5);
    Find<QPlainTextEdit>(Dialog(), "memDefDesc")->setPlainText("line one\nline two");
    // Values() stores the memo's line breaks as "\r\n".
    EXPECT_EQ(Dialog().Values().LongDesc, "line one\r\nline two");

    Find<QPushButton>(Dialog(), "BitBtn6")->click();  // Save
    DefaultValues saved;
    LoadDefaultValues(saved, settings);
    EXPECT_EQ(saved.Cat, "Hand Tools");
    EXPECT_EQ(saved.QtyType, 5);
    // After the save-and-load round trip, the description ends with an extra "\r\n" that Values()
    // did not have.
    EXPECT_EQ(saved.LongDesc, "line one\r\nline two\r\n");
    EXPECT_TRUE(Dialog().isVisible());

    Find<QLineEdit>(Dialog(), "txtDefCategory")->setText("Unsaved");
    // Reset Values reloads from the file, so "Unsaved" is discarded and the saved "Hand Tools"
    // comes back in both the field and Values().
    Find<QPushButton>(Dialog(), "BitBtn7")->click();  // Reset Values
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefCategory")->text(), "Hand Tools");
    EXPECT_EQ(Dialog().Values().Cat, "Hand Tools");

    Find<QLineEdit>(Dialog(), "txtDefCategory")->setText("Finished");
    Find<QPushButton>(Dialog(), "BitBtn8")->click();  // Finish: closes and saves
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Accepted);
    LoadDefaultValues(saved, settings);
    EXPECT_EQ(saved.Cat, "Finished");

    Dialog().show();
    Find<QLineEdit>(Dialog(), "txtDefCategory")->setText("Cancelled");
    // The dialog was shown again with the "Finished" text still in its fields.
    Find<QPushButton>(Dialog(), "BitBtn1")->click();  // Cancel: closes, saves nothing, the edit stays
    EXPECT_FALSE(Dialog().isVisible());
    EXPECT_EQ(Dialog().result(), QDialog::Rejected);
    LoadDefaultValues(saved, settings);
    EXPECT_EQ(saved.Cat, "Finished");
    EXPECT_EQ(Dialog().Values().Cat, "Cancelled");
}

TEST_F(DefValuesDialogTest, EnterFinishesAndSavesWithoutACheckAndEscCancels)
{
    StartWizard();
    Find<QPushButton>(Main(), "cmdGotoStep1")->click();
    auto showDialogAndPress = [this](Qt::Key key) {
        // Both watchers poll while the dialog runs modally from cmdSetDefaultValues. The answerer
        // records any box, so an empty seen list shows that neither key ran a field check.
        MessageBoxAnswerer boxes(QMessageBox::Ok);
        ModalWatcher press([key](QWidget* modal) {
            // The watcher also sees message boxes; only the dialog itself gets the typed text and
            // the key.
            if (modal->objectName() != "frmDefValues")
                return;
            auto* weight = Find<QLineEdit>(*modal, "txtDefWeight");
            // "2.5" fails the weight check in the first test, so saving it unchanged proves Enter
            // skipped the check. "3.5" makes the Esc case distinct.
            weight->setText(key == Qt::Key_Return ? "2.5" : "3.5");
            QTest::keyClick(weight, key);
        });
        // The click returns only after the dialog's exec loop ends, so result() below is the code
        // of the key just pressed.
        Find<QPushButton>(Main(), "cmdSetDefaultValues")->click();
        EXPECT_TRUE(boxes.seen.empty());
        return Dialog().result();
    };
    const std::filesystem::path settings = shop / "KVWIZARD.Cfg";

    EXPECT_EQ(showDialogAndPress(Qt::Key_Return), QDialog::Accepted);
    DefaultValues saved;
    LoadDefaultValues(saved, settings);
    EXPECT_EQ(saved.Wgt, "2.5");  // as typed: no check ran

    EXPECT_EQ(showDialogAndPress(Qt::Key_Escape), QDialog::Rejected);
    LoadDefaultValues(saved, settings);
    EXPECT_EQ(saved.Wgt, "2.5");
    EXPECT_EQ(Dialog().Values().Wgt, "3.5");  // in force all the same
}

TEST_F(DefValuesDialogTest, EnterPressesTheFocusedButtonAndFinishEverywhereElse)
{
    struct Case {
        const char* focused;
        bool staysOpen;
        QDialog::DialogCode result;  // when it closes
        const char* savedCategory;
        const char* shownCategory;
    };
    const Case cases[] = {
        {"BitBtn1", false, QDialog::Rejected, "Saved", "Edited"},        // Cancel
        {"BitBtn6", true, QDialog::Rejected, "Edited", "Edited"},        // Save
        {"BitBtn7", true, QDialog::Rejected, "Saved", "Saved"},          // Reset Values
        {"BitBtn8", false, QDialog::Accepted, "Edited", "Edited"},       // Finish
        {"SpeedButton1", true, QDialog::Rejected, "Saved", "Edited"},    // Select File
        {"txtDefCategory", false, QDialog::Accepted, "Edited", "Edited"},
        {"chkDefBoth", false, QDialog::Accepted, "Edited", "Edited"},
    };
    const std::filesystem::path settings = shop / "KVWIZARD.Cfg";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.focused);
        // Each case starts from a file holding Cat=Saved, so savedCategory tells whether the key
        // wrote the edit.
        WriteBytes(settings, "[Defs]\r\nCat=Saved\r\n");
        ShowDialog();
        int filesChosen = 0;
        // The chooser stub counts calls and picks nothing, so Select File opens no real file
        // dialog and leaves the thumbnail field as it was.
        Dialog().SetThumbnailFileChooser([&filesChosen](QWidget*) {
            ++filesChosen;
            return QString();
        });
        Find<QLineEdit>(Dialog(), "txtDefCategory")->setText("Edited");
        // Cancel held the focus before, so a button that had it once gives Finish back.
        Find<QPushButton>(Dialog(), "BitBtn1")->setFocus();
        auto* focused = Find<QWidget>(Dialog(), c.focused);
        focused->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), focused);
        const bool onAButton = qobject_cast<QPushButton*>(focused) != nullptr;
        // SpeedButton1 is a tool button, not a QPushButton, so Finish stays the default there. Yet
        // Enter on it runs Select File and the dialog stays open, as its case expects.
        EXPECT_EQ(Find<QPushButton>(Dialog(), "BitBtn8")->isDefault(), !onAButton || std::string(c.focused) == "BitBtn8");

        QTest::keyClick(focused, Qt::Key_Return);

        EXPECT_EQ(Dialog().isVisible(), c.staysOpen);
        if (!c.staysOpen) {
            EXPECT_EQ(Dialog().result(), c.result);
        }
        // Only Enter on SpeedButton1 may call the chooser, exactly once.
        EXPECT_EQ(filesChosen, std::string(c.focused) == "SpeedButton1" ? 1 : 0);
        DefaultValues saved;
        LoadDefaultValues(saved, settings);
        EXPECT_EQ(saved.Cat, c.savedCategory);
        EXPECT_EQ(Dialog().Values().Cat, c.shownCategory);
        // The dialog is hidden so that the next case's ShowDialog starts from a hidden dialog.
        Dialog().hide();
    }
}

TEST_F(DefValuesDialogTest, APastedLineBreakBecomesABlankAndSaveWritesEveryValue)
{
    ShowDialog();
    struct Case {
        const char* field;
        const char* before;
        int cursor;  // where the paste goes
        const char* pasted;
        const char* after;
        int cursorAfter;
    };
    const Case cases[] = {
        {"txtDefThumbNail", "", 0, "hammer.jpg\r\ndrill.jpg", "hammer.jpg drill.jpg", 20},
        {"txtDefCategory", "Tools", 5, "\nGarden\r", "Tools Garden ", 13},
        {"txtDefURL", "http://shop/", 7, "x\ny", "http://x yshop/", 10},
        {"txtDefOpt2", "", 0, "a\rb\n\nc", "a b  c", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        auto* edit = Find<QLineEdit>(Dialog(), c.field);
        edit->setText(c.before);
        edit->setCursorPosition(c.cursor);
        QApplication::clipboard()->setText(c.pasted);
        edit->paste();
        EXPECT_EQ(edit->text(), c.after);
        EXPECT_EQ(edit->cursorPosition(), c.cursorAfter);
    }
    // Save raises no box here: every pasted value is accepted.
    MessageBoxAnswerer boxes(QMessageBox::Ok);
    Find<QPushButton>(Dialog(), "BitBtn6")->click();  // Save
    EXPECT_TRUE(boxes.Texts().empty());
    EXPECT_EQ(Dialog().Values().Cat, "Tools Garden ");
    DefaultValues saved;
    LoadDefaultValues(saved, shop / "KVWIZARD.Cfg");
    EXPECT_EQ(saved.Thumb, "hammer.jpg drill.jpg");
    // The value read back from the file lacks the trailing blank that Values() still holds as
    // "Tools Garden ".
    EXPECT_EQ(saved.Cat, "Tools Garden");
    EXPECT_EQ(saved.Url, "http://x yshop/");
    EXPECT_EQ(saved.Opt2, "a b  c");
}

TEST_F(DefValuesDialogTest, LoadsTheSavedValuesAtCreationAndShowsALongValueWhole)
{
    const std::string longCategory(60, 'c');
    // The file is written before StartWizard, so the dialog reads it when it is created.
    WriteBytes(shop / "KVWIZARD.Cfg", "[Defs]\r\nCat=" + longCategory + "\r\n");
    StartWizard();
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefCategory")->text().toStdString(), longCategory);
    EXPECT_EQ(Dialog().Values().Cat, longCategory);
    // The 60-character category comes through whole. The limits of the product and option fields
    // are checked as they stand.
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefProduct")->maxLength(), 80);
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefOpt1")->maxLength(), 30);
}

TEST_F(DefValuesDialogTest, SelectFilePutsTheFileNameWithoutItsFolderIntoThumbnail)
{
    ShowDialog();
    Dialog().SetThumbnailFileChooser([](QWidget*) { return QString("/images/shop/hammer.jpg"); });
    Find<QToolButton>(Dialog(), "SpeedButton1")->click();
    EXPECT_EQ(Find<QLineEdit>(Dialog(), "txtDefThumbNail")->text(), "hammer.jpg");
    EXPECT_EQ(Dialog().Values().Thumb, "hammer.jpg");

    // When the chooser returns an empty string (nothing picked), the thumbnail keeps its earlier
    // value.
    Dialog().SetThumbnailFileChooser([](QWidget*) { return QString(); });
    Find<QToolButton>(Dialog(), "SpeedButton1")->click();
    EXPECT_EQ(Dialog().Values().Thumb, "hammer.jpg");
}

}  // namespace
}  // namespace korvel::test
