#include "timing/uchrono1.h"

#include "platform/files/filenames.h"
#include "platform/files/names.h"
#include "platform/files/trusted.h"
#include "platform/logging.h"
#include "platform/sound/beep.h"
#include "platform/time/clock.h"
#include "platform/time/timevalue.h"
#include "timing/timetext.h"

#include <QDir>
#include <QScopeGuard>

#include <algorithm>
#include <cmath>

namespace {

// Readings are whole hundredths; what is left of a countdown below this is rounding noise
// of the floating-point sum, and counts as zero.
constexpr double kRoundingNoise = 1e-9;  // days, about 86 microseconds

// The alarm window: 0.0001 day, 8.64 seconds.
constexpr double kFenetreAlarme = 0.0001;
constexpr double kCsParJour = static_cast<double>(platform::kCSecsPerDay);

constexpr unsigned kIntervalleBip = 200;
constexpr int kBipsSimples = 20;
constexpr int kBipsContinus = 3;

void BipSonnerie() { platform::MessageBeep(0, platform::BeepKind::Ring); }

TDateTime Maintenant() { return platform::CurrentClock().SteadyNow(); }

// The first reading, in hundredths of the day, for which `t < limite` is false.
long long PremiereLectureApres(TDateTime limite)
{
    long long c = static_cast<long long>(std::ceil(limite * kCsParJour));
    while (platform::CentisecondsToTime(c) < limite)
        ++c;
    while (platform::CentisecondsToTime(c - 1) >= limite)
        --c;
    return c;
}

template <typename T>
void Incremente(T& compteur)
{
    // 16-bit counters stop at their top instead of wrapping to 0.
    if (compteur < std::numeric_limits<T>::max())
        ++compteur;
}

}  // namespace

Tchrono1::Tchrono1(QObject* owner, platform::Construction probe) : platform::TTimer(owner)
{
    // Created enabled with no handler: it does not tick until a continuous ring sets one.
    TimerBip = new platform::TTimer(this);
    if (probe == platform::Construction::AtOnce)
        Sonde();
    SetInterval(1);
    AZero = true;
    Mode = Tmode::MChronoStop;
    TRebours = kReboursInitial;
}

// The kept multimedia library is not released: a WAV may still be playing from it.
Tchrono1::~Tchrono1() = default;

QString Tchrono1::tempsStr() const
{
    return tempsChamps_.Heure.isEmpty() ? QString() : HmsText(tempsChamps_);
}

int Tchrono1::NbTempsEnregistres() const
{
    return std::min<int>(NbTempsInter, gardes_);
}

void Tchrono1::Sonde()
{
    if (sondee_)
        return;
    sondee_ = true;
    SBDispo = true;
    HMMSystem = platform::LoadLibrary(QStringLiteral("mmsystem"));
    if (HMMSystem < platform::kFirstHandle) {
        SBDispo = false;
        return;
    }
    auto numDevs = reinterpret_cast<WaveOutGetNumDevsProc>(
        platform::GetProcAddress(HMMSystem, "waveOutGetNumDevs"));
    PSndPlaySound =
        reinterpret_cast<SndPlaySoundProc>(platform::GetProcAddress(HMMSystem, "sndPlaySound"));
    if (!numDevs || numDevs() == 0) {
        SBDispo = false;
        platform::FreeLibrary(HMMSystem);
        // The entry would dangle once the library is gone.
        PSndPlaySound = nullptr;
    }
}

// --- commands -------------------------------------------------------------------------

// A command the user gives ends a ring of which nothing sounds any more (a single ring,
// played out): its notice and its cue go with it. The commands that the end of a countdown
// runs by itself are part of its ring, their beeps too: a command's beep answers the user, a
// ring's beeps are what silencing stops.
platform::BeepKind Tchrono1::Commande()
{
    if (finDeMinuterie_)
        return platform::BeepKind::Ring;
    if (!TimerBip->IsTicking() && !wavEnBoucle_)
        FinSonnerie();
    return platform::BeepKind::Command;
}

void Tchrono1::Bip(platform::BeepKind kind) { platform::MessageBeep(0, kind); }

// Recordings past the table are counted but dropped. A split never takes the table's last
// place: the time at which the stopwatch stops is kept there, whatever came before.
void Tchrono1::EnregistreTempsInter(bool arret)
{
    TArret = Maintenant();
    TempsInter = TArret - TDebut;
    TempsInterStr = DureeStr(TempsInter);
    if (NbTempsInter == 0)
        gardes_ = 0;
    Incremente(NbTempsInter);
    if (gardes_ < (arret ? kCapaciteTempsInter : kCapaciteTempsInter - 1))
        TabTempsInter[++gardes_] = TempsInter;
}

