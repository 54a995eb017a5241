#pragma once

// The fields an export would change, as page 3's preview table shows them:
// one row per changed field (code, field caption, old value, new value),
// read-only. Values show on one line and the full value is the tooltip.
// It asks for the visible rows only, so a plan of many thousand changes shows
// at once.

#include <QAbstractTableModel>

#include <string>
#include <vector>

#include "export/merge_plan.h"

namespace korvel::app {

class MergePreviewModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void SetChanges(std::vector<FieldChange> changes);

    // A table column as the user knows it: the caption of the catalogue field
    // it holds ("Buy Price" for BUYPRICE), or its own name.
    static QString ColumnCaption(const std::string& column);

private:
    std::vector<FieldChange> changes_;
};

}  // namespace korvel::app
