// The platform's windowing services: message dialogs and their hook, the application's
// error box and guards, the clipboard, named bitmaps, font sizes, WinHelp.
#include "platform/errors.h"
#include "platform/files/filenames.h"
#include "platform/files/programs.h"
#include "platform/gui/application.h"
#include "platform/gui/bitmaps.h"
#include "platform/gui/clipboard.h"
#include "platform/gui/fonts.h"
#include "platform/gui/msgdlg.h"
#include "platform/gui/winhelp.h"
#include "platform/sound/library.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QScopeGuard>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <stdexcept>
#include <sys/stat.h>

using namespace platform;

namespace {

// For as long as it lives, message boxes are recorded in `boxes` and answered with `answer`
// instead of being shown. The hook captures `this`, so a Recorder stays where it was built. It is
// declared last so that the two fields it uses exist before it is installed and outlive its
// removal.
struct Recorder {
    QList<MessageBoxRecord> boxes;
    int answer = mrOk;
    ScopedMessageBoxHook hook{[this](const MessageBoxRecord& r) {
        boxes << r;
        return answer;
    }};
};

// The same arrangement for starting programs: the lambda only notes the command line, program
// first, and reports `succeed`. Setting `succeed` to false plays a program that is there but does
// not start.
struct Launches {
    QList<QStringList> calls;  // program, then its arguments
    bool succeed = true;
    ScopedProgramLauncher launcher{[this](const QString& program, const QStringList& args) {
        calls << (QStringList{program} + args);
        return succeed;
    }};
};

// Returns void because QVERIFY leaves by a bare return. A failed open is recorded against the
// running test, but the caller carries on. The file is flushed and closed on return, so callers
// can change its mode or look it up at once.
void WriteFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

}  // namespace

class TstServices : public QObject {
    Q_OBJECT

private slots:
    void boxCaptionsAndButtons_data();
    void boxCaptionsAndButtons();
    void realBoxAnswersWithTheButtonPressed();
    void realBoxClosedByEscAnswersNo();
    void errorBoxCaptionAndFullStop_data();
    void errorBoxCaptionAndFullStop();
    void silentlyDropsErrors();
    void guardedHandlers();
    void clipboardRoundTrip();
    void bitmapNamesStayInTheResources();
    void pointsAtDesignResolution_data();
    void pointsAtDesignResolution();
    void helpFileNames();
    void helpFileFromOthersIsRefused_data();
    void helpFileFromOthersIsRefused();
    void winHelpStartsTheViewer();
    void winHelpReportsAMissingViewer();
};

void TstServices::boxCaptionsAndButtons_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<unsigned>("buttons");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("captions");
    QTest::addRow("close question") << int(TMsgDlgType::mtInformation) << unsigned(mbNo | mbOK)
                                    << "Information" << QStringList{"&Non", "&OK"};
    QTest::addRow("warning") << int(TMsgDlgType::mtWarning) << unsigned(mbOK) << "Avertissement"
                             << QStringList{"&OK"};
    // The flags are a bit mask and carry no order: given as Cancel, OK, Yes, the buttons still
    // come out as Oui, OK, Annuler.
    QTest::addRow("order is fixed")
        << int(TMsgDlgType::mtConfirmation) << unsigned(mbCancel | mbOK | mbYes) << "Confirmation"
        << QStringList{"&Oui", "&OK", "&Annuler"};
}

void TstServices::boxCaptionsAndButtons()
{
    QFETCH(int, type);
    QFETCH(unsigned, buttons);
    QFETCH(QString, caption);
    QFETCH(QStringList, captions);
    Recorder rec;
    // Not the recorder's default mrOk, so the comparison below proves that the hook's answer is
    // what MessageDlg returns. The warning row offers only OK and still gets mrNo: the answer is
    // not checked against the buttons.
    rec.answer = mrNo;
    QCOMPARE(MessageDlg(QStringLiteral("texte"), TMsgDlgType(type), buttons, 0), int(mrNo));
    QCOMPARE(rec.boxes.size(), 1);
    QCOMPARE(rec.boxes[0].caption, caption);
    QCOMPARE(rec.boxes[0].text, QStringLiteral("texte"));
    QCOMPARE(rec.boxes[0].buttons, captions);
}

