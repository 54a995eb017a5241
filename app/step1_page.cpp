/*
 * Builds the step 1 page and keeps its field order list in step with a FieldOrder. Each edit reads
 * the list into a FieldOrder, changes that, and shows it back, which also resets the arrow
 * buttons. Choosing a file updates the header button and checks the file's bytes for UTF-8.
 * MakeImportRequest gathers the path, the header flag, the separator and the encoding. "Order from
 * Header" reads the first line, explains the match, and asks before it replaces the order.
 */
#include "app/step1_page.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include "app/design_fonts.h"
#include "app/message_boxes.h"
#include "app/windows_1252.h"
#include "catalogue/catalogue.h"
#include "common/error.h"

namespace korvel::app {
namespace {

// The same width, in pixels, is used for the first heading caption and for the left column, so the
// caption sits over the list.
constexpr int kStep1ColumnWidth = 191;

}  // namespace

Step1Page::Step1Page() : WizardPage("panelStep1")
{
    QFrame* heading = MakeHeadingBar({{tr("&Order of Fields in Import File:"), kStep1ColumnWidth},
                                      {tr("Default Value for field if Invalid or Omitted"), 0}});
    layout()->addWidget(heading);

    auto* content = new QWidget;
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(4, 4, 4, 4);

    auto* left = new QWidget;
    left->setFixedWidth(kStep1ColumnWidth);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    lstFieldsOrder = new QListWidget;
    lstFieldsOrder->setObjectName("lstFieldsOrder");
    lstFieldsOrder->setSelectionMode(QAbstractItemView::SingleSelection);
    lstFieldsOrder->setAccessibleName(tr("Order of fields in the import file"));
    leftLayout->addWidget(lstFieldsOrder, 1);
    auto* listButtons = new QHBoxLayout;
    // The text is empty, so the arrow buttons show only their pictures.
    cmdOrderUp = MakeButton("cmdOrderUp", "", QStyle::SP_ArrowUp, TimesFont(12));
    cmdOrderDown = MakeButton("cmdOrderDown", "", QStyle::SP_ArrowDown, TimesFont(12));
    // Picture-only: a screen reader and a tooltip name them.
    cmdOrderUp->setAccessibleName(tr("Move field up"));
    cmdOrderDown->setAccessibleName(tr("Move field down"));
    // Picture-only, so their access keys are Alt and the arrow they show.
    cmdOrderUp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Up));
    cmdOrderDown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Down));
    // The tooltip joins the accessible name and the shortcut in the platform's own notation, for
    // example "Move field up (Alt+Up)".
    for (QPushButton* arrow : {cmdOrderUp, cmdOrderDown}) {
        arrow->setToolTip(tr("%1 (%2)").arg(arrow->accessibleName(),
                                            arrow->shortcut().toString(QKeySequence::NativeText)));
        arrow->setMinimumSize(27, 27);
        arrow->setFixedWidth(27);
        // The arrows start disabled; UpdateOrderButtons enables them once a selection allows a
        // move.
        arrow->setEnabled(false);
    }
    cmdSaveSettings = MakeButton("cmdSaveSettings", tr("&Save Settings"), QStyle::SP_DialogSaveButton, TimesFont(12));
    SetColour(cmdSaveSettings, kNavy);
    listButtons->addWidget(cmdOrderUp);
    listButtons->addWidget(cmdOrderDown);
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
    txtImportFile->setReadOnly(true);
    txtImportFile->setAccessibleName(tr("File to import"));
    txtImportFile->setBackgroundRole(QPalette::Window);
    // Painting the base in the window colour makes the read-only path look like part of the panel
    // rather than a field to type in.
    QPalette facePalette = txtImportFile->palette();
    facePalette.setColor(QPalette::Base, facePalette.color(QPalette::Window));
    txtImportFile->setPalette(facePalette);
    cmdPickImportFile = MakeButton("cmdPickImportFile", tr("&Pick"), QStyle::SP_DirOpenIcon, TimesFont(11));
    cmdPickImportFile->setMinimumWidth(64);
    fileRow->addWidget(txtImportFile, 1);
    fileRow->addWidget(cmdPickImportFile);
    right->addLayout(fileRow);
    // The buddy makes the caption's Alt+F focus the path field.
    fileCaption->setBuddy(txtImportFile);
    lblUtf8Detected = new QLabel(tr("The file looks like UTF-8 text."));
    lblUtf8Detected->setObjectName("lblUtf8Detected");
    // Hidden until DetectImportFileEncoding finds a file that looks like UTF-8.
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
    connect(chkFirstLine, &QCheckBox::toggled, this, &Step1Page::UpdateOrderFromHeaderButton);
    right->addWidget(chkFirstLine);
    cmdOrderFromHeader = MakeButton("cmdOrderFromHeader", tr("Order from &Header"), QStyle::SP_FileDialogListView,
                                    TimesFont(12));
    cmdOrderFromHeader->setEnabled(false);
    connect(cmdOrderFromHeader, &QPushButton::clicked, this, &Step1Page::cmdOrderFromHeaderClick);
    right->addWidget(cmdOrderFromHeader, 0, Qt::AlignLeft);
    right->addStretch(1);
    cmdSetDefaultValues = MakeButton("cmdSetDefaultValues", tr("&Set Default Values"),
                                     QStyle::SP_FileDialogDetailedView, TimesFont(12));
    SetColour(cmdSetDefaultValues, kNavy);
    right->addWidget(cmdSetDefaultValues, 0, Qt::AlignLeft);
    columns->addLayout(right, 1);
    layout()->addWidget(content);
    SetHeadingBuddies(heading, {lstFieldsOrder});

    QPushButton* BitBtn8 = MakeExitButton("BitBtn8");
    cmdImportFile = MakeButton("cmdImportFile", tr("&Import"), QStyle::SP_DialogOpenButton, TimesFont(12));
    layout()->addWidget(MakeButtonBar(BitBtn8, cmdImportFile, nullptr));}

