// The Program Manager group and its two items, and the uninstall.
#include "installer/fichiers.h"
#include "installer/installe.h"
#include "platform/dde/ddeclient.h"
#include "platform/dos/dosfiles.h"
#include "platform/dos/drives.h"
#include "platform/files/programs.h"
#include "platform/gui/msgdlg.h"

#include <algorithm>

namespace {

const QString kGroupe = QStringLiteral("TOCALIS");

class LienProgmanDde final : public LienProgman {
public:
    bool OpenLink() override
    {
        // The installed platform, not the disk's or the build's, serves the group and the
        // installed program; a failure leaves the platform found where it was.
        if (!plateformeInstallee_)
            plateformeInstallee_ = platform::InstallPlatform();
        conv_.SetConnectMode(platform::TDataMode::ddeAutomatic);
        return conv_.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    }
    bool ExecuteMacro(const QByteArray& command) override
    {
        return conv_.ExecuteMacro(command, true);  // a command PROGMAN refused is reported
    }
    void CloseLink() override { conv_.CloseLink(); }
    void PlateformeInutile() override
    {
        if (!platform::UninstallPlatform())
            qCWarning(lcInstaller) << "the platform could not be taken away whole";
    }

private:
    platform::TDdeClientConv conv_;
    bool plateformeInstallee_ = false;
};

}  // namespace

std::unique_ptr<LienProgman> FaitLienProgmanDde() { return std::make_unique<LienProgmanDde>(); }

std::int16_t TForm1::EnvoyerCommande(const QString& commande)
{
    const QByteArray texte = (commande + QStringLiteral("\r\n")).toUtf8();
    // A delete's failure shows no box, and a creation's box does not say why: the trace does.
    if (!progman_->OpenLink()) {
        qCWarning(lcInstaller) << "no conversation with PROGMAN for" << commande;
        return 3;
    }
    const bool accepte = progman_->ExecuteMacro(texte);
    progman_->CloseLink();
    if (!accepte)
        qCWarning(lcInstaller) << "PROGMAN did not carry out" << commande;
    return accepte ? 0 : 2;
}

std::int16_t TForm1::CreerGroupe(const QString& fichierGroupe, const QString& nomGroupe)
{
    std::int16_t code = 1;
    if (!nomGroupe.isEmpty())
        code = EnvoyerCommande(QStringLiteral("[CreateGroup(") + nomGroupe + QLatin1Char(',') +
                               fichierGroupe + QStringLiteral(")]"));
    if (code != 0)
        installe::Informer(QStringLiteral("Création du groupe impossible."));
    return code;
}

std::int16_t TForm1::CreerIcone(const QString& ligneCommande, const QString& titre)
{
    std::int16_t code = 1;
    // Put together piece by piece: a "%1" in a path is text, not a place for an argument.
    if (!ligneCommande.isEmpty())
        code = EnvoyerCommande(QStringLiteral("[AddItem(") + ligneCommande + QStringLiteral(",\"") +
                               titre + QStringLiteral("\",,0)]"));
    if (code != 0)
        installe::Informer(QStringLiteral("Création de l'icône impossible."));
    return code;
}

std::int16_t TForm1::SupprimerGroupe(const QString& nomGroupe)
{
    if (nomGroupe.isEmpty())
        return 1;
    return EnvoyerCommande(QStringLiteral("[DeleteGroup(") + nomGroupe + QStringLiteral(")]"));
}

// The installations of TOCALIS on the other drives of the table (their directories), in
// letter order; the same directory reached through two drives counts once.
QStringList TForm1::AutresInstallations() const
{
    QStringList autres;
    const QString ici = RepertoireCible() + QStringLiteral("\\TOCALIS.EXE");
    for (const QChar lecteur : platform::dos::AvailableDrives()) {
        const QString repertoire = QString(lecteur) + QStringLiteral(":\\") + Repertoire;
        const QString programme = repertoire + QStringLiteral("\\TOCALIS.EXE");
        if (repertoire != RepertoireCible() && !platform::dos::SameFile(programme, ici) &&
            FichierExiste(programme, Ouverture::Lecture) == 1 &&
            std::none_of(autres.begin(), autres.end(), [&](const QString& autre) {
                return platform::dos::SameFile(programme, autre + QStringLiteral("\\TOCALIS.EXE"));
            }))
            autres << repertoire;
    }
    return autres;
}

