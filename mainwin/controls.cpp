// The stopwatch and countdown controls: buttons, the countdown edit, the keys and the two
// timers that keep the display, the caption and the buttons in step with chrono.
#include "mainwin/sdimain.h"

#include "platform/gui/application.h"
#include "platform/gui/bitmaps.h"
#include "platform/gui/colours.h"
#include "platform/gui/fonts.h"
#include "platform/gui/insight.h"
#include "platform/gui/timeentry.h"
#include "platform/time/clock.h"
#include "platform/time/timevalue.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPalette>
#include <QShortcut>

namespace {

platform::TSpeedButton* MakeSpeedButton(QWidget* parent, const char* name, const QString& caption,
                                        const char* bitmap, const QString& hint)
{
    auto* button = new platform::TSpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);  // before the glyph: it chooses text beside the image
    button->SetGlyph(platform::LoadBitmap(QString::fromLatin1(bitmap)));
    button->SetHint(hint);
    return button;
}

// The virtual key of a Qt key, 0 for the keys the window does not look at. Return and the
// keypad's Enter are the same key.
std::uint16_t VirtualKey(int key)
{
    switch (key) {
    case Qt::Key_Space:
        return TSDIAppForm::VK_SPACE;
    case Qt::Key_Backspace:
        return TSDIAppForm::VK_BACK;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return TSDIAppForm::VK_RETURN;
    case Qt::Key_End:
        return TSDIAppForm::VK_END;
    case Qt::Key_Delete:
        return TSDIAppForm::VK_DELETE;
    default:
        return 0;
    }
}

}  // namespace

void TSDIAppForm::BuildControls(QWidget* client, platform::Construction parts)
{
    chrono = new Tchrono1(this, parts);
    chrono->setObjectName(QStringLiteral("chrono"));
    chrono->SetInterval(1);

    ChronoBtn = MakeSpeedButton(client, "ChronoBtn", QStringLiteral("Chrono"), "BITMAP_2", {});
    MinutBtn = MakeSpeedButton(client, "MinutBtn", QStringLiteral("Minuterie"), "BITMAP_7", {});
    for (platform::TSpeedButton* mode : {ChronoBtn, MinutBtn})
        mode->SetGroupIndex(1);
    ChronoBtn->SetDown(true);
    StartStopBtn =
        MakeSpeedButton(client, "StartStopBtn", {}, "BITMAP_5", QStringLiteral("Départ"));
    startStopGlyph_ = QStringLiteral("BITMAP_5");
    TInterBtn =
        MakeSpeedButton(client, "TInterBtn", {}, "BITMAP_4", QStringLiteral("Temps intermédiaire"));
    AZeroBtn = MakeSpeedButton(client, "AZeroBtn", {}, "BITMAP_3", QStringLiteral("Zéro"));
    TInterBtn->setEnabled(false);
    AZeroBtn->setEnabled(false);

    LabelHeure1 = new TLabelHeure(client);
    LabelHeure1->setObjectName(QStringLiteral("LabelHeure1"));
    LabelHeure1->BeginLoading();  // its first layout comes with the window's (Loaded)
    platform::SetColours(LabelHeure1, Qt::red, Qt::black);
    LabelHeure1->setFont(platform::MakeFont(QStringLiteral("Times New Roman"), 32, true));
    LabelHeure1->SetBevelLowered();

    LabelAl = new QLabel(QStringLiteral("Al"), LabelHeure1);
    LabelAl->setObjectName(QStringLiteral("LabelAl"));
    LabelAl->setAutoFillBackground(false);
    LabelAl->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    platform::SetColours(LabelAl, platform::clLime, QColor());

    MaskEdit1 = new platform::TMaskEdit(client);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->SetEditMask(platform::kTimeEntryMask);
    MaskEdit1->setMaxLength(11);
    MaskEdit1->SetEditText(platform::kTimeEntryBlank);
    MaskEdit1->setFont(platform::MakeFont(QStringLiteral("Arial Rounded MT Bold"), 48, true));
    platform::SetColours(MaskEdit1, Qt::red, platform::clActiveBorder);
    MaskEdit1->hide();

    LabelRepet = new QLabel(QStringLiteral("LabelRepet"), client);
    LabelRepet->setObjectName(QStringLiteral("LabelRepet"));
    LabelRepet->setAlignment(Qt::AlignRight | Qt::AlignTop);
    LabelRepet->setFont(platform::MakeFont(QStringLiteral("Arial"), 13));
    platform::SetColours(LabelRepet, Qt::black, QColor());
    LabelRepet->hide();

    Timer1 = new platform::TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(200);
    // Minimised or hidden, the window shows nothing: the component ticks only for what
    // must be heard (a countdown's end, the alarm).
    new platform::InSight(this, [this](bool seen) {
        if (chrono)
            chrono->EnVue = seen;
    });

    // The mode buttons never take the focus, so the keyboard reaches them through these.
    // Function keys: no control of the window uses them, and they are where they are on
    // every keyboard layout. A key held down clicks once, as a button held down does.
    ChronoTouche = new QShortcut(QKeySequence(Qt::Key_F2), this);
    MinutTouche = new QShortcut(QKeySequence(Qt::Key_F3), this);
    for (QShortcut* touche : {ChronoTouche, MinutTouche})
        touche->setAutoRepeat(false);
}

