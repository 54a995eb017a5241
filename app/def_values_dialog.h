#pragma once

// TfrmDefValues: "Default Values to Use". Shows the DefaultValues record and
// edits it in place, so an edit is in force at once, saved or not. Six number
// fields are checked and normalised when the focus leaves them for another
// control of the dialog.

#include <QDialog>
#include <QString>

#include <array>
#include <filesystem>
#include <functional>

#include "settings/default_values.h"

class QCheckBox;
class QComboBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QToolButton;

namespace korvel::app {

class TfrmDefValues : public QDialog {
    Q_OBJECT
public:
    // Chooses a file: its full path, or an empty text when the user cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;

    // FormCreate: loads the values from `settingsFile`.
    TfrmDefValues(std::filesystem::path settingsFile, char decimalSeparator, QWidget* parent = nullptr);
    ~TfrmDefValues() override;

    // The record in force: what the fields hold now.
    const DefaultValues& Values() const { return values_; }
    // Replaces the file chooser behind "Select File" (tests choose without a dialog).
    void SetThumbnailFileChooser(FileChooser chooser);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private Q_SLOTS:
    void BitBtn6Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void SpeedButton1Click();
    void FocusChanged(QWidget* old, QWidget* now);

private:
    QWidget* MakeProductInfoTab();
    QWidget* MakeSelectableOptionsTab();
    QLineEdit* MakeTextField(const char* name, int limit, std::string DefaultValues::*member);
    QCheckBox* MakeCheckBox(const char* name, const QString& caption, bool DefaultValues::*member);
    QComboBox* MakeChoiceList(const char* name, const QStringList& choices, std::int32_t DefaultValues::*member);
    QPlainTextEdit* MakeMultiLineField(const char* name, bool horizontalScrollBar, std::string DefaultValues::*member);
    // Puts the record into the fields.
    void ShowValues();
    // Check number 0 to 5 of the six number fields.
    void ValidateDefaultField(int check);
    void FailCheck(int check, const char* message);

    const std::filesystem::path settingsFile_;
    const char decimalSeparator_;
    DefaultValues values_;
    FileChooser chooseThumbnailFile_;
    bool showingValues_ = false;  // the fields are being filled from the record
    bool checking_ = false;       // an exit check runs (its message box moves the focus)
    std::vector<std::function<void()>> showers_;  // one per field: record -> field

    QTabWidget* pageProdInfo = nullptr;
    QLineEdit* txtDefThumbNail = nullptr;
    QToolButton* SpeedButton1 = nullptr;
    std::array<QLineEdit*, 6> numberFields_{};  // in check order
};

}  // namespace korvel::app
