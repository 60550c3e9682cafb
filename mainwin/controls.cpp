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
#include <QPalette>
#include <QScopeGuard>
#include <QShortcut>

namespace {

platform::TSpeedButton* FaitBoutonRapide(QWidget* parent, const char* name, const QString& caption,
                                         const char* bitmap, const QString& hint)
{
    auto* button = new platform::TSpeedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setText(caption);  // before the glyph: it chooses text beside the image
    button->SetGlyph(platform::LoadBitmap(QString::fromLatin1(bitmap)));
    button->SetHint(hint);
    return button;
}

}  // namespace

void TSDIAppForm::ConstruitControles(QWidget* client, platform::Construction parts)
{
    chrono = new Tchrono1(this, parts);
    chrono->setObjectName(QStringLiteral("chrono"));
    chrono->SetInterval(1);

    ChronoBtn = FaitBoutonRapide(client, "ChronoBtn", QStringLiteral("Chrono"), "BITMAP_2", {});
    MinutBtn = FaitBoutonRapide(client, "MinutBtn", QStringLiteral("Minuterie"), "BITMAP_7", {});
    for (platform::TSpeedButton* mode : {ChronoBtn, MinutBtn})
        mode->SetGroupIndex(1);
    ChronoBtn->SetDown(true);
    StartStopBtn =
        FaitBoutonRapide(client, "StartStopBtn", {}, "BITMAP_5", QStringLiteral("Départ"));
    imageStartStop_ = QStringLiteral("BITMAP_5");
    TInterBtn = FaitBoutonRapide(client, "TInterBtn", {}, "BITMAP_4",
                                 QStringLiteral("Temps intermédiaire"));
    AZeroBtn = FaitBoutonRapide(client, "AZeroBtn", {}, "BITMAP_3", QStringLiteral("Zéro"));
    TInterBtn->setEnabled(false);
    AZeroBtn->setEnabled(false);
    // For those who cannot see them: the window's keys that act as the buttons.
    ChronoBtn->SetAccessibleKey(QKeySequence(Qt::Key_F2));
    MinutBtn->SetAccessibleKey(QKeySequence(Qt::Key_F3));
    StartStopBtn->SetAccessibleKey(QKeySequence(Qt::Key_Return));
    TInterBtn->SetAccessibleKey(QKeySequence(Qt::Key_Space));
    AZeroBtn->SetAccessibleKey(QKeySequence(Qt::Key_Backspace));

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
    LabelAl->setAccessibleName(QStringLiteral("Réveil actif"));

    MaskEdit1 = new platform::TMaskEdit(client);
    MaskEdit1->setObjectName(QStringLiteral("MaskEdit1"));
    MaskEdit1->SetEditMask(platform::kTimeEntryMask);
    MaskEdit1->setMaxLength(11);
    MaskEdit1->SetEditText(platform::kTimeEntryBlank);
    MaskEdit1->setFont(platform::MakeFont(QStringLiteral("Arial Rounded MT Bold"), 48, true));
    platform::SetColours(MaskEdit1, Qt::red, platform::clActiveBorder);
    MaskEdit1->setAccessibleName(QStringLiteral("Durée de la minuterie"));
    MaskEdit1->hide();

    LabelRepet = new QLabel(QStringLiteral("LabelRepet"), client);
    LabelRepet->setObjectName(QStringLiteral("LabelRepet"));
    LabelRepet->setAlignment(Qt::AlignRight | Qt::AlignTop);
    LabelRepet->setFont(platform::MakeFont(QStringLiteral("Arial"), 13));
    platform::SetColours(LabelRepet, Qt::black, QColor());
    LabelRepet->setAccessibleDescription(QStringLiteral("Départs de la minuterie"));
    LabelRepet->hide();

    Timer1 = new platform::TTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->SetInterval(200);
    // Minimised or hidden, the window shows nothing: the component ticks only for what
    // must be heard (a countdown's end, the alarm).
    enVue_ = std::make_unique<platform::InSight>(this, [this](bool seen) {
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

void TSDIAppForm::ConnecteControles()
{
    const auto onClick = [this](platform::TSpeedButton* button,
                                void (TSDIAppForm::*handler)(QObject*)) {
        platform::ConnectGuarded(button, &QToolButton::clicked, this,
                                 [this, button, handler] { (this->*handler)(button); });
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
    chrono->SetOnTimer(platform::Guard([this](QObject* sender) { chronoTimer(sender); }));
    Timer1->SetOnTimer(platform::Guard([this](QObject* sender) { Timer1Timer(sender); }));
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
    LabelHeure1->Lecture().AnnonceApres();
    MajTableau();
    MajBoutons();
}

void TSDIAppForm::TInterBtnClick(QObject* /*sender*/)
{
    if (!chrono)
        return;
    chrono->ChronoTInter();
    LabelHeure1->Lecture().AnnonceApres();
    MajTableau();
}

// The buttons are left as they are: Zero is only enabled while stopped, where Start/Stop
// already shows the play glyph.
void TSDIAppForm::AZeroBtnClick(QObject* /*sender*/)
{
    if (!chrono)
        return;
    chrono->ChronoAZero();
    LabelHeure1->Lecture().AnnonceApres();
    StartStopBtn->SetHint(QStringLiteral("Départ"));
    MajTableau();
}

void TSDIAppForm::MetStartStop(const QString& bitmap, const QString& hint)
{
    // Timer1 runs MajBoutons five times a second: an unchanged glyph is not set again.
    if (bitmap != imageStartStop_) {
        StartStopBtn->SetGlyph(platform::LoadBitmap(bitmap));
        imageStartStop_ = bitmap;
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
        MetStartStop(play, QStringLiteral("Temps cumulé"));
        TInterBtn->setEnabled(false);
        AZeroBtn->setEnabled(true);
        break;
    case Tmode::MChronoStart:
        MetStartStop(stop, QStringLiteral("Stop"));
        TInterBtn->setEnabled(true);
        AZeroBtn->setEnabled(false);
        break;
    case Tmode::MHeure:
        break;
    case Tmode::MREboursStop:
        MetStartStop(play, QStringLiteral("Départ"));
        TInterBtn->setEnabled(false);
        AZeroBtn->setEnabled(false);
        break;
    case Tmode::MReboursStart:
        MetStartStop(stop, QStringLiteral("Stop"));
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
    LabelHeure1->Lecture().Top();
    // The caption shows the time to the second: made again only when the second or the
    // date moved, and the window manager hears of it only when the text changed.
    const platform::TDateTime now = platform::CurrentClock().TimeOfDay();
    std::uint16_t h = 0, m = 0, s = 0, ms = 0;
    platform::DecodeTime(now, h, m, s, ms);
    const int second = (h * 60 + m) * 60 + s;
    if (second == secondeTitre_ && chrono->JDate == dateTitre_)
        return;
    secondeTitre_ = second;
    dateTitre_ = chrono->JDate;
    const QString caption =
        QStringLiteral("Tocalis ") + chrono->JDate + u' ' + platform::TimeToStr(now);
    if (caption != titre_) {
        titre_ = caption;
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
        AjusteCompteur();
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

// The window sees the keys of its widgets before they do. While a ring sounds, a key that
// silences it is spent on that: Delete must not also take a digit off the next countdown.
void TSDIAppForm::ConnecteTouches()
{
    apercuTouches_ = std::make_unique<platform::KeyPreview>(
        this, [this](std::uint16_t& key, Qt::KeyboardModifiers shift) {
            const bool sonnait = chrono && chrono->Sonne();
            const auto spent = qScopeGuard([&] {
                if (sonnait && (key == VK_SPACE || key == VK_END || key == VK_DELETE))
                    key = 0;
            });
            FormKeyDown(this, key, shift);
        });
}

// A control hidden with the focus gives it up to the window, which then takes the keys
// itself; the control keeps its contents. Only the control hidden for itself: a window
// that hides keeps the focus where it was.
void TSDIAppForm::OteFocusCache(QObject* watched)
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
    case QEvent::ShortcutOverride:
        return AideDuMenu(watched, event);
    case QEvent::Hide:
        OteFocusCache(watched);
        return false;
    case QEvent::Paint:
        return PeintSignal(watched);
    default:
        return false;
    }
}