void TSDIAppForm::ConnectControls()
{
    const auto onClick = [this](platform::TSpeedButton* button,
                                void (TSDIAppForm::*handler)(QObject*)) {
        connect(button, &QToolButton::clicked, this,
                [this, button, handler] { platform::Guarded([&] { (this->*handler)(button); }); });
    };
    onClick(ChronoBtn, &TSDIAppForm::ChronoBtnClick);
    onClick(MinutBtn, &TSDIAppForm::MinutBtnClick);
    onClick(StartStopBtn, &TSDIAppForm::StartStopBtnClick);
    onClick(TInterBtn, &TSDIAppForm::TInterBtnClick);
    onClick(AZeroBtn, &TSDIAppForm::AZeroBtnClick);
    // Exactly a click: the group's state, then the button's handler.
    connect(ChronoTouche, &QShortcut::activated, ChronoBtn, &QAbstractButton::click);
    // By the keyboard, the countdown's length is typed next: the cursor goes to its start.
    connect(MinutTouche, &QShortcut::activated, this, [this] {
        MinutBtn->click();
        if (!MaskEdit1->isVisible())
            return;
        MaskEdit1->setFocus(Qt::ShortcutFocusReason);
        MaskEdit1->setCursorPosition(0);
    });
    chrono->SetOnTimer(
        [this](QObject* sender) { platform::Guarded([&] { chronoTimer(sender); }); });
    Timer1->SetOnTimer(
        [this](QObject* sender) { platform::Guarded([&] { Timer1Timer(sender); }); });
}

// --- the buttons ----------------------------------------------------------------------

void TSDIAppForm::ChronoBtnClick(QObject* /*sender*/)
{
    MaskEdit1->hide();
    LabelRepet->hide();
    StartStopBtn->setEnabled(true);
    TInterBtn->setEnabled(false);
    AZeroBtn->setEnabled(false);
    if (!chrono)
        return;
    chrono->ModeChrono();
    MajBoutons();
}

void TSDIAppForm::MinutBtnClick(QObject* /*sender*/)
{
    if (chrono)
        chrono->ChronoAZero();
    MajTableau();
    MaskEdit1->show();
    LabelRepet->show();
    StartStopBtn->setEnabled(true);
    TInterBtn->setEnabled(false);
    AZeroBtn->setEnabled(false);
    if (!chrono)
        return;
    chrono->ModeRebours();
    MajBoutons();
}

void TSDIAppForm::StartStopBtnClick(QObject* /*sender*/)
{
    if (!chrono)
        return;
    LitMinuterie();
    chrono->StartStop();
    MajTableau();
    MajBoutons();
}

void TSDIAppForm::TInterBtnClick(QObject* /*sender*/)
{
    if (!chrono)
        return;
    chrono->ChronoTInter();
    MajTableau();
}

// The buttons are left as they are: Zero is only enabled while stopped, where Start/Stop
// already shows the play glyph.
void TSDIAppForm::AZeroBtnClick(QObject* /*sender*/)
{
    if (!chrono)
        return;
    chrono->ChronoAZero();
    StartStopBtn->SetHint(QStringLiteral("Départ"));
    MajTableau();
}

void TSDIAppForm::SetStartStop(const QString& bitmap, const QString& hint)
{
    // Timer1 runs MajBoutons five times a second: an unchanged glyph is not set again.
    if (bitmap != startStopGlyph_) {
        StartStopBtn->SetGlyph(platform::LoadBitmap(bitmap));
        startStopGlyph_ = bitmap;
    }
    if (StartStopBtn->Hint() != hint)
        StartStopBtn->SetHint(hint);
}

void TSDIAppForm::MajBoutons()
{
    if (!chrono)
        return;
    const QString play = QStringLiteral("BITMAP_5");
    const QString stop = QStringLiteral("BITMAP_6");
    switch (chrono->Mode) {
    case Tmode::MChronoStop:
    case Tmode::MChronoCumul:
        SetStartStop(play, QStringLiteral("Temps cumulé"));
        TInterBtn->setEnabled(false);
        AZeroBtn->setEnabled(true);
        break;
    case Tmode::MChronoStart:
        SetStartStop(stop, QStringLiteral("Stop"));
        TInterBtn->setEnabled(true);
        AZeroBtn->setEnabled(false);
        break;
    case Tmode::MHeure:
        break;
    case Tmode::MREboursStop:
        SetStartStop(play, QStringLiteral("Départ"));
        TInterBtn->setEnabled(false);
        AZeroBtn->setEnabled(false);
        break;
    case Tmode::MReboursStart:
        SetStartStop(stop, QStringLiteral("Stop"));
        TInterBtn->setEnabled(false);
        AZeroBtn->setEnabled(false);
        break;
    }
}

// The countdown length from the edit's text; an hour above 23 or minutes or seconds above
// 59 warn, reset the edit and give a zero length, and the caller goes on.
void TSDIAppForm::LitMinuterie()
{
    if (!chrono)
        return;
    chrono->TRebours = platform::ReadTimeEntry(*MaskEdit1);
}

