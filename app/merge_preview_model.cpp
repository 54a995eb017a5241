#include "app/merge_preview_model.h"

#include "app/windows_1252.h"

namespace korvel::app {
namespace {

constexpr int kColumnCount = 4;  // code, column, old, new

}  // namespace

int MergePreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(changes_.size());
}

int MergePreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant MergePreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole || index.row() >= rowCount())
        return {};
    const FieldChange& change = changes_[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0: return FromWindows1252(change.code);
    case 1: return FromWindows1252(change.column);
    case 2: return FromWindows1252(change.before);
    case 3: return FromWindows1252(change.after);
    default: return {};
    }
}

QVariant MergePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0: return tr("Code");
    case 1: return tr("Column");
    case 2: return tr("Old");
    case 3: return tr("New");
    default: return {};
    }
}

Qt::ItemFlags MergePreviewModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void MergePreviewModel::SetChanges(std::vector<FieldChange> changes)
{
    beginResetModel();
    changes_ = std::move(changes);
    endResetModel();
}

}  // namespace korvel::app