QWidget* Step1Page::UsefulControl() const
{
    return txtImportFile->text().isEmpty() ? cmdPickImportFile : cmdImportFile;
}

FieldOrder Step1Page::ReadFieldOrder() const
{
    FieldOrder order;
    // Captions go back to Windows-1252 with their ticks. The selection is -1 when no row is
    // current.
    order.slots.reserve(static_cast<std::size_t>(lstFieldsOrder->count()));
    for (int i = 0; i < lstFieldsOrder->count(); ++i) {
        const QListWidgetItem* item = lstFieldsOrder->item(i);
        order.slots.push_back({ToWindows1252(item->text()), item->checkState() == Qt::Checked});
    }
    order.selected = lstFieldsOrder->currentRow();
    return order;
}

void Step1Page::ShowFieldOrder(const FieldOrder& order)
{
    // Items are removed from the end, or added, until there is one item per slot. Then every item
    // is rewritten, so a reused item keeps nothing of its old text or tick. Added items are
    // user-checkable so they can be ticked by hand.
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
    // The current row is set before UpdateOrderButtons, because that method reads the selection
    // back through ReadFieldOrder.
    lstFieldsOrder->setCurrentRow(order.selected);
    UpdateOrderButtons();
}

void Step1Page::UpdateOrderButtons()
{
    const OrderButtons buttons = korvel::UpdateOrderButtons(ReadFieldOrder());
    cmdOrderUp->setEnabled(buttons.upEnabled);
    cmdOrderDown->setEnabled(buttons.downEnabled);
}

void Step1Page::MoveSelectedSlotUp()
{
    // The move is a round trip: read the list, move the slot in the FieldOrder, then show the
    // whole list again, which also updates the arrows.
    FieldOrder order = ReadFieldOrder();
    MoveSlotUp(order);
    ShowFieldOrder(order);
}

void Step1Page::MoveSelectedSlotDown()
{
    FieldOrder order = ReadFieldOrder();
    MoveSlotDown(order);
    ShowFieldOrder(order);
}

void Step1Page::ShowImportFile(const QString& path)
{
    txtImportFile->setText(QDir::toNativeSeparators(path));
    // Both follow-up calls read the path field, so the path text must be set first.
    UpdateOrderFromHeaderButton();
    DetectImportFileEncoding();
}

ImportRequest Step1Page::MakeImportRequest(char decimalSeparator) const
{
    ImportRequest request;
    request.path = ImportFilePath();
    request.firstLineIsHeader = chkFirstLine->isChecked();
    request.decimalSeparator = decimalSeparator;
    request.encoding = ImportEncoding();
    return request;
}

std::string Step1Page::ImportFilePath() const
{
    return QFile::encodeName(txtImportFile->text()).toStdString();
}

void Step1Page::UpdateOrderFromHeaderButton()
{
    cmdOrderFromHeader->setEnabled(chkFirstLine->isChecked() && !txtImportFile->text().isEmpty());
}

void Step1Page::DetectImportFileEncoding()
{
    bool utf8 = false;
    // An unreadable file leaves utf8 false, so the UTF-8 choice is hidden and unticked.
    try {
        utf8 = FileLooksLikeUtf8(ImportFilePath());
    } catch (const Error&) {
        // A file that cannot be read now is refused by the import, which says why.
    }
    lblUtf8Detected->setVisible(utf8);
    chkConvertFromUtf8->setVisible(utf8);
    // The tick follows detection each time a file is shown, so a choice made for the previous file
    // never carries over.
    chkConvertFromUtf8->setChecked(utf8);
}

TextEncoding Step1Page::ImportEncoding() const
{
    return chkConvertFromUtf8->isChecked() ? TextEncoding::Utf8 : TextEncoding::Windows1252;
}

void Step1Page::cmdOrderFromHeaderClick()
{
    RunHandler(window(), [this] {
        const std::string header = ReadHeaderLine(ImportFilePath(), ImportEncoding());
        // An empty first line, as in an empty file, gets a message and leaves the order as it was.
        if (header.empty()) {
            ShowPlainMessage(window(), tr("The file has no header line to take the field order from"));
            return;
        }
        const FieldOrder proposed = FieldOrderFromHeader(header);
        // No is the default: Yes replaces the order the user has.
        if (Confirm(window(), DescribeOrderFromHeader(MatchHeaderColumns(header)), DefaultAnswer::No))
            ShowFieldOrder(proposed);
    });
}

QString Step1Page::DescribeOrderFromHeader(const std::vector<HeaderColumn>& columns)
{
    QStringList matched, skipped;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const HeaderColumn& column = columns[i];
        // Columns are numbered from 1, so the third column reads 3. "Price".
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
    // For example: "Matched 3 of 5 columns:", then the matched lines, then a skipped block only
    // when something was skipped.
    text += "\n\n" + tr("Matched %1 of %2 columns:").arg(matched.size()).arg(columns.size());
    if (!matched.isEmpty())
        text += "\n" + matched.join('\n');
    if (!skipped.isEmpty())
        text += "\n\n" + tr("Skipped (read as <SKIP Field>):") + "\n" + skipped.join('\n');
    text += "\n\n" + tr("Fields the header does not name are left unticked.");
    return text;
}

}  // namespace korvel::app
