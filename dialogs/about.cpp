/*
 * Lays out a fixed 457 x 223 modal box on a teal ground: a sunken panel holding the artwork and
 * four texts, with an OK button over it. The constructor sets up the form itself, then leaves the
 * controls to Construct, which runs BuildControls at once or puts it off until the first showing.
 * Until then the control pointers stay null.
 */
#include "dialogs/about.h"

#include "dialogs/dlgform.h"
#include "platform/gui/bitmaps.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"

#include <QPalette>

using platform::TBitBtnKind;

namespace {

// The position is relative to the parent, which also owns and deletes the label.
QLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent, int left, int top,
                  int width, int height)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setGeometry(left, top, width, height);
    return label;
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent, platform::Construction when) : TModalDialog(parent)
{
    setObjectName(QStringLiteral("AboutBox"));
    dialogs::SetUpDialogForm(this, QStringLiteral("A propos"), 457, 223);
    setFont(platform::MakeFont(QStringLiteral("System"), 13));
    QPalette palette = this->palette();
    platform::SetColour(palette, QPalette::Window, platform::clTeal);
    setPalette(palette);
    setAutoFillBackground(true);
    // Called from this constructor's body, where the virtual BuildControls already resolves to
    // this class; a base constructor could not reach it.
    Construct(when);
}

void TAboutBox::BuildControls()
{
    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel1->setLineWidth(1);
    Panel1->setAutoFillBackground(true);
    Panel1->setGeometry(12, 8, 433, 209);

    ProgramIcon = MakeLabel(QStringLiteral("ProgramIcon"), QString(), Panel1, 8, 4, 203, 195);
    const QPixmap artwork = platform::AboutArtwork();
    // With no artwork the label stays empty at 203 x 195.
    if (!artwork.isNull()) {
        ProgramIcon->setPixmap(artwork);
        ProgramIcon->resize(artwork.size());  // the picture sizes its image
    }

    ProductName = MakeLabel(QStringLiteral("ProductName"), QStringLiteral("Tocalis"), Panel1, 231,
                            56, 75, 25);
    ProductName->setFont(platform::MakeFont(QStringLiteral("System"), 16, true));
    platform::SetColours(ProductName, Qt::black);

    Version = MakeLabel(QStringLiteral("Version"), QStringLiteral("Version 1.0"), Panel1, 320, 56,
                        73, 16);
    Copyright =
        MakeLabel(QStringLiteral("Copyright"), QStringLiteral("© 2026 Les auteurs de Tocalis"),
                  Panel1, 228, 96, 190, 16);

    Comments =
        MakeLabel(QStringLiteral("Comments"), QStringLiteral("Chronomètre, montre, minuterie"),
                  Panel1, 196, 20, 205, 16);
    Comments->setFont(platform::MakeFont(QStringLiteral("System"), 13, true));
    Comments->setWordWrap(true);
    platform::SetColours(Comments, Qt::yellow);

    // Labels size themselves to their text, whatever face stands in for the one asked for.
    for (QLabel* label : {ProductName, Version, Copyright, Comments})
        dialogs::FitLabel(label);

    OKButton = dialogs::MakeBitBtn(TBitBtnKind::bkOK, this, 364, 150, 65, 33);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    // The button is the panel's sibling, not its child, and lies within its area (x 364 to 429
    // inside 12 to 445), so it must be on top to be seen and clicked.
    OKButton->raise();
    WireButtons(OKButton);
}
