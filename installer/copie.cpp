// The copy pass: disk by disk, file by file, with the disk prompts, the gauge and, at the
// end, the Program Manager group.
#include "installer/fichiers.h"
#include "installer/installe.h"
#include "platform/dos/dosfiles.h"
#include "platform/gui/application.h"
#include "platform/gui/gauge.h"
#include "platform/gui/msgdlg.h"

#include <cmath>
#include <limits>

namespace {

const QString kExtensionOpt = QStringLiteral(".OPT");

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
    while (FichierExiste(DisqueSource + NomsFichiers[disque][1]) == 0) {
        const int reponse =
            platform::MessageDlg(TexteDisquette(disque), platform::TMsgDlgType::mtWarning,
                                 platform::mbOK | platform::mbCancel, 0);
        if (reponse == platform::mrCancel) {
            ButtonAnnulerClick(this);
            return false;
        }
    }
    return true;
}

bool TForm1::CopierUnFichier(const QString& source, const QString& cible)
{
    // The copy refuses a target that is its own source (INSTALL started from the install
    // directory) and a short write (a full disk), so a code of 0 means a whole copy.
    return CopierFichier(source, cible, true) == 0;
}

bool TForm1::InstallerFichiers()
{
    FichiersEnEchec.clear();
    FichiersCopies.clear();
    for (int disque = 1; disque <= NbDisquettes; ++disque) {
        std::int64_t copie = 0;
        TailleAInstaller = TailleTotale();
        SetTexte(InstallFait, TexteEspaceLibre + QStringLiteral(" ;  total à installer: ") +
                                  QString::number(TailleAInstaller));
        SetTexte(InstallFait, QStringLiteral("Install copie, du disque ") + TexteSource() +
                                  QStringLiteral(" vers le répertoire ") + RepertoireCible() +
                                  QStringLiteral(", le fichier :"));
        Gauge1->SetProgress(1);
        if (!DemanderDisquette(disque))
            return false;
        for (int fichier = 1; fichier <= NbFichiers[disque]; ++fichier) {
            const QString nom = NomsFichiers[disque][fichier];
            SetTexte(EditFichier, nom);
            const QString source = DisqueSource + nom;
            const QString cible = RepertoireCible() + QLatin1Char('\\') + nom;
            if (CopierUnFichier(source, cible)) {
                FichiersCopies << nom;
            } else {
                FichiersEnEchec << nom;
                installe::Avertir(QStringLiteral("impossible de copier le fichier ") + nom);
            }
            if (ExtensionMajuscule(cible) == kExtensionOpt) {
                const auto st = platform::dos::SetAttributes(
                    cible, platform::dos::attr::ReadOnly | platform::dos::attr::Archive);
                if (!st.Ok())
                    qCWarning(lcInstaller) << "cannot mark" << cible << "read-only" << st.Code();
            }
            copie += TailleFichier(source);
            platform::Silently([&] {
                int pourcentage = 0;
                if (Pourcentage(copie, TailleAInstaller, pourcentage))
                    Gauge1->SetProgress(pourcentage);
            });
        }
    }
    SetTexte(EditFichier, QString());
    SetTexte(InstallFait, QStringLiteral("Install crée le groupe Tocalis"));
    CreerLeGroupe();
    return true;
}
