// The wizard by keyboard alone: the whole road from "&Begin" to "Process
// Finished" with key events only, access keys that no two controls of a page
// share, Tab out of the grids, Enter on the focused button, the focus on each
// page's useful control, and windows that open centred on the screen.

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <map>
#include <set>

#include "app/export_progress_window.h"
#include "host_shop_fixture.h"

namespace korvel::test {
namespace {

using korvel::test::Shop;

constexpr int kCategory = FieldIndex(Field::Category);

// While it lives, answers every message box by pressing `key` in it, as a
// user at the keyboard would; records each box's text.
class KeyAnswerer {
public:
    // A box that asks Yes or No gets `questionKey` instead, when one is given,
    // and is recorded in `questions`.
    explicit KeyAnswerer(Qt::Key key, Qt::Key questionKey = Qt::Key_unknown)
        : watcher_([this, key, questionKey](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              if (box == nullptr)
                  return;
              const bool question = questionKey != Qt::Key_unknown && box->button(QMessageBox::Yes) != nullptr;
              (question ? questions : texts).push_back(box->text());
              QWidget* focus = QApplication::focusWidget();
              QTest::keyClick(focus != nullptr && focus->window() == box ? focus : box, question ? questionKey : key);
          })
    {
    }

    std::vector<QString> texts;
    std::vector<QString> questions;

private:
    ModalWatcher watcher_;
};

// The access key of a control's caption ("&Next": N), or 0 when it has none.
QChar AccessKey(const QString& caption)
{
    const QKeySequence key = QKeySequence::mnemonic(caption);
    return key.isEmpty() ? QChar() : QChar(key[0].key()).toUpper();
}

// Every control of `page` that an access key reaches, by its key: buttons and
// check boxes by their captions, other controls through the label naming them.
std::map<QChar, std::vector<QString>> AccessKeys(const QWidget& page)
{
    std::map<QChar, std::vector<QString>> keys;
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>())
        if (const QChar key = AccessKey(button->text()); !key.isNull())
            keys[key].push_back(button->objectName());
    for (const QLabel* label : page.findChildren<QLabel*>())
        if (const QChar key = AccessKey(label->text()); !key.isNull() && label->buddy() != nullptr)
            keys[key].push_back(label->buddy()->objectName());
    return keys;
}

// The label whose access key takes the focus to `control`, or none.
const QLabel* NamingLabel(const QWidget& control)
{
    for (const QLabel* label : control.window()->findChildren<QLabel*>())
        if (label->buddy() == &control)
            return label;
    return nullptr;
}

class KeyboardRoadTest : public WizardTest {
protected:
    void SetUp() override
    {
        SeedHostShop(host);
        // Code, Category, (Buy Price unticked), Short Desc, N Special, Tax Rate.
        WriteBytes(host.Root() / "products.txt",
                   "HAM-01\tTools\tNew Hammer\tx\t17.5\r\n"
                   "\tGarden\tRake\t\tabc\r\n");
    }

    // Starts the wizard on the host shop as the active window, with "&Pick" choosing products.txt.
    void StartActive()
    {
        StartWizard(host.Root());
        nextChoice = QString::fromStdString((host.Root() / "products.txt").string());
        Main().activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&Main()));
    }

    // Presses `key` where the keyboard's input goes: the control that has the
    // focus, once what the window system sent before (an activation) is handled.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QCoreApplication::processEvents();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr) << "nothing has the focus";
        QTest::keyClick(focus, key, modifiers);
    }

    // An access key presses its button a moment later, as the button shows itself pressed.
    void PressAccessKeyUntil(Qt::Key key, const std::function<bool()>& done)
    {
        Press(key, Qt::AltModifier);
        EXPECT_TRUE(QTest::qWaitFor(done));
    }

    // The control that the next key would go to.
    std::string Focused()
    {
        QCoreApplication::processEvents();
        const QWidget* focus = QApplication::focusWidget();
        return focus != nullptr ? focus->objectName().toStdString() : "(none)";
    }

    // The page shown by a road of clicks: start, step 1, step 2 after the import, step 3.
    void GoTo(const QString& page)
    {
        if (page == "panelStart")
            return;
        Click("cmdGotoStep1");
        if (page == "panelStep1")
            return;
        ASSERT_TRUE(PickAndImport(host.Root() / "products.txt").empty());
        if (page == "panelStep2")
            return;
        Click("cmdGotoStep3");
    }

    Shop host{{"Main Shop", "Second Shop"}};
};

