// The ring seen as well as heard: with the sound muted, the output unplugged or the window
// behind others, a countdown's end or the alarm must not pass unseen. While a ring is on,
// the desktop shows a notice (its "Arrêter" silences, a click brings the window up), the
// window asks for attention, and its background blinks slowly around the controls. The
// display itself never changes: the time stays readable, and the cue covers nothing.
#include "mainwin/sdimain.h"

#include "platform/errors.h"
#include "platform/gui/application.h"
#include "platform/gui/attention.h"
#include "platform/gui/notification.h"
#include "platform/time/timevalue.h"

#include <QPainter>

namespace {

// Once a second on and off: seen from the corner of the eye, and far below the three
// flashes a second that can harm people with photosensitive epilepsy.
constexpr unsigned kPhaseSignal = 500;

const QString kArreter = QStringLiteral("stop");

}  // namespace

// Amber: black text on it reads as well as on the silver, and it is no colour the window
// uses otherwise.
QColor TSDIAppForm::CouleurSonnerie() { return QColor(0xFF, 0xB0, 0x00); }

void TSDIAppForm::ConstruitSonnerie()
{
    const std::vector<platform::NoticeAction> actions = {
        {platform::kNoticeClick, QStringLiteral("Tocalis")}, {kArreter, QStringLiteral("Arrêter")}};
    avisMinut_ = platform::NewDesktopNotice(actions);
    avisReveil_ = platform::NewDesktopNotice(actions);
    for (platform::DesktopNotice* avis : {avisMinut_.get(), avisReveil_.get()})
        avis->SetOnAction(platform::Guard([this](const QString& key) { ActionAvis(key); }));

    TimerSonnerie = new platform::TTimer(this);
    TimerSonnerie->setObjectName(QStringLiteral("TimerSonnerie"));
    TimerSonnerie->SetInterval(kPhaseSignal);
    TimerSonnerie->SetEnabled(false);
    TimerSonnerie->SetOnTimer(
        platform::Guard([this](QObject* sender) { TimerSonnerieTimer(sender); }));

    chrono->SetOnSonnerie(
        platform::Guard([this](Sonnerie what, TDateTime heure) { chronoSonnerie(what, heure); }));
    chrono->SetOnSilence(platform::Guard([this] { chronoSilence(); }));
}

// A repeating countdown rings at every run: its notice is replaced, the cue goes on.
void TSDIAppForm::chronoSonnerie(Sonnerie what, TDateTime heure)
{
    const bool minuterie = what == Sonnerie::Minuterie;
    const QString body =
        (minuterie ? QStringLiteral("Minuterie terminée ") : QStringLiteral("Réveil ")) +
        platform::TimeToStr(heure);
    (minuterie ? avisMinut_ : avisReveil_)->Show(QStringLiteral("Tocalis"), body);
    platform::AskAttention(this);
    if (!TimerSonnerie->Enabled()) {
        MontreSignal(true);
        TimerSonnerie->SetEnabled(true);
    }
}

void TSDIAppForm::chronoSilence()
{
    avisMinut_->Withdraw();
    avisReveil_->Withdraw();
    platform::EndAttention(this);
    TimerSonnerie->SetEnabled(false);
    MontreSignal(false);
}

// A user who looked at the window and went elsewhere while it still rings is asked again.
void TSDIAppForm::TimerSonnerieTimer(QObject* /*sender*/)
{
    MontreSignal(!signalVisible_);
    platform::AskAttention(this);
}

// The cue is painted over the client's background (PeintSignal), never set as a palette: a new
// palette reaches every control, and the style keeps the pictures it draws for each palette,
// so a cue blinking for hours filled its cache anew with every blink.
void TSDIAppForm::MontreSignal(bool visible)
{
    QWidget* client = centralWidget();
    if (!client || visible == signalVisible_)
        return;
    signalVisible_ = visible;
    client->update();
}

bool TSDIAppForm::PeintSignal(QObject* watched)
{
    if (!signalVisible_ || watched != centralWidget())
        return false;
    QWidget* client = centralWidget();
    QPainter(client).fillRect(client->rect(), CouleurSonnerie());
    return false;
}

void TSDIAppForm::ActionAvis(const QString& key)
{
    if (key == kArreter) {
        if (chrono)
            chrono->StopSon();
    } else if (key == platform::kNoticeClick) {
        platform::BringToFront(this);
    }
}
