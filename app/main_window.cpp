#include "app/main_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/def_values_dialog.h"
#include "app/design_fonts.h"
#include "app/import_file_dialog.h"
#include "app/merge_preview_model.h"
#include "app/merge_preview_runner.h"
#include "app/message_boxes.h"
#include "app/progress_window.h"
#include "app/staging_grid_model.h"
#include "app/windows_1252.h"
#include "catalogue/catalogue.h"
#include "export/export.h"
#include "export/merge_plan.h"
#include "export/price_list_backup.h"
#include "export/price_list_locations.h"
#include "import/field_order_from_header.h"
#include "import/import_file.h"
#include "settings/settings_file.h"

namespace korvel::app {

TfrmMain::TfrmMain(std::filesystem::path programFolder, char decimalSeparator, QWidget* parent)
    : QWidget(parent),
      programFolder_(std::move(programFolder)),
      decimalSeparator_(decimalSeparator),
      chooseImportFile_(RunImportFileDialog)
{
    setObjectName("frmMain");
    setWindowTitle(kProgramTitle);
    setFont(SansSerifFont(11));
    resize(544, 487);
    FormCreate();
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::SetCompanions(TfrmDefValues& defValues, TfrmProgress& progress)
{
    defValues_ = &defValues;
    progress_ = &progress;
}

void TfrmMain::SetImportFileChooser(FileChooser chooser)
{
    chooseImportFile_ = std::move(chooser);
}

void TfrmMain::FormCreate()
{
    // The grid's header row already holds the catalogue captions and every
    // status is csValid; UsedCodes starts cleared.
    gridModel_ = new StagingGridModel(importState_.grid, this);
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
        const QString chosen = chooseImportFile_(this, lastImportFile_);
        if (chosen.isEmpty())
            return;
        lastImportFile_ = chosen;
        txtImportFile->setText(QDir::toNativeSeparators(chosen));
        UpdateOrderFromHeaderButton();
    });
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
    ImportRequest request;
    request.path = QFile::encodeName(txtImportFile->text()).toStdString();
    request.firstLineIsHeader = chkFirstLine->isChecked();
    request.decimalSeparator = decimalSeparator_;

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

    ImportOutcome outcome = ImportOutcome::NoFileChosen;
    gridModel_->BeginGridChange();
    try {
        outcome = ImportFile(importState_, ReadFieldOrder(), defValues_->Values(), request, callbacks);
    } catch (...) {
        gridModel_->EndGridChange();
        progress_->hide();
        throw;
    }
    gridModel_->EndGridChange();

    if (outcome == ImportOutcome::NoFileChosen) {
        ShowPlainMessage(this, FromWindows1252(kNoFileChosenMessage));
        return;
    }
    ShowPage(panelStep2);
    progress_->SetProgress(total);
    progress_->hide();
}

void TfrmMain::cmdBacktoOneClick()
{
    ShowPage(panelStep1);
}

void TfrmMain::cmdGotoStep3Click()
{
    RunHandler(this, [this] {
        lstKorvel->clear();
        for (const std::string& name : ReadPriceListNames(programFolder_))
            lstKorvel->addItem(FromWindows1252(name));
        lstKorvel->setCurrentRow(0);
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
        ExportRequest request = MakeExportRequest();
        request.backupGenerations = ReadBackupGenerations(SettingsFilePath(programFolder_));
        // A plan reading the price list while the export changes it would show
        // neither state: stop it, and work the preview out again afterwards.
        previewRunner_->Stop();
        try {
            ExportToPriceList(importState_.grid, request);
        } catch (...) {
            RefreshMergePreview();
            throw;
        }
        // OK ends the program; the close box keeps page 3, whose preview now
        // starts from the merged price list.
        if (ShowInformation(this, FromWindows1252(kProcessFinishedMessage)))
            close();
        else
            RefreshMergePreview();
    });
}

void TfrmMain::cmdUndoLastExportClick()
{
    RunHandler(this, [this] {
        const QListWidgetItem* chosen = lstKorvel->currentItem();
        const QString name = chosen != nullptr ? chosen->text() : QString();
        if (!Confirm(this, tr("Undo the last export into %1?").arg(name)))
            return;
        previewRunner_->Stop();  // as for Finish
        try {
            UndoLastExport(programFolder_, std::max(0, lstKorvel->currentRow()));
        } catch (...) {
            RefreshMergePreview();
            throw;
        }
        ShowInformation(this, tr("Last export undone"));
        RefreshMergePreview();
    });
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
    lblMergePreview->setText(tr("Finish will add %1, update %2, leave untouched %3; fields changed: %4")
                                 .arg(plan->counts.added)
                                 .arg(plan->counts.updated)
                                 .arg(plan->counts.untouched)
                                 .arg(plan->changes.size()));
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

void TfrmMain::cmdOrderFromHeaderClick()
{
    RunHandler(this, [this] {
        const std::string header = ReadHeaderLine(QFile::encodeName(txtImportFile->text()).toStdString());
        if (header.empty()) {
            ShowPlainMessage(this, tr("The file has no header line to take the field order from"));
            return;
        }
        const FieldOrder proposed = FieldOrderFromHeader(header);
        // The file's columns in order; the fields it does not name follow, unticked.
        QStringList columns;
        for (const FieldOrderSlot& slot : proposed.slots)
            if (slot.ticked)
                columns << QString("%1. %2").arg(columns.size() + 1).arg(FromWindows1252(slot.caption));
        const QString text = tr("Set the field order from the file's header?\n\n%1\n\n"
                                "Fields the header does not name are left unticked.")
                                 .arg(columns.join('\n'));
        if (Confirm(this, text))
            ShowFieldOrder(proposed);
    });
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
