// Every control that shows no text of its own (picture-only buttons,
// caption-less check boxes) and every list and grid carries an accessible
// name, so that a screen reader can say what it is.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QHeaderView>

#include "app/export_progress_window.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

// The names of the controls of `window` that a screen reader could not name.
// A table's headers and corner button, and a drop-down's list, are parts of
// their control, which carries the name.
std::vector<std::string> Unnamed(const QWidget& window)
{
    std::vector<std::string> unnamed;
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (button->window() == &window && button->text().isEmpty() && button->accessibleName().isEmpty() &&
            qobject_cast<const QAbstractItemView*>(button->parent()) == nullptr)
            unnamed.push_back(button->objectName().toStdString());
    for (const QAbstractItemView* view : window.findChildren<QAbstractItemView*>())
        if (view->window() == &window && qobject_cast<const QHeaderView*>(view) == nullptr &&
            view->accessibleName().isEmpty())
            unnamed.push_back(view->objectName().toStdString());
    return unnamed;
}

class AccessibleNamesTest : public WizardTest {};

TEST_F(AccessibleNamesTest, EveryWindowNamesItsPictureOnlyControlsAndItsListsAndGrids)
{
    StartWizard();
    app::ExportProgressWindow exportProgress;
    for (const QWidget* window : {static_cast<QWidget*>(&Main()), static_cast<QWidget*>(&windows->frmDefValues),
                                  static_cast<QWidget*>(&exportProgress)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(Unnamed(*window), std::vector<std::string>{});
    }
    // The arrows have no caption: their names are what a reader says.
    EXPECT_EQ(Find<QAbstractButton>(Main(), "cmdOrderUp")->accessibleName(), "Move field up");
    EXPECT_EQ(Find<QAbstractButton>(Main(), "cmdOrderDown")->accessibleName(), "Move field down");
}

}  // namespace
}  // namespace korvel::test
