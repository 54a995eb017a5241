#pragma once

// The window of an export that runs long: a gauge of the whole percentage done
// and a Cancel button. Esc presses Cancel. Once the export has passed its
// commit point, or Cancel was pressed, the button is disabled.

#include <QDialog>

class QProgressBar;
class QPushButton;

namespace korvel::app {

class ExportProgressWindow : public QDialog {
    Q_OBJECT
public:
    explicit ExportProgressWindow(QWidget* parent = nullptr);

    void SetPercent(int percent);
    // Cancel is no longer offered.
    void DisableCancel();

Q_SIGNALS:
    void cancelRequested();

protected:
    // Esc and the close box ask for a cancel; the window closes when the export ends.
    void reject() override;

private:
    void cmdCancelExportClick();

    QProgressBar* progExport;
    QPushButton* cmdCancelExport;
};

}  // namespace korvel::app
