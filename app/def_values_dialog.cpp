/*
 * Builds a fixed-size dialog with two tabs in which each field is tied to one member of a
 * DefaultValues record through a pointer-to-member. Each Make helper connects the widget's change
 * signal so that it writes into values_, and adds a shower closure to showers_ that writes the
 * member back into the widget. ShowValues runs all the showers with showingValues_ set, so that
 * those writes are not copied back into the record. The record is loaded from the settings file at
 * construction and on Reset, and it is saved on Save and on Finish. The six number fields are
 * checked through the application-wide focusChanged signal, which the destructor disconnects.
 */
#include "app/def_values_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/design_fonts.h"
#include "app/message_boxes.h"
#include "app/screen_placement.h"
#include "app/windows_1252.h"
#include "import/number_rules.h"
#include "common/trim.h"

namespace korvel::app {
namespace {

// One rule per number field, indexed like numberFields_: decimal chooses NormalizeDecimal and a
// lower bound of 0, otherwise NormalizeWholeNumber and a lower bound of 1; fallback is written
// into a blank field; the two messages are translation keys for a malformed value and for a value
// out of range.
struct NumberCheck {
    bool decimal;  // else a whole number
    const char* fallback;
    const char* invalidMessage;
    const char* rangeMessage;
};

// The messages are shown through tr().
constexpr std::array<NumberCheck, 6> kNumberChecks{{
    {true, "0.00", QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Invalid Buy Price"),
     QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Buy Price Value Must be 0.00 or Greater")},
    {true, "0.00", QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Invalid Default Tax Rate"),
     QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Default Tax Rate Can Not be Negative")},
    {false, "1", QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Invalid Default Weight"),
     QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Default Weight must be a minimum of 1")},
    {false, "1", QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Invalid Default Qty/Weight"),
     QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Default Qty/Weight must be a minimum of 1")},
    {true, "0.00", QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Invalid Default Retail Markup Rate"),
     QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Default Retail Markup Rate Can Not be Negative")},
    {true, "0.00", QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Invalid Default Reseller Markup Rate"),
     QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Error - Default Reseller Markup Rate Can Not be Negative")},
}};

// Shown through tr() by MakeChoiceList; the record keeps the index.
const QStringList kQuantityTypes{
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "Check Box"),
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "1 Digit Quantity"),
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "2 Digit Quantity"),
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "3 Digit Quantity"),
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "4 Digit Quantity"),
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "5 Digit Quantity"),
    QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "6 Digit Quantity")};
const QStringList kShippingTables{"A", "B", "C", "D", "E", "F",
                                  QT_TRANSLATE_NOOP("korvel::app::TfrmDefValues", "<none>")};

// Multi-line texts hold CR LF in the record and LF in the widget.
QString MultiLineToWidget(const std::string& text)
{
    // For example, a record text "a\r\nb" is shown as "a" and "b" on two lines.
    return FromWindows1252(text).replace("\r\n", "\n");
}

// Takes a copy because QString::replace works in place and the parameter is const.
std::string MultiLineFromWidget(const QString& text)
{
    QString withBreaks = text;
    return ToWindows1252(withBreaks.replace("\n", "\r\n"));
}

// A one-line field takes no line break: each pasted break (CR LF counts as one)
// becomes a blank, so the whole pasted text stays in view and can be saved.
QString WithBlanksForLineBreaks(QString text)
{
    // The CR LF pair is replaced first, so "a\r\nb" becomes "a b" with one blank rather than two;
    // a lone CR or LF left over also becomes one blank.
    return text.replace("\r\n", " ").replace('\r', ' ').replace('\n', ' ');
}

bool HasLineBreak(const QString& text)
{
    return text.contains('\r') || text.contains('\n');
}

// The default chooser, which SetThumbnailFileChooser can replace; QFileDialog returns an empty
// string when the user cancels.
QString RunThumbnailFileDialog(QWidget* parent)
{
    return QFileDialog::getOpenFileName(parent, TfrmDefValues::tr("Select File"));
}

// The label has no parent until a layout that is set on a widget takes it.
QLabel* Label(const QString& text)
{
    return new QLabel(text);
}

}  // namespace

