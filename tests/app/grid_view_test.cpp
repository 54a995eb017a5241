// The staging grid's model and cell drawing, and the progress window's gauge.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QProgressBar>
#include <QStyleOptionViewItem>
#include <QWindow>

#include "app/design_fonts.h"
#include "app/grid_cell_drawer.h"
#include "app/progress_window.h"
#include "app/staging_grid_model.h"

namespace korvel::test {
namespace {

using app::GridCellDrawer;
using app::StagingGridModel;

TEST(StagingGridModelTest, ShowsEveryRowOfAVeryLargeGridWithoutCopyingIt)
{
    ImportState state;
    StagingGrid& grid = state.grid;
    grid.SetRowCount(200001);
    grid.SetCell(29, 200000, "last");
    grid.SetStatus(29, 200000, csInvalid);
    StagingGridModel model(state);
    EXPECT_EQ(model.rowCount(), 200000);
    EXPECT_EQ(model.columnCount(), 30);
    EXPECT_EQ(model.index(199999, 29).data().toString(), "last");
    EXPECT_EQ(model.index(199999, 29).data(Qt::ForegroundRole).value<QColor>(), app::kInvalidColour);
    EXPECT_FALSE(model.flags(model.index(0, 0)).testFlag(Qt::ItemIsEditable));

    // Rows hidden by a smaller row count keep their cells, as the grid does.
    model.BeginGridChange();
    grid.SetRowCount(2);
    model.EndGridChange();
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(grid.Cell(29, 200000), "last");
}

// Paints cell (0, 0) of a one-cell grid into an image and returns it.
QImage PaintCell(std::string_view text, CellStatus status, bool selected, QSize size, int fontPixels = 11)
{
    ImportState state;
    state.grid.SetCell(0, 1, text);
    state.grid.SetStatus(0, 1, status);
    StagingGridModel model(state);
    GridCellDrawer drawer;
    QStyleOptionViewItem option;
    option.rect = QRect(QPoint(0, 0), size);
    option.font = app::SansSerifFont(fontPixels, fontPixels > 11);
    option.palette.setColor(QPalette::Highlight, QColor(0, 255, 0));
    option.palette.setColor(QPalette::HighlightedText, QColor(255, 255, 255));
    if (selected)
        option.state |= QStyle::State_Selected;
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    drawer.paint(&painter, option, model.index(0, 0));
    return image;
}

// The bounding box of the pixels in neither background colour.
QRect TextBox(const QImage& image, QColor background)
{
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

int CountPixels(const QImage& image, QColor colour)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += image.pixelColor(x, y) == colour;
    return count;
}

TEST(GridCellDrawerTest, TextTakesItsStatusColourAlsoOnSelectedRows)
{
    struct Case {
        CellStatus status;
        bool selected;
        QColor background;
        QColor ink;
    };
    for (const Case& c : {Case{csOmitted, false, app::kCellColour, app::kOmittedColour},
                          Case{csOmitted, true, app::kSelectedCellColour, app::kOmittedColour},
                          Case{csInvalid, true, app::kSelectedCellColour, app::kInvalidColour},
                          Case{csValid, true, app::kSelectedCellColour, app::kValidColour}}) {
        // A large bold font, so that some glyph pixels are solid, not blended with the background.
        const QImage image = PaintCell("WWWW", c.status, c.selected, QSize(120, 40), 30);
        EXPECT_EQ(image.pixelColor(0, 0), c.background) << int(c.status);
        EXPECT_EQ(image.pixelColor(119, 39), c.background) << int(c.status);
        EXPECT_GT(CountPixels(image, c.ink), 20) << int(c.status);
        EXPECT_EQ(CountPixels(image, QColor(255, 255, 255)), 0) << int(c.status);  // never the highlight text colour
    }
}

// WCAG's contrast ratio of two colours, 1 to 21.
double Contrast(QColor a, QColor b)
{
    const auto luminance = [](QColor colour) {
        const auto channel = [](double c) { return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A selected row stays readable whatever the system's highlight: with a dark
// blue one, navy text on it could not be read. The selection stays visible
// against the silver of the other rows.
TEST(GridCellDrawerTest, SelectedRowsAreLightSoThatEveryStatusColourStaysReadable)
{
    for (const QColor highlight : {QColor(0, 0, 128), QColor(0, 120, 215), QColor(48, 140, 198)}) {
        for (const CellStatus status : {csValid, csOmitted, csInvalid}) {
            ImportState state;
            state.grid.SetCell(0, 1, "W");
            state.grid.SetStatus(0, 1, status);
            StagingGridModel model(state);
            GridCellDrawer drawer;
            QStyleOptionViewItem option;
            option.rect = QRect(0, 0, 64, 16);
            option.font = app::SansSerifFont(11);
            option.palette.setColor(QPalette::Highlight, highlight);
            option.state |= QStyle::State_Selected;
            QImage image(option.rect.size(), QImage::Format_RGB32);
            QPainter painter(&image);
            drawer.paint(&painter, option, model.index(0, 0));
            painter.end();
            const QColor background = image.pixelColor(63, 15);
            const QColor ink = model.index(0, 0).data(Qt::ForegroundRole).value<QColor>();
            EXPECT_GE(Contrast(ink, background), 4.5) << highlight.name().toStdString() << " " << int(status);
            EXPECT_NE(background, app::kCellColour);
        }
    }
}

TEST(GridCellDrawerTest, AMultiLineValueIsDrawnOnOneLineFromTwoPixelsIn)
{
    const QImage image = PaintCell("W\r\nW\r\nW", csValid, false, QSize(200, 60));
    const QRect text = TextBox(image, app::kCellColour);
    ASSERT_FALSE(text.isEmpty());
    EXPECT_GE(text.left(), 2);
    EXPECT_LE(text.left(), 4);
    EXPECT_GE(text.top(), 2);
    EXPECT_LT(text.bottom(), 18);  // one line of an 11-pixel font
    EXPECT_GT(text.width(), 30);   // three letters side by side
}

// The pixels of the mark's box in `ink`, as a mask.
std::vector<bool> MarkPixels(const QImage& image, QColor ink)
{
    const QRect box = GridCellDrawer::MarkBox(image.rect());
    std::vector<bool> mask;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            mask.push_back(image.pixelColor(x, y) == ink);
    return mask;
}

TEST(GridCellDrawerTest, ADefaultedCellCarriesAMarkOfItsOwnShapeThatTextCannotHide)
{
    const QSize cell(64, 16);
    const std::vector<bool> ring = MarkPixels(PaintCell("", csOmitted, false, cell), app::kOmittedColour);
    const std::vector<bool> cross = MarkPixels(PaintCell("", csInvalid, true, cell), app::kInvalidColour);
    EXPECT_GE(std::count(ring.begin(), ring.end(), true), 8);
    EXPECT_GE(std::count(cross.begin(), cross.end(), true), 8);
    EXPECT_NE(ring, cross);  // told apart by shape, not only by colour
    // A text long enough to run under the mark leaves it as it is.
    EXPECT_EQ(MarkPixels(PaintCell("WWWWWWWWWWWW", csInvalid, true, cell), app::kInvalidColour), cross);
    // A value from the file has no mark.
    EXPECT_EQ(CountPixels(PaintCell("", csValid, false, cell), app::kValidColour), 0);
}

TEST(StagingGridModelTest, ADefaultedCellSaysWhyAndTheFilterKeepsItsRows)
{
    ImportState state;
    state.grid.SetRowCount(5);
    state.grid.SetCell(3, 2, "0.00");
    state.grid.SetStatus(3, 2, csInvalid);
    state.refused.push_back({2, 3, "abc", 2, '.'});
    state.grid.SetCell(1, 4, "Misc");
    state.grid.SetStatus(1, 4, csOmitted);
    StagingGridModel model(state);
    EXPECT_EQ(model.index(1, 3).data(Qt::ToolTipRole).toString(), "refused: 'abc' is not a number; default 0.00 used");
    EXPECT_EQ(model.index(1, 3).data(Qt::AccessibleDescriptionRole).toString(),
              "refused: 'abc' is not a number; default 0.00 used");
    EXPECT_FALSE(model.index(1, 2).data(Qt::ToolTipRole).isValid());

    model.ShowOnlyRowsWithDefaults(true);
    ASSERT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.index(0, 3).data().toString(), "0.00");
    EXPECT_EQ(model.index(1, 1).data(Qt::ToolTipRole).toString(), "no value; default Misc used");
    EXPECT_EQ(model.index(1, 1).data(Qt::ForegroundRole).value<QColor>(), app::kOmittedColour);

    // A new import under the filter shows its own rows with defaults.
    model.BeginGridChange();
    state.grid.SetStatus(2, 1, csOmitted);
    state.grid.SetRowCount(4);  // row 4 and its default are hidden
    model.EndGridChange();
    EXPECT_EQ(model.rowCount(), 2);
    model.ShowOnlyRowsWithDefaults(false);
    EXPECT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.index(1, 3).data().toString(), "0.00");
}

TEST(ProgressWindowTest, TheGaugePrintsTheWholePercentageAndRepaintsOnlyWhenItChanges)
{
    app::TfrmProgress progress;
    auto* bar = progress.findChild<QProgressBar*>("progBar");
    ASSERT_NE(bar, nullptr);
    progress.SetMaximum(0);
    progress.SetProgress(0);
    EXPECT_EQ(progress.Percent(), 0);
    progress.SetMaximum(1000);
    progress.SetProgress(999);
    EXPECT_EQ(progress.Percent(), 99);
    EXPECT_EQ(bar->value(), 99);

    // Showing sets the progress to 0 again, and the window is on screen at once.
    progress.ShowNow();
    EXPECT_EQ(bar->value(), 0);
    ASSERT_NE(progress.windowHandle(), nullptr);
    EXPECT_TRUE(progress.windowHandle()->isExposed());

    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    bar->installEventFilter(&counter);
    progress.SetMaximum(100000);
    for (std::uint64_t done = 0; done <= 100000; ++done)
        progress.SetProgress(done);
    bar->removeEventFilter(&counter);
    // Painted at once, without the event loop, and once per whole percent.
    EXPECT_GE(counter.paints, 100);
    EXPECT_LE(counter.paints, 101);
    EXPECT_EQ(bar->text(), "100%");
}

}  // namespace
}  // namespace korvel::test
