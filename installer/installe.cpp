// The window, its controls and the dialogue around the copy pass.
#include "installer/installe.h"

#include "installer/fichiers.h"
#include "platform/dos/drives.h"
#include "platform/gui/application.h"
#include "platform/gui/colours.h"
#include "platform/gui/drivecombo.h"
#include "platform/gui/fonts.h"
#include "platform/gui/gauge.h"
#include "platform/gui/msgdlg.h"

#include <QPalette>

using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

const QColor kTeal(0x00, 0x80, 0x80);
const QColor kLime(0x00, 0xFF, 0x00);
const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kMaroon(0x80, 0x00, 0x00);
const QColor kBtnFace(0xC0, 0xC0, 0xC0);
const QString kTimes = QStringLiteral("Times New Roman");

void SetColors(QWidget* w, const QColor& text, const QColor& background)
{
    platform::SetColours(w, text, background);  // a disabled control still looks disabled
    w->setAutoFillBackground(true);
}

// A line of text: no border, teal, flat; the program writes it and never reads it.
QLineEdit* MakeLine(QWidget* parent, const QString& name, const QString& text, const QRect& r,
                    const QFont& font, const QColor& color)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setGeometry(r);
    edit->setFrame(false);
    edit->setFont(font);
    edit->setCursorPosition(0);
    SetColors(edit, color, kTeal);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, const QString& name, const QString& text, int left,
                        bool visible)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setGeometry(left, 184, 89, 33);
    button->setVisible(visible);
    return button;
}

}  // namespace

void installe::Avertir(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtWarning, platform::mbOK, 0);
}

void installe::Informer(const QString& text)
{
    MessageDlg(text, TMsgDlgType::mtInformation, platform::mbOK, 0);
}