TEST_F(KeyboardRoadTest, FromBeginToProcessFinishedWithKeysOnly)
{
    StartActive();
    EXPECT_EQ(Focused(), "cmdGotoStep1");
    Press(Qt::Key_Return);
    ASSERT_EQ(ShownPage(), "panelStep1");

    EXPECT_EQ(Focused(), "cmdPickImportFile");
    Press(Qt::Key_Return);
    EXPECT_EQ(Find<QLineEdit>(Main(), "txtImportFile")->text(), nextChoice);
    EXPECT_EQ(Focused(), "cmdImportFile");
    {
        KeyAnswerer none(Qt::Key_Return);
        Press(Qt::Key_Return);
        EXPECT_EQ(none.texts, std::vector<QString>{});
    }
    ASSERT_EQ(ShownPage(), "panelStep2");
    ASSERT_EQ(Grid()->rowCount(), 2);

    // The arrows move within the grid, Tab leaves it.
    EXPECT_EQ(Focused(), "grdImport");
    auto* grid = Find<QTableView>(Main(), "grdImport");
    Press(Qt::Key_Down);
    EXPECT_EQ(grid->currentIndex().row(), 1);
    Press(Qt::Key_Tab);
    EXPECT_NE(Focused(), "grdImport");

    PressAccessKeyUntil(Qt::Key_N, [this] { return ShownPage() == "panelStep3"; });
    EXPECT_EQ(Focused(), "lstKorvel");
    EXPECT_EQ(Find<QListWidget>(Main(), "lstKorvel")->currentRow(), 0);

    // To the ticks, down from Code to Category, and Space unticks it.
    Press(Qt::Key_R, Qt::AltModifier);
    ASSERT_EQ(Focused(), "lstFieldsReplace");
    auto* ticks = Find<QListWidget>(Main(), "lstFieldsReplace");
    Press(Qt::Key_Down);
    ASSERT_EQ(ticks->currentRow(), kCategory);
    Press(Qt::Key_Space);
    EXPECT_EQ(ticks->item(kCategory)->checkState(), Qt::Unchecked);

    // The file leaves fields to their defaults: Y answers the question about them.
    KeyAnswerer enter(Qt::Key_Return, Qt::Key_Y);
    PressAccessKeyUntil(Qt::Key_F, [this] { return !Main().isVisible(); });
    ASSERT_EQ(enter.questions.size(), 1u);
    EXPECT_TRUE(enter.questions[0].startsWith("These ticked fields are not in the file"))
        << enter.questions[0].toStdString();
    EXPECT_EQ(enter.texts, std::vector<QString>{"Process Finished"});

    const auto records = host.Read(0);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at("HAM-01").at("PRODUCT"), "New Hammer");  // ticked: replaced
    EXPECT_EQ(records.at("HAM-01").at("CATEGORY"), "Old Tools");  // unticked by Space: kept
    EXPECT_EQ(records.at("1").at("CATEGORY"), "Garden");
    EXPECT_EQ(host.Read(1).size(), 1u);
}

TEST_F(KeyboardRoadTest, NoTwoControlsOfAPageShareAnAccessKey)
{
    StartWizard(host.Root());
    for (const char* name : {"panelStart", "panelStep1", "panelStep2", "panelStep3"}) {
        SCOPED_TRACE(name);
        for (const auto& [key, controls] : AccessKeys(*Find<QWidget>(Main(), name))) {
            // The two navy buttons of step 1 have shared S from the start, and keep it:
            // Alt+S moves between them, Enter or Space presses the one reached.
            if (QString(name) == "panelStep1" && key == 'S') {
                EXPECT_EQ(controls, (std::vector<QString>{"cmdSaveSettings", "cmdSetDefaultValues"}));
                continue;
            }
            EXPECT_EQ(controls.size(), 1u) << "Alt+" << QString(key).toStdString() << " reaches "
                                           << QStringList(controls.begin(), controls.end()).join(", ").toStdString();
        }
    }
}

