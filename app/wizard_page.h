#pragma once

// What the wizard's four pages share: the panel itself (a sunken frame that
// fills the main window; one page is shown at a time), its heading and button
// bars, and the look of their buttons and labels.

#include <QColor>
#include <QFrame>
#include <QString>
#include <QStyle>

#include <utility>
#include <vector>

class QFont;
class QLabel;
class QPushButton;

namespace korvel::app {

inline const QColor kNavy{0, 0, 128};
inline constexpr int kHeadingBarHeight = 25;
inline constexpr int kButtonBarHeight = 41;

class WizardPage : public QFrame {
    Q_OBJECT
public:
    // The page's "E&xit" button; Esc presses the one of the page shown.
    QPushButton* ExitButton() const { return exit_; }
    // What a user of the page is most likely to act on first; it takes the
    // focus when the page is shown.
    virtual QWidget* UsefulControl() const = 0;

protected:
    // The panel named `name`, its controls to be stacked in layout() from the top.
    explicit WizardPage(const char* name);

    // The page's Exit button, made when the page's controls come to it.
    QPushButton* MakeExitButton(const char* name);
    // This page is the one its window shows (the others are hidden).
    bool IsShown() const;

private:
    QPushButton* exit_ = nullptr;
};

QFrame* MakeBar(int height);
QLabel* MakeLabel(const QString& text, const QFont& font, QColor colour = Qt::black);
// A heading bar with a caption at the left of each given column (0 for the last, which stretches).
// A caption's access key takes the focus to the control below it (see SetHeadingBuddies).
QFrame* MakeHeadingBar(const std::vector<std::pair<QString, int>>& captions);
// The controls that the captions of a heading bar name, in the captions' order.
void SetHeadingBuddies(const QFrame* bar, const std::vector<QWidget*>& buddies);
QPushButton* MakeButton(const char* name, const QString& caption, QStyle::StandardPixmap picture, const QFont& font);
// "&Begin", "&Next" and "&Finish" carry their picture right of the caption.
void PictureOnTheRight(QPushButton* button);
void SetColour(QWidget* widget, QColor colour);
// Exit at the left, then the backward or action button, then the forward button.
QFrame* MakeButtonBar(QPushButton* exit, QPushButton* middle, QPushButton* forward);

}  // namespace korvel::app