void Tchrono1::ChronoStart()
{
    Bip(Commande());
    if (AZero) {
        AZero = false;
        NbTempsInter = 0;
        TDebut = Maintenant();
        TArret = TDebut;
    } else {
        // The paused span moves the start.
        TDebut = Maintenant() - TArret + TDebut;
    }
    Mode = Tmode::MChronoStart;
}

void Tchrono1::ChronoStop()
{
    Bip(Commande());
    EnregistreTempsInter(true);
    tempsChamps_ = SplitTime(TArret - TDebut);
    Mode = Tmode::MChronoCumul;
}

void Tchrono1::ChronoTInter()
{
    Bip(Commande());
    EnregistreTempsInter(false);
    Mode = Tmode::MChronoStart;
}

void Tchrono1::ReboursStop()
{
    const platform::BeepKind bip = Commande();
    // The ring ends before the stop's beep, which a queue full of the ring would drop.
    FinBips();
    Bip(bip);
    NbRepet = 0;
    Mode = Tmode::MREboursStop;
}

void Tchrono1::ReboursStart()
{
    Bip(Commande());
    TDebut = Maintenant();
    TArret = TDebut;
    Incremente(NbRepet);
    Mode = Tmode::MReboursStart;
}

void Tchrono1::ChronoAZero()
{
    Bip(Commande());
    AZero = true;
    NbTempsInter = 0;
    Mode = Tmode::MChronoStop;
}

void Tchrono1::StartStop()
{
    switch (Mode) {
    case Tmode::MChronoStop:
    case Tmode::MChronoCumul:
        ChronoStart();
        break;
    case Tmode::MChronoStart:
        ChronoStop();
        break;
    case Tmode::MREboursStop:
        ReboursStart();
        break;
    case Tmode::MReboursStart:
        ReboursStop();
        break;
    case Tmode::MHeure:
        break;
    }
}

void Tchrono1::TInterAZero()
{
    switch (Mode) {
    case Tmode::MChronoStart:
        ChronoTInter();
        break;
    case Tmode::MChronoCumul:
        ChronoAZero();
        break;
    default:
        break;
    }
}

void Tchrono1::ModeHeure()
{
    Commande();
    FinBips();
    Mode = Tmode::MHeure;
}

void Tchrono1::ModeChrono()
{
    Commande();
    FinBips();
    Mode = Tmode::MChronoStop;
}

void Tchrono1::ModeRebours()
{
    Commande();
    NbRepet = 0;
    Mode = Tmode::MREboursStop;
}

// --- the tick -------------------------------------------------------------------------

void Tchrono1::Timer()
{
    const QString montres[5] = {Heure, Min, Sec, CSec, JDate};  // what OnTimer copies
    platform::TTimer::Timer();

    switch (Mode) {
    case Tmode::MChronoStop:
        temps = 0;
        break;
    case Tmode::MChronoStart:
        temps = Maintenant() - TDebut;
        break;
    case Tmode::MChronoCumul:
        temps = TArret - TDebut;
        break;
    case Tmode::MHeure:
        JDate = DateDuJour();
        temps = platform::CurrentClock().TimeOfDay();
        break;
    case Tmode::MREboursStop:
        NbTempsInter = 0;
        temps = TRebours;
        break;
    case Tmode::MReboursStart: {
        const TDateTime reste = TRebours + TDebut - Maintenant();
        if (reste > kRoundingNoise) {
            temps = reste;
            MinutArmee = true;
        } else {
            FinDeMinuterie();
        }
        break;
    }
    }
    MajTemps();
    PrevoitProchainTop(montres);
}

// The countdown has run out. What it runs by itself, beeps included, is its ring.
void Tchrono1::FinDeMinuterie()
{
    finDeMinuterie_ = true;
    const auto fin = qScopeGuard([this] { finDeMinuterie_ = false; });
    if (RepetMinut) {
        ChronoAZero();
        ReboursStart();
        SonneMinut();
    } else {
        Mode = Tmode::MREboursStop;
        temps = 0;
        Bip(platform::BeepKind::Ring);
        if (MinutArmee)
            SonneMinut();
    }
}

