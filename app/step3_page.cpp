#include "app/step3_page.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStringList>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/design_fonts.h"
#include "app/merge_preview_model.h"
#include "app/merge_preview_runner.h"
#include "app/message_boxes.h"
#include "app/staging_grid_model.h"
#include "app/windows_1252.h"
#include "export/price_list_codes.h"
#include "export/price_list_locations.h"
#include "import/automatic_codes.h"
#include "import/supplied_fields.h"

namespace korvel::app {
namespace {

constexpr int kStep3ColumnWidth = 183;

}  // namespace

Step3Page::Step3Page(std::filesystem::path programFolder, char decimalSeparator, ImportState& importState,
                     StagingGridModel& gridModel, const std::set<int>& exportedInto)
    : WizardPage("panelStep3"),
      programFolder_(std::move(programFolder)),
      decimalSeparator_(decimalSeparator),
      importState_(importState),
      gridModel_(gridModel),
      exportedInto_(exportedInto)
{
    previewModel_ = new MergePreviewModel(this);
    previewRunner_ = new MergePreviewRunner(this);
    previewRunner_->setObjectName("previewRunner");
    connect(previewRunner_, &MergePreviewRunner::PlanReady, this, &Step3Page::ShowMergePlan);
    connect(previewRunner_, &MergePreviewRunner::PlanFailed, this, &Step3Page::ShowMergePlanFailure);

    QFrame* heading = MakeHeadingBar(
        {{tr("&Korvel to Export Data To:"), kStep3ColumnWidth}, {tr("Fields to &Replace in Existing Records"), 0}});
    layout()->addWidget(heading);

    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(4, 4, 4, 4);
    lstKorvel = new QListWidget;
    lstKorvel->setObjectName("lstKorvel");
    lstKorvel->setSelectionMode(QAbstractItemView::SingleSelection);
    lstKorvel->setAccessibleName(tr("Price list to export data to"));
    lstKorvel->setFixedWidth(kStep3ColumnWidth);
    lstFieldsReplace = new QListWidget;
    lstFieldsReplace->setObjectName("lstFieldsReplace");
    lstFieldsReplace->setAccessibleName(tr("Fields to replace in existing records"));
    connect(lstKorvel, &QListWidget::currentRowChanged, this, &Step3Page::RefreshMergePreview);
    connect(lstFieldsReplace, &QListWidget::itemChanged, this, &Step3Page::RefreshMergePreview);
    cmdUndoLastExport = MakeButton("cmdUndoLastExport", tr("&Undo Last Export"), QStyle::SP_BrowserReload,
                                   TimesFont(12));
    auto* left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->addWidget(lstKorvel, 1);
    left->addWidget(cmdUndoLastExport);
    columns->addLayout(left);
    // Fields that the file does not supply would overwrite existing products
    // with defaults; these set the ticks at one go.
    cmdTickFileFields = new QPushButton(tr("Tick only the fields in the file"));
    cmdTickFileFields->setObjectName("cmdTickFileFields");
    cmdSelectAllFields = new QPushButton(tr("Select all"));
    cmdSelectAllFields->setObjectName("cmdSelectAllFields");
    cmdSelectNoFields = new QPushButton(tr("Select none"));
    cmdSelectNoFields->setObjectName("cmdSelectNoFields");
    connect(cmdTickFileFields, &QPushButton::clicked, this, &Step3Page::cmdTickFileFieldsClick);
    connect(cmdSelectAllFields, &QPushButton::clicked, this, &Step3Page::cmdSelectAllFieldsClick);
    connect(cmdSelectNoFields, &QPushButton::clicked, this, &Step3Page::cmdSelectNoFieldsClick);
    // The short captions keep their size; the long one takes the rest, so
    // that it is not cut in the window's design width.
    cmdSelectAllFields->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    cmdSelectNoFields->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* tickButtons = new QHBoxLayout;
    tickButtons->setContentsMargins(0, 0, 0, 0);
    tickButtons->setSpacing(2);
    tickButtons->addWidget(cmdTickFileFields, 1);
    tickButtons->addWidget(cmdSelectAllFields);
    tickButtons->addWidget(cmdSelectNoFields);
    auto* right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->addWidget(lstFieldsReplace, 1);
    right->addLayout(tickButtons);
    columns->addLayout(right, 1);
    layout()->addWidget(content);
    SetHeadingBuddies(heading, {lstKorvel, lstFieldsReplace});

    // What Finish would do, before it is done.
    auto* preview = new QWidget;
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(4, 0, 4, 4);
    lblMergePreview = MakeLabel("", TimesFont(12, true), kNavy);
    lblMergePreview->setObjectName("lblMergePreview");
    lblMergePreview->setWordWrap(true);
    lblMergePreview->setTextFormat(Qt::PlainText);
    grdMergePreview = new QTableView;
    grdMergePreview->setObjectName("grdMergePreview");
    grdMergePreview->setAccessibleName(tr("Fields the export changes"));
    grdMergePreview->setModel(previewModel_);
    grdMergePreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdMergePreview->setTabKeyNavigation(false);  // as the staging grid
    grdMergePreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdMergePreview->setWordWrap(false);
    grdMergePreview->setTextElideMode(Qt::ElideRight);
    grdMergePreview->verticalHeader()->hide();
    grdMergePreview->verticalHeader()->setDefaultSectionSize(16);
    grdMergePreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdMergePreview->horizontalHeader()->setStretchLastSection(true);
    grdMergePreview->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    previewLayout->addWidget(lblMergePreview);
    previewLayout->addWidget(grdMergePreview, 1);
    layout()->addWidget(preview);

    QPushButton* BitBtn3 = MakeExitButton("BitBtn3");
    cmdBacktoTwo = MakeButton("cmdBacktoTwo", tr("&Previous"), QStyle::SP_ArrowLeft, TimesFont(12));
    cmdGotoStep4 = MakeButton("cmdGotoStep4", tr("&Finish"), QStyle::SP_DialogApplyButton, TimesFont(12));
    PictureOnTheRight(cmdGotoStep4);
    layout()->addWidget(MakeButtonBar(BitBtn3, cmdBacktoTwo, cmdGotoStep4));
}

QWidget* Step3Page::UsefulControl() const
{
    return lstKorvel;
}

void Step3Page::ListFieldsToReplace()
{
    lstFieldsReplace->clear();
    for (int field = 0; field < kFieldCount; ++field) {
        auto* item = new QListWidgetItem(FromWindows1252(Db_Fields[field].Caption), lstFieldsReplace);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
    }
}

void Step3Page::ShowPriceListsAndFileFields()
{
    lstKorvel->clear();
    for (const std::string& name : ReadPriceListNames(programFolder_))
        lstKorvel->addItem(FromWindows1252(name));
    lstKorvel->setCurrentRow(0);
    MarkFieldsNotInFile();
}

bool Step3Page::ConfirmOverwrites()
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
            if (Confirm(window(), question)) {
                gridModel_.BeginGridChange();
                RenumberAutomaticCodes(importState_.grid, existing);
                gridModel_.EndGridChange();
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
                window(),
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

void Step3Page::MarkFieldsNotInFile()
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

void Step3Page::SetReplaceTicks(const std::array<bool, kFieldCount>& ticks)
{
    {
        const QSignalBlocker noPreviews(lstFieldsReplace);
        for (int field = 0; field < kFieldCount; ++field)
            lstFieldsReplace->item(field)->setCheckState(ticks[static_cast<std::size_t>(field)] ? Qt::Checked
                                                                                                : Qt::Unchecked);
    }
    RefreshMergePreview();
}

void Step3Page::cmdTickFileFieldsClick()
{
    SetReplaceTicks(suppliedFields_);
}

void Step3Page::cmdSelectAllFieldsClick()
{
    SetReplaceTicks(ExportRequest::AllTicked());
}

void Step3Page::cmdSelectNoFieldsClick()
{
    SetReplaceTicks({});
}

ExportRequest Step3Page::MakeExportRequest() const
{
    ExportRequest request;
    request.programFolder = programFolder_;
    request.position = ChosenPosition();
    for (int field = 0; field < kFieldCount; ++field)
        request.replace[static_cast<std::size_t>(field)] = lstFieldsReplace->item(field)->checkState() == Qt::Checked;
    request.decimalSeparator = decimalSeparator_;
    return request;
}

int Step3Page::ChosenPosition() const
{
    return std::max(0, lstKorvel->currentRow());
}

QString Step3Page::ChosenName() const
{
    const QListWidgetItem* chosen = lstKorvel->currentItem();
    return chosen != nullptr ? chosen->text() : QString();
}

void Step3Page::RefreshMergePreview()
{
    if (!IsShown())
        return;
    lblMergePreview->setText(tr("Working out the changes\u2026"));
    grdMergePreview->setEnabled(false);
    previewRunner_->Start(importState_.grid, MakeExportRequest());
}

void Step3Page::StopMergePreview()
{
    previewRunner_->Stop();
}

void Step3Page::ShowMergePlan(const std::shared_ptr<MergePlan>& plan)
{
    QString summary = tr("Finish will add %1, update %2, leave untouched %3; fields changed: %4")
                          .arg(plan->counts.added)
                          .arg(plan->counts.updated)
                          .arg(plan->counts.untouched)
                          .arg(plan->changes.size());
    // As Finish counts them: not again once this grid went into the price list.
    if (plan->automaticCodeUpdates > 0 && !exportedInto_.contains(ChosenPosition()))
        summary += tr("; products updated by rows numbered by the import: %1").arg(plan->automaticCodeUpdates);
    lblMergePreview->setText(summary);
    previewModel_->SetChanges(std::move(plan->changes));
    grdMergePreview->setEnabled(true);
}

// A preview only informs: a plan that fails says why in its place, without a box.
void Step3Page::ShowMergePlanFailure(const QString& message)
{
    lblMergePreview->setText(message);
    previewModel_->SetChanges({});
    grdMergePreview->setEnabled(true);
}

}  // namespace korvel::app
