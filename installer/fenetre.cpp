// The window of INSTALL and its controls, as designed: place and size (the outer ones,
// frame included), colours, fonts, texts, the tab order and the icon.
#include "installer/installe.h"

#include "platform/gui/application.h"
#include "platform/gui/colours.h"
#include "platform/gui/drivecombo.h"
#include "platform/gui/fonts.h"
#include "platform/gui/gauge.h"

#include <QIcon>
#include <QMoveEvent>
#include <QPalette>
#include <QShowEvent>
#include <algorithm>

namespace {

const QString kTimes = QStringLiteral("Times New Roman");
// The window's designed place and size, frame included.
const QRect kCadre(199, 149, 435, 300);
// What Qt's edit keeps free on each side of its text.
constexpr int kMarge = 2;
// The smallest a line's letters get to keep a long text whole.
constexpr int kPlusPetit = 7;
// A line's designed place and font, which its fitting starts from.
constexpr const char* kDessin = "tocalisDessin";
constexpr const char* kPolice = "tocalisPolice";

// A line of text: no border, teal, flat; the program writes it and never reads it, so it
// takes neither the focus nor typing: with the focus, Qt's edit scrolls its text away.
QLineEdit* FaitLigne(QWidget* parent, const QString& name, const QString& text, const QRect& r,
                     const QFont& font, const QColor& color)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(r);
    edit->setFrame(false);
    edit->setFont(font);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->setCursorPosition(0);
    edit->setProperty(kDessin, r);
    edit->setProperty(kPolice, font);
    platform::SetFilledColours(edit, color, platform::clTeal);
    return edit;
}

QPushButton* FaitBouton(QWidget* parent, const QString& name, const QString& text, int left,
                        bool visible)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(left, 184, 89, 33);
    button->setVisible(visible);
    // Enter presses the button that has the focus, as Space does, and the focus is seen.
    button->setAutoDefault(true);
    button->setStyleSheet(
        QStringLiteral("QPushButton:focus { border: 2px solid #000080; border-radius: 3px; "
                       "background: #c0c0c0; }"));
    return button;
}

// A label grows to its text, as a label sized by its text does, from its designed box.
void AjusterAuTexte(QLabel* label, const QRect& dessin)
{
    const QSize texte = label->sizeHint();
    label->setGeometry(dessin.left(), dessin.top(), std::max(dessin.width(), texte.width()),
                       std::max(dessin.height(), texte.height()));
}

// The room a line's text takes: its advance and the edit's own margins.
int Largeur(const QLineEdit* edit, const QFont& font, const QString& text)
{
    const QMargins m = edit->textMargins();
    return QFontMetrics(font).horizontalAdvance(text) + m.left() + m.right() + 2 * kMarge;
}

QIcon IconeInstall()
{
    QIcon icon;
    for (const char* file :
         {":/icons/install.png", ":/icons/install-64.png", ":/icons/install-128.png"})
        icon.addFile(QString::fromLatin1(file));
    return icon;
}

}  // namespace

