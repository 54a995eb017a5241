#include "app/staging_grid_model.h"

#include "app/windows_1252.h"

namespace korvel::app {

StagingGridModel::StagingGridModel(const StagingGrid& grid, QObject* parent)
    : QAbstractTableModel(parent), grid_(grid)
{
}

int StagingGridModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_.RowCount() - 1;
}

int StagingGridModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : StagingGrid::kColumnCount;
}

QVariant StagingGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return FromWindows1252(grid_.Cell(index.column(), row));
    case Qt::ForegroundRole:
        switch (grid_.Status(index.column(), row)) {
        case csOmitted:
            return kOmittedColour;
        case csInvalid:
            return kInvalidColour;
        default:
            return kValidColour;
        }
    default:
        return {};
    }
}

QVariant StagingGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < StagingGrid::kColumnCount)
        return FromWindows1252(grid_.Cell(section, 0));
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
    endResetModel();
}

}  // namespace korvel::app