const QString& Tchrono1::DateDuJour()
{
    const TDateTime today = platform::CurrentClock().Today();
    if (today != jourDate_ || jourTexte_.isEmpty()) {
        jourDate_ = today;
        jourTexte_ = JDateStr(today);
    }
    return jourTexte_;
}

void Tchrono1::MajTemps()
{
    tempsChamps_ = SplitTime(temps);
    Heure = tempsChamps_.Heure;
    Min = tempsChamps_.Min;
    Sec = tempsChamps_.Sec;
    CSec = tempsChamps_.CSec;

    JDate = DateDuJour();
    TesteAlarme();
}

// The window is tested on the real time of day and does not wrap past midnight. A window
// that lay wholly between two ticks (the wall clock stepped forward, the machine woke from
// a suspend) rings at the tick that finds it passed; a window that rang is not rung again
// when the clock steps back over it.
void Tchrono1::TesteAlarme()
{
    platform::Clock& clock = platform::CurrentClock();
    long long jour = static_cast<long long>(clock.Today());
    TDateTime t = clock.TimeOfDay();
    const long long jourApres = static_cast<long long>(clock.Today());
    if (jourApres != jour) {  // midnight between the two readings
        jour = jourApres;
        t = clock.TimeOfDay();
    }
    const long long mur = jour * platform::kCSecsPerDay + std::llround(t * kCsParJour);
    const long long murPrecedent = murPrecedent_;
    murPrecedent_ = mur;
    if (!ActiveAlarm)
        reveilSonne_ = -1;

    if (t >= TAlarm && t < TAlarm + kFenetreAlarme && ActiveAlarm) {
        const long long fenetre = jour * platform::kCSecsPerDay + PremiereLectureApres(TAlarm);
        if (fenetre == reveilSonne_)
            AlarmArmee = false;
        if (AlarmArmee)
            reveilSonne_ = fenetre;
        SonneReveil();
        AlarmArmee = false;
        return;
    }
    AlarmArmee = true;
    if (!ActiveAlarm || murPrecedent < 0 || mur <= murPrecedent || TAlarm < 0.0 || TAlarm >= 1.0)
        return;
    const long long debut = PremiereLectureApres(TAlarm);
    const long long fin =
        std::min<long long>(PremiereLectureApres(TAlarm + kFenetreAlarme), platform::kCSecsPerDay);
    if (debut >= fin)
        return;
    // The last window that ended at or before now, and whether the previous tick came before it.
    long long fenetre = jour * platform::kCSecsPerDay + debut;
    if (jour * platform::kCSecsPerDay + fin > mur)
        fenetre -= platform::kCSecsPerDay;
    if (fenetre > murPrecedent && fenetre != reveilSonne_) {
        reveilSonne_ = fenetre;
        SonneReveil();
    }
}

// Stopped, `temps` and its texts change only at a command. The owner shows the time of day
// to the second, and the alarm test changes at the edges of its window: the next tick comes
// at the first of these, and the timer sleeps until then. A text the owner has not been
// shown yet is shown at the next period. Out of sight, only a countdown's end and the
// alarm's edges call for a tick; with the alarm on, one a minute all the same, so that a
// step of the wall clock over its window is found within the minute.
void Tchrono1::PrevoitProchainTop(const QString (&montres)[5])
{
    const bool arrete =
        Mode == Tmode::MChronoStop || Mode == Tmode::MChronoCumul || Mode == Tmode::MREboursStop;
    const bool montre = montres[0] == Heure && montres[1] == Min && montres[2] == Sec &&
                        montres[3] == CSec && montres[4] == JDate;
    if (EnVue && !(arrete && montre))
        return;
    constexpr long long kSansLimite = -1;
    const long long maintenant = std::llround(platform::CurrentClock().TimeOfDay() * kCsParJour);
    long long prochain = kSansLimite;  // in hundredths of the day, on the wall clock
    const auto auPlusTard = [&](long long c) {
        if (prochain == kSansLimite || c < prochain)
            prochain = c;
    };
    if (EnVue)
        auPlusTard((maintenant / 100 + 1) * 100);
    else if (ActiveAlarm)
        auPlusTard(maintenant + 6000);
    // An alarm set outside the day, as a plain field may be, has no edge to wait for.
    if (ActiveAlarm && TAlarm > -1.0 && TAlarm < 2.0) {
        for (const TDateTime bord : {TAlarm, TAlarm + kFenetreAlarme}) {
            const long long c = PremiereLectureApres(bord);
            if (c > maintenant)
                auPlusTard(c);
        }
    }
    long long ms = prochain == kSansLimite ? -1 : (prochain - maintenant) * 10;
    if (Mode == Tmode::MReboursStart) {
        // The first reading at which nothing is left, on the steady clock.
        const TDateTime reste = TRebours + TDebut - Maintenant() - kRoundingNoise;
        const auto fin = static_cast<long long>(std::ceil(reste * kCsParJour)) * 10;
        ms = ms < 0 ? std::max(0LL, fin) : std::min(ms, std::max(0LL, fin));
    }
    SleepUntil(ms, [this, etat = EtatCourant()] { return EtatCourant() != etat; });
}

