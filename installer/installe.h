// INSTALL's one window and its dialogue: choose the drive, continue, then install,
// reinstall or uninstall Tocalis. Every path ends by closing the window, which ends the
// program. The copy pass is in copie.cpp, the Program Manager group and the uninstall in
// groupe.cpp. Files and directories are made, copied, measured and removed through the
// routines of installer/fichiers.h; the attributes of single files, the drives and the free
// space come from the DOS layer (platform/dos) directly.
#pragma once

// Errors in INSTALL: the file routines (fichiers.h) and the group commands answer with
// small codes that the flow tests; what the user must know is shown in a box (Avertir,
// Informer), with the texts the flow gives. A cancelled disk prompt ends the pass by its
// result. Nothing is thrown on purpose, but for the one I/O error of a file that cannot be
// closed (EInOutError), which the click's guard shows in the error box. What a step drops
// without a box leaves a trace in tocalis.installer.

#include <QByteArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {
class TDriveComboBox;
class TGauge;
}  // namespace platform

// How the installer reaches Program Manager: one conversation per command, opened, given
// one execute command, closed. Tests put a recorder here.
class LienProgman {
public:
    virtual ~LienProgman() = default;
    // Opens the conversation with service and topic "PROGMAN"; true when it is open.
    virtual bool OpenLink() = 0;
    // Hands the command (macro, CR LF) over; true when accepted (by the DDE sink: when
    // Program Manager answered that it carried it out).
    virtual bool ExecuteMacro(const QByteArray& command) = 0;
    virtual void CloseLink() = 0;
    // The last installation of the user is gone: what was put in place for it goes.
    virtual void PlateformeInutile() {}
};

// The sink over the platform's DDE client conversation.
std::unique_ptr<LienProgman> FaitLienProgmanDde();

class TForm1 : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxDisquettes = 10;
    static constexpr int kMaxFichiers = 21;
    // The installation set: the files of the one disk, in the order they are copied.
    static constexpr std::array<const char*, 6> kJeuInstallation{
        "TOCALIS.EXE", "TOCALIHP.HLP", "TOCALIS.INI", "TOCALIS.DOC", "MINUT.WAV", "REVEIL.WAV"};

    // Free space of a drive number in bytes, −1 for an invalid drive.
    using TEspaceLibre = std::function<std::int64_t(std::uint8_t drive)>;

    // `progman` null: the DDE conversation. `espaceLibre` empty: the drive's own free space
    // (platform::dos::DiskFree). `programDir`: where INSTALL.EXE lies, where the disk is
    // looked for when the current directory holds none (empty: the program's own).
    explicit TForm1(std::unique_ptr<LienProgman> progman = nullptr, TEspaceLibre espaceLibre = {},
                    const QString& programDir = QString(), QWidget* parent = nullptr);
    ~TForm1() override;

    // Controls, owned by the window.
    QLabel* Label1 = nullptr;
    QLineEdit* InstallDisque = nullptr;
    platform::TDriveComboBox* DriveComboBox1 = nullptr;
    QLineEdit* InstallFait = nullptr;
    QLineEdit* EditFichier = nullptr;
    platform::TGauge* Gauge1 = nullptr;
    QPushButton* ButtonInstaller = nullptr;
    QPushButton* ButtonContinuer = nullptr;
    QPushButton* ButtonDesinstaller = nullptr;
    QPushButton* ButtonAnnuler = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label2 = nullptr;

    // Installer state; names count disks and files from 1 (index 0 unused).
    std::array<std::array<QString, kMaxFichiers + 1>, kMaxDisquettes + 1> NomsFichiers;
    std::array<std::uint8_t, kMaxDisquettes + 1> NbFichiers{};
    std::uint8_t NbDisquettes = 1;
    QString Repertoire = QStringLiteral("TOCALIS");
    QString DisqueCible = QStringLiteral("C:\\");
    QString DisqueSource;
    bool Reinstallation = false;
    QString TexteEspaceLibre;
    // 64 bits, as the free space is: two large files never add up to a negative total.
    std::int64_t TailleAInstaller = 0;
    // Names of the files whose copy failed, and of those copied whole, in the last pass.
    QStringList FichiersEnEchec;
    QStringList FichiersCopies;

    // The window was closed by its dialogue (the program ends).
    bool Termine() const { return termine_; }

    // --- window and flow (installe.cpp)
    void FormCreate(QObject* sender);
    void DriveComboBox1Change(QObject* sender);
    void ButtonContinuerClick(QObject* sender);
    void ButtonInstallerClick(QObject* sender);
    void ButtonDesinstallerClick(QObject* sender);
    void ButtonAnnulerClick(QObject* sender);
    void InitListeFichiers();
    std::int64_t TailleTotale() const;
    static std::uint8_t NumeroLecteur(QChar lettre);
    void VerifierInstallation();
    void LancerInstallation();
    QString RepertoireCible() const { return DisqueCible + Repertoire; }

    // --- copy pass (copie.cpp)
    bool InstallerFichiers();  // false: cancelled at a disk prompt, the window closed
    // Percentage for the gauge: Nearest(100 × copied ÷ total), halves to even; false when it
    // cannot be computed (a total of 0).
    static bool Pourcentage(std::int64_t copie, std::int64_t total, int& resultat);

    // --- Program Manager and uninstall (groupe.cpp)
    std::int16_t CreerGroupe(const QString& fichierGroupe, const QString& nomGroupe);
    std::int16_t CreerIcone(const QString& ligneCommande, const QString& titre);
    std::int16_t SupprimerGroupe(const QString& nomGroupe);
    void LancerDesinstallation();

protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void ConstruitFenetre();
    void PlaceCadre();
    void AjusterLigne(QLineEdit* edit);
    void RetourAuLecteur();
    void SignalerLecteurs();
    bool RefuserRepertoire(const QString& chemin);
    QString TexteSource() const;
    void ConnecteControles();
    void Fermer();
    void MetTexte(QLineEdit* edit, const QString& text);
    bool CopierUnFichier(const QString& source, const QString& cible, const QString& nom);
    void GarderReglages(const QString& source, const QString& cible);
    void ChercherLeDisque();
    bool DisqueDansLeLecteur() const;
    bool AttendreFinDeTocalis();         // false: the user gave up
    bool DemanderDisquette(int disque);  // false: cancelled, the window closed
    void CreerLeGroupe();
    QStringList AutresInstallations() const;
    void GroupePour(const QString& repertoire);
    std::int16_t EnvoyerCommande(const QString& commande);

    std::unique_ptr<LienProgman> progman_;
    const TEspaceLibre espaceLibre_;
    QString repertoireProgramme_;
    bool termine_ = false;
    bool cadrePlace_ = false;
};

namespace installe {
// The warning box (one "&OK") and the information box.
void Avertir(const QString& text);
void Informer(const QString& text);
}  // namespace installe