TEST_F(KeyboardRoadTest, TheSharedKeyOfStep1MovesBetweenItsTwoButtonsAndPressesNeither)
{
    StartActive();
    GoTo("panelStep1");
    const std::string settings = ReadBytes(host.Root() / "KVWIZARD.Cfg");
    std::vector<std::string> opened;  // what a press would have opened, closed at once
    ModalWatcher closer([&opened](QWidget* modal) {
        opened.push_back(modal->objectName().toStdString());
        modal->close();
    });
    std::set<std::string> reached;
    for (int press = 0; press < 2; ++press) {
        Press(Qt::Key_S, Qt::AltModifier);
        reached.insert(Focused());
    }
    QTest::qWait(300);  // longer than a button shows itself pressed
    EXPECT_EQ(reached, (std::set<std::string>{"cmdSaveSettings", "cmdSetDefaultValues"}));
    EXPECT_EQ(opened, std::vector<std::string>{});
    EXPECT_EQ(ReadBytes(host.Root() / "KVWIZARD.Cfg"), settings);
}

TEST_F(KeyboardRoadTest, EveryControlWithoutADesignCaptionHasAnAccessKey)
{
    struct Case {
        const char* page;
        const char* control;
        QChar key;
    };
    const std::vector<Case> cases{
        {"panelStep1", "lstFieldsOrder", 'O'},     {"panelStep1", "txtImportFile", 'F'},
        {"panelStep1", "chkFirstLine", 'L'},       {"panelStep1", "chkConvertFromUtf8", 'U'},
        {"panelStep2", "grdImport", 'D'},          {"panelStep2", "chkOnlyDefaultedRows", 'O'},
        {"panelStep2", "cmdSaveRefusedValues", 'S'}, {"panelStep3", "lstKorvel", 'K'},
        {"panelStep3", "lstFieldsReplace", 'R'},
    };
    StartWizard(host.Root());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        const auto keys = AccessKeys(*Find<QWidget>(Main(), c.page));
        ASSERT_EQ(keys.count(c.key), 1u);
        EXPECT_EQ(keys.at(c.key), std::vector<QString>{c.control});
    }
    // The captions still read as before: only the underline is new.
    EXPECT_EQ(Find<QCheckBox>(Main(), "chkFirstLine")->text().remove('&'), "First Line is Column Headers");
    const QLabel* heading = NamingLabel(*Find<QWidget>(Main(), "lstKorvel"));
    ASSERT_NE(heading, nullptr);
    EXPECT_EQ(heading->text().remove('&'), "Korvel to Export Data To:");
}

TEST_F(KeyboardRoadTest, AnAccessKeyTakesTheFocusToTheControlItNames)
{
    struct Case {
        const char* page;
        Qt::Key key;
        const char* control;
    };
    // From step 3 back to step 1.
    const std::vector<Case> cases{
        {"panelStep3", Qt::Key_K, "lstKorvel"}, {"panelStep3", Qt::Key_R, "lstFieldsReplace"},
        {"panelStep2", Qt::Key_D, "grdImport"}, {"panelStep1", Qt::Key_O, "lstFieldsOrder"},
        {"panelStep1", Qt::Key_F, "txtImportFile"},
    };
    StartActive();
    GoTo("panelStep3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.control);
        if (ShownPage() != c.page)
            Click(ShownPage() == "panelStep3" ? "cmdBacktoTwo" : "cmdBacktoOne");
        ASSERT_EQ(ShownPage(), c.page);
        Press(Qt::Key_Tab);  // away from the page's first focus
        Press(c.key, Qt::AltModifier);
        EXPECT_EQ(Focused(), c.control);
    }
    // A check box's key ticks it as well.
    auto* firstLine = Find<QCheckBox>(Main(), "chkFirstLine");
    ASSERT_FALSE(firstLine->isChecked());
    PressAccessKeyUntil(Qt::Key_L, [firstLine] { return firstLine->isChecked(); });
    EXPECT_EQ(Focused(), "chkFirstLine");
}

TEST_F(KeyboardRoadTest, AltAndAnArrowMoveTheSelectedSlotOfTheFieldOrder)
{
    StartActive();
    GoTo("panelStep1");
    auto* order = Find<QListWidget>(Main(), "lstFieldsOrder");
    Press(Qt::Key_O, Qt::AltModifier);
    ASSERT_EQ(Focused(), "lstFieldsOrder");
    ASSERT_EQ(order->currentRow(), 0);
    ASSERT_EQ(order->item(0)->text(), "Code");
    PressAccessKeyUntil(Qt::Key_Down, [order] { return order->item(1)->text() == "Code"; });
    EXPECT_EQ(order->currentRow(), 1);
    PressAccessKeyUntil(Qt::Key_Up, [order] { return order->item(0)->text() == "Code"; });
    EXPECT_EQ(order->currentRow(), 0);
}

