// The real TOCALIS.EXE on the private X display of tests/support/xsession.h, for the tests of
// what a user meets when the sound server misbehaves: a copy of the installation disk in a
// directory of its own, settings that ring on the sound card until silenced, keys typed as a
// user types them, its caption watched while the caller's event loop runs, its traces of
// tocalis.platform.sound kept, and its end timed.
#pragma once

#include "tests/support/xsession.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <X11/keysym.h>
#include <algorithm>
#include <csignal>
#include <initializer_list>

namespace playback {

// The settings a ring on the sound card until silenced needs, without the countdown's
// section: the program writes it at its end, which shows the settings were saved.
inline constexpr char kCardSettings[] =
    "[Preferences]\r\nSon_Haut-Parleur=0\r\nSon_Carte_Sonore=1\r\nSon_Continu=1\r\n";

class Program {
public:
    // Empty when the copy runs and shows its window; otherwise why not. `extra` is added to
    // the environment of the display (the sound server's address, for one).
    QString Start(const QString& diskDir, const QProcessEnvironment& extra)
    {
        const QDir disk(diskDir);
        for (const QString& name : disk.entryList(QDir::Files))
            if (!QFile::copy(disk.filePath(name), dir_.filePath(name)))
                return QStringLiteral("cannot copy %1").arg(name);
        QFile settings(dir_.filePath(QStringLiteral("TOCALIS.INI")));
        if (!settings.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            settings.write(kCardSettings) != qint64(sizeof kCardSettings - 1))
            return QStringLiteral("cannot write the settings");
        settings.close();
        QProcessEnvironment env = testing_support::xsession::ProgramEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("QT_LOGGING_RULES"),
                   QStringLiteral("tocalis.platform.sound.warning=true"));
        process_.setProcessEnvironment(env);
        process_.setWorkingDirectory(dir_.path());  // where the program looks for its sounds
        process_.start(dir_.filePath(QStringLiteral("TOCALIS.EXE")), {});
        if (!process_.waitForStarted(kWaitMs))
            return QStringLiteral("TOCALIS.EXE did not start");
        QDeadlineTimer shown(kWaitMs);
        while (window_ == 0 && !shown.hasExpired()) {
            const QStringList found =
                testing_support::xsession::FindWindows(QStringLiteral("^Tocalis"), Pid());
            if (!found.isEmpty())
                window_ = found.first().toULongLong();
        }
        if (window_ == 0)
            return QStringLiteral("no window");
        QObject::connect(&watch_, &QTimer::timeout, [this] { Sample(); });
        watch_.start(20);
        WatchCaption();
        return {};
    }

    ~Program()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(kWaitMs);
        }
    }

    static constexpr qint64 kNoQuestion = -2;

    qint64 Pid() const { return process_.processId(); }

    // Keys to a window of the program, pressed and released as the keyboard gives them.
    void Keys(std::initializer_list<unsigned long> keysyms, quintptr window = 0)
    {
        testing_support::xsession::XdoTool({QStringLiteral("windowfocus"), QStringLiteral("--sync"),
                                            QString::number(window ? window : window_)});
        for (const unsigned long key : keysyms)
            testing_support::xsession::Key(key);
        testing_support::xsession::Sync();
    }
    // As the guide says: F3, the length, Enter. It rings a second later.
    void StartOneSecondCountdown() { Keys({XK_F3, '0', '0', '0', '0', '0', '1', XK_Return}); }
    void Silence() { Keys({XK_space}); }

    // From now on, the longest the caption stayed the same (it shows the time to the second).
    void WatchCaption()
    {
        caption_ = testing_support::xsession::Title(window_);
        since_.start();
        longestMs_ = 0;
    }
    qint64 LongestCaptionMs() const { return std::max(longestMs_, since_.elapsed()); }

    // SIGTERM, or "Quitter" confirmed in the window; the time from the signal or the
    // confirmation until the program had ended (at most), -1 when it had not within `ms`,
    // kNoQuestion when the close never asked its question.
    qint64 Quit(bool bySignal, int ms)
    {
        watch_.stop();
        QElapsedTimer took;
        took.start();
        if (bySignal) {
            ::kill(pid_t(Pid()), SIGTERM);
        } else {
            // "&Quitter", again until the question shows: a press that arrives while the
            // window settles may be lost.
            QStringList question;
            for (int attempt = 0; attempt < 6 && question.isEmpty(); ++attempt) {
                Keys({});
                testing_support::xsession::Key('q', {XK_Alt_L});
                for (QDeadlineTimer asked(5000); question.isEmpty() && !asked.hasExpired();)
                    question = testing_support::xsession::FindWindows(
                        QStringLiteral("^Information$"), Pid());
            }
            if (question.isEmpty())
                return kNoQuestion;
            // "&OK", again while the question stays: that press may be lost as well. The
            // program's end is timed from the first.
            took.restart();
            const quintptr answer = question.first().toULongLong();
            for (int attempt = 0; attempt < 5; ++attempt) {
                Keys({}, answer);
                testing_support::xsession::Key('o', {XK_Alt_L});
                testing_support::xsession::Sync();
                if (process_.waitForFinished(2000) ||
                    testing_support::xsession::FindWindows(QStringLiteral("^Information$"), Pid())
                        .isEmpty())
                    break;
            }
        }
        if (process_.state() != QProcess::NotRunning &&
            !process_.waitForFinished(int(std::max<qint64>(0, ms - took.elapsed()))))
            return -1;
        return took.elapsed();
    }

    QByteArray Settings() const
    {
        QFile f(dir_.filePath(QStringLiteral("TOCALIS.INI")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // What the program traced so far.
    QString Traces()
    {
        traces_ += QString::fromLocal8Bit(process_.readAllStandardError());
        return traces_;
    }
    bool ExitedCleanly() const
    {
        return process_.state() == QProcess::NotRunning &&
               process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    static constexpr int kWaitMs = 30000;

    void Sample()
    {
        const QString now = testing_support::xsession::Title(window_);
        if (now == caption_)
            return;
        longestMs_ = std::max(longestMs_, since_.restart());
        caption_ = now;
    }

    QTemporaryDir dir_;
    QProcess process_;
    quintptr window_ = 0;
    QTimer watch_;
    QString caption_;
    QElapsedTimer since_;
    qint64 longestMs_ = 0;
    QString traces_;
};

}  // namespace playback