// The tabs must be built before ShowValues, because building them registers the showers and fills
// numberFields_.
TfrmDefValues::TfrmDefValues(std::filesystem::path settingsFile, char decimalSeparator, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      settingsFile_(std::move(settingsFile)),
      decimalSeparator_(decimalSeparator),
      chooseThumbnailFile_(RunThumbnailFileDialog)
{
    setObjectName("frmDefValues");
    setWindowTitle(tr("Default Values to Use"));
    setFont(SansSerifFont(11));
    // The size is fixed at 632 by 348 pixels; with MSWindowsFixedSizeDialogHint on Windows, the
    // frame offers no resizing.
    setFixedSize(632, 348);

    pageProdInfo = new QTabWidget;
    pageProdInfo->setObjectName("pageProdInfo");
    pageProdInfo->addTab(MakeProductInfoTab(), tr("Product Info"));
    pageProdInfo->addTab(MakeSelectableOptionsTab(), tr("Selectable Options"));

    auto* save = new QPushButton(style()->standardIcon(QStyle::SP_DialogSaveButton), tr("&Save"));
    save->setObjectName("BitBtn6");
    auto* reset = new QPushButton(style()->standardIcon(QStyle::SP_BrowserReload), tr("&Reset Values"));
    reset->setObjectName("BitBtn7");
    auto* finish = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), tr("&Finish"));
    finish->setObjectName("BitBtn8");
    auto* cancel = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), tr("&Cancel"));
    cancel->setObjectName("BitBtn1");
    // Enter presses the focused button; anywhere else it presses Finish.
    for (QPushButton* button : {save, reset, finish, cancel})
        button->setAutoDefault(true);
    // The default button takes Enter when the focus is not on a button, for instance inside a line
    // edit.
    finish->setDefault(true);
    connect(save, &QPushButton::clicked, this, &TfrmDefValues::BitBtn6Click);
    connect(reset, &QPushButton::clicked, this, &TfrmDefValues::BitBtn7Click);
    connect(finish, &QPushButton::clicked, this, &TfrmDefValues::BitBtn8Click);
    // Cancel does not write the file, but edits already made stay in values_ and are returned by
    // Values().
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto* buttons = new QHBoxLayout;
    for (QPushButton* button : {save, reset, finish, cancel})
        buttons->addWidget(button);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(pageProdInfo, 1);
    layout->addLayout(buttons);

    // The signal fires for every focus move in the application; FocusChanged filters out the ones
    // that do not concern this dialog.
    connect(qApp, &QApplication::focusChanged, this, &TfrmDefValues::FocusChanged);

    // The record must be loaded before ShowValues, or the fields would show the record's initial
    // state.
    LoadDefaultValues(values_, settingsFile_);
    ShowValues();
    // On the screen rather than over its owner.
    CentreOnScreenWhenShown(*this);
}

TfrmDefValues::~TfrmDefValues()
{
    // The widgets' own teardown moves the focus; no check may run on a half-destroyed dialog.
    disconnect(qApp, &QApplication::focusChanged, this, &TfrmDefValues::FocusChanged);
}

