// Page 3 beyond Finish: the merge preview of what Finish would do, and
// "&Undo Last Export", on a fixture shop of two price lists.

#include <QLabel>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

#include "app/merge_preview_runner.h"
#include "dbase/table.h"

#include "host_shop_fixture.h"

namespace korvel::test {
namespace {

using korvel::test::Shop;

constexpr int kCategory = FieldIndex(Field::Category);

class PageThreeTest : public WizardTest {
protected:
    void SetUp() override
    {
        SeedHostShop(host);
        // The seeding's own backups would give Undo something to undo.
        std::filesystem::remove_all(host.Folder(0) / std::string(kBackupsFolderName));
        std::filesystem::remove_all(host.Folder(1) / std::string(kBackupsFolderName));
        // Code, Category, (Buy Price unticked), Short Desc, N Special, Tax Rate;
        // the file's bytes are Windows-1252 ("\xE9" is e acute).
        WriteBytes(host.Root() / "products.txt",
                   "HAM-01\tTools\tCaf\xE9 Hammer\tx\t17.5\r\n"
                   "\tGarden\tRake\t\tabc\r\n");
    }

    // "&Begin", "&Import" of products.txt, "&Next", with no box shown; then the first preview.
    void GoToStep3AndWaitForPreview()
    {
        ImportAndGoToStep3(host.Root());
        if (!HasFatalFailure())
            WaitForPreview();
    }

    app::MergePreviewRunner* Runner() { return Main().findChild<app::MergePreviewRunner*>(); }

    // The preview is worked out on a worker thread: until it comes, the page says so.
    void WaitForPreview() { ASSERT_TRUE(QTest::qWaitFor([this] { return !Runner()->Working(); }, 60000)); }

    QString Summary()
    {
        WaitForPreview();
        return Find<QLabel>(Main(), "lblMergePreview")->text();
    }

    // The preview's rows as "code|column|old|new".
    std::vector<QString> Changes()
    {
        WaitForPreview();
        QAbstractItemModel* model = Find<QTableView>(Main(), "grdMergePreview")->model();
        std::vector<QString> rows;
        for (int row = 0; row < model->rowCount(); ++row) {
            QStringList cells;
            for (int column = 0; column < model->columnCount(); ++column)
                cells << model->index(row, column).data().toString();
            rows.push_back(cells.join('|'));
        }
        return rows;
    }

    bool HasChange(const QString& change)
    {
        const std::vector<QString> rows = Changes();
        return std::find(rows.begin(), rows.end(), change) != rows.end();
    }

    QListWidgetItem* Tick(int field) { return Find<QListWidget>(Main(), "lstFieldsReplace")->item(field); }

    // Presses "&Undo Last Export" answering every box with `answer`; the boxes seen.
    std::vector<SeenBox> Undo(QMessageBox::StandardButton answer)
    {
        MessageBoxAnswerer answerer(answer);
        Click("cmdUndoLastExport");
        return answerer.seen;
    }