// --- the timers -----------------------------------------------------------------------

void TSDIAppForm::chronoTimer(QObject* /*sender*/)
{
    if (!chrono)
        return;
    LabelHeure1->SetHeure(chrono->Heure);
    LabelHeure1->SetMin(chrono->Min);
    LabelHeure1->SetSec(chrono->Sec);
    LabelHeure1->SetCsec(chrono->CSec);
    // The caption shows the time to the second: made again only when the second or the
    // date moved, and the window manager hears of it only when the text changed.
    const platform::TDateTime now = platform::CurrentClock().TimeOfDay();
    std::uint16_t h = 0, m = 0, s = 0, ms = 0;
    platform::DecodeTime(now, h, m, s, ms);
    const int second = (h * 60 + m) * 60 + s;
    if (second == captionSecond_ && chrono->JDate == captionDate_)
        return;
    captionSecond_ = second;
    captionDate_ = chrono->JDate;
    const QString caption =
        QStringLiteral("Tocalis ") + chrono->JDate + u' ' + platform::TimeToStr(now);
    if (caption != caption_) {
        caption_ = caption;
        setWindowTitle(caption);
    }
}

void TSDIAppForm::Timer1Timer(QObject* /*sender*/)
{
    if (!chrono)
        return;
    if (chrono->Mode == Tmode::MREboursStop)
        MajBoutons();
    const QString count = QString::number(chrono->NbRepet);
    if (LabelRepet->text() != count) {
        LabelRepet->setText(count);
        FitCompteur();
    }
    // What this shows follows the mode and the run count alone; only a running countdown
    // changes them by itself.
    if (chrono->Mode != Tmode::MReboursStart)
        Timer1->SleepUntil(-1, [this, mode = chrono->Mode, runs = chrono->NbRepet] {
            return !chrono || chrono->Mode != mode || chrono->NbRepet != runs;
        });
}

// --- the keys -------------------------------------------------------------------------

void TSDIAppForm::FormKeyDown(QObject* /*sender*/, std::uint16_t& key,
                              Qt::KeyboardModifiers /*shift*/)
{
    if (!chrono)
        return;
    if (key == VK_SPACE && TInterBtn->isEnabled())
        TInterBtnClick(this);
    if (key == VK_BACK && AZeroBtn->isEnabled())
        AZeroBtnClick(this);
    if (key == VK_RETURN)
        StartStopBtnClick(this);
    if (key == VK_SPACE || key == VK_END || key == VK_DELETE)
        chrono->StopSon();
}

// A key press on one of the window's widgets, seen before the widget: acted on once, and
// left to the widget. An unaccepted key travels on to the parents with the same event,
// which must not act twice.
bool TSDIAppForm::PreviewKey(QObject* watched, QKeyEvent* event)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this)
        return false;
    if (event == lastKey_ && lastKeyReceiver_ && widget != lastKeyReceiver_ &&
        widget->isAncestorOf(lastKeyReceiver_))
        return false;
    lastKey_ = event;
    lastKeyReceiver_ = widget;
    std::uint16_t key = VirtualKey(event->key());
    if (key == 0)
        return false;
    // While a ring sounds, a key that silences it is spent on that: Delete must not also
    // take a digit off the next countdown.
    const bool sonnait = chrono && chrono->Sonne();
    ++previewing_;
    platform::Guarded([&] { FormKeyDown(this, key, event->modifiers()); });
    --previewing_;
    if (sonnait && (key == VK_SPACE || key == VK_END || key == VK_DELETE)) {
        event->accept();
        return true;
    }
    return false;
}

// The press previewed last is over once another key comes from the window system or a key
// is let go. Not while its own preview runs: a box it opened receives the key's release in
// its loop, and the same press still travels on to the window once the box has closed.
void TSDIAppForm::ForgetKey()
{
    if (previewing_ > 0)
        return;
    lastKey_ = nullptr;
    lastKeyReceiver_ = nullptr;
}

// A control hidden with the focus gives it up to the window, which then takes the keys
// itself; the control keeps its contents. Only the control hidden for itself: a window
// that hides keeps the focus where it was.
void TSDIAppForm::FocusOffHidden(QObject* watched)
{
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->isWindow() || !widget->isHidden() || widget->window() != this)
        return;
    QWidget* focus = focusWidget();
    if (focus && (focus == widget || widget->isAncestorOf(focus)))
        focus->clearFocus();
}

bool TSDIAppForm::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
        if (MenuHelpKey(watched, event))
            return true;
        if (watched->isWindowType()) {  // the window system's delivery, before any widget's
            ForgetKey();
            return false;
        }
        return PreviewKey(watched, static_cast<QKeyEvent*>(event));
    case QEvent::KeyRelease:
        ForgetKey();
        return false;
    case QEvent::ShortcutOverride:
        return MenuHelpKey(watched, event);
    case QEvent::Hide:
        FocusOffHidden(watched);
        return false;
    case QEvent::Paint:
        return PaintCue(watched);
    default:
        return false;
    }
}
