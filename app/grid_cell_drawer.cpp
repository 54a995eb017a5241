#include "app/grid_cell_drawer.h"

#include <QFontMetrics>
#include <QPainter>

namespace korvel::app {

void GridCellDrawer::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->fillRect(option.rect, selected ? option.palette.brush(QPalette::Highlight) : QBrush(kCellColour));

    // Line breaks are not interpreted: each CR or LF shows as a blank.
    QString text = index.data(Qt::DisplayRole).toString();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    painter->setPen(index.data(Qt::ForegroundRole).value<QColor>());
    const QFontMetrics metrics(option.font);
    painter->drawText(QPoint(option.rect.left() + 2, option.rect.top() + 2 + metrics.ascent()), text);
    painter->restore();
}

}  // namespace korvel::app
