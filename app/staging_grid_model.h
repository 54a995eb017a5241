#pragma once

// The staging grid as the table view sees it: a read-only view over import's
// StagingGrid, asked for the visible cells only, so that a grid of 64000 rows
// opens at once. Grid row 0 (the captions) is the header; grid row r is view
// row r - 1, unless the view shows only the rows with defaults. The text colour
// of a cell follows its CellStatus; a defaulted cell says why in its tooltip.

#include <QAbstractTableModel>
#include <QColor>

#include <vector>

#include "import/defaulted_rows.h"
#include "import/import_state.h"

namespace korvel::app {

inline const QColor kOmittedColour{0, 0, 128};  // navy: the file gave no value
inline const QColor kInvalidColour{128, 0, 0};  // maroon: the file's value was refused
inline const QColor kValidColour{0, 0, 0};

// The cell's CellStatus as an int, for the cell drawer's mark.
inline constexpr int kCellStatusRole = Qt::UserRole;

class StagingGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StagingGridModel(const ImportState& state, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole: the cell's text; Qt::ForegroundRole: its status colour;
    // Qt::ToolTipRole and Qt::AccessibleDescriptionRole: why it shows a default
    // (none for a value from the file); kCellStatusRole: its status.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Around every change of the grid (an import), so that views forget what they held.
    void BeginGridChange();
    void EndGridChange();

    // Shows only the rows with a refused or defaulted value, or every row again.
    void ShowOnlyRowsWithDefaults(bool only);
    bool ShowsOnlyRowsWithDefaults() const { return onlyRowsWithDefaults_; }

    // The grid's data rows as of the last change.
    const GridRowCounts& Counts() const { return counts_; }

private:
    int GridRow(int viewRow) const;

    const ImportState& state_;
    bool onlyRowsWithDefaults_ = false;
    std::vector<int> rowsWithDefaults_;  // the grid rows shown while onlyRowsWithDefaults_
    GridRowCounts counts_;
};

}  // namespace korvel::app
