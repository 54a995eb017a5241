#include "app/wizard_page.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/design_fonts.h"

namespace korvel::app {

WizardPage::WizardPage(const char* name)
{
    setObjectName(name);
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
}

QPushButton* WizardPage::MakeExitButton(const char* name)
{
    exit_ = MakeButton(name, tr("E&xit"), QStyle::SP_DialogCancelButton, TimesFont(12));
    return exit_;
}

bool WizardPage::IsShown() const
{
    const auto* pages = qobject_cast<const QStackedWidget*>(parentWidget());
    return pages != nullptr && pages->currentWidget() == this;
}

QFrame* MakeBar(int height)
{
    auto* bar = new QFrame;
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setFixedHeight(height);
    return bar;
}

QLabel* MakeLabel(const QString& text, const QFont& font, QColor colour)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

QFrame* MakeHeadingBar(const std::vector<std::pair<QString, int>>& captions)
{
    QFrame* bar = MakeBar(kHeadingBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
    for (const auto& [caption, width] : captions) {
        QLabel* label = MakeLabel(caption, TimesFont(12, true));
        if (width > 0)
            label->setFixedWidth(width);
        layout->addWidget(label, width > 0 ? 0 : 1);
    }
    return bar;
}

void SetHeadingBuddies(const QFrame* bar, const std::vector<QWidget*>& buddies)
{
    const QList<QLabel*> captions = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (std::size_t i = 0; i < buddies.size(); ++i)
        captions.at(static_cast<qsizetype>(i))->setBuddy(buddies[i]);
}

QPushButton* MakeButton(const char* name, const QString& caption, QStyle::StandardPixmap picture, const QFont& font)
{
    auto* button = new QPushButton(QApplication::style()->standardIcon(picture), caption);
    button->setObjectName(name);
    button->setFont(font);
    button->setMinimumSize(89, 27);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

void PictureOnTheRight(QPushButton* button)
{
    button->setLayoutDirection(Qt::RightToLeft);
}

void SetColour(QWidget* widget, QColor colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

QFrame* MakeButtonBar(QPushButton* exit, QPushButton* middle, QPushButton* forward)
{
    QFrame* bar = MakeBar(kButtonBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(exit);
    layout->addStretch(1);
    if (middle != nullptr)
        layout->addWidget(middle);
    if (forward != nullptr) {
        layout->addSpacing(16);
        layout->addWidget(forward);
    } else {
        layout->addStretch(1);
    }
    return bar;
}

}  // namespace korvel::app
