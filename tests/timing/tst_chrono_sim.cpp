// Two days of the timing component on the injected clock, ticked by hand at irregular
// intervals: a stopwatch with splits and pauses, a repeating countdown, a plain countdown
// across midnight and the clock mode, through two midnights, two DST changes, a clock step
// and a suspend. Every tick's texts are checked against values worked out here in whole
// hundredths, without the component's own text code.
#include "platform/sound/library.h"
#include "tests/support/countingbeep.h"
#include "tests/support/fakeclock.h"
#include "tests/support/testchrono.h"

#include <QTest>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

using testing_support::CountingBeep;
using testing_support::FakeClock;
using testing_support::Hms;
using testing_support::kCsPerDay;
using testing_support::TestChrono;

namespace {

constexpr long long kJour = 739185;  // Saturday 26 October 2024 (day 1 = 1 January of year 1)
const char* const kDates[] = {" Samedi 26 / 10 / 2024", " Dimanche 27 / 10 / 2024",
                              " Lundi 28 / 10 / 2024"};

constexpr int kBipsSonnerie = 20;    // one single speaker ring
constexpr long long kPasMax = 1500;  // longest gap between two ticks, in hundredths

// The four display fields.
struct Shown {
    QString heure, min, sec, csec;
    bool operator==(const Shown&) const = default;
};

QString TwoDigits(long long n)
{
    QString s;
    s += QLatin1Char(static_cast<char>('0' + n / 10));
    s += QLatin1Char(static_cast<char>('0' + n % 10));
    return s;
}

// What a display shows for a non-negative count of hundredths: whole days dropped.
Shown ShownOf(long long cs)
{
    cs %= kCsPerDay;
    return {TwoDigits(cs / 360000), TwoDigits(cs / 6000 % 60), TwoDigits(cs / 100 % 60),
            TwoDigits(cs % 100)};
}

QString Line(const Shown& s)
{
    return QLatin1Char(' ') + s.heure + QLatin1String("h ") + s.min + QLatin1String("' ") + s.sec +
           QLatin1String("\" ") + s.csec + QLatin1String("  ");
}

Shown Read(const Tchrono1& c) { return {c.Heure, c.Min, c.Sec, c.CSec}; }

// A time value back to hundredths (readings and lengths are whole hundredths).
long long Cs(double t) { return std::llround(t * static_cast<double>(kCsPerDay)); }

QString ToText(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }
QString ToText(long long n) { return QString::number(n); }
QString ToText(int n) { return QString::number(n); }
QString ToText(Tmode m) { return QStringLiteral("mode %1").arg(int(m)); }
QString ToText(const Shown& s) { return ToText(s.heure + s.min + s.sec + s.csec); }

// Fails the current check with the values and where in the run it happened.
#define SIM_EXPECT_EQ(actual, expected)                                                            \
    do {                                                                                           \
        const auto a_ = (actual);                                                                  \
        const auto e_ = (expected);                                                                \
        if (!(a_ == e_))                                                                           \
            QFAIL(qPrintable(Where() + QStringLiteral(": ") + QLatin1String(#actual) +             \
                             QStringLiteral(" is ") + ToText(a_) + QStringLiteral(", expected ") + \
                             ToText(e_)));                                                         \
    } while (0)
#define SIM_EXPECT(cond)                                                                     \
    do {                                                                                     \
        if (!(cond))                                                                         \
            QFAIL(qPrintable(Where() + QStringLiteral(": failed ") + QLatin1String(#cond))); \
    } while (0)
#define SIM_RETURN_IF_FAILED()          \
    do {                                \
        if (QTest::currentTestFailed()) \
            return;                     \
    } while (0)

// One component, with what its OnTimer handler saw and what its last tick must have shown.
struct Watched {
    std::unique_ptr<TestChrono> chrono;
    Shown seen;
    Shown produced;  // empty before the first tick, as the component starts
    bool handlerRan = false;
};

struct StopwatchModel {
    bool running = false;
    long long kept = 0;   // running time before the current run
    long long since = 0;  // steady reading at which the current run began
    std::vector<long long> recorded;
    long long At(long long steady) const { return running ? kept + (steady - since) : kept; }
};

struct CountdownModel {
    enum State { Idle, Running, Ended } state = Idle;
    long long length = 0;
    long long started = 0;  // steady reading of the last (re)start
    long long runs = 0;
};

enum class Event { StartStop, Split, PlainStart, StepWall, Suspend };
struct Scheduled {
    long long at;  // hundredths after the start of the run, on the steady reading
    Event event;
    long long arg = 0;
};

class Simulation {
public:
    void Run();

private:
    QString Where() const;
    long long Now() const { return clock_->steadyCs; }
    long long WallDayIndex() const { return clock_->wallCs / kCsPerDay - kJour; }
    long long Step();
    long long Land(long long now, long long target);

    void Setup();
    void RunEvent(const Scheduled& e);
    void Record();
    void Tick();
    void TickOne(Watched& w);
    void CheckShown(Watched& w, const Shown& expected);
    void TickStopwatch();
    void TickRepeat();
    void TickPlain();
    void TickClock();
    void CheckEnd();

    std::unique_ptr<FakeClock> clock_;
    std::unique_ptr<CountingBeep> beeps_;
    Watched sw_, rep_, plain_, clk_;
    StopwatchModel swModel_;
    CountdownModel repModel_, plainModel_;
    std::mt19937_64 rng_{20241026};

    long long t0_ = 0;
    long long ticks_ = 0;
    long long lastWall_ = 0;
    long long dateIndex_ = 0;
    int dateChanges_ = 0;
    int restarts_ = 0;
    int exactEnds_ = 0;
    int plainEnds_ = 0;
    int plainTicksBeforeMidnight_ = 0;
    int plainTicksAfterMidnight_ = 0;
    bool suspended_ = false;
    long long runsBeforeSuspend_ = 0;
    int ticksSinceSuspend_ = 0;
};

QString Simulation::Where() const
{
    if (!clock_)
        return QStringLiteral("setup");
    const long long wall = clock_->wallCs;
    return QStringLiteral("tick %1, steady +%2 day(s) %3, wall day %4 %5")
        .arg(ticks_)
        .arg((Now() - t0_) / kCsPerDay)
        .arg(Line(ShownOf(Now() - t0_)).trimmed())
        .arg(wall / kCsPerDay - kJour)
        .arg(Line(ShownOf(wall)).trimmed());
}

long long Simulation::Step() { return 1 + static_cast<long long>(rng_() % kPasMax); }

// Half the time, a tick lands on a boundary or the hundredth before it, instead of where the
// step would put it: the end of a countdown, the stopwatch's next whole day, the wall midnight.
long long Simulation::Land(long long now, long long target)
{
    if (rng_() % 2 == 0)
        return target;
    long long best = target;
    const auto consider = [&](long long b) {
        for (long long t : {b - 1, b})
            if (t > now && t < best)
                best = t;
    };
    consider(repModel_.started + repModel_.length);
    if (plainModel_.state == CountdownModel::Running)
        consider(plainModel_.started + plainModel_.length);
    if (swModel_.running)
        consider(swModel_.since + (swModel_.At(now) / kCsPerDay + 1) * kCsPerDay - swModel_.kept);
    consider(now + kCsPerDay - clock_->wallCs % kCsPerDay);
    return best;
}

void Simulation::Setup()
{
    clock_ = std::make_unique<FakeClock>(kJour, Hms(20, 0, 0));
    beeps_ = std::make_unique<CountingBeep>();
    t0_ = Now();
    lastWall_ = clock_->wallCs;
    for (Watched* w : {&sw_, &rep_, &plain_, &clk_}) {
        w->chrono = std::make_unique<TestChrono>();
        TestChrono* c = w->chrono.get();
        w->chrono->SetOnTimer([w, c](QObject*) {
            w->seen = Read(*c);
            w->handlerRan = true;
        });
        // Ticks come by hand only, never from the real timer.
        w->chrono->SetEnabled(false);
    }

    SIM_EXPECT_EQ(beeps_->Take(), 0);
    sw_.chrono->StartStop();
    SIM_EXPECT_EQ(beeps_->Take(), 1);
    SIM_EXPECT_EQ(sw_.chrono->Mode, Tmode::MChronoStart);
    swModel_.running = true;
    swModel_.since = Now();

    rep_.chrono->RepetMinut = true;
    rep_.chrono->SonHP = true;
    rep_.chrono->TRebours = 450.0 / 86400.0;  // 7 min 30
    repModel_.length = Hms(0, 7, 30);
    rep_.chrono->ModeRebours();
    rep_.chrono->StartStop();
    SIM_EXPECT_EQ(beeps_->Take(), 1);
    SIM_EXPECT_EQ(rep_.chrono->Mode, Tmode::MReboursStart);
    repModel_.state = CountdownModel::Running;
    repModel_.started = Now();
    repModel_.runs = 1;

    plain_.chrono->SonHP = true;
    plain_.chrono->TRebours = 600.0 / 86400.0;  // 10 min
    plainModel_.length = Hms(0, 10, 0);
    plain_.chrono->ModeRebours();

    clk_.chrono->ModeHeure();
    SIM_EXPECT_EQ(beeps_->Take(), 0);
}

void Simulation::Record()
{
    const long long run = swModel_.At(Now());
    swModel_.recorded.push_back(run);
    const auto n = static_cast<long long>(swModel_.recorded.size());
    TestChrono& c = *sw_.chrono;
    SIM_EXPECT_EQ(static_cast<long long>(c.NbTempsInter), n);
    SIM_EXPECT_EQ(Cs(c.TabTempsInter[n]), run);
    SIM_EXPECT_EQ(Cs(c.TempsInter), run);
    SIM_EXPECT_EQ(c.TempsInterStr, Line(ShownOf(run)));
}

void Simulation::RunEvent(const Scheduled& e)
{
    TestChrono& sw = *sw_.chrono;
    switch (e.event) {
    case Event::StartStop:
        sw.StartStop();
        SIM_EXPECT_EQ(beeps_->Take(), 1);
        if (swModel_.running) {
            swModel_.kept = swModel_.At(Now());
            swModel_.running = false;
            SIM_EXPECT_EQ(sw.Mode, Tmode::MChronoCumul);
            SIM_EXPECT_EQ(sw.tempsStr(), Line(ShownOf(swModel_.kept)));
            Record();
        } else {
            swModel_.running = true;
            swModel_.since = Now();
            SIM_EXPECT_EQ(sw.Mode, Tmode::MChronoStart);
            SIM_EXPECT(!sw.AZero);
            SIM_EXPECT_EQ(static_cast<long long>(sw.NbTempsInter),
                          static_cast<long long>(swModel_.recorded.size()));
        }
        break;
    case Event::Split:
        SIM_EXPECT(swModel_.running);
        sw.TInterAZero();
        SIM_EXPECT_EQ(beeps_->Take(), 1);
        SIM_EXPECT_EQ(sw.Mode, Tmode::MChronoStart);
        Record();
        break;
    case Event::PlainStart:
        // The schedule puts it at 23:55 on the first day.
        SIM_EXPECT_EQ(clock_->wallCs, kJour * kCsPerDay + Hms(23, 55, 0));
        plain_.chrono->StartStop();
        SIM_EXPECT_EQ(beeps_->Take(), 1);
        plainModel_.state = CountdownModel::Running;
        plainModel_.started = Now();
        plainModel_.runs = 1;
        break;
    case Event::StepWall:
        clock_->StepWall(e.arg);
        break;
    case Event::Suspend:
        // Many countdown periods go by with no tick at all.
        SIM_EXPECT(e.arg >= 2 * repModel_.length);
        clock_->Advance(e.arg);
        suspended_ = true;
        runsBeforeSuspend_ = repModel_.runs;
        ticksSinceSuspend_ = 0;
        break;
    }
}

void Simulation::TickOne(Watched& w)
{
    SIM_EXPECT_EQ(beeps_->Take(), 0);
    w.handlerRan = false;
    w.chrono->Timer();
    // The handler runs first and sees what the previous tick computed.
    SIM_EXPECT(w.handlerRan);
    SIM_EXPECT_EQ(w.seen, w.produced);
}

void Simulation::CheckShown(Watched& w, const Shown& expected)
{
    const Tchrono1& c = *w.chrono;
    SIM_EXPECT_EQ(c.Heure, expected.heure);
    SIM_EXPECT_EQ(c.Min, expected.min);
    SIM_EXPECT_EQ(c.Sec, expected.sec);
    SIM_EXPECT_EQ(c.CSec, expected.csec);
    SIM_EXPECT_EQ(c.tempsStr(), Line(expected));
    SIM_EXPECT(dateIndex_ >= 0 && dateIndex_ < 3);
    SIM_EXPECT_EQ(c.JDate, QString::fromLatin1(kDates[dateIndex_]));
    w.produced = expected;
}

void Simulation::TickStopwatch()
{
    TickOne(sw_);
    SIM_RETURN_IF_FAILED();
    const TestChrono& c = *sw_.chrono;
    const long long run = swModel_.At(Now());
    SIM_EXPECT_EQ(beeps_->Take(), 0);
    SIM_EXPECT_EQ(c.Mode, swModel_.running ? Tmode::MChronoStart : Tmode::MChronoCumul);
    SIM_EXPECT_EQ(Cs(c.temps), run);
    SIM_EXPECT_EQ(static_cast<long long>(c.NbTempsInter),
                  static_cast<long long>(swModel_.recorded.size()));
    CheckShown(sw_, ShownOf(run));
}

void Simulation::TickRepeat()
{
    const Shown before = rep_.produced;
    const double tempsBefore = rep_.chrono->temps;
    TickOne(rep_);
    SIM_RETURN_IF_FAILED();
    const TestChrono& c = *rep_.chrono;
    const long long elapsed = Now() - repModel_.started;
    Shown expected;
    if (elapsed >= repModel_.length) {
        // Restarted on the very tick that sees the end: two command beeps and one ring.
        ++repModel_.runs;
        repModel_.started = Now();
        ++restarts_;
        if (elapsed == repModel_.length)
            ++exactEnds_;
        SIM_EXPECT_EQ(beeps_->Take(), 2 + kBipsSonnerie);
        SIM_EXPECT(c.temps == tempsBefore);
        SIM_EXPECT(c.AZero);
        SIM_EXPECT(!c.MinutArmee);
        SIM_EXPECT_EQ(static_cast<long long>(c.NbTempsInter), 0LL);
        expected = before;
    } else {
        SIM_EXPECT_EQ(beeps_->Take(), 0);
        SIM_EXPECT_EQ(Cs(c.temps), repModel_.length - elapsed);
        SIM_EXPECT(c.MinutArmee);
        expected = ShownOf(repModel_.length - elapsed);
    }
    SIM_EXPECT(c.temps >= 0 && c.temps <= c.TRebours);
    SIM_EXPECT_EQ(c.Mode, Tmode::MReboursStart);
    SIM_EXPECT_EQ(static_cast<long long>(c.NbRepet), repModel_.runs);
    if (suspended_) {
        // One restart after the suspend, however many periods it spanned.
        ++ticksSinceSuspend_;
        SIM_EXPECT_EQ(static_cast<long long>(c.NbRepet), runsBeforeSuspend_ + 1);
        if (ticksSinceSuspend_ == 2)
            suspended_ = false;
    }
    CheckShown(rep_, expected);
}

void Simulation::TickPlain()
{
    TickOne(plain_);
    SIM_RETURN_IF_FAILED();
    const TestChrono& c = *plain_.chrono;
    Shown expected = ShownOf(plainModel_.length);  // stopped: shows its length
    if (plainModel_.state == CountdownModel::Running) {
        const long long elapsed = Now() - plainModel_.started;
        if (elapsed >= plainModel_.length) {
            // Ends on the first tick at or after 00:05:00.00 the next day: a beep and a ring.
            plainModel_.state = CountdownModel::Ended;
            ++plainEnds_;
            const long long endWall = (kJour + 1) * kCsPerDay + Hms(0, 5, 0);
            SIM_EXPECT(clock_->wallCs >= endWall);
            SIM_EXPECT(lastWall_ < endWall);
            SIM_EXPECT_EQ(beeps_->Take(), 1 + kBipsSonnerie);
            SIM_EXPECT_EQ(c.Mode, Tmode::MREboursStop);
            SIM_EXPECT_EQ(Cs(c.temps), 0LL);
            expected = ShownOf(0);
        } else {
            SIM_EXPECT_EQ(beeps_->Take(), 0);
            SIM_EXPECT_EQ(c.Mode, Tmode::MReboursStart);
            SIM_EXPECT_EQ(Cs(c.temps), plainModel_.length - elapsed);
            (WallDayIndex() == 0 ? plainTicksBeforeMidnight_ : plainTicksAfterMidnight_)++;
            expected = ShownOf(plainModel_.length - elapsed);
        }
    } else {
        SIM_EXPECT_EQ(beeps_->Take(), 0);
        SIM_EXPECT_EQ(c.Mode, Tmode::MREboursStop);
        SIM_EXPECT_EQ(static_cast<long long>(c.NbTempsInter), 0LL);
    }
    SIM_EXPECT_EQ(static_cast<long long>(c.NbRepet), plainModel_.runs);
    CheckShown(plain_, expected);
}

void Simulation::TickClock()
{
    TickOne(clk_);
    SIM_RETURN_IF_FAILED();
    SIM_EXPECT_EQ(beeps_->Take(), 0);
    SIM_EXPECT_EQ(clk_.chrono->Mode, Tmode::MHeure);
    CheckShown(clk_, ShownOf(clock_->wallCs));
}

void Simulation::Tick()
{
    ++ticks_;
    const long long index = WallDayIndex();
    if (index != dateIndex_)
        ++dateChanges_;
    dateIndex_ = index;
    TickStopwatch();
    SIM_RETURN_IF_FAILED();
    TickRepeat();
    SIM_RETURN_IF_FAILED();
    TickPlain();
    SIM_RETURN_IF_FAILED();
    TickClock();
    lastWall_ = clock_->wallCs;
}

void Simulation::CheckEnd()
{
    SIM_EXPECT_EQ(dateChanges_, 2);
    SIM_EXPECT_EQ(plainEnds_, 1);
    SIM_EXPECT(plainTicksBeforeMidnight_ > 0 && plainTicksAfterMidnight_ > 0);
    SIM_EXPECT(!suspended_);
    // 45 h 45 min awake, in periods of 7 min 30 plus the lateness of the tick that ends each.
    SIM_EXPECT(restarts_ > 300);
    SIM_EXPECT(exactEnds_ > 0);
    SIM_EXPECT(ticks_ < 300000);
    // Every recording is still there, at its time.
    const TestChrono& c = *sw_.chrono;
    SIM_EXPECT_EQ(static_cast<long long>(swModel_.recorded.size()), 7LL);
    for (std::size_t i = 0; i < swModel_.recorded.size(); ++i)
        SIM_EXPECT_EQ(Cs(c.TabTempsInter[i + 1]), swModel_.recorded[i]);
    // 48 h less the pauses (45 min, 20 min, the last hour) and one whole day.
    qInfo(
        "%lld ticks, %d restarts (%d on the exact end), %d ticks of the plain countdown "
        "before midnight and %d after",
        ticks_, restarts_, exactEnds_, plainTicksBeforeMidnight_, plainTicksAfterMidnight_);
    SIM_EXPECT_EQ(QString(c.Heure + c.Min + c.Sec + c.CSec), QStringLiteral("21550000"));
}

void Simulation::Run()
{
    Setup();
    SIM_RETURN_IF_FAILED();
    // Day D 20:00: the start. Wall times in the comments are those the schedule gives.
    const std::vector<Scheduled> events = {
        {Hms(1, 10, 0), Event::Split},
        {Hms(3, 55, 0), Event::PlainStart},              // 23:55, day D
        {Hms(7, 0, 0), Event::StepWall, -Hms(1, 0, 0)},  // 03:00 -> 02:00, DST ends
        {Hms(10, 30, 0), Event::StartStop},              // pause
        {Hms(11, 15, 0), Event::StartStop},              // resume
        {Hms(13, 0, 0), Event::StepWall, Hms(1, 0, 0)},  // 08:00 -> 09:00, corrected
        {Hms(16, 0, 0), Event::Split},
        {Hms(18, 0, 0), Event::Suspend, Hms(2, 15, 0)},  // 14:00 -> 16:15
        {Hms(22, 0, 0), Event::Split},
        {Hms(30, 0, 0), Event::StepWall, Hms(1, 0, 0)},  // 02:00 -> 03:00, DST starts
        {Hms(33, 0, 0), Event::StartStop},               // pause
        {Hms(33, 20, 0), Event::StartStop},              // resume
        {Hms(40, 0, 0), Event::Split},
        {Hms(47, 0, 0), Event::StartStop},  // last stop
    };
    const long long end = t0_ + Hms(48, 0, 0);
    std::size_t next = 0;
    while (Now() < end) {
        const long long now = Now();
        const long long target = now + Step();
        if (next < events.size() && t0_ + events[next].at <= target) {
            clock_->Advance(t0_ + events[next].at - now);
            RunEvent(events[next++]);
            SIM_RETURN_IF_FAILED();
            continue;
        }
        clock_->Advance(std::min(Land(now, target), end) - now);
        Tick();
        SIM_RETURN_IF_FAILED();
    }
    SIM_EXPECT_EQ(static_cast<long long>(next), static_cast<long long>(events.size()));
    CheckEnd();
}

}  // namespace

class TstChronoSim : public QObject {
    Q_OBJECT

    const platform::ScopedLibrarySearchDirs noSoundCard{{QStringLiteral("/nonexistent")}};

private slots:
    void twoDays()
    {
        Simulation sim;
        sim.Run();
    }

    // The plain countdown on exact ticks around its end, the next day.
    void plainCountdownAcrossMidnight()
    {
        FakeClock clock(kJour, Hms(23, 55, 0));
        CountingBeep beeps;
        TestChrono c;
        c.SonHP = true;
        c.TRebours = 600.0 / 86400.0;
        c.ModeRebours();
        c.StartStop();
        QCOMPARE(beeps.Take(), 1);

        struct Row {
            long long at;  // next time of day the clock moves on to
            const char* text;
            Tmode mode;
            int beeps;
            const char* date;
        };
        const Row rows[] = {
            {Hms(23, 55, 0, 1), " 00h 09' 59\" 99  ", Tmode::MReboursStart, 0, kDates[0]},
            {Hms(23, 59, 59, 99), " 00h 05' 00\" 01  ", Tmode::MReboursStart, 0, kDates[0]},
            {Hms(0, 0, 0), " 00h 05' 00\" 00  ", Tmode::MReboursStart, 0, kDates[1]},
            {Hms(0, 0, 0, 1), " 00h 04' 59\" 99  ", Tmode::MReboursStart, 0, kDates[1]},
            {Hms(0, 4, 59, 99), " 00h 00' 00\" 01  ", Tmode::MReboursStart, 0, kDates[1]},
            {Hms(0, 5, 0), " 00h 00' 00\" 00  ", Tmode::MREboursStop, 1 + kBipsSonnerie, kDates[1]},
            {Hms(0, 5, 0, 1), " 00h 10' 00\" 00  ", Tmode::MREboursStop, 0, kDates[1]},
            // A day later it stays stopped and silent.
            {Hms(0, 5, 0), " 00h 10' 00\" 00  ", Tmode::MREboursStop, 0, kDates[2]},
        };
        for (const Row& r : rows) {
            clock.AdvanceTo(r.at);
            c.Timer();
            const QString at = Line(ShownOf(r.at));
            QVERIFY2(c.tempsStr() == QLatin1String(r.text), qPrintable(at + c.tempsStr()));
            QVERIFY2(c.Mode == r.mode, qPrintable(at));
            QVERIFY2(beeps.Take() == r.beeps, qPrintable(at));
            QVERIFY2(c.JDate == QLatin1String(r.date), qPrintable(at + c.JDate));
            QCOMPARE(int(c.NbRepet), 1);
        }
    }
};

QTEST_GUILESS_MAIN(TstChronoSim)
#include "tst_chrono_sim.moc"
