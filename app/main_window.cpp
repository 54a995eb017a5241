/*
 * Implements the wizard's main window: it builds the four pages in a stack, connects their buttons
 * to its handlers and switches between them, while the pages, the staging grid model and the
 * import and export routines do the work. importState_ is shared by reference with the grid model
 * and steps 2 and 3, and exportedInto_ with step 3, so an import refills what both later pages
 * show. Most handlers wrap their work in RunHandler. The default-values and progress pointers stay
 * null until SetCompanions, so that call must come before any handler runs. Export and undo run
 * with the pages disabled and exporting_ set, which makes closeEvent refuse to close.
 */
#include "app/main_window.h"

#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QVBoxLayout>

#include <array>
#include <exception>

#include "app/def_values_dialog.h"
#include "app/design_fonts.h"
#include "app/export_runner.h"
#include "app/import_file_dialog.h"
#include "app/message_boxes.h"
#include "app/native_path.h"
#include "app/progress_window.h"
#include "app/replaced_characters_box.h"
#include "app/screen_placement.h"
#include "app/staging_grid_model.h"
#include "app/start_page.h"
#include "app/step1_page.h"
#include "app/step2_page.h"
#include "app/step3_page.h"
#include "app/windows_1252.h"
#include "common/error.h"
#include "export/export.h"
#include "export/price_list_backup.h"
#include "import/import_file.h"
#include "import/left_out_lines.h"
#include "import/refused_report.h"
#include "import/text_file_check.h"
#include "settings/last_import_folder.h"
#include "settings/settings_file.h"

