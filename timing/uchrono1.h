// The timing component: stopwatch with splits, countdown with repetition, clock mode and a
// daily alarm, ringing on the speaker (beeps) or the sound card (a WAV file).
//
// It is a timer: every tick first fires OnTimer (the owner copies the texts computed at the
// end of the previous tick), then recomputes `temps` for the mode, detects the end of a
// countdown, builds the texts and tests the alarm window. Its published properties are plain
// fields: writing one has no effect until the next tick or command uses it.
//
// Stopped, it shows nothing that moves: its tick then tells its timer to sleep until the
// next instant anything shown or tested can change (the next second of the clock, which
// its owner shows, or an edge of the alarm window). While its owner's view is out of sight
// (EnVue false) it sleeps even running, until the countdown's end or the alarm's edge. Any
// change of what its ticks depend on (a command, a property written, the view shown) wakes
// it before the event loop next waits: one place decides, no command has to say so.
//
// Errors: the component throws nothing and shows nothing; what fails is a state the owner
// reads. A sound card that cannot be loaded or lacks an entry point makes SBDispo false
// and is not used. A ring on the card that cannot play (no card, a WAV missing, refused by
// the library, or one another user could have put in the current directory) leaves a trace
// under tocalis.platform.sound and rings on the speaker instead. The owner's handlers that
// drive it run guarded.
#pragma once

#include "platform/construction.h"
#include "platform/mmsystem/mmsystem.h"
#include "platform/sound/beep.h"
#include "platform/sound/library.h"
#include "platform/time/timevalue.h"
#include "platform/time/ttimer.h"
#include "timing/timetext.h"

#include <QString>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>

using platform::TDateTime;

enum class Tmode : std::uint8_t {
    MChronoStop,    // stopwatch at rest, shows zero
    MChronoStart,   // stopwatch running
    MChronoCumul,   // stopwatch stopped, its time kept
    MHeure,         // clock: the time of day
    MREboursStop,   // countdown stopped, shows its length
    MReboursStart,  // countdown running
};

// What rang: the end of a countdown or the alarm.
enum class Sonnerie : std::uint8_t { Minuterie, Reveil };

// Room for recorded split times. Entry 0 is always zero, so the time before the first
// recording reads as zero; recordings past the room are counted but not kept, and the last
// entry is kept for a stop, so that the time the stopwatch stopped at is never lost.
inline constexpr int kCapaciteTempsInter = 1000;

class Tchrono1 : public platform::TTimer {
public:
    // WhenNeeded leaves the sound probe until a sound or the preferences need it.
    explicit Tchrono1(QObject* owner = nullptr,
                      platform::Construction probe = platform::Construction::AtOnce);
    ~Tchrono1() override;

    // Published properties.
    QString Heure, Min, Sec, CSec, JDate;
    // `temps` as text, in DureeStr's form; empty before the first tick. Made when read, from
    // the fields of the last tick (or of the stop): nothing reads it on every tick.
    QString tempsStr() const;
    TDateTime temps = 0;
    QString TempsInterStr;
    TDateTime TempsInter = 0, TRebours = 0, TAlarm = 0;
    // Twelve days: far past any countdown the edit can give (23h 59' 59"), so a countdown
    // started before the window has read its edit (LitMinuterie) does not end at once.
    static constexpr TDateTime kReboursInitial = 12.0;
    Tmode Mode = Tmode::MChronoStop;
    bool RepetMinut = false;
    bool SonHP = false;
    bool SonSB = false;
    bool SonContinu = false;
    bool ActiveAlarm = false;
    // The owner shows the texts and the caption on the screen: false while its window is
    // minimised or hidden, when only a countdown's end and the alarm need a tick.
    bool EnVue = true;

    // Public fields read by the main window.
    std::uint16_t NbTempsInter = 0;  // counts on past the table, never wraps
    std::uint16_t NbRepet = 0;
    std::array<TDateTime, kCapaciteTempsInter + 1> TabTempsInter{};  // 1-based
    bool SBDispo = false;

