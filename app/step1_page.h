#pragma once

// Step 1, panelStep1: the field order list with its arrows and "&Save
// Settings", the file to import with "&Pick", how its first line and its
// bytes are read, "Order from &Header", "&Set Default Values" and "&Import".
// The page keeps the field order as the list shows it and proposes an order
// from the file's header; TfrmMain answers the buttons that reach beyond it.

#include <QString>

#include <string>
#include <vector>

#include "app/wizard_page.h"
#include "import/field_order_from_header.h"
#include "import/import_file.h"
#include "import/text_encoding.h"
#include "settings/field_order.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;

namespace korvel::app {

class Step1Page : public WizardPage {
    Q_OBJECT
public:
    Step1Page();

    // "&Pick" until a file is chosen, then "&Import".
    QWidget* UsefulControl() const override;

    // The field order list as the widget shows it, and back.
    FieldOrder ReadFieldOrder() const;
    void ShowFieldOrder(const FieldOrder& order);
    // The arrows enabled as the selected slot allows.
    void UpdateOrderButtons();
    // The selected slot one place up or down, staying selected.
    void MoveSelectedSlotUp();
    void MoveSelectedSlotDown();

    // Shows `path` as the file to import, with what it offers: "Order from
    // &Header", and "Convert from UTF-8" for a file that looks like UTF-8.
    void ShowImportFile(const QString& path);
    // The import of the shown file, as the check boxes say.
    ImportRequest MakeImportRequest(char decimalSeparator) const;

    // Made by the page; TfrmMain connects them to its handlers.
    QListWidget* lstFieldsOrder = nullptr;
    QPushButton* cmdOrderUp = nullptr;
    QPushButton* cmdOrderDown = nullptr;
    QPushButton* cmdSaveSettings = nullptr;
    QPushButton* cmdPickImportFile = nullptr;
    QPushButton* cmdSetDefaultValues = nullptr;
    QPushButton* cmdImportFile = nullptr;

private Q_SLOTS:
    void cmdOrderFromHeaderClick();
    // "Order from &Header" is offered for a chosen file whose first line is headers.
    void UpdateOrderFromHeaderButton();

private:
    // Offers "Convert from UTF-8", ticked, for a chosen file that looks like UTF-8;
    // hides it, unticked, for any other file.
    void DetectImportFileEncoding();
    // How the import reads the chosen file's bytes: as the check box says.
    TextEncoding ImportEncoding() const;
    // The chosen file's name as the file system knows it.
    std::string ImportFilePath() const;
    // "Order from &Header"'s question: what each column of the header matched or why it is skipped.
    static QString DescribeOrderFromHeader(const std::vector<HeaderColumn>& columns);

    QLineEdit* txtImportFile = nullptr;
    QLabel* lblUtf8Detected = nullptr;
    QCheckBox* chkConvertFromUtf8 = nullptr;
    QCheckBox* chkFirstLine = nullptr;
    QPushButton* cmdOrderFromHeader = nullptr;
};

}  // namespace korvel::app
