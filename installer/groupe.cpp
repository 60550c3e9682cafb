// The Program Manager group and its two items, and the uninstall.
#include "installer/fichiers.h"
#include "installer/installe.h"
#include "platform/dde/ddeclient.h"
#include "platform/files/programs.h"

namespace {

const QString kGroupe = QStringLiteral("TOCALIS");

class DdeProgmanSink final : public ProgmanSink {
public:
    bool OpenLink() override
    {
        // The installed platform, not the disk's or the build's, serves the group and the
        // installed program; a failure leaves the platform found where it was.
        if (!platformInstalled_)
            platformInstalled_ = platform::InstallPlatform();
        conv_.SetConnectMode(platform::TDataMode::ddeAutomatic);
        return conv_.SetLink(QStringLiteral("PROGMAN"), QStringLiteral("PROGMAN"));
    }
    bool ExecuteMacro(const QByteArray& command) override
    {
        return conv_.ExecuteMacro(command, true);  // a command PROGMAN refused is reported
    }
    void CloseLink() override { conv_.CloseLink(); }

private:
    platform::TDdeClientConv conv_;
    bool platformInstalled_ = false;
};

}  // namespace

std::unique_ptr<ProgmanSink> MakeDdeProgmanSink() { return std::make_unique<DdeProgmanSink>(); }

std::int16_t TForm1::EnvoyerCommande(const QString& commande)
{
    const QByteArray texte = (commande + QStringLiteral("\r\n")).toUtf8();
    if (!progman_->OpenLink())
        return 3;
    const bool accepte = progman_->ExecuteMacro(texte);
    progman_->CloseLink();
    return accepte ? 0 : 2;
}

std::int16_t TForm1::CreerGroupe(const QString& fichierGroupe, const QString& nomGroupe)
{
    std::int16_t code = 1;
    if (!nomGroupe.isEmpty())
        code =
            EnvoyerCommande(QStringLiteral("[CreateGroup(%1,%2)]").arg(nomGroupe, fichierGroupe));
    if (code != 0)
        installe::Informer(QStringLiteral("Création du groupe impossible."));
    return code;
}

std::int16_t TForm1::CreerIcone(const QString& ligneCommande, const QString& titre)
{
    std::int16_t code = 1;
    if (!ligneCommande.isEmpty()) {
        const QString argument =
            ligneCommande + QStringLiteral(",\"") + titre + QStringLiteral("\",");
        code = EnvoyerCommande(QStringLiteral("[AddItem(%1,%2)]").arg(argument).arg(0));
    }
    if (code != 0)
        installe::Informer(QStringLiteral("Création de l'icône impossible."));
    return code;
}

std::int16_t TForm1::SupprimerGroupe(const QString& nomGroupe)
{
    if (nomGroupe.isEmpty())
        return 1;
    return EnvoyerCommande(QStringLiteral("[DeleteGroup(%1)]").arg(nomGroupe));
}

void TForm1::CreerLeGroupe()
{
    if (Reinstallation)
        (void)SupprimerGroupe(kGroupe);
    (void)CreerGroupe(kGroupe, kGroupe);
    (void)CreerIcone(RepertoireCible() + QStringLiteral("\\TOCALIHP.HLP"),
                     QStringLiteral("TOCALIHP"));
    (void)CreerIcone(RepertoireCible() + QStringLiteral("\\TOCALIS.EXE"),
                     QStringLiteral("TOCALIS"));
}

void TForm1::LancerDesinstallation()
{
    const QString chemin = RepertoireCible();
    (void)ChangerAttributs(chemin, QStringLiteral(".*"), 0x20);
    if (ViderRepertoire(chemin) != 0) {
        installe::Avertir(QStringLiteral("impossible de supprimer le répertoire de l'application"));
    } else if (SupprimerRepertoire(chemin) != 0) {
        // Emptied of its files but still there (it holds a subdirectory): the group stays,
        // and the user is told the uninstall is not complete.
        installe::Avertir(QStringLiteral("impossible de supprimer le répertoire de l'application"));
    } else if (SupprimerGroupe(kGroupe) != 0) {
        installe::Avertir(QStringLiteral("impossible de supprimer le groupe"));
    } else {
        ButtonAnnuler->setEnabled(false);
        installe::Informer(QStringLiteral("La désinstallation est maintenant terminée !"));
    }
    Fermer();
}