    Shop host{{"Main Shop", "Second Shop"}};
};

TEST_F(PageThreeTest, OpeningPageThreeShowsTheCountsAndTheChangedFieldsAndTouchesNoFile)
{
    const auto before = host.Files(0);
    GoToStep3AndWaitForPreview();
    EXPECT_TRUE(Summary().startsWith("Finish will add 1, update 1, leave untouched 1;")) << Summary().toStdString();
    EXPECT_TRUE(HasChange("HAM-01|Category|Old Tools|Tools"));
    EXPECT_TRUE(HasChange("HAM-01|Short Desc|Old Hammer|Caf\u00e9 Hammer"));
    for (const QString& change : Changes())
        EXPECT_TRUE(change.startsWith("HAM-01|")) << change.toStdString();  // neither the new code nor KEEP
    EXPECT_EQ(host.Files(0), before);
}

// The preview names fields as the user knows them, shows a flag never set as
// empty (not the engine's "?"), and gives each value in full in its tooltip,
// since a long value is cut to its column and a memo shows on one line.
TEST_F(PageThreeTest, ThePreviewShowsCaptionsEmptyFlagsAndFullValuesInTooltips)
{
    {
        const auto table = dbase::Table::Open(dbase::RealFileLayer(), host.Folder(0), "Korvtbl.Dbf", "CODE",
                                              dbase::Access::ReadWrite);
        for (std::uint32_t record : table->RecordsInOrder()) {
            if (table->GetText(record, "CODE") != "HAM-01")
                continue;
            table->Edit(record);
            table->SetBlank("NSPEC");
            table->SetText("PDESC", "Old line one\r\nOld line two");
            table->Post();
        }
        table->Close();
    }
    GoToStep3AndWaitForPreview();
    EXPECT_TRUE(HasChange("HAM-01|N Special||F"));
    QAbstractItemModel* model = Find<QTableView>(Main(), "grdMergePreview")->model();
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Field");
    bool sawMemo = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        EXPECT_NE(model->index(row, 1).data().toString(), "PDESC");
        if (model->index(row, 1).data().toString() != "Long Description")
            continue;
        sawMemo = true;
        EXPECT_EQ(model->index(row, 2).data().toString(), "Old line one Old line two");
        EXPECT_EQ(model->index(row, 2).data(Qt::ToolTipRole).toString(), "Old line one\r\nOld line two");
    }
    EXPECT_TRUE(sawMemo);
}

TEST_F(PageThreeTest, ThePreviewFollowsTheTicksAndThePriceListWithoutABox)
{
    GoToStep3AndWaitForPreview();
    MessageBoxAnswerer none(QMessageBox::Ok);

    Tick(kCategory)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(HasChange("HAM-01|Category|Old Tools|Tools"));
    EXPECT_TRUE(HasChange("HAM-01|Short Desc|Old Hammer|Caf\u00e9 Hammer"));
    EXPECT_TRUE(Summary().startsWith("Finish will add 1, update 1, leave untouched 1;"));

    Tick(kCategory)->setCheckState(Qt::Checked);
    EXPECT_TRUE(HasChange("HAM-01|Category|Old Tools|Tools"));

    Find<QListWidget>(Main(), "lstKorvel")->setCurrentRow(1);
    EXPECT_TRUE(Summary().startsWith("Finish will add 2, update 0, leave untouched 1;")) << Summary().toStdString();
    EXPECT_TRUE(Changes().empty());
    EXPECT_TRUE(none.seen.empty());
}

// Each plan runs the export's steps in memory: one per change, none for pages
// other than 3. Each run resets the preview's model once.
TEST_F(PageThreeTest, ThePlanRunsOncePerChange)
{
    StartWizard(host.Root());
    QSignalSpy runs(Find<QTableView>(Main(), "grdMergePreview")->model(), &QAbstractItemModel::modelReset);
    Click("cmdGotoStep1");
    ASSERT_TRUE(PickAndImport(host.Root() / "products.txt").empty());
    EXPECT_EQ(runs.count(), 0);
    Click("cmdGotoStep3");
    WaitForPreview();
    EXPECT_EQ(runs.count(), 1);  // the page opened
    Tick(kCategory)->setCheckState(Qt::Unchecked);
    WaitForPreview();
    EXPECT_EQ(runs.count(), 2);
    Find<QListWidget>(Main(), "lstKorvel")->setCurrentRow(1);
    WaitForPreview();
    EXPECT_EQ(runs.count(), 3);
    Click("cmdBacktoTwo");
    Click("cmdGotoStep3");
    WaitForPreview();
    EXPECT_EQ(runs.count(), 4);  // opened again, its lists filled anew
    {
        MessageBoxAnswerer closeBox(QMessageBox::NoButton, QMessageBox::Yes);
        Click("cmdGotoStep4");
    }
    WaitForPreview();
    EXPECT_EQ(runs.count(), 5);  // the price list changed
    Undo(QMessageBox::Yes);
    WaitForPreview();
    EXPECT_EQ(runs.count(), 6);
}

// The click that asks for a preview returns at once; the page says the
// changes are being worked out, and shows them when they come.
TEST_F(PageThreeTest, ThePreviewComesFromAWorkerWhileThePageSaysItIsWorking)
{
    ImportAndGoToStep3(host.Root());
    auto* label = Find<QLabel>(Main(), "lblMergePreview");
    auto* table = Find<QTableView>(Main(), "grdMergePreview");
    EXPECT_EQ(label->text(), QString::fromUtf8("Working out the changes\u2026"));
    EXPECT_FALSE(table->isEnabled());
    EXPECT_TRUE(Summary().startsWith("Finish will add 1, update 1, leave untouched 1;")) << Summary().toStdString();
    EXPECT_TRUE(table->isEnabled());
    EXPECT_TRUE(HasChange("HAM-01|Category|Old Tools|Tools"));
}

// Requests that follow each other before a plan comes back: only the newest
// one's plan is shown, once, whichever plan ends first.
TEST_F(PageThreeTest, APreviewThatANewerRequestSupersededIsDropped)
{
    GoToStep3AndWaitForPreview();
    QSignalSpy shown(Find<QTableView>(Main(), "grdMergePreview")->model(), &QAbstractItemModel::modelReset);
    auto* lists = Find<QListWidget>(Main(), "lstKorvel");
    Tick(kCategory)->setCheckState(Qt::Unchecked);
    lists->setCurrentRow(1);
    lists->setCurrentRow(0);
    Tick(kCategory)->setCheckState(Qt::Checked);
    Tick(FieldIndex(Field::ShortDesc))->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(Summary().startsWith("Finish will add 1, update 1, leave untouched 1;")) << Summary().toStdString();
    EXPECT_TRUE(HasChange("HAM-01|Category|Old Tools|Tools"));  // ticked again after it was not
    EXPECT_FALSE(HasChange("HAM-01|Short Desc|Old Hammer|Caf\u00e9 Hammer"));  // the last change of all
    EXPECT_EQ(shown.count(), 1);
    QTest::qWait(50);  // a dropped plan that was still on its way would show up here
    EXPECT_EQ(shown.count(), 1);
}

// Finish pressed while a plan still reads the price list: the export is not
// held up, and the preview that follows starts from the merged price list.
TEST_F(PageThreeTest, FinishDuringAPlanDropsItAndThePreviewFollowsTheExport)
{
    GoToStep3AndWaitForPreview();
    Tick(kCategory)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(Runner()->Working());
    {
        MessageBoxAnswerer closeBox(QMessageBox::NoButton, QMessageBox::Yes);  // stays on page 3
        Click("cmdGotoStep4");
        ASSERT_EQ(closeBox.seen.size(), 1u);
        EXPECT_EQ(closeBox.seen[0].text, "Process Finished");
    }
    EXPECT_TRUE(Summary().startsWith("Finish will add 0, update 2, leave untouched 1;")) << Summary().toStdString();
    EXPECT_TRUE(Changes().empty());
}

// Closing the wizard while a plan runs stops it; nothing of it comes back to a window that is gone.
TEST_F(PageThreeTest, TheWindowsGoWhileAPlanRuns)
{
    GoToStep3AndWaitForPreview();
    Tick(kCategory)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(Runner()->Working());
    windows.reset();
    QTest::qWait(50);
}

TEST_F(PageThreeTest, APlanThatFailsIsShownInThePreviewNotInABox)
{
    GoToStep3AndWaitForPreview();
    std::filesystem::rename(host.Root() / "Db-d", host.Root() / "Db-d aside");
    MessageBoxAnswerer none(QMessageBox::Ok);
    Tick(kCategory)->setCheckState(Qt::Unchecked);
    EXPECT_TRUE(none.seen.empty());
    EXPECT_FALSE(Summary().isEmpty());
    EXPECT_FALSE(Summary().startsWith("Finish will add"));
    EXPECT_TRUE(Changes().empty());

    std::filesystem::rename(host.Root() / "Db-d aside", host.Root() / "Db-d");
    Tick(kCategory)->setCheckState(Qt::Checked);
    EXPECT_TRUE(Summary().startsWith("Finish will add 1, update 1, leave untouched 1;"));
}

TEST_F(PageThreeTest, FinishThenUndoPutsThePriceListBackByteForByte)
{
    const auto before = host.Files(0);
    GoToStep3AndWaitForPreview();
    {
        MessageBoxAnswerer closeBox(QMessageBox::NoButton, QMessageBox::Yes);  // stays on page 3
        Click("cmdGotoStep4");
    }
    ASSERT_NE(host.Files(0), before);
    EXPECT_TRUE(Summary().startsWith("Finish will add 0, update 2, leave untouched 1;")) << Summary().toStdString();

    // No keeps the export.
    const std::vector<SeenBox> declined = Undo(QMessageBox::No);
    ASSERT_EQ(declined.size(), 1u);
    EXPECT_EQ(declined[0].title, "Confirm");
    EXPECT_EQ(declined[0].text, "Undo the last export into Main Shop?");
    EXPECT_EQ(declined[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(declined[0].escapeButton, QMessageBox::No);
    EXPECT_EQ(host.Read(0).size(), 3u);

    const std::vector<SeenBox> seen = Undo(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].text, "Last export undone");
    EXPECT_EQ(seen[1].icon, QMessageBox::Information);
    EXPECT_EQ(host.Files(0), before);
    EXPECT_TRUE(Summary().startsWith("Finish will add 1, update 1, leave untouched 1;"));
    EXPECT_EQ(ShownPage(), "panelStep3");
}

// Nothing to undo is said at once: no question is asked that could not be carried out.
TEST_F(PageThreeTest, UndoWithNothingToUndoSaysSoBeforeItAsksAndChangesNothing)
{
    GoToStep3AndWaitForPreview();
    Find<QListWidget>(Main(), "lstKorvel")->setCurrentRow(1);
    const auto before = host.Files(1);
    const std::vector<SeenBox> seen = Undo(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(seen[0].text.contains("to undo")) << seen[0].text.toStdString();
    EXPECT_EQ(host.Files(1), before);
}

// "Process Finished" keeps its text; its detail gives the counts and where the backup for undo is.
TEST_F(PageThreeTest, ProcessFinishedDetailGivesTheCountsAndTheBackup)
{
    GoToStep3AndWaitForPreview();
    MessageBoxAnswerer closeBox(QMessageBox::NoButton, QMessageBox::Yes);
    Click("cmdGotoStep4");
    ASSERT_EQ(closeBox.seen.size(), 1u);
    const SeenBox& box = closeBox.seen[0];
    EXPECT_EQ(box.text, "Process Finished");
    EXPECT_TRUE(box.detail.startsWith("Added: 1\nUpdated: 1\nUntouched: 1\n")) << box.detail.toStdString();
    const QString backups =
        QString::fromStdString((host.Folder(0) / std::string(kBackupsFolderName)).string());
    EXPECT_TRUE(box.detail.contains(backups)) << box.detail.toStdString();
}

TEST_F(PageThreeTest, FinishKeepsAsManyGenerationsAsTheSettingsSay)
{
    // None kept: this export cannot be undone.
    WriteBytes(host.Root() / "KVWIZARD.Cfg", SettingsNamingEveryField() + "[Import Backups]\r\nGenerations=0\r\n");
    GoToStep3AndWaitForPreview();
    {
        MessageBoxAnswerer closeBox(QMessageBox::NoButton, QMessageBox::Yes);
        Click("cmdGotoStep4");
        ASSERT_EQ(closeBox.seen.size(), 1u);
        EXPECT_TRUE(closeBox.seen[0].detail.contains("No backup was kept")) << closeBox.seen[0].detail.toStdString();
    }
    const auto exported = host.Files(0);
    const std::vector<SeenBox> seen = Undo(QMessageBox::Yes);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].icon, QMessageBox::Critical);
    EXPECT_EQ(host.Files(0), exported);
    EXPECT_FALSE(std::filesystem::exists(host.Folder(0) / std::string(kBackupsFolderName)));
}

}  // namespace
}  // namespace korvel::test
