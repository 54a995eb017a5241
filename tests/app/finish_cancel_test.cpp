// "&Finish" runs the export off the GUI thread: the wizard's controls are
// disabled meanwhile, an export that runs long shows its progress with Cancel,
// Cancel leaves the price list as it was, and past the commit it is refused.

#include <QCoreApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <condition_variable>
#include <functional>
#include <mutex>

#include "../export/export_fixture.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

using korvel::test::MakeProduct;
using korvel::test::Shop;

// The real files, but the first Open or Remove that `holdAt` names waits on
// the export's thread until the test releases it, so that the export is still
// running when the test looks at the window.
class HeldFileLayer final : public dbase::FileLayer {
public:
    using Call = std::function<bool(std::string_view operation, const std::filesystem::path& path)>;
    explicit HeldFileLayer(Call holdAt) : holdAt_(std::move(holdAt)) {}

    void Release()
    {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

    std::unique_ptr<dbase::File> Open(const std::filesystem::path& path, dbase::OpenMode mode) override
    {
        HoldIfNamed("Open", path);
        return base_.Open(path, mode);
    }
    bool Exists(const std::filesystem::path& path) override { return base_.Exists(path); }
    void Rename(const std::filesystem::path& from, const std::filesystem::path& to) override
    {
        HoldIfNamed("Rename", to);
        base_.Rename(from, to);
    }
    void Remove(const std::filesystem::path& path) override
    {
        HoldIfNamed("Remove", path);
        base_.Remove(path);
    }
    std::vector<std::string> ListFolder(const std::filesystem::path& folder) override
    {
        return base_.ListFolder(folder);
    }
    dbase::PathKind KindOf(const std::filesystem::path& path) override { return base_.KindOf(path); }
    bool CreateFolder(const std::filesystem::path& folder) override { return base_.CreateFolder(folder); }
    bool RemoveEmptyFolder(const std::filesystem::path& folder) override { return base_.RemoveEmptyFolder(folder); }
    void SyncFolder(const std::filesystem::path& folder) override { base_.SyncFolder(folder); }
    std::filesystem::path RealPath(const std::filesystem::path& path) override { return base_.RealPath(path); }

private:
    void HoldIfNamed(std::string_view operation, const std::filesystem::path& path)
    {
        std::unique_lock lock(mutex_);
        if (held_ || !holdAt_(operation, path))
            return;
        held_ = true;
        changed_.wait(lock, [this] { return released_; });
    }

    dbase::FileLayer& base_ = dbase::RealFileLayer();
    Call holdAt_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool released_ = false;
};

class FinishCancelTest : public WizardTest {
protected:
    void SetUp() override
    {
        host.Seed({MakeProduct("HAM-01"), MakeProduct("KEEP")});
        WriteBytes(host.Root() / "KVWIZARD.Cfg", SettingsNamingEveryField());
        WriteBytes(host.Root() / "products.txt", "HAM-01\tTools\tNew Hammer\tx\t17.5\r\nNEW\tGarden\tRake\t\t5\r\n");
        ImportAndGoToStep3(host.Root());
    }

    // Presses "&Finish" and, once the export's progress window shows, runs
    // `whileShown` (from inside the export's wait); answers every box with OK.
    std::vector<QString> FinishWhileShown(HeldFileLayer& files, const std::function<void(QWidget&)>& whileShown)
    {
        Main().SetExportFileLayer(files);
        shownWindow = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* window = Main().findChild<QWidget*>("frmExportProgress");
            if (shownWindow || window == nullptr || !window->isVisible())
                return;
            shownWindow = true;
            whileShown(*window);
        });
        poll.start(5);
        // Should the window never show, the export goes on and the test fails instead of hanging.
        QTimer safety;
        safety.setSingleShot(true);
        QObject::connect(&safety, &QTimer::timeout, [&files] { files.Release(); });
        safety.start(10000);
        MessageBoxAnswerer ok(QMessageBox::Ok, QMessageBox::Yes);
        Click("cmdGotoStep4");
        Main().SetExportFileLayer(dbase::RealFileLayer());
        return ok.Texts();
    }

    Shop host;
    bool shownWindow = false;
};

