// The main window of TOCALIS: the stopwatch and countdown controls, the time display, the
// lap-time table with its average, the clipboard export, the menu with its help, and the
// proportional layout in which the height always follows the width.
//
// The window is a view of its timing component `chrono`: every button state follows from
// chrono->Mode (MajBoutons), the table from chrono's recorded times (MajTableau). At a
// confirmed close it writes the settings file and destroys the grid, chrono and Timer1;
// every handler copes with them gone.
//
// Errors in the main window: every handler runs through platform::Guarded, so an exception
// ends in the application's error box. A settings file that cannot be written at a close
// or at the session's end is caught there: the box, and the close or the session is kept;
// with nobody to answer, one line on the standard error. A countdown entry that does not
// convert is answered with the warning box and the reset entry. The window throws only
// from FormClose, to the close path that catches it. With nobody to answer, a critical
// message of tocalis.mainwin.
#pragma once

#include "display/affiche.h"
#include "platform/files/filenames.h"
#include "platform/gui/keypreview.h"
#include "platform/gui/maskedit.h"
#include "platform/gui/speedbutton.h"
#include "platform/gui/stringgrid.h"
#include "platform/time/ttimer.h"
#include "timing/uchrono1.h"

#include <QColor>
#include <QLabel>
#include <QMainWindow>
#include <QSize>
#include <QString>
#include <cstdint>
#include <memory>

class QAction;
class QCloseEvent;
class QEvent;
class QMenu;
class QResizeEvent;
class QShortcut;
namespace platform {
class AccessibleAlert;
class DesktopNotice;
class ProportionalHeight;
class InSight;
}  // namespace platform

class TSDIAppForm : public QMainWindow {
    Q_OBJECT
public:
    // Virtual key codes of the keys the window acts on.
    static constexpr std::uint16_t VK_BACK = platform::VK_BACK;
    static constexpr std::uint16_t VK_RETURN = platform::VK_RETURN;
    static constexpr std::uint16_t VK_SPACE = platform::VK_SPACE;
    static constexpr std::uint16_t VK_END = platform::VK_END;
    static constexpr std::uint16_t VK_DELETE = platform::VK_DELETE;

    // `programDir` holds the settings file Tocalis.ini. WhenNeeded leaves chrono's sound
    // probe until a sound or the preferences need it.
    explicit TSDIAppForm(const QString& programDir = platform::ProgramDir(),
                         QWidget* parent = nullptr,
                         platform::Construction parts = platform::Construction::AtOnce);
    ~TSDIAppForm() override;

    // Components and controls, owned by the window. chrono, StringGrid1 and Timer1 are null
    // once the window has closed.
    Tchrono1* chrono = nullptr;
    TLabelHeure* LabelHeure1 = nullptr;
    QLabel* LabelAl = nullptr;  // inside LabelHeure1
    platform::TSpeedButton* ChronoBtn = nullptr;
    platform::TSpeedButton* MinutBtn = nullptr;
    platform::TSpeedButton* StartStopBtn = nullptr;
    platform::TSpeedButton* TInterBtn = nullptr;
    platform::TSpeedButton* AZeroBtn = nullptr;
    platform::TMaskEdit* MaskEdit1 = nullptr;
    QLabel* LabelRepet = nullptr;
    platform::TStringGrid* StringGrid1 = nullptr;
    QLabel* LabelMoyenne = nullptr;
    QLabel* LabelMoy = nullptr;
    platform::TTimer* Timer1 = nullptr;
    // While a ring is on, it changes the cue's phase; stopped otherwise.
    platform::TTimer* TimerSonnerie = nullptr;
    // The keys that act as a click on "Chrono" and on "Minuterie".
    QShortcut* ChronoTouche = nullptr;
    QShortcut* MinutTouche = nullptr;

    // The menu. Edition1, Options1 and Help1 are the menu bar entries of their submenus
    // (menu() gives the submenu); FileMenu is an action of the bar itself.
    QAction* FileMenu = nullptr;
    QAction* Edition1 = nullptr;
    QAction* Copier1 = nullptr;
    QAction* CopierNombre1 = nullptr;
    QAction* Options1 = nullptr;
    QAction* Minuterie1 = nullptr;
    QAction* Reveil = nullptr;
    QAction* Prfrences1 = nullptr;
    QAction* Help1 = nullptr;
    QAction* Aide1 = nullptr;
    QAction* About1 = nullptr;

    // Data rows of the table currently filled.
    std::uint16_t NbLignes = 0;
    // Height-to-width proportion: taller when the table of recorded times shows.
    static constexpr long double kRapportSansTemps = 0.5L;
    static constexpr long double kRapportAvecTemps = 0.8L;
    long double Rapport = kRapportSansTemps;

    // The help context of a menu item (0: none).
    static int ContexteAide(const QAction* action);

    // The settings file, as found at creation.
    const QString& CheminDesReglages() const { return cheminReglages_; }