void TfrmDefValues::keyPressEvent(QKeyEvent* event)
{
    // A tool button takes no Enter of its own; the dialog would press Finish instead.
    const bool enter = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
                       (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    // Only a bare Enter, or Enter on the keypad, clicks the tool button; Enter with Shift or Ctrl
    // goes to QDialog as usual.
    if (enter && focusWidget() == SpeedButton1) {
        SpeedButton1->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDefValues::SetThumbnailFileChooser(FileChooser chooser)
{
    chooseThumbnailFile_ = std::move(chooser);
}

// A limit of 0 sets no maximum length, which the number fields rely on.
QLineEdit* TfrmDefValues::MakeTextField(const char* name, int limit, std::string DefaultValues::*member)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(name);
    connect(edit, &QLineEdit::textChanged, this, [this, edit, member](const QString& text) {
        // Writes made by ShowValues must not be copied back into the record.
        if (showingValues_)
            return;
        if (HasLineBreak(text)) {
            // Keeps the caret at the same place after the replacement: with "ab\r\ncd" and the
            // caret at 4, the text before it becomes "ab " of length 3, so the caret lands after
            // the blank.
            const auto cursor = WithBlanksForLineBreaks(text.left(edit->cursorPosition())).size();
            // This setText emits textChanged again with text that has no breaks, and that second
            // call stores the value in the record.
            edit->setText(WithBlanksForLineBreaks(text));  // comes back here, without breaks
            edit->setCursorPosition(static_cast<int>(cursor));
            return;
        }
        // The record holds Windows-1252 bytes, so every accepted edit is converted back on each
        // keystroke.
        values_.*member = ToWindows1252(text);
    });
    showers_.push_back([this, edit, limit, member] {
        const QString text = FromWindows1252(values_.*member);
        // The limit binds typing only: a longer loaded value is shown whole.
        if (limit > 0)
            edit->setMaxLength(std::max<int>(limit, static_cast<int>(text.size())));
        edit->setText(text);
    });
    return edit;
}

QCheckBox* TfrmDefValues::MakeCheckBox(const char* name, const QString& caption, bool DefaultValues::*member)
{
    auto* box = new QCheckBox(caption);
    box->setObjectName(name);
    // Records the new state at once, unless ShowValues is filling the box.
    connect(box, &QCheckBox::toggled, this, [this, member](bool ticked) {
        if (!showingValues_)
            values_.*member = ticked;
    });
    showers_.push_back([this, box, member] { box->setChecked(values_.*member); });
    return box;
}

QComboBox* TfrmDefValues::MakeChoiceList(const char* name, const QStringList& choices,
                                         std::int32_t DefaultValues::*member)
{
    auto* list = new QComboBox;
    list->setObjectName(name);
    for (const QString& choice : choices)
        list->addItem(tr(choice.toUtf8().constData()));
    // The record stores the position in the list, so the order of choices is part of the stored
    // format.
    connect(list, &QComboBox::currentIndexChanged, this, [this, member](int index) {
        if (!showingValues_)
            values_.*member = index;
    });
    showers_.push_back([this, list, member] { list->setCurrentIndex(values_.*member); });
    return list;
}

QPlainTextEdit* TfrmDefValues::MakeMultiLineField(const char* name, bool horizontalScrollBar,
                                                  std::string DefaultValues::*member)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(name);
    // Without wrapping, each line of the record stays a single line on screen.
    edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The option memos always show a horizontal bar, and the detailed description shows one only
    // when it is needed.
    edit->setHorizontalScrollBarPolicy(horizontalScrollBar ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, member] {
        if (!showingValues_)
            values_.*member = MultiLineFromWidget(edit->toPlainText());
    });
    showers_.push_back([this, edit, member] { edit->setPlainText(MultiLineToWidget(values_.*member)); });
    return edit;
}

