#include "app/message_boxes.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <new>

#include "app/windows_1252.h"

namespace korvel::app {
namespace {

// An OK box that tells its OK button from its close box, which Qt would
// otherwise report as the one escape button.
class InformationBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;
    // Only closeEvent sets it; a box ended by its OK button leaves it false.
    bool closedByCloseBox = false;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        closedByCloseBox = true;
        // The base handler still runs, so the box closes and exec returns as it would without the
        // override.
        QMessageBox::closeEvent(event);
    }
};

}  // namespace

QString ProgramTitle()
{
    // Without a loaded translation, this returns the English source text.
    return QCoreApplication::translate("korvel::app::MessageBoxes", "Korvel Importer");
}

void ShowPlainMessage(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::NoIcon, ProgramTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

void ShowWarning(QWidget* parent, const QString& title, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ShowErrorBox(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Critical, ProgramTitle(), text, QMessageBox::Ok, parent);
    box.exec();
}

bool Confirm(QWidget* parent, const QString& question, DefaultAnswer defaultAnswer)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::translate("korvel::app::MessageBoxes", "Confirm"),
                    question, QMessageBox::Yes | QMessageBox::No, parent);
    box.setTextFormat(Qt::PlainText);  // a question quotes captions such as "<SKIP Field>"
    // The default button is the one that Enter presses.
    box.setDefaultButton(defaultAnswer == DefaultAnswer::Yes ? QMessageBox::Yes : QMessageBox::No);
    // Esc, and the close box, which Qt maps to the escape button, both answer No, so Confirm
    // returns false.
    box.setEscapeButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
}

bool ConfirmQuit(QWidget* parent)
{
    return Confirm(parent, QCoreApplication::translate("korvel::app::MessageBoxes", "Really Quit?"));
}

bool ShowInformation(QWidget* parent, const QString& text, const QString& detail)
{
    InformationBox box(QMessageBox::Information, ProgramTitle(), text, QMessageBox::Ok, parent);
    box.setDetailedText(detail);
    box.exec();
    // OK and the close box both make exec return, so only the flag tells them apart.
    return !box.closedByCloseBox;
}

QString ErrorText(const std::exception& error)
{
    // A bad_alloc's what() text differs between library implementations, so it is replaced with a
    // fixed translated message; every other error shows its own what() text through MessageText.
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return QCoreApplication::translate("korvel::app::MessageBoxes", "Out of memory");
    return MessageText(error.what());
}

}  // namespace korvel::app