    // --- start-up, close, menu and help (sdimain.cpp)
    void FormCreate(QObject* sender);
    void FormCloseQuery(QObject* sender, bool& canClose);
    void FormClose(QObject* sender);  // throws platform::Exception when it cannot save
    // The desktop session ends and the user can answer: the close question, then the
    // settings; false (No, or the settings not written) keeps the session going.
    bool QueryEndSession();
    // The session ends, or the program is told to terminate, and nobody can answer: the
    // settings are written as a confirmed close writes them, and no sound goes on.
    void EndSession();
    void FileMenuClick(QObject* sender);
    void Copiertexte1Click(QObject* sender);
    void CopierNombre1Click(QObject* sender);
    void Minuterie1Click(QObject* sender);
    void ReveilClick(QObject* sender);
    void Prfrences1Click(QObject* sender);
    void Aide1Click(QObject* sender);
    void About1Click(QObject* sender);

    // --- controls, keys and timers (controls.cpp)
    void ChronoBtnClick(QObject* sender);
    void MinutBtnClick(QObject* sender);
    void StartStopBtnClick(QObject* sender);
    void TInterBtnClick(QObject* sender);
    void AZeroBtnClick(QObject* sender);
    void chronoTimer(QObject* sender);
    void Timer1Timer(QObject* sender);
    void FormKeyDown(QObject* sender, std::uint16_t& key, Qt::KeyboardModifiers shift);
    void MajBoutons();
    void LitMinuterie();

    // --- commands from outside the window (telecommande.cpp)
    enum class Commande { StartStop, TInter, AZero, Chrono, Minuterie, Silence };
    // Runs the command as its button or key would: an empty text when it was done, otherwise
    // why the window refused it (and nothing was done).
    QString CommandeExterne(Commande commande);

    // --- the ring seen (sonnerie.cpp): a notice on the desktop, the urgency hint, a cue
    void chronoSonnerie(Sonnerie what, TDateTime heure);
    void chronoSilence();
    void TimerSonnerieTimer(QObject* sender);
    // The cue shows its ringing colour now.
    bool SonnerieVisible() const { return signalVisible_; }
    static QColor CouleurSonnerie();

    // --- the lap-time table (tableau.cpp)
    void InitTableau();
    void MajTableau();
    TDateTime Moyenne() const;

    // --- the proportional layout (layout.cpp): the rule is Disposer's (disposition.h), kept
    // against the window manager by platform::ProportionalHeight
    // The narrowest outer width the window takes; below it nothing in it can be read.
    static constexpr int kLargeurMinimale = 280;
    // Pixels the run counter keeps clear between the edit's border and its text.
    static constexpr int kMargeCompteur = 3;
    void AjusteCompteur();
    // Rearranges everything for the current width (the proportion rule).
    void Loaded();
    // The requested height is ignored: height := Nearest(width * Rapport). Outer size.
    void SetBounds(int left, int top, int width, int height);
    void PlaceControles(int W, int H);
    void FormResize(QObject* sender);
    // The outer size: frame, title and menu bar included.
    QSize TailleExterieure() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // sdimain.cpp
    void ConstruitFenetre(platform::Construction parts);
    void ConstruitMenu();
    QAction* AjouteArticle(QMenu* menu, const QString& caption, int helpContext,
                           void (TSDIAppForm::*handler)(QObject*));
    bool DemandeFermeture();
    void LibereObjets();
    bool AideDuMenu(QObject* watched, QEvent* event);
    // controls.cpp
    void ConstruitControles(QWidget* client, platform::Construction parts);
    void ConnecteControles();
    void ConnecteTouches();
    void OteFocusCache(QObject* watched);
    void MetStartStop(const QString& bitmap, const QString& hint);
    // sonnerie.cpp
    void ConstruitSonnerie();
    void MontreSignal(bool visible);
    bool PeintSignal(QObject* watched);
    void ActionAvis(const QString& key);
    // tableau.cpp
    void ConstruitTableau(QWidget* client);
    void TablePleine();
    // layout.cpp
    void SuitProportion();

    QString cheminReglages_;
    bool ferme_ = false;         // the close went through
    bool finDeSession_ = false;  // the session's end was agreed: close without asking
    QString titre_;              // the caption last set by chronoTimer
    int secondeTitre_ = -1;      // the second and date it was made for
    QString dateTitre_;
    QString imageStartStop_;  // the bitmap StartStopBtn shows
    // Null while the window is being built and once it is being destroyed: no arrangement
    // and no key reaches it then.
    std::unique_ptr<platform::ProportionalHeight> proportion_;
    std::unique_ptr<platform::KeyPreview> apercuTouches_;
    std::unique_ptr<platform::InSight> enVue_;  // tells the component whether it is seen
    std::unique_ptr<platform::DesktopNotice> avisMinut_;   // the countdown's end
    std::unique_ptr<platform::DesktopNotice> avisReveil_;  // the alarm
    platform::AccessibleAlert* alerte_ = nullptr;          // the ring, said by a screen reader
    bool signalVisible_ = false;
    bool tablePleineDite_ = false;  // the full table has been told of
    int compteurPoints_ = 13;       // the run counter's designed size at this width
};
