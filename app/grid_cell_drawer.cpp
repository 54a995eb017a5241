#include "app/grid_cell_drawer.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/staging_grid_model.h"
#include "import/cell_status.h"

namespace korvel::app {
namespace {

constexpr int kMarkSize = 7;

// The ring or the cross, on a patch of the background so that a long text
// running under it cannot hide it.
void DrawStatusMark(QPainter* painter, const QRect& cell, const QBrush& background, int status, QColor colour)
{
    if (status != csOmitted && status != csInvalid)
        return;
    const QRect box = GridCellDrawer::MarkBox(cell);
    painter->fillRect(box.adjusted(-2, -1, 2, 1), background);
    painter->setPen(QPen(colour, 1));
    if (status == csOmitted) {
        painter->drawEllipse(box.adjusted(0, 0, -1, -1));
    } else {
        painter->drawLine(box.topLeft(), box.bottomRight());
        painter->drawLine(box.bottomLeft(), box.topRight());
    }
}

}  // namespace

QRect GridCellDrawer::MarkBox(const QRect& cell)
{
    return QRect(cell.right() - kMarkSize - 2, cell.top() + 4, kMarkSize, kMarkSize);
}

void GridCellDrawer::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    const QBrush background(selected ? kSelectedCellColour : kCellColour);
    painter->fillRect(option.rect, background);

    // Line breaks are not interpreted: each CR or LF shows as a blank.
    QString text = index.data(Qt::DisplayRole).toString();
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    painter->save();
    painter->setClipRect(option.rect);
    painter->setFont(option.font);
    const QColor colour = index.data(Qt::ForegroundRole).value<QColor>();
    painter->setPen(colour);
    const QFontMetrics metrics(option.font);
    painter->drawText(QPoint(option.rect.left() + 2, option.rect.top() + 2 + metrics.ascent()), text);
    DrawStatusMark(painter, option.rect, background, index.data(kCellStatusRole).toInt(), colour);
    painter->restore();
}

}  // namespace korvel::app
