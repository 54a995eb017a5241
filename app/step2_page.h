#pragma once

// Step 2, panelStep2: the staging grid as the last import left it, its status
// line, the filter to the rows with refused or defaulted values, "&Save
// refused values...", "&Previous" and "&Next". The page shows the window's
// import state; it changes nothing in it.

#include "app/wizard_page.h"
#include "import/import_state.h"

class QCheckBox;
class QLabel;
class QTableView;

namespace korvel::app {

class StagingGridModel;

class Step2Page : public WizardPage {
    Q_OBJECT
public:
    // The grid shows `gridModel`, a view of `importState`; both outlive the page.
    Step2Page(StagingGridModel& gridModel, const ImportState& importState);

    // The grid, to look through.
    QWidget* UsefulControl() const override;

    // After each change of the grid: the status line, and "&Save refused
    // values..." offered when the last import refused a value.
    void ShowGridChanged();

    // Made by the page; TfrmMain connects them to its handlers.
    QPushButton* cmdSaveRefusedValues = nullptr;
    QPushButton* cmdBacktoOne = nullptr;
    QPushButton* cmdGotoStep3 = nullptr;

private Q_SLOTS:
    void chkOnlyDefaultedRowsClick(bool checked);

private:
    // The rows, those with refused or defaulted values, and what the filter shows.
    void UpdateGridStatus();

    StagingGridModel& gridModel_;
    const ImportState& importState_;

    QTableView* grdImport = nullptr;
    QLabel* lblGridStatus = nullptr;
    QCheckBox* chkOnlyDefaultedRows = nullptr;
};

}  // namespace korvel::app
