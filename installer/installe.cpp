// The dialogue around the copy pass: the drive choice, the space check, the detection of an
// existing installation and the buttons.
#include "installer/installe.h"

#include "installer/fichiers.h"
#include "platform/dos/dosfiles.h"
#include "platform/dos/drives.h"
#include "platform/files/filenames.h"
#include "platform/gui/application.h"
#include "platform/gui/drivecombo.h"
#include "platform/gui/gauge.h"
#include "platform/gui/msgdlg.h"

#include <QDir>
#include <QTimer>

using platform::MessageDlg;
using platform::TMsgDlgType;

namespace {

const QString kChoisir = QStringLiteral("choisissez d'abord le lecteur de destination");

// "C:\" for drive C; empty when no drive is chosen.
QString RacineDe(QChar lecteur)
{
    return lecteur.isNull() ? QString() : QString(lecteur) + QStringLiteral(":\\");
}

QString Raison(platform::dos::DriveFault defaut)
{
    switch (defaut) {
    case platform::dos::DriveFault::Missing:
        return QStringLiteral("répertoire absent");
    case platform::dos::DriveFault::NotADirectory:
        return QStringLiteral("ce n'est pas un répertoire");
    case platform::dos::DriveFault::Loop:
        return QStringLiteral("boucle de liens symboliques");
    case platform::dos::DriveFault::Inaccessible:
        break;
    }
    return QStringLiteral("répertoire inaccessible");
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

TForm1::TForm1(std::unique_ptr<LienProgman> progman, TEspaceLibre espaceLibre,
               const QString& programDir, QWidget* parent)
    : QWidget(parent),
      progman_(progman ? std::move(progman) : FaitLienProgmanDde()),
      espaceLibre_(espaceLibre ? std::move(espaceLibre) : &platform::dos::DiskFree),
      repertoireProgramme_(programDir.isEmpty() ? platform::ProgramDir() : programDir)
{
    ConstruitFenetre();
    ConnecteControles();
    platform::Guarded([this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::MetTexte(QLineEdit* edit, const QString& text)
{
    edit->setText(text);
    AjusterLigne(edit);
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
    // The source is the directory INSTALL was started from: on its drive, or, started
    // outside every drive, that directory itself (an empty drive).
    const QChar depart = platform::dos::CurrentDrive();
    DisqueSource = depart.isNull() ? QString() : QString(depart) + QLatin1Char(':');
    InitListeFichiers();
    ChercherLeDisque();
    DriveComboBox1->SetDrive(QLatin1Char('C'));
    DisqueCible = RacineDe(DriveComboBox1->Drive());
    MetTexte(InstallDisque, QStringLiteral("sur le disque : "));
    // Told once the window stands, so that the user reads it over the drive box.
    QTimer::singleShot(0, this, platform::Guard([this] { SignalerLecteurs(); }));
}

bool TForm1::DisqueDansLeLecteur() const
{
    return FichierExiste(DisqueSource + NomsFichiers[1][1], Ouverture::Lecture) == 1;
}

// Started from another directory (typed from the home directory, or by a file manager that
// starts programs there), INSTALL finds its disk beside itself: it moves there, and reads
// the disk from there as from the directory it was started in.
void TForm1::ChercherLeDisque()
{
    if (DisqueDansLeLecteur())
        return;
    const QString depart = QDir::currentPath();
    if (repertoireProgramme_.isEmpty() || repertoireProgramme_ == depart ||
        !QDir::setCurrent(repertoireProgramme_))
        return;
    const QString avant = DisqueSource;
    const QChar lecteur = platform::dos::CurrentDrive();
    DisqueSource = lecteur.isNull() ? QString() : QString(lecteur) + QLatin1Char(':');
    if (DisqueDansLeLecteur())
        return;
    // Not there either: back where it was started, as the user asked.
    DisqueSource = avant;
    if (!QDir::setCurrent(depart))
        qCWarning(lcInstaller) << "cannot go back to" << depart;
}

// A drive table that cannot be read, drives of the table that cannot be used, and a C:
// that is not there, are said; the box then shows the drive INSTALL was started from, or
// none.
void TForm1::SignalerLecteurs()
{
    QStringList lignes;
    bool cTrouve = false;
    for (const platform::dos::UnusableDrive& u : platform::dos::UnusableDrives()) {
        cTrouve |= u.drive == QLatin1Char('C');
        lignes << QStringLiteral("le lecteur %1: (%2) est inutilisable : %3")
                      .arg(u.drive, u.directory, Raison(u.fault));
    }
    if (!cTrouve && !platform::dos::CurrentDriveTable().contains(QLatin1Char('C')))
        lignes.prepend(QStringLiteral("le lecteur C: n'existe pas"));
    if (const QString table = platform::dos::UnreadableDriveTable(); !table.isEmpty())
        lignes.prepend(QStringLiteral("la table des lecteurs %1 ne peut être lue : les lecteurs "
                                      "par défaut sont utilisés")
                           .arg(table));
    if (!lignes.isEmpty())
        installe::Avertir(lignes.join(QLatin1Char('\n')));
}

QString TForm1::TexteSource() const
{
    return DisqueSource.isEmpty() ? QDir::toNativeSeparators(platform::dos::ProcessDirectory())
                                  : DisqueSource;
}

// A directory that is a link, or that another user could change, is not ours to fill or
// empty: said, and refused.
bool TForm1::RefuserRepertoire(const QString& chemin)
{
    switch (ControlerRepertoire(chemin)) {
    case 0:
        return false;
    case 1:
        installe::Avertir(QStringLiteral(
            "impossible d'utiliser le répertoire de l'application : c'est un lien symbolique"));
        return true;
    default:
        installe::Avertir(
            QStringLiteral("impossible d'utiliser le répertoire de l'application : il appartient "
                           "à un autre utilisateur ou d'autres peuvent y écrire"));
        return true;
    }
}

void TForm1::InitListeFichiers()
{
    DisqueCible = QStringLiteral("C:\\");
    Repertoire = QStringLiteral("TOCALIS");
    NbDisquettes = 1;
    NbFichiers[1] = kJeuInstallation.size();
    for (std::size_t i = 0; i < kJeuInstallation.size(); ++i)
        NomsFichiers[1][i + 1] = QString::fromLatin1(kJeuInstallation[i]);
}

std::int64_t TForm1::TailleTotale() const
{
    std::int64_t total = 0;
    for (int i = 1; i <= NbFichiers[1]; ++i)
        total += TailleFichier(DisqueSource + NomsFichiers[1][i], Ouverture::Lecture);
    return total;
}

std::uint8_t TForm1::NumeroLecteur(QChar lettre)
{
    const char16_t c = lettre.unicode();
    if (c >= u'A' && c <= u'Z')
        return static_cast<std::uint8_t>(c - u'A' + 1);
    return 0;
}

void TForm1::DriveComboBox1Change(QObject*) { DisqueCible = RacineDe(DriveComboBox1->Drive()); }

void TForm1::ButtonContinuerClick(QObject*)
{
    if (DriveComboBox1->Drive().isNull()) {
        installe::Avertir(kChoisir);
        return;
    }
    TailleAInstaller = TailleTotale();
    const std::uint8_t lecteur = NumeroLecteur(DriveComboBox1->Drive());
    const std::int64_t kilos = espaceLibre_(lecteur) / 1024;
    TexteEspaceLibre = QString::number(kilos) + QStringLiteral(" Kbytes libres.");
    ButtonContinuer->setVisible(false);
    DriveComboBox1->setEnabled(false);
    // 64 bits: a drive with more than 2 GiB free is not refused. An invalid drive (−1) is
    // refused even when the total is negative because no file was found.
    const std::int64_t libre = espaceLibre_(lecteur);
    if (libre >= 0 && libre > TailleAInstaller) {
        VerifierInstallation();
        return;
    }
    installe::Avertir(QStringLiteral("Pas assez d'espace libre sur le disque"));
    RetourAuLecteur();
}

// Back to the drive's choice, Enter on "Continuer" again.
void TForm1::RetourAuLecteur()
{
    ButtonContinuer->setVisible(true);
    DriveComboBox1->setEnabled(true);
    ButtonContinuer->setFocus();
}

void TForm1::VerifierInstallation()
{
    const QString chemin = RepertoireCible();
    if (CreerRepertoire(chemin) != 0) {
        // Only a directory can hold an installation: a drive that refuses new directories
        // (write-protected, another's) or a file of that name is said, and another drive
        // may be chosen. Taken for an installation, it would cost the real one its group.
        const auto entree = platform::dos::InspectEntry(chemin);
        const auto genre = entree.Ok() ? entree.Value().kind : platform::dos::EntryKind::Missing;
        bool refuse = RefuserRepertoire(chemin);
        if (!refuse && genre != platform::dos::EntryKind::Directory) {
            installe::Avertir(
                genre == platform::dos::EntryKind::Missing
                    ? QStringLiteral("impossible d'écrire sur le disque ") + DisqueCible +
                          QStringLiteral(" : choisissez un autre lecteur")
                    : QStringLiteral("impossible de créer le répertoire de l'application"));
            refuse = true;
        }
        if (refuse) {
            RetourAuLecteur();
            return;
        }
        ButtonInstaller->setText(QStringLiteral("Réinstaller"));
        ButtonInstaller->setVisible(true);
        ButtonDesinstaller->setText(QStringLiteral("Désinstaller"));
        ButtonDesinstaller->setVisible(true);
        // Enter goes on with the next step, never into the cancel the focus would fall on.
        ButtonInstaller->setFocus();
        Reinstallation = true;
        return;
    }
    // Made only to see that it could be: an empty directory left behind harms nothing.
    if (SupprimerRepertoire(chemin) != 0)
        qCWarning(lcInstaller) << "cannot remove the trial directory" << chemin;
    ButtonInstaller->setText(QStringLiteral("Installer"));
    ButtonInstaller->setVisible(true);
    ButtonDesinstaller->setVisible(false);
    ButtonInstaller->setFocus();
    Reinstallation = false;
}

void TForm1::ButtonInstallerClick(QObject*)
{
    ButtonAnnuler->setVisible(false);
    ButtonDesinstaller->setVisible(false);
    LancerInstallation();
}

void TForm1::LancerInstallation()
{
    const QString chemin = RepertoireCible();
    // Checked again: the directory may have been replaced since Continue.
    if (RefuserRepertoire(chemin)) {
        Fermer();
        return;
    }
    if (CreerRepertoire(chemin) == 0 || Reinstallation) {
        // Cancelled at a disk prompt: the window is closed already, nothing more runs.
        if (!InstallerFichiers())
            return;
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
