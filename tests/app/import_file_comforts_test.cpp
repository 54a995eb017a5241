// Step 1's import file beyond "&Pick" itself: the pick opens in the folder of
// the file picked last in any run, and a file dropped on the page is taken as
// a pick is.

#include <QApplication>
#include <QDragEnterEvent>
#include <QCheckBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QUrl>

#include "wizard_test_support.h"

namespace korvel::test {
namespace {

class ImportFileComfortsTest : public WizardTest {
protected:
    void SetUp() override
    {
        WriteBytes(shop.Path() / "KVWIZARD.Cfg", kFixtureSettings);
        std::filesystem::create_directories(shop.Path() / "files");
        WriteBytes(shop.Path() / "files" / "products.txt", "A\tTools\r\n");
        WriteBytes(shop.Path() / "files" / "more.txt", "B\tTools\r\n");
        StartWizard();
        Click("cmdGotoStep1");
    }

    void RestartWizard()
    {
        windows.reset();
        StartWizard();
        Click("cmdGotoStep1");
    }

    QString ImportFileText() { return Find<QLineEdit>(Main(), "txtImportFile")->text(); }

    static QString Native(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

    // Drags `urls` over `target` and drops them: whether the drag was welcomed.
    static bool Drop(QWidget& target, const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        const QPoint at = target.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &enter);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&target, &drop);
        return enter.isAccepted();
    }
};

// Picked in one run, the folder is where the next run's pick opens; the write
// leaves the unsaved field order unsaved; a folder that has gone is not offered.
TEST_F(ImportFileComfortsTest, PickOpensInTheFolderOfTheFilePickedInAnEarlierRun)
{
    Pick(shop.Path() / "files" / "products.txt");
    ASSERT_EQ(openedIn.size(), 1u);
    EXPECT_EQ(openedIn[0], "");
    EXPECT_EQ(ImportFileText(), Native(shop.Path() / "files" / "products.txt"));

    // An unsaved move of the field order is not written by the next pick.
    auto* order = Find<QListWidget>(Main(), "lstFieldsOrder");
    order->setCurrentRow(1);
    Click("cmdOrderUp");
    Pick(shop.Path() / "files" / "more.txt");
    const std::string settings = ReadBytes(shop.Path() / "KVWIZARD.Cfg");
    EXPECT_EQ(settings.substr(0, std::string(kFixtureSettings).size()), kFixtureSettings);

    RestartWizard();
    Pick(shop.Path() / "files" / "products.txt");
    EXPECT_EQ(preselected.back(), "");  // the file itself is remembered within a run only
    EXPECT_EQ(openedIn.back(), Native(shop.Path() / "files"));

    std::filesystem::remove_all(shop.Path() / "files");
    RestartWizard();
    nextChoice = "";
    Click("cmdPickImportFile");
    EXPECT_EQ(openedIn.back(), "");
}

TEST_F(ImportFileComfortsTest, OneDroppedFileBecomesTheImportFileAndOthersAreRefused)
{
    const QUrl products = QUrl::fromLocalFile(Native(shop.Path() / "files" / "products.txt"));
    const QUrl more = QUrl::fromLocalFile(Native(shop.Path() / "files" / "more.txt"));
    struct Case {
        const char* name;
        QList<QUrl> urls;
    };
    const Case refused[] = {
        {"a folder", {QUrl::fromLocalFile(Native(shop.Path() / "files"))}},
        {"two files", {products, more}},
        {"a file that is not local", {QUrl("https://example.com/products.txt")}},
        {"a file that does not exist", {QUrl::fromLocalFile(Native(shop.Path() / "missing.txt"))}},
        {"nothing", {}},
    };
    auto* box = Find<QLineEdit>(Main(), "txtImportFile");
    for (const Case& test : refused) {
        SCOPED_TRACE(test.name);
        EXPECT_FALSE(Drop(*box, test.urls));
        EXPECT_EQ(ImportFileText(), "");
    }

    EXPECT_TRUE(Drop(*Find<QListWidget>(Main(), "lstFieldsOrder"), {products}));
    EXPECT_EQ(ImportFileText(), Native(shop.Path() / "files" / "products.txt"));
    Pick("");  // cancelled: the dropped file is what the dialog preselects
    EXPECT_EQ(preselected.back(), Native(shop.Path() / "files" / "products.txt"));
    EXPECT_EQ(openedIn.back(), Native(shop.Path() / "files"));

    // A dropped file is looked at as a picked one: UTF-8 text is offered for conversion.
    auto* convert = Find<QCheckBox>(Main(), "chkConvertFromUtf8");
    EXPECT_FALSE(convert->isVisibleTo(&Main()));
    WriteBytes(shop.Path() / "files" / "utf8.txt", "C\tT\xC3\xB6pfe\r\n");
    EXPECT_TRUE(Drop(*box, {QUrl::fromLocalFile(Native(shop.Path() / "files" / "utf8.txt"))}));
    EXPECT_TRUE(convert->isVisibleTo(&Main()));
    EXPECT_TRUE(convert->isChecked());
    EXPECT_TRUE(Drop(*box, {products}));
    EXPECT_FALSE(convert->isVisibleTo(&Main()));

    // Only step 1 takes a file.
    MessageBoxAnswerer ok(QMessageBox::Ok);
    Click("cmdImportFile");
    ASSERT_EQ(ShownPage(), "panelStep2");
    EXPECT_FALSE(Drop(Main(), {more}));
    Click("cmdBacktoOne");
    EXPECT_EQ(ImportFileText(), Native(shop.Path() / "files" / "products.txt"));
}

}  // namespace
}  // namespace korvel::test
