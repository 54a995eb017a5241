/*
 * Collects one described line per replaced character and, once any exist, shows them in a warning
 * box: the text holds the count and the first lines, and the details hold all of them. If the user
 * presses the save button, the chooser picks a file and every line is written there. The chosen
 * path is kept in the caller's lastFile so the next chooser starts from it.
 */
#include "app/replaced_characters_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>

#include "app/native_path.h"
#include "import/replaced_characters_report.h"

namespace korvel::app {
namespace {

constexpr std::size_t kLinesInText = 20;  // the rest are in the details and the saved list

QString Tr(const char* text)
{
    return QCoreApplication::translate("korvel::app::ReplacedCharacters", text);
}

}  // namespace

void ReplacedCharacters::Add(const UnconvertibleCharacter& character, const std::string& where)
{
    lines_.push_back(DescribeUnconvertible(character, where));
}

void ReplacedCharacters::Show(QWidget* parent, const SaveFileChooser& chooseFile, QString& lastFile) const
{
    if (lines_.empty())
        return;
    const std::size_t count = lines_.size();
    // With 25 lines the text reads "25 characters ...", then the first 20 lines, then "... and 5
    // more". With exactly 20 lines no tail is added.
    QString text = count == 1 ? Tr("One character of the file has no Windows-1252 form and was "
                                                "replaced by \"?\":")
                              : Tr("%1 characters of the file have no Windows-1252 form and were "
                                                "replaced by \"?\":")
                                    .arg(count);
    QStringList all;
    for (const std::string& line : lines_)
        all << QString::fromStdString(line);
    text += "\n\n" + QStringList(all.mid(0, static_cast<qsizetype>(kLinesInText))).join('\n');
    if (count > kLinesInText)
        text += "\n" + Tr("... and %1 more").arg(count - kLinesInText);

    QMessageBox box(QMessageBox::Warning, Tr("Characters Replaced"), text, QMessageBox::Ok, parent);
    box.setObjectName("boxCharactersReplaced");
    // Plain text, so a described character that looks like markup is shown as written.
    box.setTextFormat(Qt::PlainText);
    box.setDetailedText(all.join('\n'));
    QPushButton* save = box.addButton(QMessageBox::Save);
    save->setText(Tr("Save &list..."));
    box.setDefaultButton(QMessageBox::Ok);
    box.exec();
    // Closing the box or pressing OK ends here, and nothing is written.
    if (box.clickedButton() != save)
        return;
    const QString chosen = chooseFile(parent, lastFile);
    if (chosen.isEmpty())
        return;
    lastFile = chosen;
    SaveReplacedCharactersReport(lines_, PathFromQString(chosen));
}

}  // namespace korvel::app
