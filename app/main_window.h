#pragma once

// TfrmMain: the wizard's main window. Four pages (start, steps 1 to 3), one
// shown at a time; the field order list, the staging grid and the fields to
// replace. It owns the import's shared state for the whole run. Handlers read
// the widgets, call the core and show what came back; whatever a handler
// throws is shown in an error box and the window stays on its page.

#include <QString>
#include <QWidget>

#include <array>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "export/export.h"
#include "export/merge_plan.h"
#include "import/field_order_from_header.h"
#include "import/import_state.h"
#include "import/text_encoding.h"
#include "settings/field_order.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMimeData;
class QPushButton;
class QStackedWidget;
class QTableView;

namespace korvel::app {

class MergePreviewModel;
class MergePreviewRunner;
class ReplacedCharacters;
class StagingGridModel;
class TfrmDefValues;
class TfrmProgress;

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
    void chkOnlyDefaultedRowsClick(bool checked);
    void cmdSaveRefusedValuesClick();
    void cmdBacktoTwoClick();
    void cmdGotoStep4Click();
    void cmdTickFileFieldsClick();
    void cmdSelectAllFieldsClick();
    void cmdSelectNoFieldsClick();
    void cmdUndoLastExportClick();
    void cmdSaveSettingsClick();
    void cmdOrderUpClick();
    void cmdOrderDownClick();
    void lstFieldsOrderClick();
    void cmdOrderFromHeaderClick();

private:
    void FormCreate();
    QWidget* MakeStartPage();
    QWidget* MakeStep1Page();
    QWidget* MakeStep2Page();
    QWidget* MakeStep3Page();
    QPushButton* MakeExitButton(const char* name);
    // Shows `page` with the focus on its useful control.
    void ShowPage(QWidget* page);
    // What a user of `page` is most likely to act on first: "&Begin"; "&Pick"
    // until a file is chosen, then "&Import"; the grid to look through; the
    // price lists to choose from (never "&Finish", which Enter would press).
    QWidget* UsefulControl(const QWidget* page) const;
    void RunImport();
    // "Characters Replaced" after an import, with its list saved when the user asks.
    void ShowReplacedCharacters(const ReplacedCharacters& replaced);
    // "Save refused values..." is offered when the last import refused a value.
    void UpdateSaveRefusedValuesButton();
    // Page 2's status line: the rows, those with refused or defaulted values,
    // and what the filter shows.
    void UpdateGridStatus();
    // The chosen or dropped file becomes the import file; its folder is where the next pick opens.
    void TakeImportFile(const QString& path);
    // The file a drop would give step 1, or "" when the drop is not taken.
    QString DroppedImportFile(const QMimeData* data) const;
    // The export off the GUI thread with the wizard's controls disabled;
    // "Process Finished" after success, a note after a cancel.
    void RunExport();
    // "Process Finished"'s detail: the counts, and where the backup for undo is.
    static QString ExportSummary(const MergeCounts& counts);

    // Before Finish: asks about what the export would overwrite that the user
    // may not mean to, and renumbers automatic codes when asked. False when
    // the user goes back to page 3 instead.
    bool ConfirmOverwrites();
    // Sets the ticks of the fields to replace, with one preview afterwards.
    void SetReplaceTicks(const std::array<bool, kFieldCount>& ticks);
    // Marks on page 3 the fields that the last import filled from defaults only.
    void MarkFieldsNotInFile();

    // The export's request from page 3's choices.
    ExportRequest MakeExportRequest() const;
    // Page 3's merge preview for the chosen price list and ticks; only while
    // page 3 is shown, so that filling its lists does not run it. The plan is
    // worked out on a worker thread; the page says so meanwhile.
    void RefreshMergePreview();
    void ShowMergePlan(const std::shared_ptr<MergePlan>& plan);
    void ShowMergePlanFailure(const QString& message);
    // "Order from &Header"'s question: what each column of the header matched or why it is skipped.
    static QString DescribeOrderFromHeader(const std::vector<HeaderColumn>& columns);
    // "Order from &Header" is offered for a chosen file whose first line is headers.
    void UpdateOrderFromHeaderButton();
    // Offers "Convert from UTF-8", ticked, for a chosen file that looks like UTF-8;
    // hides it, unticked, for any other file.
    void DetectImportFileEncoding();
    // How the import reads the chosen file's bytes: as the check box says.
    TextEncoding ImportEncoding() const;

    // The field order list as the widget shows it, and back.
    FieldOrder ReadFieldOrder() const;
    void ShowFieldOrder(const FieldOrder& order);
    void UpdateOrderButtons();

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
    // The fields that the last import took from its file (SuppliedFields), as page 3 was entered.
    std::array<bool, kFieldCount> suppliedFields_{};
    // The price lists into which this grid was exported: its automatic codes
    // are its own products there now, which a second Finish updates again.
    std::set<int> exportedInto_;
    StagingGridModel* gridModel_ = nullptr;
    MergePreviewModel* previewModel_ = nullptr;
    MergePreviewRunner* previewRunner_ = nullptr;

    QStackedWidget* pages_ = nullptr;
    QWidget* panelStart = nullptr;
    QWidget* panelStep1 = nullptr;
    QWidget* panelStep2 = nullptr;
    QWidget* panelStep3 = nullptr;
    QPushButton* BitBtn4 = nullptr;
    QPushButton* BitBtn8 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    QPushButton* BitBtn3 = nullptr;
    QPushButton* cmdGotoStep1 = nullptr;
    QListWidget* lstFieldsOrder = nullptr;
    QPushButton* cmdOrderUp = nullptr;
    QPushButton* cmdOrderDown = nullptr;
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdOrderFromHeader = nullptr;
    QLineEdit* txtImportFile = nullptr;
    QPushButton* cmdPickImportFile = nullptr;
    QLabel* lblUtf8Detected = nullptr;
    QCheckBox* chkConvertFromUtf8 = nullptr;
    QCheckBox* chkFirstLine = nullptr;
    QPushButton* cmdSetDefaultValues = nullptr;
    QPushButton* cmdImportFile = nullptr;
    QTableView* grdImport = nullptr;
    QLabel* lblGridStatus = nullptr;
    QCheckBox* chkOnlyDefaultedRows = nullptr;
    QPushButton* cmdSaveRefusedValues = nullptr;
    QPushButton* cmdBacktoOne = nullptr;
    QPushButton* cmdGotoStep3 = nullptr;
    QListWidget* lstKorvel = nullptr;
    QListWidget* lstFieldsReplace = nullptr;
    QPushButton* cmdTickFileFields = nullptr;
    QPushButton* cmdSelectAllFields = nullptr;
    QPushButton* cmdSelectNoFields = nullptr;
    QPushButton* cmdUndoLastExport = nullptr;
    QLabel* lblMergePreview = nullptr;
    QTableView* grdMergePreview = nullptr;
    QPushButton* cmdBacktoTwo = nullptr;
    QPushButton* cmdGotoStep4 = nullptr;
};

}  // namespace korvel::app