    // Recorded times that the table holds, at most kCapaciteTempsInter; fewer than
    // NbTempsInter once recordings have been dropped.
    int NbTempsEnregistres() const;

    // Commands.
    virtual void ChronoStart();
    virtual void ChronoStop();
    virtual void ChronoTInter();
    virtual void ReboursStop();
    virtual void ReboursStart();
    virtual void ChronoAZero();
    virtual void StartStop();
    virtual void TInterAZero();
    virtual void ModeHeure();
    virtual void ModeChrono();
    virtual void ModeRebours();

    // The probe of the multimedia library, run once: when the component is made, or, made
    // WhenNeeded, at the first Sonde(): the program's after its first paint, or before that
    // playing a sound or showing the preferences. SBDispo and the library's entries are set
    // by it.
    void Sonde();

    // Silences every ring: the WAV on the card, the continuous beeps, the ring's beeps
    // queued. The beep of a command just run (a split taken by the same key) is still heard.
    void StopSon();

    void Timer() override;

    // The owner is told of every ring as it begins (a countdown's end, the alarm), sound or
    // no sound, with the time of day it rang; and once when the ringing is over: silenced,
    // or ended by a command with nothing of it left playing. It shows them; this component
    // knows no window.
    using TSonnerieEvent = std::function<void(Sonnerie what, TDateTime heure)>;
    using TSilenceEvent = std::function<void()>;
    void SetOnSonnerie(TSonnerieEvent handler) { onSonnerie_ = std::move(handler); }
    void SetOnSilence(TSilenceEvent handler) { onSilence_ = std::move(handler); }
    // A ring began and is not over yet.
    bool Sonne() const { return sonne_; }

protected:
    TDateTime TDebut = 0;
    TDateTime TArret = 0;
    bool AZero = true;
    bool MinutArmee = false;
    bool AlarmArmee = false;
    platform::HINSTANCE HMMSystem = 0;
    SndPlaySoundProc PSndPlaySound = nullptr;
    platform::TTimer* TimerBip = nullptr;

    // Rings.
    bool JoueWav(const QString& fileName);
    void SonneHP();
    void TimerBipTimer();
    void SonneMinut();
    void SonneReveil();
    void ArreteBips();
    // A command ended the speaker's ring: the ringing is over unless a WAV loops on.
    void FinBips();

private:
    // Wakes the tick and ends a ring played out; the kind of the command's beep.
    platform::BeepKind Commande();
    void Bip(platform::BeepKind kind);
    void FinDeMinuterie();
    void MajTemps();
    void TesteAlarme();
    // The next tick waits while the texts the owner has been shown cannot change.
    void PrevoitProchainTop(const QString (&montres)[5]);
    // What the tick's schedule depends on, besides the clock: a change wakes the timer.
    struct Etat {
        Tmode mode;
        TDateTime debut, arret, rebours, alarme;
        bool active, enVue;
        std::uint16_t nbTempsInter;
        bool operator==(const Etat&) const = default;
    };
    Etat EtatCourant() const;
    // A split at this instant: TArret, TempsInter and its text, and its place in the table.
    void EnregistreTempsInter(bool arret);
    int gardes_ = 0;         // entries of TabTempsInter filled since the count began again
    HmsFields tempsChamps_;  // what tempsStr() shows

    // The date text changes once a day; it is rebuilt only then.
    const QString& DateDuJour();
    TDateTime jourDate_ = -1;
    QString jourTexte_;
    bool finDeMinuterie_ = false;  // the end of a countdown is running its commands
    bool sondee_ = false;          // the probe has run

    void Annonce(Sonnerie what);
    void FinSonnerie();
    TSonnerieEvent onSonnerie_;
    TSilenceEvent onSilence_;
    bool sonne_ = false;        // a ring began and is not over
    bool wavEnBoucle_ = false;  // a WAV plays in a loop until StopSon
    // Wall clock at the last tick, and the start of the alarm window that rang last, in
    // hundredths since day 0; -1 for none.
    long long murPrecedent_ = -1;
    long long reveilSonne_ = -1;
};