QWidget* TfrmDefValues::MakeProductInfoTab()
{
    auto* tab = new QWidget;
    tab->setObjectName("TabSheet1");
    auto* columns = new QHBoxLayout(tab);

    auto* left = new QVBoxLayout;
    auto* texts = new QGridLayout;
    // Kept in a member because SpeedButton1Click writes the chosen file name into this field.
    txtDefThumbNail = MakeTextField("txtDefThumbNail", 40, &DefaultValues::Thumb);
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName("SpeedButton1");
    SpeedButton1->setAutoRaise(true);
    SpeedButton1->setToolTip(tr("Select File"));
    SpeedButton1->setAccessibleName(SpeedButton1->toolTip());
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    connect(SpeedButton1, &QToolButton::clicked, this, &TfrmDefValues::SpeedButton1Click);
    QLineEdit* category = MakeTextField("txtDefCategory", 40, &DefaultValues::Cat);
    // The check box has no caption of its own; the "Display Both" label sits above it in the grid,
    // so the accessible name carries the caption.
    QCheckBox* displayBoth = MakeCheckBox("chkDefBoth", "", &DefaultValues::DispBth);
    displayBoth->setAccessibleName(tr("Display Both"));
    QLineEdit* product = MakeTextField("txtDefProduct", 80, &DefaultValues::SDesc);
    QLineEdit* url = MakeTextField("txtDefURL", 250, &DefaultValues::Url);
    QComboBox* quantityType = MakeChoiceList("cboDefQtyType", kQuantityTypes, &DefaultValues::QtyType);
    texts->addWidget(Label(tr("Thumbnail:")), 0, 0);
    texts->addWidget(txtDefThumbNail, 0, 1);
    texts->addWidget(SpeedButton1, 0, 2);
    texts->addWidget(Label(tr("Display Both")), 0, 3, Qt::AlignBottom);
    texts->addWidget(Label(tr("Category:")), 1, 0);
    texts->addWidget(category, 1, 1, 1, 2);
    texts->addWidget(displayBoth, 1, 3, Qt::AlignHCenter);
    texts->addWidget(Label(tr("Short Desc:")), 2, 0);
    texts->addWidget(product, 2, 1, 1, 3);
    texts->addWidget(Label(tr("URL Address:")), 3, 0);
    texts->addWidget(url, 3, 1, 1, 3);
    texts->addWidget(Label(tr("Quantity Type:")), 4, 0);
    texts->addWidget(quantityType, 4, 1, 1, 3);
    left->addLayout(texts);

    auto* numbers = new QGridLayout;
    const std::array<QString, 4> headings{tr("Buy Price"), tr("Tax Rate"), tr("Weight"), tr("Qty / Weight")};
    // The order here must match kNumberChecks: buy price, tax rate, weight and qty/weight at
    // indexes 0 to 3, then the two markup rates.
    numberFields_[0] = MakeTextField("txtDefBuyPrice", 0, &DefaultValues::Buy);
    numberFields_[1] = MakeTextField("txtDefTaxRate", 0, &DefaultValues::Tax);
    numberFields_[2] = MakeTextField("txtDefWeight", 0, &DefaultValues::Wgt);
    numberFields_[3] = MakeTextField("txtDefQtyWeight", 0, &DefaultValues::QWgt);
    for (int i = 0; i < 4; ++i) {
        numbers->addWidget(Label(headings[static_cast<std::size_t>(i)]), 0, i);
        // The tax rate field is skipped here because it goes into the box with the "%" label
        // below.
        if (i != 1)
            numbers->addWidget(numberFields_[static_cast<std::size_t>(i)], 1, i);
    }
    // Tax Rate carries a greyed "%" after its field.
    auto* taxRate = new QHBoxLayout;
    taxRate->addWidget(numberFields_[1]);
    QLabel* percent = Label("%");
    percent->setEnabled(false);
    taxRate->addWidget(percent);
    numbers->addLayout(taxRate, 1, 1);
    left->addLayout(numbers);

    auto* block = new QGroupBox;
    auto* grid = new QGridLayout(block);
    // Index 4 is the retail markup rate (NMUp) and index 5 is the reseller markup rate (RMUp),
    // which matches the messages in kNumberChecks and the Retail and ReSeller columns.
    numberFields_[4] = MakeTextField("txtDefNRate", 0, &DefaultValues::NMUp);
    numberFields_[5] = MakeTextField("txtDefRRate", 0, &DefaultValues::RMUp);
    QComboBox* retailShipping = MakeChoiceList("cboDefNShip", kShippingTables, &DefaultValues::NShip);
    QComboBox* resellerShipping = MakeChoiceList("cboDefRShip", kShippingTables, &DefaultValues::RShip);
    QCheckBox* retailSpecial = MakeCheckBox("chkDefNSpec", "", &DefaultValues::NSpec);
    QCheckBox* resellerSpecial = MakeCheckBox("chkDefRSpec", "", &DefaultValues::RSpec);
    retailSpecial->setAccessibleName(tr("Retail current special"));
    resellerSpecial->setAccessibleName(tr("ReSeller current special"));
    grid->addWidget(Label(tr("Retail")), 0, 1);
    grid->addWidget(Label(tr("ReSeller")), 0, 2);
    grid->addWidget(Label(tr("Mark Up Amount:")), 1, 0);
    grid->addWidget(numberFields_[4], 1, 1);
    grid->addWidget(numberFields_[5], 1, 2);
    grid->addWidget(Label(tr("S/H Table to Use:")), 2, 0);
    grid->addWidget(retailShipping, 2, 1);
    grid->addWidget(resellerShipping, 2, 2);
    grid->addWidget(Label(tr("Current Special:")), 3, 0);
    grid->addWidget(retailSpecial, 3, 1);
    grid->addWidget(resellerSpecial, 3, 2);
    left->addWidget(block);
    left->addStretch(1);
    columns->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    right->addWidget(Label(tr("Product Description - Detailed:")));
    right->addWidget(MakeMultiLineField("memDefDesc", false, &DefaultValues::LongDesc), 1);
    columns->addLayout(right, 1);

    // The tab order of the design.
    const std::array<QWidget*, 17> order{txtDefThumbNail, category,          displayBoth,      product,
                                         url,             quantityType,      numberFields_[0], numberFields_[1],
                                         numberFields_[2], numberFields_[3], numberFields_[4], numberFields_[5],
                                         retailShipping,  resellerShipping,  retailSpecial,    resellerSpecial,
                                         tab->findChild<QPlainTextEdit*>("memDefDesc")};
    // Links each widget to the next one, which gives 16 links for the 17 widgets.
    for (std::size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    return tab;
}

QWidget* TfrmDefValues::MakeSelectableOptionsTab()
{
    auto* tab = new QWidget;
    tab->setObjectName("TabSheet3");
    auto* layout = new QVBoxLayout(tab);
    QLabel* heading = Label(tr("Optional Selections for Product:"));
    heading->setFont(SansSerifFont(11, true));
    layout->addWidget(heading);
    layout->addWidget(Label(tr("Selectable Options - 1 per Line:")));

    auto* columns = new QHBoxLayout;
    auto* titles = new QGridLayout;
    titles->addWidget(Label(tr("Options Titles:")), 0, 1);
    titles->addWidget(Label(tr("Display on a New Line")), 0, 2);
    using Text = std::string DefaultValues::*;
    using Flag = bool DefaultValues::*;
    const std::array<Text, 4> titleMembers{&DefaultValues::Opt1, &DefaultValues::Opt2, &DefaultValues::Opt3,
                                           &DefaultValues::Opt4};
    const std::array<Flag, 4> newLineMembers{&DefaultValues::NL1, &DefaultValues::NL2, &DefaultValues::NL3,
                                             &DefaultValues::NL4};
    const std::array<Text, 4> optionMembers{&DefaultValues::Options1, &DefaultValues::Options2,
                                            &DefaultValues::Options3, &DefaultValues::Options4};
    std::array<QLineEdit*, 4> titleFields{};
    for (std::size_t i = 0; i < 4; ++i) {
        // Produces txtDefOpt1 to txtDefOpt4; QByteArray keeps the name alive while MakeTextField
        // reads it.
        const QByteArray titleName = "txtDefOpt" + QByteArray::number(static_cast<int>(i + 1));
        titleFields[i] = MakeTextField(titleName.constData(), 30, titleMembers[i]);
        titles->addWidget(Label(QString::number(i + 1) + ":"), static_cast<int>(i + 1), 0);
        titles->addWidget(titleFields[i], static_cast<int>(i + 1), 1);
    }
    std::array<QCheckBox*, 4> newLineBoxes{};
    for (std::size_t i = 0; i < 4; ++i) {
        const QByteArray boxName = "chkDefNL" + QByteArray::number(static_cast<int>(i + 1));
        newLineBoxes[i] = MakeCheckBox(boxName.constData(), "", newLineMembers[i]);
        newLineBoxes[i]->setAccessibleName(tr("Option %1 on a new line").arg(i + 1));
        titles->addWidget(newLineBoxes[i], static_cast<int>(i + 1), 2, Qt::AlignHCenter);
    }
    // Row 5 is empty; stretching it keeps rows 0 to 4 at the top.
    titles->setRowStretch(5, 1);
    columns->addLayout(titles);

    auto* options = new QTabWidget;
    options->setObjectName("PageControl1");
    for (std::size_t i = 0; i < 4; ++i) {
        const QByteArray memoName = "memDefOpt" + QByteArray::number(static_cast<int>(i + 1));
        // Each option list gets its own inner tab, labelled 1 to 4.
        options->addTab(MakeMultiLineField(memoName.constData(), true, optionMembers[i]), QString::number(i + 1));
    }
    columns->addWidget(options, 1);
    layout->addLayout(columns, 1);
    return tab;
}

void TfrmDefValues::ShowValues()
{
    // The flag is cleared again only after every shower has run, so none of the fill-in writes
    // returns to values_.
    showingValues_ = true;
    for (const auto& show : showers_)
        show();
    showingValues_ = false;
}

void TfrmDefValues::BitBtn6Click()
{
    // Saves the record as it stands, without running the number checks.
    RunHandler(this, [this] { SaveDefaultValues(values_, settingsFile_); });
}

void TfrmDefValues::BitBtn7Click()
{
    // Discards unsaved edits: the record is reloaded from the file and every field is filled
    // again.
    RunHandler(this, [this] {
        LoadDefaultValues(values_, settingsFile_);
        ShowValues();
    });
}

void TfrmDefValues::BitBtn8Click()
{
    // The dialog is accepted first, and then the record is written to the settings file.
    accept();
    RunHandler(this, [this] { SaveDefaultValues(values_, settingsFile_); });
}

void TfrmDefValues::SpeedButton1Click()
{
    RunHandler(this, [this] {
        const QString chosen = chooseThumbnailFile_(this);
        // An empty result (a cancelled dialog) leaves the field alone; otherwise only the name is
        // kept without its folder, so "/pics/a.jpg" becomes "a.jpg", and setText stores it through
        // textChanged.
        if (!chosen.isEmpty())
            txtDefThumbNail->setText(QFileInfo(chosen).fileName());
    });
}

void TfrmDefValues::FocusChanged(QWidget* old, QWidget* now)
{
    // Skips moves during a check, focus leaving the application, and focus going to another
    // window, so that switching windows does not trigger a check.
    if (checking_ || now == nullptr || now->window() != this)
        return;
    for (std::size_t check = 0; check < numberFields_.size(); ++check) {
        // Only a move away from one of the six number fields triggers its check.
        if (old != numberFields_[check])
            continue;
        // While this is set, the message box and the refocus in FailCheck cannot start another
        // check.
        checking_ = true;
        RunHandler(this, [this, check] { ValidateDefaultField(static_cast<int>(check)); });
        checking_ = false;
    }
}

void TfrmDefValues::ValidateDefaultField(int check)
{
    const NumberCheck& rule = kNumberChecks[static_cast<std::size_t>(check)];
    QLineEdit* field = numberFields_[static_cast<std::size_t>(check)];
    const std::string text = ToWindows1252(field->text());
    // A blank field gets the rule's default, for example "0.00" for the buy price or "1" for the
    // weight.
    if (TrimControlAndBlanks(text).empty()) {
        field->setText(rule.fallback);
        return;
    }
    std::optional<std::string> normal;
    bool inRange = false;
    if (rule.decimal) {
        normal = NormalizeDecimal(text, decimalSeparator_);
        // A normalized text that ReadDecimal cannot read counts as -1 and so fails the range
        // check.
        inRange = normal && ReadDecimal(*normal, decimalSeparator_).value_or(-1) >= 0;
    } else if (const std::optional<WholeNumber> whole = NormalizeWholeNumber(text)) {
        normal = whole->text;
        // For example, a weight of "0" is well formed but fails the range check, so the user sees
        // the range message rather than the invalid one.
        inRange = whole->value >= 1;
    }
    if (!normal)
        FailCheck(check, rule.invalidMessage);
    else if (!inRange)
        FailCheck(check, rule.rangeMessage);
    else
        field->setText(FromWindows1252(*normal));
}

// Runs while checking_ is set, so moving the focus back to the field does not trigger another
// check; once the field is cleared, the record holds an empty string until the next check fills in
// the default.
void TfrmDefValues::FailCheck(int check, const char* message)
{
    QLineEdit* field = numberFields_[static_cast<std::size_t>(check)];
    ShowPlainMessage(this, tr(message));
    // All six number fields are on the Product Info tab, at index 0, so it is brought to the front
    // before the field takes the focus.
    pageProdInfo->setCurrentIndex(0);
    field->clear();
    field->setFocus();
}

}  // namespace korvel::app
