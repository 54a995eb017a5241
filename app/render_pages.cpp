// korvel-render-pages: pictures of the wizard's pages for the README, made on
// any platform (the offscreen one included) by driving the windows as a user
// would: Begin, Pick, Import, Next, and the default values dialog.
// usage: korvel-render-pages --folder SHOP --file PRODUCTS --out DIR

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <cstdio>

#include "app/design_fonts.h"
#include "app/merge_preview_runner.h"
#include "app/wizard_windows.h"

namespace {

void Save(QWidget& window, const QString& path)
{
    QApplication::processEvents();
    if (!window.grab().save(path))
        std::fprintf(stderr, "korvel-render-pages: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

// The part of `window` that shows the widgets named `names`, side by side or stacked.
void SaveArea(QWidget& window, std::initializer_list<const char*> names, const QString& path)
{
    QApplication::processEvents();
    QRect area;
    for (const char* name : names)
        if (const QWidget* widget = window.findChild<QWidget*>(name))
            area |= QRect(widget->mapTo(&window, QPoint(0, 0)), widget->size());
    if (area.isEmpty() || !window.grab(area).save(path))
        std::fprintf(stderr, "korvel-render-pages: cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void Click(QWidget& root, const char* name)
{
    // The main window's own buttons: search the page shown, so that the dialog's
    // button of the same name is never taken.
    for (QPushButton* button : root.findChildren<QPushButton*>(name))
        if (button->window() == &root && button->isVisible()) {
            button->click();
            return;
        }
    std::fprintf(stderr, "korvel-render-pages: no visible button %s\n", name);
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments().mid(1);
    if (arguments.size() != 6 || arguments[0] != "--folder" || arguments[2] != "--file" || arguments[4] != "--out") {
        std::fprintf(stderr, "usage: korvel-render-pages --folder SHOP --file PRODUCTS --out DIR\n");
        return 2;
    }
    const QString products = arguments[3];
    const QString out = arguments[5];

    korvel::app::InstallFontSubstitutes();
    korvel::app::WizardWindows windows(arguments[1].toStdString(), '.');
    QWidget& main = windows.frmMain;
    windows.frmMain.SetImportFileChooser([&](QWidget*, const QString&, const QString&) { return products; });
    main.show();
    Save(main, out + "/page-start.png");

    Click(main, "cmdGotoStep1");
    main.findChild<QListWidget*>("lstFieldsOrder")->setCurrentRow(2);
    main.findChild<QCheckBox*>("chkFirstLine")->setChecked(true);
    Click(main, "cmdPickImportFile");
    Save(main, out + "/page-step1.png");

    Click(main, "cmdImportFile");
    main.findChild<QTableView*>("grdImport")->selectRow(2);
    Save(main, out + "/page-step2.png");

    Click(main, "cmdGotoStep3");
    // The merge preview is worked out on a worker thread; the picture shows it done.
    while (main.findChild<korvel::app::MergePreviewRunner*>()->Working())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    Save(main, out + "/page-step3.png");
    SaveArea(main, {"lblMergePreview", "grdMergePreview"}, out + "/merge-preview.png");

    windows.frmDefValues.show();
    Save(windows.frmDefValues, out + "/default-values.png");
    windows.frmDefValues.findChild<QTabWidget*>("pageProdInfo")->setCurrentIndex(1);
    Save(windows.frmDefValues, out + "/default-values-options.png");
    return 0;
}
