#include "app/progress_window.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFrame>
#include <QApplication>
#include <QGuiApplication>
#include <QProgressBar>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace korvel::app {

TfrmProgress::TfrmProgress(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmProgress");
    // It only reports: the keyboard stays with the window the user works in.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(261, 32);

    auto* bevel = new QFrame(this);
    bevel->setFrameStyle(QFrame::Box | QFrame::Raised);
    bevel->setGeometry(0, 0, 261, 32);

    progBar = new QProgressBar(bevel);
    progBar->setObjectName("progBar");
    progBar->setGeometry(7, 6, 247, 20);
    progBar->setRange(0, 100);
    progBar->setValue(0);
    progBar->setFormat("%p%");
    progBar->setAlignment(Qt::AlignCenter);
}

void TfrmProgress::ShowNow()
{
    show();
    // A window system maps a new window asynchronously; a painter only draws on
    // a window that is on screen. A slow server costs at most a quarter second.
    QElapsedTimer waited;
    waited.start();
    do
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
    while ((windowHandle() == nullptr || !windowHandle()->isExposed()) && waited.elapsed() < 250);
}

void TfrmProgress::SetMaximum(std::uint64_t maximum)
{
    maximum_ = maximum;
    ShowPercent();
}

void TfrmProgress::SetProgress(std::uint64_t progress)
{
    progress_ = progress;
    ShowPercent();
}

int TfrmProgress::Percent() const
{
    if (maximum_ == 0)
        return 0;
    return static_cast<int>(std::min<std::uint64_t>(progress_, maximum_) * 100 / maximum_);
}

void TfrmProgress::ShowPercent()
{
    // QProgressBar repaints at once when its printed value changes, and only then.
    if (progBar->value() != Percent())
        progBar->setValue(Percent());
}

void TfrmProgress::showEvent(QShowEvent* event)
{
    activeBeforeShow_ = QApplication::activeWindow();
    QDialog::showEvent(event);
    const QScreen* screen = this->screen() != nullptr ? this->screen() : QGuiApplication::primaryScreen();
    if (screen != nullptr)
        move(screen->availableGeometry().center() - rect().center());
    FormShow();
}

void TfrmProgress::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A window system that made it active anyway gives the keyboard to no one
    // when it goes: hand it back to the window that had it.
    QWidget* active = QApplication::activeWindow();
    if (activeBeforeShow_ != nullptr && (active == nullptr || active == this))
        activeBeforeShow_->activateWindow();
    activeBeforeShow_ = nullptr;
}

void TfrmProgress::FormShow()
{
    SetProgress(0);
}

}  // namespace korvel::app
