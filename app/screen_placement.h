#pragma once

// Where the program's windows open: centred on the screen they are on (the
// primary screen while they have none yet), whatever window owns them.

class QWidget;

namespace korvel::app {

// Moves the top-level `window` so that its frame is centred on the available
// area of its screen.
void CentreOnScreen(QWidget& window);

// Centres `window` on its screen each time the program shows it (not when the
// window system restores it), once its size and frame are known.
void CentreOnScreenWhenShown(QWidget& window);

}  // namespace korvel::app