// Without the hook, a real QMessageBox: the test presses its buttons from inside its loop.
void TstServices::realBoxAnswersWithTheButtonPressed()
{
    // Queued before MessageDlg, which blocks until the box is closed. The zero timer can fire only
    // once the box runs its own event loop, and by then the box is the active modal widget.
    QTimer::singleShot(0, [] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box);
        QCOMPARE(box->windowTitle(), QStringLiteral("Information"));
        // The button is picked by its label, so the test does not depend on the order in which
        // QMessageBox lists them.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == QStringLiteral("&OK"))
                b->click();
    });
    QCOMPARE(MessageDlg(QStringLiteral("voulez vous réellement quitter l'application ?"),
                        TMsgDlgType::mtInformation, mbNo | mbOK, 0),
             int(mrOk));
}

void TstServices::realBoxClosedByEscAnswersNo()
{
    QTimer::singleShot(0, [] {
        QWidget* box = QApplication::activeModalWidget();
        QVERIFY(box);
        // Esc clicks neither button. With No and OK on offer, the box must come back as the
        // refusal, not as the mrOk that would let the question's action go ahead.
        QTest::keyClick(box, Qt::Key_Escape);
    });
    QCOMPARE(MessageDlg(QStringLiteral("?"), TMsgDlgType::mtInformation, mbNo | mbOK, 0),
             int(mrNo));
}

void TstServices::errorBoxCaptionAndFullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::addRow("full stop added") << "Ne peut écrire dans /x/Tocalis.ini"
                                     << "Ne peut écrire dans /x/Tocalis.ini.";
    QTest::addRow("not doubled") << "Déjà fini."
                                 << "Déjà fini.";
}

void TstServices::errorBoxCaptionAndFullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    Recorder rec;
    // The error box is captioned with the application's title, where the boxes above took theirs
    // from the dialog type. The title is set here so that the caption has a known value.
    Application().SetTitle(QStringLiteral("Tocalis"));
    // Guarded returns false when its function throws, after showing the message, and lets nothing
    // propagate. Had the exception escaped, the test would have failed here instead of reaching
    // the checks on the box.
    QVERIFY(!Guarded([&] { throw EIniFileError(message); }));
    QCOMPARE(rec.boxes.size(), 1);
    QCOMPARE(rec.boxes[0].caption, QStringLiteral("Tocalis"));
    QCOMPARE(int(rec.boxes[0].type), int(TMsgDlgType::mtError));
    QCOMPARE(rec.boxes[0].text, shown);
    QCOMPARE(rec.boxes[0].buttons, QStringList{"&OK"});
    // A standard exception is shown the same way; a guard that succeeds shows nothing.
    QVERIFY(!Guarded([] { throw std::runtime_error("bad"); }));
    QCOMPARE(rec.boxes.size(), 2);
    QCOMPARE(rec.boxes[1].text, QStringLiteral("bad."));
    QVERIFY(Guarded([] {}));
    QCOMPARE(rec.boxes.size(), 2);
}

// Silently has the same true or false result as Guarded but shows no box, so the return value is
// the caller's one sign of the error.
void TstServices::silentlyDropsErrors()
{
    Recorder rec;
    int reached = 0;
    QVERIFY(!Silently([&] {
        ++reached;
        throw EConvertError(QStringLiteral("x"));
    }));
    QVERIFY(Silently([&] { ++reached; }));
    // Both bodies ran: the first counted before it threw, the second ran to its end.
    QCOMPARE(reached, 2);
    QVERIFY(rec.boxes.isEmpty());
}

// A handler bound by ConnectGuarded or wrapped by Guard that throws ends in the error box;
// the signal's emitter and the timer's caller never see the exception, and the arguments
// reach the handler.
void TstServices::guardedHandlers()
{
    Recorder rec;
    QPushButton button;
    QObject context;
    int clicks = 0;
    // The button is not checkable, so clicked carries false and the handler throws on each click.
    // A box therefore also shows that the signal's argument arrived.
    ConnectGuarded(&button, &QPushButton::clicked, &context, [&](bool checked) {
        ++clicks;
        if (!checked)
            throw EConvertError(QStringLiteral("refusé"));
    });
    button.click();
    QCOMPARE(clicks, 1);
    QCOMPARE(rec.boxes.size(), 1);
    QCOMPARE(rec.boxes[0].text, QStringLiteral("refusé."));
    // The QCOMPARE comes before the throw and returns from the lambda if it fails, so the second
    // box appears only when the sender was passed through unchanged.
    const auto timer = Guard([&](QObject* sender) {
        QCOMPARE(sender, &context);
        throw std::runtime_error("tick");
    });
    timer(&context);
    QCOMPARE(rec.boxes.size(), 2);
    QCOMPARE(rec.boxes[1].text, QStringLiteral("tick."));
    // Bound for as long as the context lives.
    {
        // Destroying the context at the end of this block breaks its connection, so the handler on
        // `gone` never runs.
        QObject gone;
        ConnectGuarded(&button, &QPushButton::clicked, &gone, [&] { ++clicks; });
    }
    button.click();
    // Only the first handler is left: it takes the count from 1 to 2 and throws for the third box.
    // Had the connection to `gone` survived, the count would be 3.
    QCOMPARE(clicks, 2);
    QCOMPARE(rec.boxes.size(), 3);
}