TEST_F(FinishCancelTest, CancelDuringALongExportLeavesThePriceListAsItWasAndStaysOnStep3)
{
    const auto before = host.Files(0);
    struct Way {
        const char* name;
        std::function<void(QWidget& window)> cancel;
    };
    const Way ways[] = {
        {"Cancel", [](QWidget& window) { Find<QPushButton>(window, "cmdCancelExport")->click(); }},
        {"Esc", [](QWidget& window) { QTest::keyClick(&window, Qt::Key_Escape); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        HeldFileLayer held([](std::string_view operation, const std::filesystem::path&) { return operation == "Open"; });
        bool controlsDisabled = false;
        const std::vector<QString> texts = FinishWhileShown(held, [&](QWidget& window) {
            controlsDisabled = !Find<QWidget>(Main(), "cmdGotoStep4")->isEnabled() &&
                               !Find<QWidget>(Main(), "BitBtn3")->isEnabled() &&
                               !Find<QWidget>(Main(), "lstFieldsReplace")->isEnabled();
            EXPECT_FALSE(Main().close());  // the close box waits for the export
            auto* cancel = Find<QPushButton>(window, "cmdCancelExport");
            EXPECT_TRUE(cancel->isEnabled());
            way.cancel(window);
            EXPECT_FALSE(cancel->isEnabled());
            held.Release();
        });

        EXPECT_TRUE(shownWindow);
        EXPECT_TRUE(controlsDisabled);
        EXPECT_EQ(texts, std::vector<QString>{"Export cancelled; the price list is unchanged"});
        EXPECT_TRUE(Main().isVisible());
        EXPECT_EQ(ShownPage(), "panelStep3");
        EXPECT_TRUE(Find<QWidget>(Main(), "cmdGotoStep4")->isEnabled());
        EXPECT_EQ(host.Files(0), before);
    }

    MessageBoxAnswerer ok(QMessageBox::Ok, QMessageBox::Yes);
    Click("cmdGotoStep4");
    EXPECT_EQ(ok.Texts(), std::vector<QString>{"Process Finished"});
    EXPECT_EQ(host.Read(0).size(), 3u);
}

TEST_F(FinishCancelTest, PastTheCommitCancelIsNoLongerOfferedAndTheExportEnds)
{
    // Keeping the merge's journal for undoing it comes after the merge has committed.
    HeldFileLayer held([](std::string_view operation, const std::filesystem::path& path) {
        return operation == "Rename" && path.filename() == "undo.jnl";
    });
    bool cancelOffered = true;
    int percent = -1;
    const std::vector<QString> texts = FinishWhileShown(held, [&](QWidget& window) {
        auto* cancel = Find<QPushButton>(window, "cmdCancelExport");
        // The export told the window before it reached the held call; let that through.
        QCoreApplication::processEvents();
        cancelOffered = cancel->isEnabled();
        percent = Find<QProgressBar>(window, "progExport")->value();
        QTest::keyClick(&window, Qt::Key_Escape);  // asks for nothing any more
        held.Release();
    });

    EXPECT_TRUE(shownWindow);
    EXPECT_FALSE(cancelOffered);
    EXPECT_GE(percent, 100 * (kExportStepCount - 1) / kExportStepCount) << "in the export's last step";
    EXPECT_EQ(texts, std::vector<QString>{"Process Finished"});
    const auto records = host.Read(0);
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(records.at("HAM-01").at("PRODUCT"), "New Hammer");
}

// The undo runs off the GUI thread too: the window keeps turning, its
// controls are disabled, the close box waits, and the progress window offers
// no Cancel, since an undo cannot be stopped half way.
TEST_F(FinishCancelTest, UndoRunsOffTheGuiThreadWithProgressAndNoCancel)
{
    const auto before = host.Files(0);
    {
        MessageBoxAnswerer closeBox(QMessageBox::NoButton, QMessageBox::Yes);  // stays on page 3
        Click("cmdGotoStep4");
    }
    ASSERT_NE(host.Files(0), before);

    HeldFileLayer held([](std::string_view operation, const std::filesystem::path& path) {
        return operation == "Open" && path.filename() == "undo.jnl";
    });
    Main().SetExportFileLayer(held);
    bool controlsDisabled = false;
    bool cancelOffered = true;
    QString title;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* window = Main().findChild<QWidget*>("frmExportProgress");
        if (shownWindow || window == nullptr || !window->isVisible())
            return;
        shownWindow = true;
        title = window->windowTitle();
        controlsDisabled = !Find<QWidget>(Main(), "cmdUndoLastExport")->isEnabled() &&
                           !Find<QWidget>(Main(), "BitBtn3")->isEnabled();
        cancelOffered = Find<QPushButton>(*window, "cmdCancelExport")->isEnabled();
        EXPECT_FALSE(Main().close());
        held.Release();
    });
    poll.start(5);
    QTimer safety;
    safety.setSingleShot(true);
    QObject::connect(&safety, &QTimer::timeout, [&held] { held.Release(); });
    safety.start(10000);
    MessageBoxAnswerer yes(QMessageBox::Yes);
    Click("cmdUndoLastExport");
    Main().SetExportFileLayer(dbase::RealFileLayer());

    EXPECT_TRUE(shownWindow);
    EXPECT_EQ(title, "Undoing the last export");
    EXPECT_TRUE(controlsDisabled);
    EXPECT_FALSE(cancelOffered);
    EXPECT_EQ(yes.Texts(), (std::vector<QString>{"Undo the last export into Main?", "Last export undone"}));
    EXPECT_TRUE(Find<QWidget>(Main(), "cmdUndoLastExport")->isEnabled());
    EXPECT_EQ(host.Files(0), before);
}

}  // namespace
}  // namespace korvel::test
