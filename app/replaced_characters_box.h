#pragma once

// "Characters Replaced": after an import that converted from UTF-8, the
// characters without a Windows-1252 form that became "?". The box shows the
// count and the first lines; its details list every one, and "Save list..."
// writes them all to a file, as "Save refused values..." does for refused
// values.

#include <QString>

#include <functional>
#include <string>
#include <vector>

#include "import/text_encoding.h"

class QWidget;

namespace korvel::app {

class ReplacedCharacters {
public:
    // Chooses the file to save the list to: its full path, or "" when the user cancels.
    using SaveFileChooser = std::function<QString(QWidget* parent, const QString& lastFile)>;

    void Add(const UnconvertibleCharacter& character, const std::string& where);

    // Shows the box when a character was replaced. When the user asks to save
    // the list, chooses the file (starting from `lastFile`, which then names
    // it) and writes it; throws korvel::Error when it cannot be written.
    void Show(QWidget* parent, const SaveFileChooser& chooseFile, QString& lastFile) const;

private:
    std::vector<std::string> lines_;  // UTF-8, one per replaced character
};

}  // namespace korvel::app
