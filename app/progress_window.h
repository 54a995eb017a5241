#pragma once

// TfrmProgress: the small stay-on-top window without caption that the import
// shows while it reads. Its gauge prints the whole percentage done and
// repaints only when that percentage changes, so per-line updates cost little.

#include <QDialog>
#include <QPointer>

#include <cstdint>

class QProgressBar;

namespace korvel::app {

class TfrmProgress : public QDialog {
    Q_OBJECT
public:
    explicit TfrmProgress(QWidget* parent = nullptr);

    // Shows the window and lets the window system put it on screen, so that
    // the gauge can paint while a long handler keeps the event loop waiting.
    void ShowNow();

    void SetMaximum(std::uint64_t maximum);
    void SetProgress(std::uint64_t progress);
    // progress x 100 / maximum rounded down; 0 when the maximum is 0.
    int Percent() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FormShow();
    void ShowPercent();

    QProgressBar* progBar;
    std::uint64_t maximum_ = 0;
    std::uint64_t progress_ = 0;
    QPointer<QWidget> activeBeforeShow_;  // the window that had the keyboard
};

}  // namespace korvel::app
