#include "app/merge_preview_model.h"

#include <string_view>

#include "app/windows_1252.h"
#include "catalogue/catalogue.h"
#include "common/ascii_case.h"

namespace korvel::app {
namespace {

constexpr int kColumnCount = 4;  // code, field, old, new

}  // namespace

int MergePreviewModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(changes_.size());
}

int MergePreviewModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : kColumnCount;
}

QString MergePreviewModel::ColumnCaption(const std::string& column)
{
    for (int field = 0; field < kFieldCount; ++field)
        if (EqualIgnoringAsciiCase(Db_Fields[field].FieldName, column))
            return FromWindows1252(Db_Fields[field].Caption);
    return FromWindows1252(column);  // a column of the price list beyond the 30
}

QVariant MergePreviewModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FieldChange& change = changes_[static_cast<std::size_t>(index.row())];
    QString text;
    switch (index.column()) {
    case 0: text = FromWindows1252(change.code); break;
    case 1: text = ColumnCaption(change.column); break;
    case 2: text = FromWindows1252(change.before); break;
    case 3: text = FromWindows1252(change.after); break;
    default: return {};
    }
    switch (role) {
    case Qt::DisplayRole:
        // One line per change: a memo's line breaks show as blanks; the view elides what does not fit.
        return QString(text).replace(QLatin1String("\r\n"), QLatin1String(" ")).replace('\r', ' ').replace('\n', ' ');
    case Qt::ToolTipRole:
        // The whole value, line breaks and all, for a cell the view cuts short.
        return text.isEmpty() ? QVariant() : QVariant(text);
    default:
        return {};
    }
}

QVariant MergePreviewModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case 0: return tr("Code");
    case 1: return tr("Field");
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