void TstServices::clipboardRoundTrip()
{
    const QString text = QStringLiteral("n°\tTemps intermédiaire\tIntervalle de Temps\r\n");
    SetClipboardText(text);
    QCOMPARE(ClipboardText(), text);
    // The text ends in one CR LF pair. Line end conversion on the way in or out would drop the CR
    // or double it, and this count names that cause directly.
    QCOMPARE(ClipboardText().toUtf8().count('\r'), 1);
}

void TstServices::bitmapNamesStayInTheResources()
{
    QVERIFY(LoadBitmap(QStringLiteral("../../etc/passwd")).isNull());
    QVERIFY(LoadBitmap(QStringLiteral("/tmp/x")).isNull());
    QVERIFY(LoadBitmap(QStringLiteral("NO_SUCH_BITMAP")).isNull());
}

void TstServices::pointsAtDesignResolution_data()
{
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("pixels");
    // The expected values agree with four pixels to three points, rounded: 34 × 4 / 3 = 45.3 gives
    // 45, and 18 gives exactly 24. Zero and negative sizes give 1, because QFont accepts only
    // pixel sizes above zero.
    QTest::addRow("34 pt display") << 34 << 45;
    QTest::addRow("18 pt") << 18 << 24;
    QTest::addRow("half to even: 3 pt") << 3 << 4;
    QTest::addRow("zero clamps") << 0 << 1;
    QTest::addRow("negative clamps") << -5 << 1;
}

void TstServices::pointsAtDesignResolution()
{
    QFETCH(int, points);
    QFETCH(int, pixels);
    QCOMPARE(PointsToPixels(points), pixels);
    QFont font;
    SetPointSize(font, points);
    // QFont reports a pixel size of -1 when its size was set in points, so this also proves that
    // SetPointSize stores pixels and leaves the screen's resolution out of it.
    QCOMPARE(font.pixelSize(), pixels);
}

void TstServices::helpFileNames()
{
    QTemporaryDir cwd;
    QVERIFY(cwd.isValid());
    const QString old = QDir::currentPath();
    // Bare names are looked up in the current directory, which belongs to the whole process, so it
    // is moved to an empty one and put back at the end.
    QVERIFY(QDir::setCurrent(cwd.path()));
    WriteFile(cwd.filePath(QStringLiteral("TOCALIHP.HLP")));
    // The window part goes; the bare name is found whatever its case.
    QCOMPARE(ResolveHelpFile(QStringLiteral("TocaliHp.hlp>")),
             QDir(cwd.path()).absoluteFilePath(QStringLiteral("TOCALIHP.HLP")));
    QCOMPARE(ResolveHelpFile(QStringLiteral("TocaliHp.hlp>main")),
             QDir(cwd.path()).absoluteFilePath(QStringLiteral("TOCALIHP.HLP")));
    // Beside the program, before the current directory's.
    const QString beside = ProgramDir() + QStringLiteral("/TST_SERVICES_HELP.HLP");
    WriteFile(beside);
    // The same name in another case, here matching the request exactly. The file beside the
    // program must still win, so place counts before spelling.
    WriteFile(cwd.filePath(QStringLiteral("tst_services_help.hlp")));
    QCOMPARE(ResolveHelpFile(QStringLiteral("tst_services_help.hlp")), beside);
    // The program's directory outlives the test, unlike the temporary one, so the file has to be
    // removed by hand.
    QFile::remove(beside);
    // Found nowhere: where the program's own would be, for the viewer to report.
    QCOMPARE(ResolveHelpFile(QStringLiteral("absent.hlp>")),
             ProgramDir() + QStringLiteral("/absent.hlp"));
    QVERIFY(QDir::setCurrent(old));
}

