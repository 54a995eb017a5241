#include "app/main_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

#include "app/def_values_dialog.h"
#include "app/design_fonts.h"
#include "app/export_runner.h"
#include "app/import_file_dialog.h"
#include "app/merge_preview_model.h"
#include "app/merge_preview_runner.h"
#include "app/message_boxes.h"
#include "app/progress_window.h"
#include "app/replaced_characters_box.h"
#include "app/screen_placement.h"
#include "app/staging_grid_model.h"
#include "app/windows_1252.h"
#include "catalogue/catalogue.h"
#include "common/error.h"
#include "export/export.h"
#include "export/merge_plan.h"
#include "export/price_list_backup.h"
#include "export/price_list_codes.h"
#include "export/price_list_locations.h"
#include "import/field_order_from_header.h"
#include "import/import_file.h"
#include "import/left_out_lines.h"
#include "import/refused_report.h"
#include "import/supplied_fields.h"
#include "import/text_encoding.h"
#include "import/text_file_check.h"
#include "settings/last_import_folder.h"
#include "settings/settings_file.h"

namespace korvel::app {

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

void TfrmMain::SetExportFileLayer(dbase::FileLayer& files)
{
    exportFiles_ = &files;
}

void TfrmMain::FormCreate()
{
    // The grid's header row already holds the catalogue captions and every
    // status is csValid; UsedCodes starts cleared.
    gridModel_ = new StagingGridModel(importState_, this);
    previewModel_ = new MergePreviewModel(this);
    previewRunner_ = new MergePreviewRunner(this);
    previewRunner_->setObjectName("previewRunner");
    connect(previewRunner_, &MergePreviewRunner::PlanReady, this, &TfrmMain::ShowMergePlan);
    connect(previewRunner_, &MergePreviewRunner::PlanFailed, this, &TfrmMain::ShowMergePlanFailure);

    pages_ = new QStackedWidget(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pages_);
    panelStart = MakeStartPage();
    panelStep1 = MakeStep1Page();
    panelStep2 = MakeStep2Page();
    panelStep3 = MakeStep3Page();
    for (QWidget* page : {panelStart, panelStep1, panelStep2, panelStep3})
        pages_->addWidget(page);
    ShowPage(panelStart);

    ShowFieldOrder(LoadFieldsOrder(SettingsFilePath(programFolder_)));

    lstFieldsReplace->clear();
    for (int field = 0; field < kFieldCount; ++field) {
        auto* item = new QListWidgetItem(FromWindows1252(Db_Fields[field].Caption), lstFieldsReplace);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void TfrmMain::ShowPage(QWidget* page)
{
    pages_->setCurrentWidget(page);
    UsefulControl(page)->setFocus(Qt::OtherFocusReason);
}

QWidget* TfrmMain::UsefulControl(const QWidget* page) const
{
    if (page == panelStart)
        return cmdGotoStep1;
    if (page == panelStep1)
        return txtImportFile->text().isEmpty() ? cmdPickImportFile : cmdImportFile;
    if (page == panelStep2)
        return grdImport;
    return lstKorvel;
}

void TfrmMain::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    QWidget* page = pages_->currentWidget();
    for (QPushButton* exit : {BitBtn4, BitBtn8, BitBtn2, BitBtn3})
        if (page->isAncestorOf(exit))
            exit->click();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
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
    if (ConfirmQuit(this))
        close();
}

void TfrmMain::cmdPickImportFileClick()
{
    RunHandler(this, [this] {
        const std::filesystem::path folder = ImportFolderToOpen(SettingsFilePath(programFolder_));
        const QString chosen =
            chooseImportFile_(this, lastImportFile_, QFile::decodeName(QByteArray::fromStdString(folder.string())));
        if (chosen.isEmpty())
            return;
        TakeImportFile(chosen);
        cmdImportFile->setFocus(Qt::OtherFocusReason);
    });
}

void TfrmMain::TakeImportFile(const QString& path)
{
    lastImportFile_ = path;
    txtImportFile->setText(QDir::toNativeSeparators(path));
    UpdateOrderFromHeaderButton();
    DetectImportFileEncoding();
    // A comfort, not a setting the user saves: a settings file that refuses
    // the write is not worth a box; the next pick then opens where it would anyway.
    try {
        RememberImportFolder(SettingsFilePath(programFolder_), QFile::encodeName(path).toStdString());
    } catch (const Error&) {
    }
}

QString TfrmMain::DroppedImportFile(const QMimeData* data) const
{
    if (pages_->currentWidget() != panelStep1 || !pages_->isEnabled() || data == nullptr || !data->hasUrls() ||
        data->urls().size() != 1 || !data->urls().constFirst().isLocalFile())
        return {};
    const QFileInfo file(data->urls().constFirst().toLocalFile());
    return file.isFile() ? file.absoluteFilePath() : QString();
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (DroppedImportFile(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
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
    defValues_->exec();
}

void TfrmMain::cmdImportFileClick()
{
    RunHandler(this, [this] { RunImport(); });
}

void TfrmMain::RunImport()
{
    exportedInto_.clear();
    ImportRequest request;
    request.path = QFile::encodeName(txtImportFile->text()).toStdString();
    request.firstLineIsHeader = chkFirstLine->isChecked();
    request.decimalSeparator = decimalSeparator_;
    request.encoding = ImportEncoding();

    ImportCallbacks callbacks;
    std::uint64_t total = 0;
    callbacks.started = [this, &total](std::uint64_t size) {
        total = size;
        progress_->SetMaximum(size);
        progress_->SetProgress(0);
        progress_->ShowNow();
    };
    callbacks.progress = [this](std::uint64_t done) { progress_->SetProgress(done); };
    callbacks.fieldError = [this](int, int) { ShowPlainMessage(this, FromWindows1252(kFieldErrorMessage)); };
    ReplacedCharacters replaced;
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
    gridModel_->BeginGridChange();
    try {
        outcome = ImportFile(importState_, ReadFieldOrder(), defValues_->Values(), request, callbacks);
    } catch (...) {
        gridModel_->EndGridChange();
        UpdateSaveRefusedValuesButton();
        UpdateGridStatus();
        progress_->hide();
        ShowReplacedCharacters(replaced);
        throw;
    }
    gridModel_->EndGridChange();
    UpdateSaveRefusedValuesButton();
    UpdateGridStatus();

    if (outcome == ImportOutcome::NoFileChosen) {
        ShowPlainMessage(this, FromWindows1252(kNoFileChosenMessage));
        return;
    }
    if (outcome == ImportOutcome::NotText || outcome == ImportOutcome::NoProducts) {
        // Step 1 stays, for another file.
        progress_->hide();
        leftOut.prepend(FromWindows1252(outcome == ImportOutcome::NotText ? kNotTextMessage : kNoProductsMessage));
        ShowWarning(this, ProgramTitle(), leftOut.join("\n\n"));
        return;
    }
    if (!leftOut.empty()) {
        // Said before step 2 shows the rows, so that no line goes missing unnoticed.
        progress_->hide();
        ShowWarning(this, ProgramTitle(), leftOut.join("\n\n"));
    }
    ShowPage(panelStep2);
    progress_->SetProgress(total);
    progress_->hide();
    ShowReplacedCharacters(replaced);
}

void TfrmMain::ShowReplacedCharacters(const ReplacedCharacters& replaced)
{
    RunHandler(this, [&] { replaced.Show(this, chooseReplacedCharactersFile_, lastReplacedCharactersFile_); });
}

void TfrmMain::cmdBacktoOneClick()
{
    ShowPage(panelStep1);
}

void TfrmMain::chkOnlyDefaultedRowsClick(bool checked)
{
    gridModel_->ShowOnlyRowsWithDefaults(checked);
    UpdateGridStatus();
}

void TfrmMain::UpdateGridStatus()
{
    const GridRowCounts& counts = gridModel_->Counts();
    const QString rows = counts.rows == 1 ? tr("1 row") : tr("%1 rows").arg(counts.rows);
    if (gridModel_->ShowsOnlyRowsWithDefaults())
        lblGridStatus->setText(tr("Showing %1 of %2: the rows with a refused value (maroon) or a default for a "
                                  "value the file did not give (navy)")
                                   .arg(gridModel_->rowCount())
                                   .arg(rows));
    else
        lblGridStatus->setText(tr("%1; %2 with a refused value, %3 with a refused or defaulted value")
                                   .arg(rows)
                                   .arg(counts.withRefused)
                                   .arg(counts.withDefaults));
}

void TfrmMain::UpdateSaveRefusedValuesButton()
{
    cmdSaveRefusedValues->setEnabled(!importState_.refused.empty());
}

void TfrmMain::cmdSaveRefusedValuesClick()
{
    RunHandler(this, [this] {
        const QString chosen = chooseRefusedValuesFile_(this, lastRefusedValuesFile_);
        if (chosen.isEmpty())
            return;
        lastRefusedValuesFile_ = chosen;
        SaveRefusedReport(importState_.refused, QFile::encodeName(chosen).toStdString());
    });
}

void TfrmMain::cmdGotoStep3Click()
{
    RunHandler(this, [this] {
        lstKorvel->clear();
        for (const std::string& name : ReadPriceListNames(programFolder_))
            lstKorvel->addItem(FromWindows1252(name));
        lstKorvel->setCurrentRow(0);
        MarkFieldsNotInFile();
        ShowPage(panelStep3);
        RefreshMergePreview();
    });
}

void TfrmMain::cmdBacktoTwoClick()
{
    previewRunner_->Stop();
    ShowPage(panelStep2);
}

void TfrmMain::cmdGotoStep4Click()
{
    RunHandler(this, [this] {
        if (ConfirmOverwrites())
            RunExport();
    });
}

bool TfrmMain::ConfirmOverwrites()
{
    const ExportRequest request = MakeExportRequest();
    // The codes are read while no plan reads the price list, as for the export.
    previewRunner_->Stop();
    bool goOn = false;
    try {
        const ProductCodes existing = ReadPriceListCodes(programFolder_, request.position);
        const std::size_t clashes =
            exportedInto_.contains(request.position) ? 0 : CountAutomaticCodesAmong(importState_.grid, existing);
        if (clashes > 0) {
            const QString question =
                tr("%1 products of the file had no code and were numbered by the import with codes that products "
                   "of this price list already have: Finish would replace those products with them, field by "
                   "field.\n\nNumber them after the highest code of the price list, from %2?\n\n"
                   "No keeps their numbers.")
                    .arg(clashes)
                    .arg(static_cast<qulonglong>(FirstNumberAfterCodes(existing)));
            if (Confirm(this, question)) {
                gridModel_->BeginGridChange();
                RenumberAutomaticCodes(importState_.grid, existing);
                gridModel_->EndGridChange();
            }
        }
        const std::vector<int> defaultOnly = DefaultOnlyReplacedFields(suppliedFields_, request.replace);
        const std::size_t updating = CountRowsWithCodesAmong(importState_.grid, existing);
        goOn = true;
        if (updating > 0 && !defaultOnly.empty()) {
            QStringList captions;
            for (const int field : defaultOnly)
                captions << FromWindows1252(Db_Fields[static_cast<std::size_t>(field)].Caption);
            goOn = Confirm(
                this,
                tr("These ticked fields are not in the file: %1.\n\nFinish would replace their values in the "
                   "%2 existing products it updates with the default values. Go on?")
                    .arg(captions.join(", "))
                    .arg(updating),
                DefaultAnswer::No);
        }
    } catch (...) {
        RefreshMergePreview();
        throw;
    }
    if (!goOn)
        RefreshMergePreview();
    return goOn;
}

void TfrmMain::MarkFieldsNotInFile()
{
    suppliedFields_ = SuppliedFields(importState_.grid);
    const QSignalBlocker noPreviews(lstFieldsReplace);
    for (int field = 0; field < kFieldCount; ++field) {
        QListWidgetItem* item = lstFieldsReplace->item(field);
        const bool fromDefaultsOnly = field != kCodeFieldIndex && !suppliedFields_[static_cast<std::size_t>(field)];
        QFont font = item->font();
        font.setItalic(fromDefaultsOnly);
        item->setFont(font);
        item->setToolTip(fromDefaultsOnly ? tr("Not in the file: ticked, it replaces this field of every existing "
                                               "product with the default value")
                                          : QString());
    }
}

void TfrmMain::SetReplaceTicks(const std::array<bool, kFieldCount>& ticks)
{
    {
        const QSignalBlocker noPreviews(lstFieldsReplace);
        for (int field = 0; field < kFieldCount; ++field)
            lstFieldsReplace->item(field)->setCheckState(ticks[static_cast<std::size_t>(field)] ? Qt::Checked
                                                                                                : Qt::Unchecked);
    }
    RefreshMergePreview();
}

void TfrmMain::cmdTickFileFieldsClick()
{
    SetReplaceTicks(suppliedFields_);
}

void TfrmMain::cmdSelectAllFieldsClick()
{
    SetReplaceTicks(ExportRequest::AllTicked());
}

void TfrmMain::cmdSelectNoFieldsClick()
{
    SetReplaceTicks({});
}

void TfrmMain::RunExport()
{
    ExportRequest request = MakeExportRequest();
    request.backupGenerations = ReadBackupGenerations(SettingsFilePath(programFolder_));
    // A plan reading the price list while the export changes it would show
    // neither state: stop it, and work the preview out again afterwards.
    previewRunner_->Stop();
    exporting_ = true;
    // Disabling the pages takes the focus away; a keyboard user gets it back after.
    const QPointer<QWidget> focused = focusWidget();
    pages_->setEnabled(false);
    std::exception_ptr failure;
    MergeCounts counts;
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
        RefreshMergePreview();
        try {
            std::rethrow_exception(failure);
        } catch (const ExportCancelled&) {
            ShowInformation(this, FromWindows1252(kExportCancelledMessage));
            return;
        }
    }
    exportedInto_.insert(request.position);
    // OK ends the program; the close box keeps page 3, whose preview now
    // starts from the merged price list.
    if (ShowInformation(this, FromWindows1252(kProcessFinishedMessage), ExportSummary(counts)))
        close();
    else
        RefreshMergePreview();
}

void TfrmMain::cmdUndoLastExportClick()
{
    RunHandler(this, [this] {
        const QListWidgetItem* chosen = lstKorvel->currentItem();
        const QString name = chosen != nullptr ? chosen->text() : QString();
        const int position = std::max(0, lstKorvel->currentRow());
        // Nothing to undo is said at once, before a question that could not be carried out.
        CheckExportToUndo(programFolder_, position, *exportFiles_);
        if (!Confirm(this, tr("Undo the last export into %1?").arg(name)))
            return;
        previewRunner_->Stop();  // as for Finish
        exporting_ = true;
        pages_->setEnabled(false);
        std::exception_ptr failure;
        try {
            RunUndoWithProgress(this, programFolder_, position, *exportFiles_);
            exportedInto_.erase(position);
        } catch (...) {
            failure = std::current_exception();
        }
        pages_->setEnabled(true);
        exporting_ = false;
        RefreshMergePreview();
        if (failure)
            std::rethrow_exception(failure);
        ShowInformation(this, tr("Last export undone"));
    });
}

QString TfrmMain::ExportSummary(const MergeCounts& counts)
{
    QString summary = tr("Added: %1\nUpdated: %2\nUntouched: %3\n\n")
                          .arg(counts.added)
                          .arg(counts.updated)
                          .arg(counts.untouched);
    if (counts.backup.empty())
        summary += tr("No backup was kept, so this export cannot be undone.");
    else
        summary += tr("The backup for \"Undo Last Export\" is in %1")
                       .arg(QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(counts.backup.string()))));
    return summary;
}

ExportRequest TfrmMain::MakeExportRequest() const
{
    ExportRequest request;
    request.programFolder = programFolder_;
    request.position = std::max(0, lstKorvel->currentRow());
    for (int field = 0; field < kFieldCount; ++field)
        request.replace[static_cast<std::size_t>(field)] = lstFieldsReplace->item(field)->checkState() == Qt::Checked;
    request.decimalSeparator = decimalSeparator_;
    return request;
}

void TfrmMain::RefreshMergePreview()
{
    if (pages_->currentWidget() != panelStep3)
        return;
    lblMergePreview->setText(tr("Working out the changes\u2026"));
    grdMergePreview->setEnabled(false);
    previewRunner_->Start(importState_.grid, MakeExportRequest());
}

void TfrmMain::ShowMergePlan(const std::shared_ptr<MergePlan>& plan)
{
    QString summary = tr("Finish will add %1, update %2, leave untouched %3; fields changed: %4")
                          .arg(plan->counts.added)
                          .arg(plan->counts.updated)
                          .arg(plan->counts.untouched)
                          .arg(plan->changes.size());
    // As Finish counts them: not again once this grid went into the price list.
    if (plan->automaticCodeUpdates > 0 && !exportedInto_.contains(std::max(0, lstKorvel->currentRow())))
        summary += tr("; products updated by rows numbered by the import: %1").arg(plan->automaticCodeUpdates);
    lblMergePreview->setText(summary);
    previewModel_->SetChanges(std::move(plan->changes));
    grdMergePreview->setEnabled(true);
}

// A preview only informs: a plan that fails says why in its place, without a box.
void TfrmMain::ShowMergePlanFailure(const QString& message)
{
    lblMergePreview->setText(message);
    previewModel_->SetChanges({});
    grdMergePreview->setEnabled(true);
}

void TfrmMain::cmdSaveSettingsClick()
{
    RunHandler(this, [this] { SaveFieldsOrder(ReadFieldOrder(), SettingsFilePath(programFolder_)); });
}

void TfrmMain::cmdOrderUpClick()
{
    RunHandler(this, [this] {
        FieldOrder order = ReadFieldOrder();
        MoveSlotUp(order);
        ShowFieldOrder(order);
    });
}

void TfrmMain::cmdOrderDownClick()
{
    RunHandler(this, [this] {
        FieldOrder order = ReadFieldOrder();
        MoveSlotDown(order);
        ShowFieldOrder(order);
    });
}

void TfrmMain::lstFieldsOrderClick()
{
    UpdateOrderButtons();
}

void TfrmMain::UpdateOrderFromHeaderButton()
{
    cmdOrderFromHeader->setEnabled(chkFirstLine->isChecked() && !txtImportFile->text().isEmpty());
}

void TfrmMain::DetectImportFileEncoding()
{
    bool utf8 = false;
    try {
        utf8 = FileLooksLikeUtf8(QFile::encodeName(txtImportFile->text()).toStdString());
    } catch (const Error&) {
        // A file that cannot be read now is refused by the import, which says why.
    }
    lblUtf8Detected->setVisible(utf8);
    chkConvertFromUtf8->setVisible(utf8);
    chkConvertFromUtf8->setChecked(utf8);
}

TextEncoding TfrmMain::ImportEncoding() const
{
    return chkConvertFromUtf8->isChecked() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

void TfrmMain::cmdOrderFromHeaderClick()
{
    RunHandler(this, [this] {
        const std::string header =
            ReadHeaderLine(QFile::encodeName(txtImportFile->text()).toStdString(), ImportEncoding());
        if (header.empty()) {
            ShowPlainMessage(this, tr("The file has no header line to take the field order from"));
            return;
        }
        const FieldOrder proposed = FieldOrderFromHeader(header);
        // No is the default: Yes replaces the order the user has.
        if (Confirm(this, DescribeOrderFromHeader(MatchHeaderColumns(header)), DefaultAnswer::No))
            ShowFieldOrder(proposed);
    });
}

QString TfrmMain::DescribeOrderFromHeader(const std::vector<HeaderColumn>& columns)
{
    QStringList matched, skipped;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const HeaderColumn& column = columns[i];
        const QString name = QString("%1. \"%2\"").arg(i + 1).arg(FromWindows1252(column.name));
        if (column.Matched())
            matched << tr("%1 as %2").arg(name, FromWindows1252(Db_Fields[column.field].Caption));
        else if (column.field >= 0)
            skipped << tr("%1: %2 is taken by column %3")
                           .arg(name, FromWindows1252(Db_Fields[column.field].Caption),
                                QString::number(column.takenBy + 1));
        else
            skipped << tr("%1: no field of that name").arg(name);
    }
    QString text = tr("Set the field order from the file's header? It replaces the order shown.");
    text += "\n\n" + tr("Matched %1 of %2 columns:").arg(matched.size()).arg(columns.size());
    if (!matched.isEmpty())
        text += "\n" + matched.join('\n');
    if (!skipped.isEmpty())
        text += "\n\n" + tr("Skipped (read as <SKIP Field>):") + "\n" + skipped.join('\n');
    text += "\n\n" + tr("Fields the header does not name are left unticked.");
    return text;
}

FieldOrder TfrmMain::ReadFieldOrder() const
{
    FieldOrder order;
    order.slots.reserve(static_cast<std::size_t>(lstFieldsOrder->count()));
    for (int i = 0; i < lstFieldsOrder->count(); ++i) {
        const QListWidgetItem* item = lstFieldsOrder->item(i);
        order.slots.push_back({ToWindows1252(item->text()), item->checkState() == Qt::Checked});
    }
    order.selected = lstFieldsOrder->currentRow();
    return order;
}

void TfrmMain::ShowFieldOrder(const FieldOrder& order)
{
    while (lstFieldsOrder->count() > static_cast<int>(order.slots.size()))
        delete lstFieldsOrder->takeItem(lstFieldsOrder->count() - 1);
    while (lstFieldsOrder->count() < static_cast<int>(order.slots.size())) {
        auto* item = new QListWidgetItem(lstFieldsOrder);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    }
    for (int i = 0; i < lstFieldsOrder->count(); ++i) {
        QListWidgetItem* item = lstFieldsOrder->item(i);
        item->setText(FromWindows1252(order.slots[static_cast<std::size_t>(i)].caption));
        item->setCheckState(order.slots[static_cast<std::size_t>(i)].ticked ? Qt::Checked : Qt::Unchecked);
    }
    lstFieldsOrder->setCurrentRow(order.selected);
    UpdateOrderButtons();
}

void TfrmMain::UpdateOrderButtons()
{
    const OrderButtons buttons = korvel::UpdateOrderButtons(ReadFieldOrder());
    cmdOrderUp->setEnabled(buttons.upEnabled);
    cmdOrderDown->setEnabled(buttons.downEnabled);
}

}  // namespace korvel::app
