/*
 * Builds the start page: the title, version and target labels stacked in Times fonts above a
 * stretch, then a button bar with the exit button on the left and "&Begin" on the right.
 */
#include "app/start_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/design_fonts.h"

namespace korvel::app {

StartPage::StartPage() : WizardPage("panelStart")
{
    auto* content = new QWidget;
    auto* text = new QVBoxLayout(content);
    text->setContentsMargins(24, 24, 24, 24);
    text->addWidget(MakeLabel(tr("Korvel Importer"), TimesFont(24, true), kNavy));
    text->addWidget(MakeLabel(tr("Version 1.0"), TimesFont(16, true)));
    text->addWidget(MakeLabel(tr("for Korvelweb v1.3e"), TimesFont(16)));
    text->addStretch(1);

    QPushButton* BitBtn4 = MakeExitButton("BitBtn4");
    BitBtn4->setFont(SansSerifFont(11));
    cmdGotoStep1 = MakeButton("cmdGotoStep1", tr("&Begin"), QStyle::SP_ArrowRight, SansSerifFont(11));
    PictureOnTheRight(cmdGotoStep1);

    layout()->addWidget(content);
    // The middle place is left empty here; step 1 puts its Import button in that place.
    layout()->addWidget(MakeButtonBar(BitBtn4, nullptr, cmdGotoStep1));
}

QWidget* StartPage::UsefulControl() const
{
    return cmdGotoStep1;
}

}  // namespace korvel::app
