/*
 * Maps each view row to a staging grid row and answers every role from that grid row's cells. A
 * view row maps either one past the caption row or through the list of rows with defaults. The row
 * list and the counts are recomputed only in EndGridChange and ShowOnlyRowsWithDefaults, so the
 * grid may change only between BeginGridChange and EndGridChange.
 */
#include "app/staging_grid_model.h"

#include "app/windows_1252.h"
#include "import/cell_explanation.h"
#include "import/defaulted_rows.h"

namespace korvel::app {

StagingGridModel::StagingGridModel(const ImportState& state, QObject* parent)
    : QAbstractTableModel(parent), state_(state), counts_(CountGridRows(state.grid))
{
}

int StagingGridModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Grid row 0 holds the captions, so a grid of 101 rows shows 100 view rows.
    return onlyRowsWithDefaults_ ? static_cast<int>(rowsWithDefaults_.size()) : state_.grid.RowCount() - 1;
}

int StagingGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : StagingGrid::kColumnCount;
}

int StagingGridModel::GridRow(int viewRow) const
{
    // When filtered with rowsWithDefaults_ of {4, 9}, view row 1 is grid row 9. When not filtered,
    // view row 1 is grid row 2.
    return onlyRowsWithDefaults_ ? rowsWithDefaults_[static_cast<std::size_t>(viewRow)] : viewRow + 1;
}

QVariant StagingGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = GridRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return FromWindows1252(state_.grid.Cell(index.column(), row));
    case Qt::ForegroundRole:
        switch (state_.grid.Status(index.column(), row)) {
        case csOmitted:
            return kOmittedColour;
        case csInvalid:
            return kInvalidColour;
        default:
            return kValidColour;
        }
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
        // An empty explanation, as for a value from the file, gives no tooltip at all.
        const std::string explanation = ExplainCell(state_, index.column(), row);
        return explanation.empty() ? QVariant() : QVariant(FromWindows1252(explanation));
    }
    case kCellStatusRole:
        return static_cast<int>(state_.grid.Status(index.column(), row));
    default:
        return {};
    }
}

QVariant StagingGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < StagingGrid::kColumnCount)
        return FromWindows1252(state_.grid.Cell(section, 0));
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags StagingGridModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void StagingGridModel::BeginGridChange()
{
    beginResetModel();
}

void StagingGridModel::EndGridChange()
{
    // The filtered list is rebuilt from the new grid before the reset ends, so views never index
    // rows of the old grid.
    if (onlyRowsWithDefaults_)
        rowsWithDefaults_ = RowsWithDefaults(state_.grid);
    counts_ = CountGridRows(state_.grid);
    endResetModel();
}

void StagingGridModel::ShowOnlyRowsWithDefaults(bool only)
{
    beginResetModel();
    onlyRowsWithDefaults_ = only;
    // Turning the filter off empties the list, because GridRow then ignores it.
    rowsWithDefaults_ = only ? RowsWithDefaults(state_.grid) : std::vector<int>();
    endResetModel();
}

}  // namespace korvel::app
