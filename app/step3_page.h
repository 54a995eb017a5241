#pragma once

// Step 3, panelStep3: the price list to export into, the fields to replace in
// its existing records, the merge preview of what "&Finish" would do, "&Undo
// Last Export", "&Previous" and "&Finish". The page asks Finish's questions
// and makes the export's request; TfrmMain runs the export.

#include <QString>

#include <array>
#include <filesystem>
#include <memory>
#include <set>

#include "app/wizard_page.h"
#include "catalogue/catalogue.h"
#include "export/export.h"
#include "export/merge_plan.h"
#include "import/import_state.h"

class QLabel;
class QListWidget;
class QTableView;

namespace korvel::app {

class MergePreviewModel;
class MergePreviewRunner;
class StagingGridModel;

class Step3Page : public WizardPage {
    Q_OBJECT
public:
    // The page works on the window's import state, shown by `gridModel`, and
    // reads `exportedInto`, the price lists this grid was exported into; all
    // three outlive the page.
    Step3Page(std::filesystem::path programFolder, char decimalSeparator, ImportState& importState,
              StagingGridModel& gridModel, const std::set<int>& exportedInto);

    // The price lists to choose from (never "&Finish", which Enter would press).
    QWidget* UsefulControl() const override;

    // The 30 field captions in catalogue order, all ticked.
    void ListFieldsToReplace();
    // Before the page is shown for the grid: the price lists, the first one
    // chosen, and the fields the last import filled from defaults only marked.
    void ShowPriceListsAndFileFields();

    // Before Finish: asks about what the export would overwrite that the user
    // may not mean to, and renumbers automatic codes when asked. False when
    // the user goes back to page 3 instead.
    bool ConfirmOverwrites();
    // The export's request from the page's choices.
    ExportRequest MakeExportRequest() const;
    // The price list chosen: its position among the price lists, and its name.
    int ChosenPosition() const;
    QString ChosenName() const;

    // Page 3's merge preview for the chosen price list and ticks; only while
    // page 3 is shown, so that filling its lists does not run it. The plan is
    // worked out on a worker thread; the page says so meanwhile.
    void RefreshMergePreview();
    // Stops the plan being worked out; nothing comes back for it.
    void StopMergePreview();

    // Made by the page; TfrmMain connects them to its handlers.
    QPushButton* cmdUndoLastExport = nullptr;
    QPushButton* cmdBacktoTwo = nullptr;
    QPushButton* cmdGotoStep4 = nullptr;

private Q_SLOTS:
    void cmdTickFileFieldsClick();
    void cmdSelectAllFieldsClick();
    void cmdSelectNoFieldsClick();
    void ShowMergePlan(const std::shared_ptr<korvel::MergePlan>& plan);
    void ShowMergePlanFailure(const QString& message);

private:
    // Sets the ticks of the fields to replace, with one preview afterwards.
    void SetReplaceTicks(const std::array<bool, kFieldCount>& ticks);
    // Marks the fields that the last import filled from defaults only.
    void MarkFieldsNotInFile();

    const std::filesystem::path programFolder_;
    const char decimalSeparator_;
    ImportState& importState_;
    StagingGridModel& gridModel_;
    const std::set<int>& exportedInto_;
    // The fields that the last import took from its file (SuppliedFields), as the page was entered.
    std::array<bool, kFieldCount> suppliedFields_{};
    MergePreviewModel* previewModel_ = nullptr;
    MergePreviewRunner* previewRunner_ = nullptr;

    QListWidget* lstKorvel = nullptr;
    QListWidget* lstFieldsReplace = nullptr;
    QPushButton* cmdTickFileFields = nullptr;
    QPushButton* cmdSelectAllFields = nullptr;
    QPushButton* cmdSelectNoFields = nullptr;
    QLabel* lblMergePreview = nullptr;
    QTableView* grdMergePreview = nullptr;
};

}  // namespace korvel::app
