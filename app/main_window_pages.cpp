// The four pages of TfrmMain: their controls, captions, fonts and layout.

#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTableView>
#include <QVBoxLayout>

#include <vector>

#include "app/design_fonts.h"
#include "app/grid_cell_drawer.h"
#include "app/main_window.h"
#include "app/merge_preview_model.h"
#include "app/staging_grid_model.h"

namespace korvel::app {
namespace {

// Navy is used for the start title, the step 2 heading, the merge preview text and the Save
// Settings and Set Default Values buttons.
const QColor kNavy{0, 0, 128};
// Heights in pixels of the bar above each page's content and the button bar below it.
constexpr int kHeadingBarHeight = 25;
constexpr int kButtonBarHeight = 41;
// Width of step 1's left column. The first heading caption and the field-order column both use it,
// so the caption lines up above the list.
constexpr int kStep1ColumnWidth = 191;
// The same shared width for step 3's first caption and the price-list list.
constexpr int kStep3ColumnWidth = 183;

// Every page is one sunken panel with a vertical layout; callers add the heading, the content and
// the button bar in order, from top to bottom.
QFrame* MakePanel(const char* name)
{
    auto* panel = new QFrame;
    panel->setObjectName(name);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* layout = new QVBoxLayout(panel);
    // Two pixels inside the frame and no spacing, so the bars and the content sit edge to edge.
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(0);
    return panel;
}

// A raised bar of fixed height with no layout; the caller gives it one.
QFrame* MakeBar(int height)
{
    auto* bar = new QFrame;
    bar->setFrameStyle(QFrame::Panel | QFrame::Raised);
    bar->setFixedHeight(height);
    return bar;
}

QLabel* MakeLabel(const QString& text, const QFont& font, QColor colour = Qt::black)
{
    auto* label = new QLabel(text);
    label->setFont(font);
    // The colour is set on the label's own palette copy, so no other widget changes.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

// A heading bar with a caption at the left of each given column (0 for the last, which stretches).
// A caption's access key takes the focus to the control below it (see SetHeadingBuddies).
QFrame* MakeHeadingBar(const std::vector<std::pair<QString, int>>& captions)
{
    QFrame* bar = MakeBar(kHeadingBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(6, 0, 6, 0);
    layout->setSpacing(0);
    // For example, step 1 passes {caption, 191} then {caption, 0}: the first label is fixed at 191
    // pixels with stretch 0, and the second gets stretch 1 and fills the rest of the bar.
    for (const auto& [caption, width] : captions) {
        QLabel* label = MakeLabel(caption, TimesFont(12, true));
        if (width > 0)
            label->setFixedWidth(width);
        layout->addWidget(label, width > 0 ? 0 : 1);
    }
    return bar;
}

// The controls that the captions of a heading bar name, in the captions' order.
void SetHeadingBuddies(const QFrame* bar, const std::vector<QWidget*>& buddies)
{
    // These are only the bar's direct label children, in the order they were added, which is the
    // captions' order. There can be fewer buddies than captions.
    const QList<QLabel*> captions = bar->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
    for (std::size_t i = 0; i < buddies.size(); ++i)
        captions.at(static_cast<qsizetype>(i))->setBuddy(buddies[i]);
}

QPushButton* MakeButton(const char* name, const QString& caption, QStyle::StandardPixmap picture, const QFont& font)
{
    // The pictures are the application style's standard icons, not image files.
    auto* button = new QPushButton(QApplication::style()->standardIcon(picture), caption);
    button->setObjectName(name);
    button->setFont(font);
    // 89 by 27 pixels is only a minimum, so longer captions still widen the button.
    button->setMinimumSize(89, 27);
    // Enter presses the button that has the focus, as Space does.
    button->setAutoDefault(true);
    return button;
}

// "&Begin", "&Next" and "&Finish" carry their picture right of the caption.
void PictureOnTheRight(QPushButton* button)
{
    // Right-to-left layout direction puts the icon after the caption; the caption text itself
    // still reads left to right.
    button->setLayoutDirection(Qt::RightToLeft);
}

void SetColour(QWidget* widget, QColor colour)
{
    // Both roles are set: ButtonText colours push-button captions and WindowText colours labels.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::ButtonText, colour);
    palette.setColor(QPalette::WindowText, colour);
    widget->setPalette(palette);
}

// Exit at the left, then the backward or action button, then the forward button.
QFrame* MakeButtonBar(QPushButton* exit, QPushButton* middle, QPushButton* forward)
{
    // For example, step 2 gives Exit, stretch, Previous, 16 pixels, Next. Without a forward
    // button, as on step 1, a second stretch keeps the middle button between Exit and the right
    // edge.
    QFrame* bar = MakeBar(kButtonBarHeight);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->addWidget(exit);
    layout->addStretch(1);
    if (middle != nullptr)
        layout->addWidget(middle);
    if (forward != nullptr) {
        layout->addSpacing(16);
        layout->addWidget(forward);
    } else {
        layout->addStretch(1);
    }
    return bar;
}

}  // namespace

// Every Exit button has the same caption, picture and quit handler; only the object name differs.
QPushButton* TfrmMain::MakeExitButton(const char* name)
{
    QPushButton* button = MakeButton(name, tr("E&xit"), QStyle::SP_DialogCancelButton, TimesFont(12));
    connect(button, &QPushButton::clicked, this, &TfrmMain::BitBtn4Click);
    return button;
}

// The start page: a title block that stretches downward, then a bar with Exit and Begin.
QWidget* TfrmMain::MakeStartPage()
{
    QFrame* page = MakePanel("panelStart");
    auto* content = new QWidget;
    auto* text = new QVBoxLayout(content);
    text->setContentsMargins(24, 24, 24, 24);
    text->addWidget(MakeLabel(tr("Korvel Importer"), TimesFont(24, true), kNavy));
    text->addWidget(MakeLabel(tr("Version 1.0"), TimesFont(16, true)));
    text->addWidget(MakeLabel(tr("for Korvelweb v1.3e"), TimesFont(16)));
    text->addStretch(1);

    BitBtn4 = MakeExitButton("BitBtn4");
    // The start page's Exit uses the window's sans-serif font instead of the Times font
    // MakeExitButton gives, matching Begin beside it.
    BitBtn4->setFont(SansSerifFont(11));
    cmdGotoStep1 = MakeButton("cmdGotoStep1", tr("&Begin"), QStyle::SP_ArrowRight, SansSerifFont(11));
    PictureOnTheRight(cmdGotoStep1);
    connect(cmdGotoStep1, &QPushButton::clicked, this, &TfrmMain::cmdGotoStep1Click);

    page->layout()->addWidget(content);
    page->layout()->addWidget(MakeButtonBar(BitBtn4, nullptr, cmdGotoStep1));
    return page;
}

QWidget* TfrmMain::MakeStep1Page()
{
    QFrame* page = MakePanel("panelStep1");
    QFrame* heading = MakeHeadingBar({{tr("&Order of Fields in Import File:"), kStep1ColumnWidth},
                                      {tr("Default Value for field if Invalid or Omitted"), 0}});
    page->layout()->addWidget(heading);

    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(4, 4, 4, 4);

    auto* left = new QWidget;
    // Fixed to the same width as the first heading caption above it.
    left->setFixedWidth(kStep1ColumnWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    lstFieldsOrder = new QListWidget;
    lstFieldsOrder->setObjectName("lstFieldsOrder");
    lstFieldsOrder->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFieldsOrder->setAccessibleName(tr("Order of fields in the import file"));
    // This reacts to current-row changes, not only clicks, so moving with the arrow keys also
    // updates the buttons.
    connect(lstFieldsOrder, &QListWidget::currentRowChanged, this, &TfrmMain::lstFieldsOrderClick);
    leftLayout->addWidget(lstFieldsOrder, 1);
    auto* listButtons = new QHBoxLayout;
    // The empty captions make these picture-only buttons.
    cmdOrderUp = MakeButton("cmdOrderUp", "", QStyle::SP_ArrowUp, TimesFont(12));
    cmdOrderDown = MakeButton("cmdOrderDown", "", QStyle::SP_ArrowDown, TimesFont(12));
    // Picture-only: a screen reader and a tooltip name them.
    cmdOrderUp->setAccessibleName(tr("Move field up"));
    cmdOrderDown->setAccessibleName(tr("Move field down"));
    // Picture-only, so their access keys are Alt and the arrow they show.
    cmdOrderUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    cmdOrderDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    for (QPushButton* arrow : {cmdOrderUp, cmdOrderDown}) {
        // This gives a tooltip such as "Move field up" followed by the shortcut in brackets,
        // written in the platform's native form.
        arrow->setToolTip(tr("%1 (%2)").arg(arrow->accessibleName(),
                                            arrow->shortcut().toString(QKeySequence::NativeText)));
        arrow->setMinimumSize(27, 27);
        arrow->setFixedWidth(27);
        // Both arrows start disabled and fixed at 27 pixels wide.
        arrow->setEnabled(false);
    }
    cmdSaveSettings = MakeButton("cmdSaveSettings", tr("&Save Settings"), QStyle::SP_DialogSaveButton, TimesFont(12));
    SetColour(cmdSaveSettings, kNavy);
    connect(cmdOrderUp, &QPushButton::clicked, this, &TfrmMain::cmdOrderUpClick);
    connect(cmdOrderDown, &QPushButton::clicked, this, &TfrmMain::cmdOrderDownClick);
    connect(cmdSaveSettings, &QPushButton::clicked, this, &TfrmMain::cmdSaveSettingsClick);
    listButtons->addWidget(cmdOrderUp);
    listButtons->addWidget(cmdOrderDown);
    // Save Settings takes the rest of the row beside the two arrows.
    listButtons->addWidget(cmdSaveSettings, 1);
    leftLayout->addLayout(listButtons);
    columns->addWidget(left);

    auto* right = new QVBoxLayout;
    right->setContentsMargins(12, 8, 8, 8);
    QLabel* fileCaption = MakeLabel(tr("&File to Import:"), TimesFont(12, true));
    right->addWidget(fileCaption);
    auto* fileRow = new QHBoxLayout;
    txtImportFile = new QLineEdit;
    txtImportFile->setObjectName("txtImportFile");
    // Read-only, so the file is set only through Pick or a drop; its base is painted in the window
    // colour.
    txtImportFile->setReadOnly(true);
    txtImportFile->setAccessibleName(tr("File to import"));
    txtImportFile->setBackgroundRole(QPalette::Window);
    QPalette facePalette = txtImportFile->palette();
    facePalette.setColor(QPalette::Base, facePalette.color(QPalette::Window));
    txtImportFile->setPalette(facePalette);
    cmdPickImportFile = MakeButton("cmdPickImportFile", tr("&Pick"), QStyle::SP_DirOpenIcon, TimesFont(11));
    cmdPickImportFile->setMinimumWidth(64);
    connect(cmdPickImportFile, &QPushButton::clicked, this, &TfrmMain::cmdPickImportFileClick);
    fileRow->addWidget(txtImportFile, 1);
    fileRow->addWidget(cmdPickImportFile);
    right->addLayout(fileRow);
    // The caption's access key puts the focus on the path field, which is read-only but can still
    // take the focus.
    fileCaption->setBuddy(txtImportFile);
    lblUtf8Detected = new QLabel(tr("The file looks like UTF-8 text."));
    lblUtf8Detected->setObjectName("lblUtf8Detected");
    lblUtf8Detected->hide();
    right->addWidget(lblUtf8Detected);
    chkConvertFromUtf8 = new QCheckBox(tr("Convert from &UTF-8"));
    chkConvertFromUtf8->setObjectName("chkConvertFromUtf8");
    chkConvertFromUtf8->setFont(TimesFont(12, true));
    chkConvertFromUtf8->hide();
    right->addWidget(chkConvertFromUtf8);
    chkFirstLine = new QCheckBox(tr("First &Line is Column Headers"));
    chkFirstLine->setObjectName("chkFirstLine");
    chkFirstLine->setFont(TimesFont(12, true));
    // Order from Header starts disabled; toggling this box is what asks for its state to be
    // updated.
    connect(chkFirstLine, &QCheckBox::toggled, this, &TfrmMain::UpdateOrderFromHeaderButton);
    right->addWidget(chkFirstLine);
    cmdOrderFromHeader = MakeButton("cmdOrderFromHeader", tr("Order from &Header"), QStyle::SP_FileDialogListView,
                                    TimesFont(12));
    cmdOrderFromHeader->setEnabled(false);
    connect(cmdOrderFromHeader, &QPushButton::clicked, this, &TfrmMain::cmdOrderFromHeaderClick);
    right->addWidget(cmdOrderFromHeader, 0, Qt::AlignLeft);
    right->addStretch(1);
    cmdSetDefaultValues = MakeButton("cmdSetDefaultValues", tr("&Set Default Values"),
                                     QStyle::SP_FileDialogDetailedView, TimesFont(12));
    SetColour(cmdSetDefaultValues, kNavy);
    connect(cmdSetDefaultValues, &QPushButton::clicked, this, &TfrmMain::cmdSetDefaultValuesClick);
    right->addWidget(cmdSetDefaultValues, 0, Qt::AlignLeft);
    columns->addLayout(right, 1);
    page->layout()->addWidget(content);
    // Only the first caption gets a buddy; the second caption has no access key.
    SetHeadingBuddies(heading, {lstFieldsOrder});

    BitBtn8 = MakeExitButton("BitBtn8");
    cmdImportFile = MakeButton("cmdImportFile", tr("&Import"), QStyle::SP_DialogOpenButton, TimesFont(12));
    connect(cmdImportFile, &QPushButton::clicked, this, &TfrmMain::cmdImportFileClick);
    // Step 1 has no forward button; Import itself leads on to step 2.
    page->layout()->addWidget(MakeButtonBar(BitBtn8, cmdImportFile, nullptr));
    return page;
}

QWidget* TfrmMain::MakeStep2Page()
{
    QFrame* page = MakePanel("panelStep2");
    QFrame* heading = MakeBar(kHeadingBarHeight);
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    // The heading's access key focuses the grid, once the buddy is set below.
    QLabel* headingCaption = MakeLabel(tr("Imported &Data"), TimesFont(13, true), kNavy);
    headingLayout->addWidget(headingCaption, 0, Qt::AlignCenter);
    page->layout()->addWidget(heading);

    grdImport = new QTableView;
    grdImport->setObjectName("grdImport");
    grdImport->setAccessibleName(tr("Imported data"));
    grdImport->setModel(gridModel_);
    // GridCellDrawer paints every cell; the delegate's parent is the grid, which deletes it.
    grdImport->setItemDelegate(new GridCellDrawer(grdImport));
    grdImport->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Whole rows are selected, several at a time; with no edit triggers, the grid cannot be
    // edited.
    grdImport->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grdImport->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tab moves on to the next control; the arrow keys move within the grid.
    grdImport->setTabKeyNavigation(false);
    grdImport->setWordWrap(false);
    grdImport->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    grdImport->verticalHeader()->hide();
    // A minimum of 1 lets the fixed 16-pixel rows go below the style's own minimum row height.
    grdImport->verticalHeader()->setMinimumSectionSize(1);
    grdImport->verticalHeader()->setDefaultSectionSize(16);
    grdImport->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grdImport->horizontalHeader()->setDefaultSectionSize(64);
    grdImport->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdImport->horizontalHeader()->setHighlightSections(false);
    grdImport->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The style sheet gives the grid lines the same gray as kLineColour.
    grdImport->setStyleSheet("QTableView#grdImport { gridline-color: rgb(128, 128, 128); }");
    QPalette palette = grdImport->palette();
    // Silver cells with a light selection colour; selected text is drawn in kValidColour.
    palette.setColor(QPalette::Base, kCellColour);
    palette.setColor(QPalette::Highlight, kSelectedCellColour);
    palette.setColor(QPalette::HighlightedText, kValidColour);
    grdImport->setPalette(palette);
    page->layout()->addWidget(grdImport);
    headingCaption->setBuddy(grdImport);

    lblGridStatus = new QLabel;
    lblGridStatus->setObjectName("lblGridStatus");
    // Plain text, so nothing shown here is read as markup.
    lblGridStatus->setTextFormat(Qt::PlainText);
    lblGridStatus->setWordWrap(true);
    lblGridStatus->setContentsMargins(4, 2, 4, 0);
    page->layout()->addWidget(lblGridStatus);

    // Finding and keeping what the import replaced.
    auto* refusedBar = new QWidget;
    auto* refusedLayout = new QHBoxLayout(refusedBar);
    refusedLayout->setContentsMargins(4, 4, 4, 4);
    // Toggling this box runs chkOnlyDefaultedRowsClick.
    chkOnlyDefaultedRows = new QCheckBox(tr("&Only rows with refused or defaulted values"));
    chkOnlyDefaultedRows->setObjectName("chkOnlyDefaultedRows");
    chkOnlyDefaultedRows->setFont(TimesFont(12));
    connect(chkOnlyDefaultedRows, &QCheckBox::toggled, this, &TfrmMain::chkOnlyDefaultedRowsClick);
    cmdSaveRefusedValues = MakeButton("cmdSaveRefusedValues", tr("&Save refused values..."),
                                      QStyle::SP_DialogSaveButton, TimesFont(12));
    // Saving refused values starts disabled.
    cmdSaveRefusedValues->setEnabled(false);
    connect(cmdSaveRefusedValues, &QPushButton::clicked, this, &TfrmMain::cmdSaveRefusedValuesClick);
    refusedLayout->addWidget(chkOnlyDefaultedRows);
    refusedLayout->addStretch(1);
    refusedLayout->addWidget(cmdSaveRefusedValues);
    page->layout()->addWidget(refusedBar);

    BitBtn2 = MakeExitButton("BitBtn2");
    cmdBacktoOne = MakeButton("cmdBacktoOne", tr("&Previous"), QStyle::SP_ArrowLeft, TimesFont(12));
    cmdGotoStep3 = MakeButton("cmdGotoStep3", tr("&Next"), QStyle::SP_ArrowRight, TimesFont(12));
    // Next carries its arrow right of the caption, like Begin and Finish.
    PictureOnTheRight(cmdGotoStep3);
    connect(cmdBacktoOne, &QPushButton::clicked, this, &TfrmMain::cmdBacktoOneClick);
    connect(cmdGotoStep3, &QPushButton::clicked, this, &TfrmMain::cmdGotoStep3Click);
    page->layout()->addWidget(MakeButtonBar(BitBtn2, cmdBacktoOne, cmdGotoStep3));
    return page;
}

QWidget* TfrmMain::MakeStep3Page()
{
    QFrame* page = MakePanel("panelStep3");
    QFrame* heading = MakeHeadingBar(
        {{tr("&Korvel to Export Data To:"), kStep3ColumnWidth}, {tr("Fields to &Replace in Existing Records"), 0}});
    page->layout()->addWidget(heading);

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
    // Choosing another price list, or any change to a field item (a tick included), works the
    // preview out again.
    connect(lstKorvel, &QListWidget::currentRowChanged, this, &TfrmMain::RefreshMergePreview);
    connect(lstFieldsReplace, &QListWidget::itemChanged, this, &TfrmMain::RefreshMergePreview);
    cmdUndoLastExport = MakeButton("cmdUndoLastExport", tr("&Undo Last Export"), QStyle::SP_BrowserReload,
                                   TimesFont(12));
    connect(cmdUndoLastExport, &QPushButton::clicked, this, &TfrmMain::cmdUndoLastExportClick);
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
    connect(cmdTickFileFields, &QPushButton::clicked, this, &TfrmMain::cmdTickFileFieldsClick);
    connect(cmdSelectAllFields, &QPushButton::clicked, this, &TfrmMain::cmdSelectAllFieldsClick);
    connect(cmdSelectNoFields, &QPushButton::clicked, this, &TfrmMain::cmdSelectNoFieldsClick);
    // The short captions keep their size; the long one takes the rest, so
    // that it is not cut in the window's design width.
    cmdSelectAllFields->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Fixed size policies keep these two buttons at their own size; the stretch of 1 below gives
    // the rest to the long caption.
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
    page->layout()->addWidget(content);
    // &K focuses the price-list list and &R the fields-to-replace list.
    SetHeadingBuddies(heading, {lstKorvel, lstFieldsReplace});

    // What Finish would do, before it is done.
    auto* preview = new QWidget;
    auto* previewLayout = new QVBoxLayout(preview);
    previewLayout->setContentsMargins(4, 0, 4, 4);
    // The preview caption starts empty; it is bold Times in navy and wraps as plain text.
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
    // Long values end in an ellipsis and never wrap, so every row stays at 16 pixels.
    grdMergePreview->setTextElideMode(Qt::ElideRight);
    grdMergePreview->verticalHeader()->hide();
    grdMergePreview->verticalHeader()->setDefaultSectionSize(16);
    grdMergePreview->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // The last column takes whatever width is left.
    grdMergePreview->horizontalHeader()->setStretchLastSection(true);
    grdMergePreview->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    previewLayout->addWidget(lblMergePreview);
    previewLayout->addWidget(grdMergePreview, 1);
    page->layout()->addWidget(preview);

    BitBtn3 = MakeExitButton("BitBtn3");
    cmdBacktoTwo = MakeButton("cmdBacktoTwo", tr("&Previous"), QStyle::SP_ArrowLeft, TimesFont(12));
    cmdGotoStep4 = MakeButton("cmdGotoStep4", tr("&Finish"), QStyle::SP_DialogApplyButton, TimesFont(12));
    // Finish carries its picture right of the caption.
    PictureOnTheRight(cmdGotoStep4);
    connect(cmdBacktoTwo, &QPushButton::clicked, this, &TfrmMain::cmdBacktoTwoClick);
    connect(cmdGotoStep4, &QPushButton::clicked, this, &TfrmMain::cmdGotoStep4Click);
    // Step 3's bar: Exit, then Previous, then Finish.
    page->layout()->addWidget(MakeButtonBar(BitBtn3, cmdBacktoTwo, cmdGotoStep4));
    return page;
}

}  // namespace korvel::app
