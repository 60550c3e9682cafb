// TOCALIS: the timing program. It reads no arguments.
#include "mainwin/forms.h"
#include "mainwin/sdimain.h"
#include "platform/audio/tonebeep.h"
#include "platform/files/filenames.h"
#include "platform/files/instances.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmaps.h"
#include "platform/gui/fonts.h"
#include "platform/gui/sessionend.h"
#include "platform/gui/placement.h"
#include "platform/sound/beep.h"
#include "platform/time/regional.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>

namespace {

// The beep output closes itself once it has been idle this long after its last beep
// (about a second, plus the beep and the buffer behind it).
constexpr qint64 kBeepOutputCloseMs = 1500;

// Passes every beep on to the audio tone, noting when the last one was asked for.
class TimedBeepSink final : public platform::BeepSink {
public:
    explicit TimedBeepSink(platform::BeepSink* next) : next_(next) {}
    void Beep(platform::BeepKind kind) override
    {
        last_.start();
        if (next_)
            next_->Beep(kind);
        else
            platform::RingBell();
    }
    void ClearBeeps(platform::BeepsToClear which) override
    {
        if (next_)
            next_->ClearBeeps(which);
    }
    qint64 SinceLastBeepMs() const { return last_.isValid() ? last_.elapsed() : -1; }

private:
    platform::BeepSink* next_;
    QElapsedTimer last_;
};

// Qt 6.4 may abort at exit while a sound effect and the beep output are still open. The
// sound was stopped at the close; the loop idles until the beep output has closed too.
void LetTheSoundOutputsClose(const TimedBeepSink& beeps)
{
    platform::ClearBeeps();
    const qint64 since = beeps.SinceLastBeepMs();
    if (since < 0 || since >= kBeepOutputCloseMs)
        return;
    QEventLoop idle;
    QTimer::singleShot(static_cast<int>(kBeepOutputCloseMs - since), &idle, &QEventLoop::quit);
    idle.exec();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::InstallFontSubstitutes();
    platform::InstallToneBeep();
    TimedBeepSink beeps(platform::CurrentBeepSink());
    platform::SetBeepSink(&beeps);
    platform::SetBellHook([] { QApplication::beep(); });

    platform::Application().SetTitle(QStringLiteral("Tocalis"));
    // Qt appends a display name to every window title; the main window's caption is its
    // own ("Tocalis", the date, the time), so the program names itself by its icon text.
    QGuiApplication::setApplicationDisplayName(QString());
    QGuiApplication::setWindowIcon(platform::ProgramIcon());
    platform::Application().SetHelpFile(QStringLiteral("TOCALIHP.HLP"));
    platform::Regional();  // the regional settings, read once now

    // A second copy opens in cascade from the first, not on it; its number is held to the end.
    const platform::InstanceSlot instance = platform::TakeInstanceSlot(QStringLiteral("TOCALIS"));
    CreateForms(platform::ProgramDir());
    // A logout or a terminate request loses no setting (see sessionend.h).
    platform::SetSessionEndHandlers({[] { return !SDIAppForm || SDIAppForm->QueryEndSession(); },
                                     [] {
                                         if (SDIAppForm)
                                             SDIAppForm->EndSession();
                                     }});
    SDIAppForm->move(SDIAppForm->pos() + platform::CascadeOffset(instance.Index()));
    // The name shown for the minimised window and in the task list.
    SDIAppForm->setWindowIconText(platform::Application().Title());
    SDIAppForm->show();
    const int result = app.exec();

    DestroyForms();
    LetTheSoundOutputsClose(beeps);
    platform::SetBeepSink(nullptr);
    return result;
}
