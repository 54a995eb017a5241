#pragma once

// The start page, panelStart: the program's name and version, "E&xit" and "&Begin".

#include "app/wizard_page.h"

namespace korvel::app {

class StartPage : public WizardPage {
    Q_OBJECT
public:
    StartPage();

    // "&Begin".
    QWidget* UsefulControl() const override;

    // Made by the page; TfrmMain connects it to its handler.
    QPushButton* cmdGotoStep1 = nullptr;
};

}  // namespace korvel::app