// The group and its items for the installation in `repertoire`: items for the files that
// are there whole. No group without an item.
void TForm1::GroupePour(const QString& repertoire)
{
    const auto installe = [&](const char* nom) {
        return FichierExiste(repertoire + QLatin1Char('\\') + QLatin1String(nom),
                             Ouverture::Lecture) == 1;
    };
    const bool aide = installe("TOCALIHP.HLP");
    const bool programme = installe("TOCALIS.EXE");
    if (!aide && !programme)
        return;
    (void)CreerGroupe(kGroupe, kGroupe);
    if (aide)
        (void)CreerIcone(repertoire + QStringLiteral("\\TOCALIHP.HLP"), QStringLiteral("TOCALIHP"));
    if (programme)
        (void)CreerIcone(repertoire + QStringLiteral("\\TOCALIS.EXE"), QStringLiteral("TOCALIS"));
}

void TForm1::CreerLeGroupe()
{
    // Nothing of a new installation: the group, and whatever installation it shows, stays.
    if (FichiersCopies.isEmpty())
        return;
    // There is one group: another installation that keeps its files loses it to this one.
    const QStringList autres = AutresInstallations();
    if (!autres.isEmpty())
        installe::Informer(QStringLiteral("Le groupe Tocalis désignera désormais ") +
                           RepertoireCible() + QStringLiteral(" ; ") +
                           autres.join(QStringLiteral(", ")) +
                           QStringLiteral(" reste en place, sans groupe"));
    if (Reinstallation || !autres.isEmpty())
        (void)SupprimerGroupe(kGroupe);
    // The files copied now, or kept from the installation this one replaces when their
    // copy failed (copies are put in place whole, or not at all).
    GroupePour(RepertoireCible());
}

// A TOCALIS running from the directory would never close again: its settings file would be
// gone. The user quits it, or gives the uninstall up.
bool TForm1::AttendreFinDeTocalis()
{
    const QString programme =
        platform::dos::DosToLinuxPath(RepertoireCible() + QStringLiteral("\\TOCALIS.EXE"));
    while (platform::ProgramRunning(programme)) {
        const int reponse = platform::MessageDlg(
            QStringLiteral("Tocalis fonctionne depuis ") + RepertoireCible() +
                QStringLiteral(" : quittez-le, puis validez"),
            platform::TMsgDlgType::mtWarning, platform::mbOK | platform::mbCancel, 0);
        if (reponse == platform::mrCancel) {
            installe::Informer(
                QStringLiteral("La désinstallation est abandonnée : rien n'a été "
                               "supprimé"));
            return false;
        }
    }
    return true;
}

// Removes the files of the installation set and nothing else: whatever else the directory
// holds is the user's, and keeps it (and the group) in place.
void TForm1::LancerDesinstallation()
{
    const QString chemin = RepertoireCible();
    if (RefuserRepertoire(chemin)) {
        Fermer();
        return;
    }
    if (!AttendreFinDeTocalis()) {
        Fermer();
        return;
    }
    SupprimerProvisoires(chemin);
    bool reste = false;
    for (int disque = 1; disque <= NbDisquettes; ++disque) {
        for (int fichier = 1; fichier <= NbFichiers[disque]; ++fichier) {
            const QString cible = chemin + QLatin1Char('\\') + NomsFichiers[disque][fichier];
            // Archive alone: read-only, hidden and system marks of our own files go first. A
            // file of the set that is not there is no failure.
            const auto st = platform::dos::SetAttributes(cible, platform::dos::attr::Archive);
            if (!st.Ok() && st.Error() != platform::dos::DosError::FileNotFound &&
                st.Error() != platform::dos::DosError::PathNotFound)
                qCWarning(lcInstaller) << "cannot clear the attributes of" << cible << st.Code();
            reste |= SupprimerFichier(cible) == 2;
        }
    }
    if (reste || SupprimerRepertoire(chemin) != 0) {
        installe::Avertir(QStringLiteral("impossible de supprimer le répertoire de l'application"));
    } else if (SupprimerGroupe(kGroupe) != 0) {
        installe::Avertir(QStringLiteral("impossible de supprimer le groupe"));
    } else {
        // Another installation that still exists gets the group back; with the last one,
        // the platform INSTALL put in place for the user goes too.
        const QStringList autres = AutresInstallations();
        if (autres.isEmpty())
            progman_->PlateformeInutile();
        else
            GroupePour(autres.first());
        ButtonAnnuler->setEnabled(false);
        installe::Informer(QStringLiteral("La désinstallation est maintenant terminée !"));
    }
    Fermer();
}