TEST_F(KeyboardRoadTest, TabLeavesTheGridAndThePreviewAndShiftTabComesBack)
{
    StartActive();
    GoTo("panelStep3");
    auto* preview = Find<QTableView>(Main(), "grdMergePreview");
    ASSERT_TRUE(QTest::qWaitFor([preview] { return preview->isEnabled() && preview->model()->rowCount() > 1; }));
    for (const char* name : {"grdMergePreview", "grdImport"}) {
        SCOPED_TRACE(name);
        if (QString(name) == "grdImport")
            Click("cmdBacktoTwo");
        auto* grid = Find<QTableView>(Main(), name);
        grid->setFocus(Qt::TabFocusReason);
        ASSERT_EQ(Focused(), name);
        const QModelIndex current = grid->currentIndex();
        Press(Qt::Key_Tab);
        EXPECT_NE(Focused(), name);
        EXPECT_EQ(grid->currentIndex(), current);
        Press(Qt::Key_Tab, Qt::ShiftModifier);
        EXPECT_EQ(Focused(), name);
    }
}

TEST_F(KeyboardRoadTest, EnterPressesTheFocusedButton)
{
    struct Case {
        const char* page;
        const char* button;
        const char* pageAfter;
    };
    const std::vector<Case> cases{
        {"panelStep3", "cmdBacktoTwo", "panelStep2"},
        {"panelStep2", "cmdBacktoOne", "panelStep1"},
        {"panelStep1", "cmdImportFile", "panelStep2"},
        {"panelStep2", "cmdGotoStep3", "panelStep3"},
    };
    StartActive();
    GoTo("panelStep3");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        ASSERT_EQ(ShownPage(), c.page);
        Find<QWidget>(Main(), c.button)->setFocus(Qt::TabFocusReason);
        KeyAnswerer none(Qt::Key_Return);
        Press(Qt::Key_Return);
        EXPECT_EQ(ShownPage(), c.pageAfter);
        EXPECT_EQ(none.texts, std::vector<QString>{});
    }
    // Exit asks first; Esc answers No.
    Find<QWidget>(Main(), "BitBtn3")->setFocus(Qt::TabFocusReason);
    KeyAnswerer escape(Qt::Key_Escape);
    Press(Qt::Key_Enter);
    EXPECT_EQ(escape.texts, std::vector<QString>{"Really Quit?"});
    EXPECT_TRUE(Main().isVisible());
}

TEST_F(KeyboardRoadTest, EachPageShowsWithTheFocusOnItsUsefulControl)
{
    StartWizard(host.Root());
    const auto focused = [this] { return Main().focusWidget() != nullptr ? Main().focusWidget()->objectName() : ""; };
    EXPECT_EQ(focused(), "cmdGotoStep1");
    Click("cmdGotoStep1");
    EXPECT_EQ(focused(), "cmdPickImportFile");
    Pick(host.Root() / "products.txt");
    EXPECT_EQ(focused(), "cmdImportFile");
    MessageBoxAnswerer ok(QMessageBox::Ok);
    Click("cmdImportFile");
    EXPECT_EQ(focused(), "grdImport");
    Click("cmdGotoStep3");
    EXPECT_EQ(focused(), "lstKorvel");
    Click("cmdBacktoTwo");
    EXPECT_EQ(focused(), "grdImport");
    Click("cmdBacktoOne");
    EXPECT_EQ(focused(), "cmdImportFile");  // a file is chosen
    EXPECT_EQ(ok.seen.size(), 0u);
}

TEST_F(KeyboardRoadTest, TheMainWindowAndTheDialogsOpenCentredOnTheScreen)
{
    StartWizard(host.Root());
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    const auto offCentre = [centre](const QWidget& window) {
        return (window.frameGeometry().center() - centre).manhattanLength();
    };
    EXPECT_LE(offCentre(Main()), 1);

    // Wherever the main window went since.
    Main().move(0, 0);
    int dialogOffCentre = -1;
    {
        ModalWatcher watcher([&dialogOffCentre, &offCentre](QWidget* modal) {
            dialogOffCentre = offCentre(*modal);
            modal->close();
        });
        Click("cmdGotoStep1");
        Click("cmdSetDefaultValues");
    }
    EXPECT_GE(dialogOffCentre, 0);
    EXPECT_LE(dialogOffCentre, 1);

    app::ExportProgressWindow exportProgress(&Main());
    exportProgress.show();
    EXPECT_LE(offCentre(exportProgress), 1);
}

}  // namespace
}  // namespace korvel::test
