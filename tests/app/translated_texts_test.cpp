// Every text the wizard's windows show goes through the translation: with a
// translator that marks what it is asked for, every caption, label, title,
// tab, choice, tooltip and accessible name that holds a letter comes out
// marked. Texts of the core (catalogue captions, messages) are data, shown as
// they are, and are not looked at here.

#include <QAbstractButton>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QTranslator>

#include "app/export_progress_window.h"
#include "wizard_test_support.h"

namespace korvel::test {
namespace {

// Marks every text of the program's own translation contexts.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* sourceText, const char*, int) const override
    {
        if (QByteArray(context).startsWith("korvel::app::"))
            return "[" + QString::fromUtf8(sourceText) + "]";
        return {};
    }
    bool isEmpty() const override { return false; }
};

bool HasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

// The texts of `window` that hold a letter and did not pass the translation.
std::vector<std::string> Untranslated(const QWidget& window)
{
    std::vector<std::string> missed;
    const auto check = [&missed](const QString& text, const QString& where) {
        if (HasLetter(text) && !(text.startsWith('[') && text.endsWith(']')))
            missed.push_back((where + ": " + text).toStdString());
    };
    check(window.windowTitle(), window.objectName());
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        check(button->text(), button->objectName());
    for (const QLabel* label : window.findChildren<QLabel*>())
        check(label->text(), label->objectName());
    for (const QTabWidget* tabs : window.findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            check(tabs->tabText(i), tabs->objectName());
    for (const QComboBox* choices : window.findChildren<QComboBox*>())
        for (int i = 0; i < choices->count(); ++i)
            check(choices->itemText(i), choices->objectName());
    // The program's own controls, by their names; the toolkit names its inner parts itself.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_") ||
            qobject_cast<const QTabBar*>(widget->parentWidget()) != nullptr)
            continue;
        check(widget->toolTip(), widget->objectName());
        check(widget->accessibleName(), widget->objectName());
    }
    return missed;
}

class TranslatedTextsTest : public WizardTest {
protected:
    void SetUp() override { QCoreApplication::installTranslator(&translator); }
    void TearDown() override
    {
        windows.reset();
        QCoreApplication::removeTranslator(&translator);
    }

    MarkingTranslator translator;
};

TEST_F(TranslatedTextsTest, EveryTextOfTheWindowsAndTheirBoxesPassesTheTranslation)
{
    StartWizard();
    app::ExportProgressWindow exportProgress;
    for (const QWidget* window : {static_cast<QWidget*>(&Main()), static_cast<QWidget*>(&windows->frmDefValues),
                                  static_cast<QWidget*>(&exportProgress)}) {
        SCOPED_TRACE(window->objectName().toStdString());
        EXPECT_EQ(Untranslated(*window), std::vector<std::string>{});
    }

    MessageBoxAnswerer no(QMessageBox::No);
    Click("BitBtn4");
    ASSERT_EQ(no.seen.size(), 1u);
    EXPECT_EQ(no.seen[0].title, "[Confirm]");
    EXPECT_EQ(no.seen[0].text, "[Really Quit?]");
}

}  // namespace
}  // namespace korvel::test
