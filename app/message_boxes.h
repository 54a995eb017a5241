#pragma once

// The program's message boxes, each with its fixed title, icon and buttons.

#include <QString>

#include <exception>

class QWidget;

namespace korvel::app {

// "Korvel Importer", the title of the main window and of its boxes, through the translation.
QString ProgramTitle();

// A plain box with OK ("Field Error", the dialog's "Error - ..." texts).
void ShowPlainMessage(QWidget* parent, const QString& text);

// A warning box with OK, its text shown as plain text.
void ShowWarning(QWidget* parent, const QString& title, const QString& text);

// The box that shows an error which ended a handler.
void ShowErrorBox(QWidget* parent, const QString& text);

enum class DefaultAnswer { Yes, No };

// A plain-text question titled "Confirm", Yes the default unless said
// otherwise, No answers Esc. True on Yes.
bool Confirm(QWidget* parent, const QString& question, DefaultAnswer defaultAnswer = DefaultAnswer::Yes);

// "Really Quit?" through Confirm.
bool ConfirmQuit(QWidget* parent);

// An information box with OK. True when OK was pressed, false when the box was
// closed by its close box.
// `detail`, when not empty, is the box's detail text, shown on request.
bool ShowInformation(QWidget* parent, const QString& text, const QString& detail = {});

// The text an error box shows for an error.
QString ErrorText(const std::exception& error);

// Runs a handler's body. Whatever it throws is shown in an error box and the
// program goes on where it was, as a toolkit's default error handler does.
template <typename Body>
void RunHandler(QWidget* parent, Body&& body)
{
    try {
        body();
    } catch (const std::exception& error) {
        ShowErrorBox(parent, ErrorText(error));
    }
}

}  // namespace korvel::app