// A help file another user could have put in the current directory, or changed, is never
// taken: the program's own name is passed on, for the viewer to report as missing.
void TstServices::helpFileFromOthersIsRefused_data()
{
    QTest::addColumn<int>("dirMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("taken");
    QTest::addRow("our own directory and file") << 0700 << 0644 << true;
    // The sticky bit stops others from deleting or renaming our files but not from creating new
    // ones, so such a directory is refused just like the plain 0777 one.
    QTest::addRow("a directory anybody may write, as /tmp") << 01777 << 0644 << false;
    QTest::addRow("a directory anybody may write, not sticky") << 0777 << 0644 << false;
    // The directory is fine here and the file alone is at fault: either one is enough for a
    // refusal.
    QTest::addRow("a file anybody may write") << 0755 << 0666 << false;
}

void TstServices::helpFileFromOthersIsRefused()
{
    QFETCH(int, dirMode);
    QFETCH(int, fileMode);
    QFETCH(bool, taken);
    QTemporaryDir cwd;
    const QString old = QDir::currentPath();
    QVERIFY(QDir::setCurrent(cwd.path()));
    // A failing check returns from the test early, and the later tests must not be left in a
    // directory that is about to be deleted.
    const auto restore = qScopeGuard([&] { QDir::setCurrent(old); });
    const QString planted = cwd.filePath(QStringLiteral("TOCALIHP.HLP"));
    WriteFile(planted);
    // The mode is set explicitly because the umask trims the one given at creation: under the
    // usual 022, 0666 would become 0644 and the last row would test nothing.
    QVERIFY(::chmod(QFile::encodeName(planted).constData(), mode_t(fileMode)) == 0);
    QVERIFY(::chmod(QFile::encodeName(cwd.path()).constData(), mode_t(dirMode)) == 0);
    // The two outcomes differ in spelling as well as in directory: a file taken has its name as on
    // disk, a refusal keeps the name as asked.
    QCOMPARE(ResolveHelpFile(QStringLiteral("TocaliHp.hlp")),
             taken ? planted : ProgramDir() + QStringLiteral("/TocaliHp.hlp"));
}

void TstServices::winHelpStartsTheViewer()
{
    QTemporaryDir dir;
    const QString viewer = dir.filePath(QStringLiteral("WINHELP"));
    WriteFile(viewer, "#!/bin/sh\n");
    // Made executable so that it can pass for a program. Launches takes the start, so the script
    // itself does not run.
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const ScopedLibrarySearchDirs search({dir.path()});
    Launches launches;
    Recorder rec;
    QCOMPARE(FindPlatformProgram(QStringLiteral("WINHELP")), viewer);
    QVERIFY(WinHelp(nullptr, QStringLiteral("absent.hlp>"), HELP_CONTENTS, 0));
    QVERIFY(WinHelp(nullptr, QStringLiteral("absent.hlp"), HELP_CONTEXT, 20));
    QVERIFY(WinHelp(nullptr, QStringLiteral("absent.hlp"), HELP_QUIT, 0));
    // Three calls succeeded but only two started a viewer: HELP_QUIT is accepted without launching
    // anything.
    QCOMPARE(launches.calls.size(), 2);
    const QString absent = ProgramDir() + QStringLiteral("/absent.hlp");
    QCOMPARE(launches.calls[0], (QStringList{viewer, absent}));
    // HELP_CONTEXT passes its number as a further argument, while HELP_CONTENTS leaves its 0 out.
    QCOMPARE(launches.calls[1], (QStringList{viewer, absent, "20"}));
    QVERIFY(rec.boxes.isEmpty());
    // The help file's own name goes as one argument, never through a shell.
    QVERIFY(WinHelp(nullptr, QStringLiteral("a b;rm -rf x.hlp"), HELP_CONTENTS, 0));
    QCOMPARE(launches.calls[2], (QStringList{viewer, ProgramDir() + "/a b;rm -rf x.hlp"}));
}

void TstServices::winHelpReportsAMissingViewer()
{
    QTemporaryDir empty;
    const ScopedLibrarySearchDirs search({empty.path()});
    Launches launches;
    Recorder rec;
    QVERIFY(!WinHelp(nullptr, QStringLiteral("TOCALIHP.HLP"), HELP_CONTENTS, 0));
    QVERIFY(launches.calls.isEmpty());
    QCOMPARE(rec.boxes.size(), 1);
    QCOMPARE(int(rec.boxes[0].type), int(TMsgDlgType::mtError));
    QVERIFY(rec.boxes[0].text.contains(QStringLiteral("WINHELP")));
    // A viewer that does not start is reported the same way.
    const QString viewer = empty.filePath(QStringLiteral("WINHELP"));
    WriteFile(viewer);
    QFile::setPermissions(viewer, QFile::ReadOwner | QFile::ExeOwner);
    // The viewer is now found, so this failure comes from the launcher and not from the search. It
    // must give false and a box of its own.
    launches.succeed = false;
    QVERIFY(!WinHelp(nullptr, QStringLiteral("TOCALIHP.HLP"), HELP_CONTEXT, 10));
    QCOMPARE(rec.boxes.size(), 2);
}

QTEST_MAIN(TstServices)
#include "tst_services.moc"
