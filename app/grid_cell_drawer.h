#pragma once

// Draws one cell of the staging grid: the silver or light selection background, then
// the text in its status colour (also on selected rows) from 2 pixels in, on
// one line, cut at the cell's edge. A defaulted cell also carries a small mark
// at its right end, a ring for a value the file did not give and a cross for a
// refused one, so that the colour is not the only sign.

#include <QStyledItemDelegate>

namespace korvel::app {

inline const QColor kCellColour{192, 192, 192};  // silver
inline const QColor kLineColour{128, 128, 128};  // gray
// Selected rows: light, so that navy, maroon and black text stay readable on
// it (the system's highlight is often dark blue, on which navy vanishes).
inline const QColor kSelectedCellColour{200, 220, 255};

class GridCellDrawer : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The box of a cell's mark.
    static QRect MarkBox(const QRect& cell);
};

}  // namespace korvel::app