Tchrono1::Etat Tchrono1::EtatCourant() const
{
    return {Mode, TDebut, TArret, TRebours, TAlarm, ActiveAlarm, EnVue, NbTempsInter};
}

// --- rings ----------------------------------------------------------------------------

// True when the card plays the file. A ring the card cannot play says why in a trace, and
// its caller rings the speaker instead: an alarm must be heard.
bool Tchrono1::JoueWav(const QString& fileName)
{
    Sonde();
    const auto silence = [&fileName](const char* why) {
        qCWarning(platform::lcSound, "%s (current directory %s): %s; the speaker rings instead",
                  qUtf8Printable(fileName), qUtf8Printable(QDir::currentPath()), why);
        return false;
    };
    if (!SBDispo)
        return silence("no sound card");
    const QString found = platform::FindFileNoCase(fileName);
    if (found.isEmpty() || !platform::FileExists(found))
        return silence("no such file");
    // Looked up in the current directory, which may be anybody's.
    if (platform::TrustedFile(found).isEmpty())
        return silence("another user could have put it there or changed it");
    if (HMMSystem < platform::kFirstHandle || !PSndPlaySound)
        return silence("the sound library cannot play files");
    const QByteArray name = platform::EncodeName(fileName);
    if (!PSndPlaySound(name.constData(), SonContinu ? SND_ASYNC | SND_LOOP : SND_ASYNC))
        return silence("the sound library did not start it (its trace says why)");
    if (SonContinu)
        wavEnBoucle_ = true;
    return true;
}

void Tchrono1::SonneHP()
{
    if (!TimerBip)
        return;
    if (SonContinu) {
        TimerBip->SetEnabled(true);
        TimerBip->SetInterval(kIntervalleBip);
        TimerBip->SetOnTimer([this](QObject*) { TimerBipTimer(); });
    } else {
        for (int i = 0; i < kBipsSimples; ++i)
            BipSonnerie();
    }
}

void Tchrono1::TimerBipTimer()
{
    for (int i = 0; i < kBipsContinus; ++i)
        BipSonnerie();
}

// The speaker ring ends: its timer, and its beeps still queued, which would otherwise go on
// sounding after the ring was ended. A command's own beep, queued just before, stays.
void Tchrono1::ArreteBips()
{
    TimerBip->SetEnabled(false);
    platform::ClearRingBeeps();
}

// Only StopSon stops a looping WAV; the commands that end the speaker's ring leave it.
void Tchrono1::FinBips()
{
    ArreteBips();
    if (!wavEnBoucle_)
        FinSonnerie();
}

void Tchrono1::SonneMinut()
{
    const bool carte = SonSB && JoueWav(QStringLiteral("Minut.wav"));
    if (SonHP || (SonSB && !carte))
        SonneHP();
    MinutArmee = false;
    Annonce(Sonnerie::Minuterie);
}

void Tchrono1::SonneReveil()
{
    if (!AlarmArmee)
        return;
    const bool carte = SonSB && JoueWav(QStringLiteral("Reveil.wav"));
    if (SonHP || (SonSB && !carte))
        SonneHP();
    Annonce(Sonnerie::Reveil);
}

void Tchrono1::StopSon()
{
    if (SBDispo && HMMSystem >= platform::kFirstHandle && PSndPlaySound)
        PSndPlaySound(nullptr, SND_ASYNC);
    ArreteBips();
    wavEnBoucle_ = false;
    FinSonnerie();
}

// Rung with the sound off or unheard, a ring must still be seen.
void Tchrono1::Annonce(Sonnerie what)
{
    sonne_ = true;
    if (onSonnerie_)
        onSonnerie_(what, platform::CurrentClock().TimeOfDay());
}

void Tchrono1::FinSonnerie()
{
    if (!sonne_)
        return;
    sonne_ = false;
    if (onSilence_)
        onSilence_();
}