void TForm1::ConstruitFenetre()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Installation"));
    setFont(platform::MakeFont(QStringLiteral("System"), 13));
    platform::SetFilledColours(this, Qt::black, platform::clTeal);
    setWindowIcon(IconeInstall());
    // A window's position is its frame's; its size is the inside until the frame is known.
    move(kCadre.topLeft());
    resize(kCadre.size());

    Label1 = new QLabel(QStringLiteral("Installation/Désinstallation de Tocalis"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(76, 16, 309, 21);
    Label1->setFont(platform::MakeFont(kTimes, 19));
    platform::SetFilledColours(Label1, platform::clLime, platform::clTeal);

    InstallDisque =
        FaitLigne(this, QStringLiteral("InstallDisque"), QStringLiteral("sur le disque :"),
                  QRect(144, 44, 105, 24), platform::MakeFont(kTimes, 19), platform::clLime);

    DriveComboBox1 = new platform::TDriveComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(256, 44, 141, 21);
    DriveComboBox1->SetTextCase(platform::TTextCase::tcUpperCase);
    DriveComboBox1->setFont(platform::MakeFont(kTimes, 13));
    platform::SetFilledColours(DriveComboBox1, platform::clYellow, platform::clTeal);

    const QFont bold = platform::MakeFont(kTimes, 13, true);
    InstallFait =
        FaitLigne(this, QStringLiteral("InstallFait"),
                  QStringLiteral("Bienvenue ! choisissez le lecteur de destination et continuez"),
                  QRect(12, 84, 405, 24), bold, platform::clYellow);
    EditFichier = FaitLigne(this, QStringLiteral("EditFichier"), QString(),
                            QRect(156, 116, 241, 24), bold, platform::clYellow);

    Gauge1 = new platform::TGauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(72, 148, 293, 25);
    Gauge1->SetColor(platform::clMaroon);
    Gauge1->SetForeColor(platform::clLime);
    Gauge1->SetBackColor(platform::clTeal);
    Gauge1->SetTextColor(platform::clYellow);
    Gauge1->setFont(platform::MakeFont(QStringLiteral("System"), 13, true));

    ButtonInstaller =
        FaitBouton(this, QStringLiteral("ButtonInstaller"), QStringLiteral("Installer"), 40, false);
    ButtonContinuer =
        FaitBouton(this, QStringLiteral("ButtonContinuer"), QStringLiteral("Continuer"), 172, true);
    ButtonDesinstaller = FaitBouton(this, QStringLiteral("ButtonDesinstaller"),
                                    QStringLiteral("Désinstaller"), 180, false);
    ButtonAnnuler =
        FaitBouton(this, QStringLiteral("ButtonAnnuler"), QStringLiteral("Annuler"), 328, true);
    for (QPushButton* b : {ButtonInstaller, ButtonContinuer, ButtonDesinstaller, ButtonAnnuler})
        platform::SetFilledColours(b, Qt::black, platform::clBtnFace);

    // The mark is the copyright sign itself: the face that stands for "Symbol" here keeps
    // the Symbol encoding, where the code of "©" is a heart.
    Label3 = new QLabel(QStringLiteral("©"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setFont(platform::MakeFont(kTimes, 13));
    AjusterAuTexte(Label3, QRect(300, 236, 10, 21));
    Label2 = new QLabel(QStringLiteral("Les auteurs de Tocalis"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setFont(platform::MakeFont(kTimes, 11));
    AjusterAuTexte(Label2, QRect(316, 240, 96, 14));

    // The designed order; the lines of text take no focus. Enter first continues.
    QWidget* order[] = {ButtonInstaller, ButtonAnnuler, ButtonDesinstaller, DriveComboBox1,
                        ButtonContinuer};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    ButtonContinuer->setFocus();
}

// Every text whole: "sur le disque :" grows to the left so that its colon stays before the
// drive box; a status line too long for its box (a long path to the disk) takes smaller
// letters, down to a size still read, and past that loses the middle of its text, which
// its tool tip then holds whole.
void TForm1::AjusterLigne(QLineEdit* edit)
{
    const QRect dessin = edit->property(kDessin).toRect();
    QFont font = edit->property(kPolice).value<QFont>();
    if (edit == InstallDisque) {
        const int largeur = std::max(dessin.width(), Largeur(edit, font, edit->text()));
        edit->setGeometry(dessin.right() + 1 - largeur, dessin.top(), largeur, dessin.height());
        return;
    }
    const QString texte = edit->text();
    while (font.pixelSize() > kPlusPetit && Largeur(edit, font, texte) > dessin.width())
        font.setPixelSize(font.pixelSize() - 1);
    edit->setFont(font);
    const bool coupe = Largeur(edit, font, texte) > dessin.width();
    edit->setToolTip(coupe ? texte : QString());
    if (coupe)
        edit->setText(QFontMetrics(font).elidedText(
            texte, Qt::ElideMiddle, dessin.width() - Largeur(edit, font, QString())));
}

void TForm1::ConnecteControles()
{
    const auto bind = [this](QPushButton* button, void (TForm1::*handler)(QObject*)) {
        platform::ConnectGuarded(button, &QPushButton::clicked, this,
                                 [this, button, handler] { (this->*handler)(button); });
    };
    bind(ButtonContinuer, &TForm1::ButtonContinuerClick);
    bind(ButtonInstaller, &TForm1::ButtonInstallerClick);
    bind(ButtonDesinstaller, &TForm1::ButtonDesinstallerClick);
    bind(ButtonAnnuler, &TForm1::ButtonAnnulerClick);
    platform::ConnectGuarded(DriveComboBox1, &platform::TDriveComboBox::OnChange, this,
                             [this] { DriveComboBox1Change(DriveComboBox1); });
}

// Once the window manager has put its frame around the window, the inside is made so much
// smaller that the frame has the designed size; the user's later resizing is left alone.
void TForm1::PlaceCadre()
{
    const QSize extra = frameGeometry().size() - geometry().size();
    if (cadrePlace_ || !isVisible() || extra == QSize(0, 0))
        return;
    cadrePlace_ = true;
    resize(kCadre.size() - extra);
}

void TForm1::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    PlaceCadre();
}

void TForm1::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    PlaceCadre();
}
