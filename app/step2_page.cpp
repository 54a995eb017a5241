#include "app/step2_page.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include "app/design_fonts.h"
#include "app/grid_cell_drawer.h"
#include "app/staging_grid_model.h"

namespace korvel::app {

Step2Page::Step2Page(StagingGridModel& gridModel, const ImportState& importState)
    : WizardPage("panelStep2"), gridModel_(gridModel), importState_(importState)
{
    QFrame* heading = MakeBar(kHeadingBarHeight);
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* headingCaption = MakeLabel(tr("Imported &Data"), TimesFont(13, true), kNavy);
    headingLayout->addWidget(headingCaption, 0, Qt::AlignCenter);
    layout()->addWidget(heading);

    grdImport = new QTableView;
    grdImport->setObjectName("grdImport");
    grdImport->setAccessibleName(tr("Imported data"));
    grdImport->setModel(&gridModel_);
    grdImport->setItemDelegate(new GridCellDrawer(grdImport));
    grdImport->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdImport->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdImport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control; the arrow keys move within the grid.
    grdImport->setTabKeyNavigation(false);
    grdImport->setWordWrap(false);
    grdImport->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grdImport->verticalHeader()->hide();
    grdImport->verticalHeader()->setMinimumSectionSize(1);
    grdImport->verticalHeader()->setDefaultSectionSize(16);
    grdImport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdImport->horizontalHeader()->setDefaultSectionSize(64);
    grdImport->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdImport->horizontalHeader()->setHighlightSections(false);
    grdImport->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grdImport->setStyleSheet("QTableView#grdImport { gridline-color: rgb(128, 128, 128); }");
    QPalette palette = grdImport->palette();
    palette.setColor(QPalette::Base, kCellColour);
    palette.setColor(QPalette::Highlight, kSelectedCellColour);
    palette.setColor(QPalette::HighlightedText, kValidColour);
    grdImport->setPalette(palette);
    layout()->addWidget(grdImport);
    headingCaption->setBuddy(grdImport);

    lblGridStatus = new QLabel;
    lblGridStatus->setObjectName("lblGridStatus");
    lblGridStatus->setTextFormat(Qt::PlainText);
    lblGridStatus->setWordWrap(true);
    lblGridStatus->setContentsMargins(4, 2, 4, 0);
    layout()->addWidget(lblGridStatus);

    // Finding and keeping what the import replaced.
    auto* refusedBar = new QWidget;
    auto* refusedLayout = new QHBoxLayout(refusedBar);
    refusedLayout->setContentsMargins(4, 4, 4, 4);
    chkOnlyDefaultedRows = new QCheckBox(tr("&Only rows with refused or defaulted values"));
    chkOnlyDefaultedRows->setObjectName("chkOnlyDefaultedRows");
    chkOnlyDefaultedRows->setFont(TimesFont(12));
    connect(chkOnlyDefaultedRows, &QCheckBox::toggled, this, &Step2Page::chkOnlyDefaultedRowsClick);
    cmdSaveRefusedValues = MakeButton("cmdSaveRefusedValues", tr("&Save refused values..."),
                                      QStyle::SP_DialogSaveButton, TimesFont(12));
    cmdSaveRefusedValues->setEnabled(false);
    refusedLayout->addWidget(chkOnlyDefaultedRows);
    refusedLayout->addStretch(1);
    refusedLayout->addWidget(cmdSaveRefusedValues);
    layout()->addWidget(refusedBar);

    QPushButton* BitBtn2 = MakeExitButton("BitBtn2");
    cmdBacktoOne = MakeButton("cmdBacktoOne", tr("&Previous"), QStyle::SP_ArrowLeft, TimesFont(12));
    cmdGotoStep3 = MakeButton("cmdGotoStep3", tr("&Next"), QStyle::SP_ArrowRight, TimesFont(12));
    PictureOnTheRight(cmdGotoStep3);
    layout()->addWidget(MakeButtonBar(BitBtn2, cmdBacktoOne, cmdGotoStep3));}

QWidget* Step2Page::UsefulControl() const
{
    return grdImport;
}

void Step2Page::ShowGridChanged()
{
    cmdSaveRefusedValues->setEnabled(!importState_.refused.empty());
    UpdateGridStatus();
}

void Step2Page::chkOnlyDefaultedRowsClick(bool checked)
{
    gridModel_.ShowOnlyRowsWithDefaults(checked);
    UpdateGridStatus();
}

void Step2Page::UpdateGridStatus()
{
    const GridRowCounts& counts = gridModel_.Counts();
    const QString rows = counts.rows == 1 ? tr("1 row") : tr("%1 rows").arg(counts.rows);
    if (gridModel_.ShowsOnlyRowsWithDefaults())
        lblGridStatus->setText(tr("Showing %1 of %2: the rows with a refused value (maroon) or a default for a "
                                  "value the file did not give (navy)")
                                   .arg(gridModel_.rowCount())
                                   .arg(rows));
    else
        lblGridStatus->setText(tr("%1; %2 with a refused value, %3 with a refused or defaulted value")
                                   .arg(rows)
                                   .arg(counts.withRefused)
                                   .arg(counts.withDefaults));
}

}  // namespace korvel::app
