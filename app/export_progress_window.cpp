/*
 * Builds a non-modal, stay-on-top window that shows a 0 to 100 percentage bar and a Cancel button.
 * Pressing Cancel disables the button and then emits cancelRequested, so a second press cannot
 * emit it again. Esc and closing call reject, which clicks Cancel only while the button is
 * enabled.
 */
#include "app/export_progress_window.h"

#include <QHBoxLayout>
#include <QProgressBar>
#include <QPushButton>

#include "app/screen_placement.h"

namespace korvel::app {

ExportProgressWindow::ExportProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmExportProgress");
    setWindowTitle(tr("Exporting"));
    setModal(false);

    progExport = new QProgressBar;
    progExport->setObjectName("progExport");
    progExport->setAccessibleName(tr("Export progress"));
    progExport->setRange(0, 100);
    progExport->setValue(0);
    progExport->setFormat("%p%");
    progExport->setAlignment(Qt::AlignCenter);
    progExport->setMinimumWidth(247);

    cmdCancelExport = new QPushButton(tr("&Cancel"));
    cmdCancelExport->setObjectName("cmdCancelExport");
    connect(cmdCancelExport, &QPushButton::clicked, this, &ExportProgressWindow::cmdCancelExportClick);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(progExport, 1);
    layout->addWidget(cmdCancelExport);
    CentreOnScreenWhenShown(*this);
}

void ExportProgressWindow::SetPercent(int percent)
{
    progExport->setValue(percent);
}

void ExportProgressWindow::DisableCancel()
{
    cmdCancelExport->setEnabled(false);
}

void ExportProgressWindow::reject()
{
    // QDialog::reject is not called, so the window stays open; after DisableCancel, Esc does
    // nothing.
    if (cmdCancelExport->isEnabled())
        cmdCancelExport->click();
}

void ExportProgressWindow::cmdCancelExportClick()
{
    cmdCancelExport->setEnabled(false);
    Q_EMIT cancelRequested();
}

}  // namespace korvel::app
