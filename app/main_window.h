#pragma once

// TfrmMain: the wizard's main window. Four pages (start, steps 1 to 3), one
// shown at a time, each a class of its own that owns its controls and its
// logic. The window owns the import's shared state for the whole run, the
// switch between the pages and the dialogs; its handlers call the page that
// owns the work. Whatever a handler throws is shown in an error box and the
// window stays on its page.

#include <QString>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <set>

#include "export/export.h"
#include "import/import_state.h"

class QMimeData;
class QStackedWidget;

namespace korvel::app {

class ReplacedCharacters;
class StagingGridModel;
class StartPage;
class Step1Page;
class Step2Page;
class Step3Page;
class TfrmDefValues;
class TfrmProgress;
class WizardPage;

class TfrmMain : public QWidget {
    Q_OBJECT
public:
    // Chooses a file: its full path, or an empty text when the user cancels.
    // `lastFile` is the file chosen last in this run ("" at first); `folder` the
    // folder of the file picked last in any run, when it still exists ("" else).
    using FileChooser = std::function<QString(QWidget* parent, const QString& lastFile, const QString& folder)>;
    // Chooses a file to write: its full path, or an empty text when the user cancels.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& lastFile)>;

    // FormCreate: loads the field order list from the settings file of
    // `programFolder`, fills the grid's header and the fields-to-replace list.
    TfrmMain(std::filesystem::path programFolder, char decimalSeparator, QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The two windows created after this one. Until this call, no handler may run.
    void SetCompanions(TfrmDefValues& defValues, TfrmProgress& progress);
    // Replaces the open-file dialog behind "&Pick" (tests choose without a dialog).
    void SetImportFileChooser(FileChooser chooser);
    // Replaces the save dialog behind "Save refused values...".
    void SetRefusedValuesFileChooser(SaveFileChooser chooser);
    // Replaces the save dialog behind "Characters Replaced"'s "Save list...".
    void SetReplacedCharactersFileChooser(SaveFileChooser chooser);
    // Replaces the files the export goes through (tests hold the export up).
    void SetExportFileLayer(dbase::FileLayer& files);

protected:
    // Esc presses the Exit button of the page shown.
    void keyPressEvent(QKeyEvent* event) override;
    // While an export runs, the close box is refused: the export ends first.
    void closeEvent(QCloseEvent* event) override;
    // One local file dropped on step 1 becomes the import file, as "&Pick"
    // makes it; a folder or several files are not taken.
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private Q_SLOTS:
    void cmdGotoStep1Click();
    void BitBtn4Click();
    void cmdPickImportFileClick();
    void cmdSetDefaultValuesClick();
    void cmdImportFileClick();
    void cmdBacktoOneClick();
    void cmdGotoStep3Click();
    void cmdSaveRefusedValuesClick();
    void cmdBacktoTwoClick();
    void cmdGotoStep4Click();
    void cmdUndoLastExportClick();
    void cmdSaveSettingsClick();
    void cmdOrderUpClick();
    void cmdOrderDownClick();
    void lstFieldsOrderClick();

private:
    void FormCreate();
    // Shows `page` with the focus on its useful control.
    void ShowPage(WizardPage* page);
    void RunImport();
    // "Characters Replaced" after an import, with its list saved when the user asks.
    void ShowReplacedCharacters(const ReplacedCharacters& replaced);
    // The chosen or dropped file becomes the import file; its folder is where the next pick opens.
    void TakeImportFile(const QString& path);
    // The file a drop would give step 1, or "" when the drop is not taken.
    QString DroppedImportFile(const QMimeData* data) const;
    // The export off the GUI thread with the wizard's controls disabled;
    // "Process Finished" after success, a note after a cancel.
    void RunExport();
    // "Process Finished"'s detail: the counts, and where the backup for undo is.
    static QString ExportSummary(const MergeCounts& counts);

    const std::filesystem::path programFolder_;
    const char decimalSeparator_;
    TfrmDefValues* defValues_ = nullptr;
    TfrmProgress* progress_ = nullptr;
    FileChooser chooseImportFile_;
    QString lastImportFile_;
    SaveFileChooser chooseRefusedValuesFile_;
    QString lastRefusedValuesFile_;
    SaveFileChooser chooseReplacedCharactersFile_;
    QString lastReplacedCharactersFile_;
    dbase::FileLayer* exportFiles_;
    bool exporting_ = false;

    ImportState importState_;
    // The price lists into which this grid was exported: its automatic codes
    // are its own products there now, which a second Finish updates again.
    std::set<int> exportedInto_;
    StagingGridModel* gridModel_ = nullptr;

    QStackedWidget* pages_ = nullptr;
    StartPage* panelStart = nullptr;
    Step1Page* panelStep1 = nullptr;
    Step2Page* panelStep2 = nullptr;
    Step3Page* panelStep3 = nullptr;
};

}  // namespace korvel::app
