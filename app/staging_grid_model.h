#pragma once

// The staging grid as the table view sees it: a read-only view over import's
// StagingGrid, asked for the visible cells only, so that a grid of 64000 rows
// opens at once. Grid row 0 (the captions) is the header; grid row r is view
// row r - 1. The text colour of a cell follows its CellStatus.

#include <QAbstractTableModel>
#include <QColor>

#include "import/staging_grid.h"

namespace korvel::app {

inline const QColor kOmittedColour{0, 0, 128};  // navy: the file gave no value
inline const QColor kInvalidColour{128, 0, 0};  // maroon: the file's value was refused
inline const QColor kValidColour{0, 0, 0};

class StagingGridModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit StagingGridModel(const StagingGrid& grid, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    // Qt::DisplayRole: the cell's text; Qt::ForegroundRole: its status colour.
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // Around every change of the grid (an import), so that views forget what they held.
    void BeginGridChange();
    void EndGridChange();

private:
    const StagingGrid& grid_;
};

}  // namespace korvel::app
