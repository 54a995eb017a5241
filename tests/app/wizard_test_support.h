#pragma once

// A fixture shop and a started wizard over it, with the import file chooser
// replaced by a queue of answers.

#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/wizard_windows.h"
#include "app_test_support.h"
#include "catalogue/catalogue.h"

namespace korvel::test {

// Six slots: Code, Category, Buy Price (unticked), Short Desc, N Special, Tax Rate.
inline constexpr const char* kFixtureSettings =
    "[FieldsOrder]\r\nFields=6\r\n"
    "num0=0\r\nchk0=1\r\nnum1=1\r\nchk1=1\r\nnum2=3\r\nchk2=0\r\n"
    "num3=2\r\nchk3=1\r\nnum4=8\r\nchk4=1\r\nnum5=4\r\nchk5=1\r\n";

// kFixtureSettings after a pick of a file in `folder`, which the settings
// file remembers on its own; nothing else is written.
inline std::string FixtureSettingsAfterAPickIn(const std::filesystem::path& folder)
{
    return std::string(kFixtureSettings) + "[Import File]\r\nLastFolder=\"" + folder.string() + "\"\r\n";
}

// The six slots of kFixtureSettings, then every other field unticked, so that
// each cell of a row holds a value the price list takes.
inline std::string SettingsNamingEveryField()
{
    std::vector<std::pair<int, bool>> slots{{0, true}, {1, true}, {3, false}, {2, true}, {8, true}, {4, true}};
    for (int field = 0; field < kFieldCount; ++field)
        if (std::none_of(slots.begin(), slots.end(), [field](const auto& slot) { return slot.first == field; }))
            slots.push_back({field, false});
    std::string text = "[FieldsOrder]\r\nFields=" + std::to_string(slots.size()) + "\r\n";
    for (std::size_t i = 0; i < slots.size(); ++i)
        text += "num" + std::to_string(i) + "=" + std::to_string(slots[i].first) + "\r\nchk" + std::to_string(i) +
                "=" + (slots[i].second ? "1" : "0") + "\r\n";
    return text;
}

class WizardTest : public ::testing::Test {
protected:
    void StartWizard() { StartWizard(shop.Path()); }
    void StartWizard(const std::filesystem::path& programFolder)
    {
        windows = std::make_unique<app::WizardWindows>(programFolder, '.');
        windows->frmMain.SetImportFileChooser([this](QWidget*, const QString& lastFile, const QString& folder) {
            preselected.push_back(lastFile);
            openedIn.push_back(folder);
            return nextChoice;
        });
        windows->frmMain.show();
    }

    app::TfrmMain& Main() { return windows->frmMain; }

    // The one page shown, by name; "" when none or several are.
    QString ShownPage()
    {
        QString shown;
        for (const char* name : {"panelStart", "panelStep1", "panelStep2", "panelStep3"}) {
            if (!Find<QWidget>(Main(), name)->isVisible())
                continue;
            if (!shown.isEmpty())
                return "";
            shown = name;
        }
        return shown;
    }

    // Presses the button `name` of the page shown.
    void Click(const char* name)
    {
        QWidget* page = Find<QWidget>(Main(), ShownPage().toLatin1().constData());
        ASSERT_NE(page, nullptr);
        auto* button = Find<QPushButton>(*page, name);
        ASSERT_NE(button, nullptr);
        button->click();
    }

    // The model of step 2's grid.
    QAbstractItemModel* Grid() { return Find<QTableView>(Main(), "grdImport")->model(); }

    // Chooses `file` with "&Pick" on step 1.
    void Pick(const std::filesystem::path& file)
    {
        nextChoice = QString::fromStdString(file.string());
        Click("cmdPickImportFile");
    }

    // Chooses `file` with "&Pick" and presses "&Import", answering every box with OK.
    std::vector<QString> PickAndImport(const std::filesystem::path& file)
    {
        Pick(file);
        MessageBoxAnswerer answerer(QMessageBox::Ok);
        Click("cmdImportFile");
        return answerer.Texts();
    }

    // "&Begin", "&Import" of products.txt in `programFolder`, "&Next", with no box shown.
    void ImportAndGoToStep3(const std::filesystem::path& programFolder)
    {
        StartWizard(programFolder);
        Click("cmdGotoStep1");
        ASSERT_TRUE(PickAndImport(programFolder / "products.txt").empty());
        ASSERT_EQ(ShownPage(), "panelStep2");
        MessageBoxAnswerer none(QMessageBox::Ok);
        Click("cmdGotoStep3");
        ASSERT_EQ(ShownPage(), "panelStep3");
        ASSERT_TRUE(none.seen.empty());
    }

    ScratchFolder shop;
    std::unique_ptr<app::WizardWindows> windows;
    QString nextChoice;                 // what the file chooser answers next
    std::vector<QString> preselected;   // what it was offered each time
    std::vector<QString> openedIn;      // the folder it was to open in each time
};

}  // namespace korvel::test