TForm1::TForm1(std::unique_ptr<ProgmanSink> progman, QWidget* parent)
    : QWidget(parent), progman_(progman ? std::move(progman) : MakeDdeProgmanSink())
{
    EspaceLibre = [](std::uint8_t drive) { return platform::dos::DiskFree(drive); };
    BuildWindow();
    ConnectControls();
    platform::Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::BuildWindow()
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Installation"));
    setFont(platform::MakeFont(QStringLiteral("System"), 13));
    SetColors(this, Qt::black, kTeal);
    setGeometry(199, 149, 435, 300);

    Label1 = new QLabel(QStringLiteral("Installation/Désinstallation de Tocalis"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(76, 16, 309, 21);
    Label1->setFont(platform::MakeFont(kTimes, 19));
    SetColors(Label1, kLime, kTeal);

    InstallDisque =
        MakeLine(this, QStringLiteral("InstallDisque"), QStringLiteral("sur le disque :"),
                 QRect(144, 44, 105, 24), platform::MakeFont(kTimes, 19), kLime);

    DriveComboBox1 = new platform::TDriveComboBox(this);
    DriveComboBox1->setObjectName(QStringLiteral("DriveComboBox1"));
    DriveComboBox1->setGeometry(256, 44, 141, 21);
    DriveComboBox1->SetTextCase(platform::TTextCase::tcUpperCase);
    DriveComboBox1->setFont(platform::MakeFont(kTimes, 13));
    SetColors(DriveComboBox1, kYellow, kTeal);

    const QFont bold = platform::MakeFont(kTimes, 13, true);
    InstallFait =
        MakeLine(this, QStringLiteral("InstallFait"),
                 QStringLiteral("Bienvenue ! choisissez le lecteur de destination et continuez"),
                 QRect(12, 84, 405, 24), bold, kYellow);
    EditFichier = MakeLine(this, QStringLiteral("EditFichier"), QString(), QRect(156, 116, 241, 24),
                           bold, kYellow);

    Gauge1 = new platform::TGauge(this);
    Gauge1->setObjectName(QStringLiteral("Gauge1"));
    Gauge1->setGeometry(72, 148, 293, 25);
    Gauge1->SetColor(kMaroon);
    Gauge1->SetForeColor(kLime);
    Gauge1->SetBackColor(kTeal);
    Gauge1->SetTextColor(kYellow);
    Gauge1->setFont(platform::MakeFont(QStringLiteral("System"), 13, true));

    ButtonInstaller =
        MakeButton(this, QStringLiteral("ButtonInstaller"), QStringLiteral("Installer"), 40, false);
    ButtonContinuer =
        MakeButton(this, QStringLiteral("ButtonContinuer"), QStringLiteral("Continuer"), 172, true);
    ButtonDesinstaller = MakeButton(this, QStringLiteral("ButtonDesinstaller"),
                                    QStringLiteral("Désinstaller"), 180, false);
    ButtonAnnuler =
        MakeButton(this, QStringLiteral("ButtonAnnuler"), QStringLiteral("Annuler"), 328, true);
    for (QPushButton* b : {ButtonInstaller, ButtonContinuer, ButtonDesinstaller, ButtonAnnuler})
        SetColors(b, Qt::black, kBtnFace);

    Label3 = new QLabel(QStringLiteral("©"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(300, 236, 10, 21);
    Label3->setFont(platform::MakeFont(QStringLiteral("Symbol"), 13));
    Label2 = new QLabel(QStringLiteral("Les auteurs de Tocalis"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setGeometry(316, 240, 96, 14);
    Label2->setFont(platform::MakeFont(kTimes, 11));

    QWidget* order[] = {ButtonInstaller,    ButtonAnnuler,  InstallFait,   EditFichier,
                        ButtonDesinstaller, DriveComboBox1, InstallDisque, ButtonContinuer};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
}

void TForm1::ConnectControls()
{
    const auto bind = [this](QPushButton* button, void (TForm1::*handler)(QObject*)) {
        connect(button, &QPushButton::clicked, this,
                [this, button, handler] { platform::Guarded([&] { (this->*handler)(button); }); });
    };
    bind(ButtonContinuer, &TForm1::ButtonContinuerClick);
    bind(ButtonInstaller, &TForm1::ButtonInstallerClick);
    bind(ButtonDesinstaller, &TForm1::ButtonDesinstallerClick);
    bind(ButtonAnnuler, &TForm1::ButtonAnnulerClick);
    connect(DriveComboBox1, &platform::TDriveComboBox::OnChange, this,
            [this] { platform::Guarded([this] { DriveComboBox1Change(DriveComboBox1); }); });
}

void TForm1::SetTexte(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    edit->setCursorPosition(0);
    edit->repaint();
}

void TForm1::Fermer()
{
    termine_ = true;
    close();
}

void TForm1::FormCreate(QObject*)
{
    DisqueSource = QString(DriveComboBox1->Drive()) + QLatin1Char(':');
    InitListeFichiers();
    DriveComboBox1->SetDrive(QLatin1Char('C'));
    DisqueCible = QString(DriveComboBox1->Drive()) + QStringLiteral(":\\");
    SetTexte(InstallDisque, QStringLiteral("sur le disque : "));
}

void TForm1::InitListeFichiers()
{
    DisqueCible = QStringLiteral("C:\\");
    Repertoire = QStringLiteral("TOCALIS");
    NbDisquettes = 1;
    NbFichiers[1] = 6;
    const char* noms[] = {"TOCALIS.EXE", "TOCALIHP.HLP", "TOCALIS.INI",
                          "TOCALIS.DOC", "MINUT.WAV",    "REVEIL.WAV"};
    for (int i = 0; i < 6; ++i)
        NomsFichiers[1][i + 1] = QString::fromLatin1(noms[i]);
}

std::int32_t TForm1::TailleTotale() const
{
    std::int32_t total = 0;
    for (int i = 1; i <= NbFichiers[1]; ++i)
        total += TailleFichier(DisqueSource + NomsFichiers[1][i]);
    return total;
}

std::uint8_t TForm1::NumeroLecteur(QChar lettre)
{
    const char16_t c = lettre.unicode();
    if (c >= u'A' && c <= u'Z')
        return static_cast<std::uint8_t>(c - u'A' + 1);
    return 0;
}

void TForm1::DriveComboBox1Change(QObject*)
{
    DisqueCible = QString(DriveComboBox1->Drive()) + QStringLiteral(":\\");
}

void TForm1::ButtonContinuerClick(QObject*)
{
    TailleAInstaller = TailleTotale();
    const std::uint8_t lecteur = NumeroLecteur(DriveComboBox1->Drive());
    const std::int64_t kilos = EspaceLibre(lecteur) / 1024;
    TexteEspaceLibre = QString::number(kilos) + QStringLiteral(" Kbytes libres.");
    ButtonContinuer->setVisible(false);
    DriveComboBox1->setEnabled(false);
    // 64 bits: a drive with more than 2 GiB free is not refused. An invalid drive (−1) is
    // refused even when the total is negative because no file was found.
    const std::int64_t libre = EspaceLibre(lecteur);
    if (libre >= 0 && libre > TailleAInstaller) {
        VerifierInstallation();
        return;
    }
    installe::Avertir(QStringLiteral("Pas assez d'espace libre sur le disque"));
    ButtonContinuer->setVisible(true);
    DriveComboBox1->setEnabled(true);
}

void TForm1::VerifierInstallation()
{
    const QString chemin = RepertoireCible();
    if (CreerRepertoire(chemin) != 0) {
        ButtonInstaller->setText(QStringLiteral("Réinstaller"));
        ButtonInstaller->setVisible(true);
        ButtonDesinstaller->setText(QStringLiteral("Désinstaller"));
        ButtonDesinstaller->setVisible(true);
        Reinstallation = true;
        return;
    }
    (void)SupprimerRepertoire(chemin);
    ButtonInstaller->setText(QStringLiteral("Installer"));
    ButtonInstaller->setVisible(true);
    ButtonDesinstaller->setVisible(false);
    Reinstallation = false;
}

void TForm1::ButtonInstallerClick(QObject*)
{
    ButtonAnnuler->setVisible(false);
    ButtonDesinstaller->setVisible(false);
    try {
        LancerInstallation();
    } catch (const installe::Interrompue&) {
        // Cancelled at a disk prompt: the window is closed already, nothing more runs.
    }
}

void TForm1::LancerInstallation()
{
    const QString chemin = RepertoireCible();
    if (CreerRepertoire(chemin) == 0 || Reinstallation) {
        InstallerFichiers();
        ButtonAnnuler->setEnabled(false);
        if (FichiersEnEchec.isEmpty())
            installe::Informer(QStringLiteral("L'installation est maintenant terminée !"));
        else
            installe::Avertir(QStringLiteral("L'installation n'est pas complète, fichiers non "
                                             "copiés : ") +
                              FichiersEnEchec.join(QStringLiteral(", ")));
    } else {
        installe::Avertir(QStringLiteral("impossible de créer le répertoire de l'application"));
    }
    Fermer();
}

void TForm1::ButtonDesinstallerClick(QObject*)
{
    ButtonAnnuler->setVisible(false);
    ButtonInstaller->setVisible(false);
    LancerDesinstallation();
}

void TForm1::ButtonAnnulerClick(QObject*)
{
    installe::Informer(QStringLiteral(
        "L'installation du programme est interrompue et risque de ne pas être complète"));
    Fermer();
}
