// The copy pass: disk by disk, file by file, with the disk prompts, the gauge and, at the
// end, the Program Manager group.
#include "installer/fichiers.h"
#include "installer/installe.h"
#include "platform/dos/dosfiles.h"
#include "platform/dos/drives.h"
#include "platform/errors.h"
#include "platform/files/inifile.h"
#include "platform/gui/application.h"
#include "platform/gui/gauge.h"
#include "platform/gui/msgdlg.h"

#include <cmath>
#include <limits>

namespace {

const QString kExtensionOpt = QStringLiteral(".OPT");
const QString kReglages = QStringLiteral("TOCALIS.INI");

QString TexteDisquette(int disque)
{
    return QStringLiteral("introduisez la disquette n° %1 et validez").arg(disque);
}

}  // namespace

bool TForm1::Pourcentage(std::int64_t copie, std::int64_t total, int& resultat)
{
    if (total == 0)
        return false;
    // 100 × copied in 64 bits: no overflow for any size a 32-bit total can give.
    const double q = static_cast<double>(copie * 100) / static_cast<double>(total);
    if (!std::isfinite(q) || q > std::numeric_limits<int>::max() ||
        q < std::numeric_limits<int>::min())
        return false;
    resultat = static_cast<int>(std::nearbyint(q));  // to nearest, halves to even
    return true;
}

bool TForm1::DemanderDisquette(int disque)
{
    if (disque > 1)
        installe::Informer(TexteDisquette(disque));
    while (FichierExiste(DisqueSource + NomsFichiers[disque][1], Ouverture::Lecture) == 0) {
        const int reponse =
            platform::MessageDlg(TexteDisquette(disque), platform::TMsgDlgType::mtWarning,
                                 platform::mbOK | platform::mbCancel, 0);
        if (reponse == platform::mrCancel) {
            // Nothing of the set was put in the directory this run made: it goes again, so
            // that a later run does not take it for an installation. Anything in it stays.
            if (!Reinstallation && disque == 1)
                (void)SupprimerRepertoire(RepertoireCible());
            ButtonAnnulerClick(this);
            return false;
        }
    }
    return true;
}

bool TForm1::CopierUnFichier(const QString& source, const QString& cible, const QString& nom)
{
    // The copy refuses a target that is its own source (INSTALL started from the install
    // directory) and a short write (a full disk), so a code of 0 means a whole copy.
    const std::int16_t code = CopierFichier(source, cible, true);
    if (code == 0)
        return true;
    // A write that stored less than it was given: the disk is full, and the user must know
    // it is the disk, not the file.
    installe::Avertir(
        QStringLiteral("impossible de copier le fichier ") + nom +
        (code == 5 ? QStringLiteral(" : le disque ") + DisqueCible + QStringLiteral(" est plein")
                   : QString()));
    return false;
}

// The user's settings outlive a reinstall: the installed file keeps its values and its
// other sections, and only gets the disk's keys it lacks. A file that cannot be read or
// written as settings stays as it is: TOCALIS reads it as it always did.
void TForm1::GarderReglages(const QString& source, const QString& cible)
{
    const QByteArray defauts = LireFichier(source);
    const QString chemin = platform::dos::DosToLinuxPath(cible);
    QString section;
    try {
        platform::TMemIniFile installe(chemin);
        const QString absent = QStringLiteral("\x01");
        for (const QString& ligne : QString::fromUtf8(defauts).split(QLatin1Char('\n'))) {
            const QString l = ligne.trimmed();
            const qsizetype egal = l.indexOf(QLatin1Char('='));
            if (l.startsWith(QLatin1Char('[')) && l.endsWith(QLatin1Char(']')))
                section = l.mid(1, l.size() - 2).trimmed();
            else if (!section.isEmpty() && egal > 0 &&
                     installe.ReadString(section, l.left(egal).trimmed(), absent) == absent)
                installe.WriteString(section, l.left(egal).trimmed(), l.mid(egal + 1).trimmed());
        }
        installe.UpdateFile();
    } catch (const platform::EIniFileError& e) {
        qCWarning(lcInstaller) << "settings kept as they were:" << e.Message();
    }
}

bool TForm1::InstallerFichiers()
{
    FichiersEnEchec.clear();
    FichiersCopies.clear();
    for (int disque = 1; disque <= NbDisquettes; ++disque) {
        std::int64_t copies = 0;
        TailleAInstaller = TailleTotale();
        MetTexte(InstallFait, TexteEspaceLibre + QStringLiteral(" ;  total à installer: ") +
                                  QString::number(TailleAInstaller));
        MetTexte(InstallFait, QStringLiteral("Install copie, du disque ") + TexteSource() +
                                  QStringLiteral(" vers le répertoire ") + RepertoireCible() +
                                  QStringLiteral(", le fichier :"));
        Gauge1->SetProgress(1);
        if (!DemanderDisquette(disque))
            return false;
        SupprimerProvisoires(RepertoireCible());
        for (int fichier = 1; fichier <= NbFichiers[disque]; ++fichier) {
            const QString nom = NomsFichiers[disque][fichier];
            MetTexte(EditFichier, nom);
            const QString source = DisqueSource + nom;
            const QString cible = RepertoireCible() + QLatin1Char('\\') + nom;
            const bool reglages =
                Reinstallation && nom == kReglages && FichierExiste(cible, Ouverture::Lecture) == 1;
            // The user's settings kept are neither a copy nor a failure.
            bool enPlace = true;
            if (reglages) {
                GarderReglages(source, cible);
            } else if (CopierUnFichier(source, cible, nom)) {
                FichiersCopies << nom;
            } else {
                FichiersEnEchec << nom;
                enPlace = false;
            }
            if (ExtensionMajuscule(cible) == kExtensionOpt) {
                const auto st = platform::dos::SetAttributes(
                    cible, platform::dos::attr::ReadOnly | platform::dos::attr::Archive);
                if (!st.Ok())
                    qCWarning(lcInstaller) << "cannot mark" << cible << "read-only" << st.Code();
            }
            // The gauge shows what is in place, not what was tried.
            if (enPlace)
                copies += TailleFichier(source, Ouverture::Lecture);
            platform::Silently([&] {
                int pourcentage = 0;
                if (Pourcentage(copies, TailleAInstaller, pourcentage))
                    Gauge1->SetProgress(pourcentage);
            });
        }
    }
    MetTexte(EditFichier, QString());
    if (FichiersCopies.isEmpty())
        return true;  // no group for an installation of which nothing was copied
    MetTexte(InstallFait, QStringLiteral("Install crée le groupe Tocalis"));
    CreerLeGroupe();
    return true;
}
