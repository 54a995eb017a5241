/*
 * Centres a top-level window on the available area of its screen, either at once or on each show
 * the program itself makes. The second case uses an event filter that is parented to the window,
 * so it lives exactly as long as the window.
 */
#include "app/screen_placement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace korvel::app {
namespace {

class CentreOnShow : public QObject {
public:
    explicit CentreOnShow(QWidget& window) : QObject(&window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Spontaneous show events come from the window system, such as restoring a minimised
        // window, and those keep the window's position. Returning false lets the show go on as
        // usual.
        if (watched == &window_ && event->type() == QEvent::Show && !event->spontaneous())
            CentreOnScreen(window_);
        return false;
    }

private:
    QWidget& window_;
};

}  // namespace

void CentreOnScreen(QWidget& window)
{
    const QScreen* screen = window.screen() != nullptr ? window.screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr)
        return;
    QRect frame = window.frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window.move(frame.topLeft());
}

void CentreOnScreenWhenShown(QWidget& window)
{
    window.installEventFilter(new CentreOnShow(window));
}

}  // namespace korvel::app