namespace korvel::app {

// The choosers start as the real dialogs and the export goes through the real file layer; the Set
// calls below replace them after construction.
TfrmMain::TfrmMain(std::filesystem::path programFolder, char decimalSeparator, QWidget* parent)
    : QWidget(parent),
      programFolder_(std::move(programFolder)),
      decimalSeparator_(decimalSeparator),
      chooseImportFile_(RunImportFileDialog),
      chooseRefusedValuesFile_(RunRefusedValuesFileDialog),
      chooseReplacedCharactersFile_(RunReplacedCharactersFileDialog),
      exportFiles_(&dbase::RealFileLayer())
{
    setObjectName("frmMain");
    setWindowTitle(ProgramTitle());
    setFont(SansSerifFont(11));
    resize(544, 487);
    setAcceptDrops(true);
    FormCreate();
    CentreOnScreenWhenShown(*this);
}

TfrmMain::~TfrmMain()
{
    // The pages' views ask the grid's model for texts until they are gone, and
    // the model reads importState_, which dies before QWidget deletes children.
    delete pages_;
}

void TfrmMain::SetCompanions(TfrmDefValues& defValues, TfrmProgress& progress)
{
    defValues_ = &defValues;
    progress_ = &progress;
}

void TfrmMain::SetImportFileChooser(FileChooser chooser)
{
    chooseImportFile_ = std::move(chooser);
}

void TfrmMain::SetRefusedValuesFileChooser(SaveFileChooser chooser)
{
    chooseRefusedValuesFile_ = std::move(chooser);
}

void TfrmMain::SetReplacedCharactersFileChooser(SaveFileChooser chooser)
{
    chooseReplacedCharactersFile_ = std::move(chooser);
}

// Only the pointer is kept, so the layer must outlive every export and undo started after this
// call.
void TfrmMain::SetExportFileLayer(dbase::FileLayer& files)
{
    exportFiles_ = &files;
}

void TfrmMain::FormCreate()
{
    // The grid's header row already holds the catalogue captions and every
    // status is csValid; UsedCodes starts cleared.
    gridModel_ = new StagingGridModel(importState_, this);

    pages_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    panelStart = new StartPage;
    panelStep1 = new Step1Page;
    panelStep2 = new Step2Page(*gridModel_, importState_);
    panelStep3 = new Step3Page(programFolder_, decimalSeparator_, importState_, *gridModel_, exportedInto_);
    // Every page's Exit button leads to the same quit confirmation; the stack holds the pages in
    // the order start, 1, 2, 3.
    for (WizardPage* page : std::array<WizardPage*, 4>{panelStart, panelStep1, panelStep2, panelStep3}) {
        pages_->addWidget(page);
        connect(page->ExitButton(), &QPushButton::clicked, this, &TfrmMain::BitBtn4Click);
    }
    connect(panelStart->cmdGotoStep1, &QPushButton::clicked, this, &TfrmMain::cmdGotoStep1Click);
    connect(panelStep1->lstFieldsOrder, &QListWidget::currentRowChanged, this, &TfrmMain::lstFieldsOrderClick);
    connect(panelStep1->cmdOrderUp, &QPushButton::clicked, this, &TfrmMain::cmdOrderUpClick);
    connect(panelStep1->cmdOrderDown, &QPushButton::clicked, this, &TfrmMain::cmdOrderDownClick);
    connect(panelStep1->cmdSaveSettings, &QPushButton::clicked, this, &TfrmMain::cmdSaveSettingsClick);
    connect(panelStep1->cmdPickImportFile, &QPushButton::clicked, this, &TfrmMain::cmdPickImportFileClick);
    connect(panelStep1->cmdSetDefaultValues, &QPushButton::clicked, this, &TfrmMain::cmdSetDefaultValuesClick);
    connect(panelStep1->cmdImportFile, &QPushButton::clicked, this, &TfrmMain::cmdImportFileClick);
    connect(panelStep2->cmdSaveRefusedValues, &QPushButton::clicked, this, &TfrmMain::cmdSaveRefusedValuesClick);
    connect(panelStep2->cmdBacktoOne, &QPushButton::clicked, this, &TfrmMain::cmdBacktoOneClick);
    connect(panelStep2->cmdGotoStep3, &QPushButton::clicked, this, &TfrmMain::cmdGotoStep3Click);
    connect(panelStep3->cmdUndoLastExport, &QPushButton::clicked, this, &TfrmMain::cmdUndoLastExportClick);
    connect(panelStep3->cmdBacktoTwo, &QPushButton::clicked, this, &TfrmMain::cmdBacktoTwoClick);
    connect(panelStep3->cmdGotoStep4, &QPushButton::clicked, this, &TfrmMain::cmdGotoStep4Click);
    ShowPage(panelStart);

    // The saved field order is read from the program folder's settings file. This runs outside
    // RunHandler, so a failure here leaves the constructor.
    panelStep1->ShowFieldOrder(LoadFieldsOrder(SettingsFilePath(programFolder_)));
    panelStep3->ListFieldsToReplace();
}

void TfrmMain::ShowPage(WizardPage* page)
{
    pages_->setCurrentWidget(page);
    // The focus moves on every page switch, so a keyboard user always lands on the page's useful
    // control.
    page->UsefulControl()->setFocus(Qt::OtherFocusReason);
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    // Only a bare Esc is taken here; Shift+Esc and every other key go to the base class.
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    // click() does nothing on a disabled button, so Esc cannot quit while the pages are disabled
    // during an export or undo.
    static_cast<WizardPage*>(pages_->currentWidget())->ExitButton()->click();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    // exporting_ is true only while an export or undo runs, so the window stays open until that
    // ends.
    if (exporting_)
        event->ignore();
    else
        QWidget::closeEvent(event);
}

void TfrmMain::cmdGotoStep1Click()
{
    ShowPage(panelStep1);
}

void TfrmMain::BitBtn4Click()
{
    // close() still passes through closeEvent, which refuses while exporting_ is set.
    if (ConfirmQuit(this))
        close();
}

void TfrmMain::cmdPickImportFileClick()
{
    RunHandler(this, [this] {
        // This is the folder remembered in the settings file. The chooser uses it only when no
        // file has been picked yet in this run.
        const std::filesystem::path folder = ImportFolderToOpen(SettingsFilePath(programFolder_));
        const QString chosen =
            chooseImportFile_(this, lastImportFile_, QStringFromPath(folder));
        // On cancel the current import file, the settings and the focus stay as they were.
        if (chosen.isEmpty())
            return;
        TakeImportFile(chosen);
        // With the focus on Import, the next Enter starts the import.
        panelStep1->cmdImportFile->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmMain::TakeImportFile(const QString& path)
{
    // lastImportFile_ is what the next Pick preselects, whether the file came from the dialog or
    // from a drop.
    lastImportFile_ = path;
    panelStep1->ShowImportFile(path);
    // A comfort, not a setting the user saves: a settings file that refuses
    // the write is not worth a box; the next pick then opens where it would anyway.
    try {
        RememberImportFolder(SettingsFilePath(programFolder_), PathFromQString(path));
    } catch (const Error&) {
    }
}

QString TfrmMain::DroppedImportFile(const QMimeData* data) const
{
    // A drop is taken only while step 1 is shown with the pages enabled, and only for exactly one
    // local URL; two files dragged together, for example, give "".
    if (pages_->currentWidget() != panelStep1 || !pages_->isEnabled() || data == nullptr || !data->hasUrls() ||
        data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    const QFileInfo file(data->urls().constFirst().toLocalFile());
    // A folder or a path that no longer exists gives "" as well; otherwise the absolute path is
    // what step 1 shows and remembers.
    return file.isFile() ? file.absoluteFilePath() : QString();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    // The enter event uses the same test as the drop, so the cursor shows that a drop will be
    // refused before the mouse is released.
    if (DroppedImportFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    // The drop repeats the check instead of relying on the enter event.
    const QString file = DroppedImportFile(event->mimeData());
    if (file.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    TakeImportFile(file);
}

void TfrmMain::cmdSetDefaultValuesClick()
{
    // The dialog runs modally; its values are read from it only when an import starts.
    defValues_->exec();
}

void TfrmMain::cmdImportFileClick()
{
    RunHandler(this, [this] { RunImport(); });
}

void TfrmMain::RunImport()
{
    // A new import replaces the grid, so no price list counts as exported into by this grid any
    // more.
    exportedInto_.clear();
    const ImportRequest request = panelStep1->MakeImportRequest(decimalSeparator_);

    ImportCallbacks callbacks;
    // total is captured by reference, so the bar can be filled to the size reported at the start
    // once the import has finished.
    std::uint64_t total = 0;
    callbacks.started = [this, &total](std::uint64_t size) {
        total = size;
        progress_->SetMaximum(size);
        progress_->SetProgress(0);
        progress_->ShowNow();
    };
    callbacks.progress = [this](std::uint64_t done) { progress_->SetProgress(done); };
    // Every reported field error shows the same plain message box.
    callbacks.fieldError = [this](int, int) { ShowPlainMessage(this, FromWindows1252(kFieldErrorMessage)); };
    ReplacedCharacters replaced;
    // Unconvertible characters are collected and shown as one list after the import, not as one
    // box each.
    callbacks.unconvertible = [&replaced](const UnconvertibleCharacter& character, const std::string& where) {
        replaced.Add(character, where);
    };
    // What made no row besides a header, one paragraph each.
    QStringList leftOut;
    callbacks.leftOut = [&leftOut](const LeftOutLines& lines) {
        for (const std::string& sentence : DescribeLeftOutLines(lines))
            leftOut << FromWindows1252(sentence);
    };

    ImportOutcome outcome = ImportOutcome::NoFileChosen;
    // Every way out of the try, including an exception, calls EndGridChange and ShowGridChanged,
    // so the grid change is always closed and step 2 is told.
    gridModel_->BeginGridChange();
    try {
        outcome = ImportFile(importState_, panelStep1->ReadFieldOrder(), defValues_->Values(), request, callbacks);
    } catch (...) {
        gridModel_->EndGridChange();
        panelStep2->ShowGridChanged();
        progress_->hide();
        ShowReplacedCharacters(replaced);
        throw;
    }
    gridModel_->EndGridChange();
    panelStep2->ShowGridChanged();

    // NoFileChosen gives its message and the window stays on step 1.
    if (outcome == ImportOutcome::NoFileChosen) {
        ShowPlainMessage(this, FromWindows1252(kNoFileChosenMessage));
        return;
    }
    if (outcome == ImportOutcome::NotText || outcome == ImportOutcome::NoProducts) {
        // Step 1 stays, for another file.
        progress_->hide();
        // The reason comes first, followed by the left-out paragraphs, each separated by a blank
        // line.
        leftOut.prepend(FromWindows1252(outcome == ImportOutcome::NotText ? kNotTextMessage : kNoProductsMessage));
        ShowWarning(this, ProgramTitle(), leftOut.join("\n\n"));
        return;
    }
    if (!leftOut.empty()) {
        // Said before step 2 shows the rows, so that no line goes missing unnoticed.
        progress_->hide();
        ShowWarning(this, ProgramTitle(), leftOut.join("\n\n"));
    }
    // The page switches before the bar is filled and hidden, and the replaced-characters list
    // comes last, shown over step 2.
    ShowPage(panelStep2);
    progress_->SetProgress(total);
    progress_->hide();
    ShowReplacedCharacters(replaced);
}

void TfrmMain::ShowReplacedCharacters(const ReplacedCharacters& replaced)
{
    // This runs through its own RunHandler, so a failure while saving the list shows an error box
    // without undoing the import that already succeeded.
    RunHandler(this, [&] { replaced.Show(this, chooseReplacedCharactersFile_, lastReplacedCharactersFile_); });
}

void TfrmMain::cmdBacktoOneClick()
{
    ShowPage(panelStep1);
}

void TfrmMain::cmdSaveRefusedValuesClick()
{
    RunHandler(this, [this] {
        // Cancel changes nothing. The chosen path is remembered before the write, so it is
        // preselected next time even if the write then throws.
        const QString chosen = chooseRefusedValuesFile_(this, lastRefusedValuesFile_);
        if (chosen.isEmpty())
            return;
        lastRefusedValuesFile_ = chosen;
        SaveRefusedReport(importState_.refused, PathFromQString(chosen));
    });
}

void TfrmMain::cmdGotoStep3Click()
{
    RunHandler(this, [this] {
        // The lists are filled before the page shows, and the preview is worked out once the page
        // that shows it is visible.
        panelStep3->ShowPriceListsAndFileFields();
        ShowPage(panelStep3);
        panelStep3->RefreshMergePreview();
    });
}

void TfrmMain::cmdBacktoTwoClick()
{
    // Leaving step 3 stops the merge preview; Next starts it again through RefreshMergePreview.
    panelStep3->StopMergePreview();
    ShowPage(panelStep2);
}

void TfrmMain::cmdGotoStep4Click()
{
    RunHandler(this, [this] {
        // When ConfirmOverwrites declines, nothing is exported and step 3 stays as it is.
        if (panelStep3->ConfirmOverwrites())
            RunExport();
    });
}

void TfrmMain::RunExport()
{
    ExportRequest request = panelStep3->MakeExportRequest();
    // The number of backups to keep is read from the settings file at each Finish.
    request.backupGenerations = ReadBackupGenerations(SettingsFilePath(programFolder_));
    // A plan reading the price list while the export changes it would show
    // neither state: stop it, and work the preview out again afterwards.
    panelStep3->StopMergePreview();
    exporting_ = true;
    // Disabling the pages takes the focus away; a keyboard user gets it back after.
    const QPointer<QWidget> focused = focusWidget();
    pages_->setEnabled(false);
    std::exception_ptr failure;
    MergeCounts counts;
    // The exception is held, not handled here, so that on every path the pages are enabled again,
    // the focus is restored and exporting_ is cleared before it is dealt with.
    try {
        counts = RunExportWithProgress(this, importState_.grid, request, *exportFiles_);
    } catch (...) {
        failure = std::current_exception();
    }
    pages_->setEnabled(true);
    if (focused != nullptr)
        focused->setFocus(Qt::OtherFocusReason);
    exporting_ = false;
    if (failure) {
        // After any failure the preview is worked out again. A cancel gets an information note;
        // any other exception leaves this function for the caller's RunHandler.
        panelStep3->RefreshMergePreview();
        try {
            std::rethrow_exception(failure);
        } catch (const ExportCancelled&) {
            ShowInformation(this, FromWindows1252(kExportCancelledMessage));
            return;
        }
    }
    // The position is recorded only after a successful export; a cancelled or failed one leaves
    // exportedInto_ as it was.
    exportedInto_.insert(request.position);
    // OK ends the program; the close box keeps page 3, whose preview now
    // starts from the merged price list.
    if (ShowInformation(this, FromWindows1252(kProcessFinishedMessage), ExportSummary(counts)))
        close();
    else
        panelStep3->RefreshMergePreview();
}

void TfrmMain::cmdUndoLastExportClick()
{
    RunHandler(this, [this] {
        const QString name = panelStep3->ChosenName();
        const int position = panelStep3->ChosenPosition();
        // Nothing to undo is said at once, before a question that could not be carried out.
        CheckExportToUndo(programFolder_, position, *exportFiles_);
        // Declining returns with the preview still running, since it has not been stopped yet.
        if (!Confirm(this, tr("Undo the last export into %1?").arg(name)))
            return;
        panelStep3->StopMergePreview();  // as for Finish
        exporting_ = true;
        pages_->setEnabled(false);
        std::exception_ptr failure;
        try {
            RunUndoWithProgress(this, programFolder_, position, *exportFiles_);
            // The position is forgotten only when the undo succeeded.
            exportedInto_.erase(position);
        } catch (...) {
            failure = std::current_exception();
        }
        pages_->setEnabled(true);
        exporting_ = false;
        panelStep3->RefreshMergePreview();
        // The failure is rethrown only after the window is usable again, so RunHandler shows it
        // over an enabled page.
        if (failure)
            std::rethrow_exception(failure);
        ShowInformation(this, tr("Last export undone"));
    });
}

QString TfrmMain::ExportSummary(const MergeCounts& counts)
{
    // For example, counts of 3, 5 and 0 give "Added: 3", "Updated: 5" and "Untouched: 0" on three
    // lines, then a blank line and one sentence about the backup.
    QString summary = tr("Added: %1\nUpdated: %2\nUntouched: %3\n\n")
                          .arg(counts.added)
                          .arg(counts.updated)
                          .arg(counts.untouched);
    // An empty backup path is read as no backup kept, and the message then says that undo is not
    // possible.
    if (counts.backup.empty())
        summary += tr("No backup was kept, so this export cannot be undone.");
    else
        summary += tr("The backup for \"Undo Last Export\" is in %1")
                       .arg(QDir::toNativeSeparators(QStringFromPath(counts.backup)));
    return summary;
}

void TfrmMain::cmdSaveSettingsClick()
{
    // The order is saved as the list shows it now, into the program folder's settings file.
    RunHandler(this, [this] { SaveFieldsOrder(panelStep1->ReadFieldOrder(), SettingsFilePath(programFolder_)); });
}

void TfrmMain::cmdOrderUpClick()
{
    RunHandler(this, [this] { panelStep1->MoveSelectedSlotUp(); });
}

void TfrmMain::cmdOrderDownClick()
{
    RunHandler(this, [this] { panelStep1->MoveSelectedSlotDown(); });
}

void TfrmMain::lstFieldsOrderClick()
{
    // Any change of the current row, by mouse or keyboard, checks again which arrow buttons can be
    // used.
    panelStep1->UpdateOrderButtons();
}

}  // namespace korvel::app
