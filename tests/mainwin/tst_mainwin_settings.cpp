// The settings file read at creation and written at close, and the close itself: its
// question, a file that cannot be written, and a window that copes once its objects are gone.
#include "mainwintest.h"

#include "platform/gui/sessionend.h"

#include <QFileInfo>
#include <sys/stat.h>

using namespace mainwin_tests;

namespace {

// The critical messages of one category while it lives; the others go on as before.
class CriticalMessages {
public:
    explicit CriticalMessages(const char* category) : category_(category)
    {
        current_ = this;
        previous_ = qInstallMessageHandler(Record);
    }
    ~CriticalMessages()
    {
        qInstallMessageHandler(previous_);
        current_ = nullptr;
    }
    QStringList texts;

private:
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtCriticalMsg && context.category &&
            qstrcmp(context.category, current_->category_) == 0)
            current_->texts << text;
        else
            current_->previous_(type, context, text);
    }
    static inline CriticalMessages* current_ = nullptr;
    const char* category_;
    QtMessageHandler previous_ = nullptr;
};

// The file's section and key lines, blank lines and line ends left out.
QStringList Lines(const QByteArray& bytes)
{
    // Splitting at "\n" leaves the "\r" of a CRLF file on each line; trimmed() removes it, so one
    // expected list serves for both kinds of line end.
    QStringList lines;
    for (const QByteArray& line : bytes.split('\n')) {
        const QString s = QString::fromUtf8(line).trimmed();
        if (!s.isEmpty())
            lines << s;
    }
    return lines;
}

// Compared whole and in order, so it fixes the sequence of sections and keys as well as their
// values. sessionEndWithoutAnswer() replaces the last entry, so RepetMinuterie has to stay at the
// end.
const QStringList kDefaultFile{
    QStringLiteral("[Preferences]"),      QStringLiteral("Son_Haut-Parleur=1"),
    QStringLiteral("Son_Carte_Sonore=0"), QStringLiteral("Son_Continu=0"),
    QStringLiteral("[Minuterie]"),        QStringLiteral("RepetMinuterie=0")};

const QString kQuestion = QStringLiteral("voulez vous réellement quitter l'application ?");
const QString kSetName = QStringLiteral("TOCALIS.INI");

}  // namespace

class TestSettings : public QObject {
    Q_OBJECT
private:
    // New for each test, so no settings file, recorded box or answer passes from one to the next.
    // Within a test it can open several windows on the same settings directory.
    std::unique_ptr<Env> env;

    // Asks the window to close, as the system menu does.
    bool CloseWindow(TSDIAppForm* w)
    {
        // The result is taken before the pending events run. Callers go on reading the window
        // after a successful close, so closing must hide it and not delete it.
        const bool closed = w->close();
        QCoreApplication::processEvents();
        return closed;
    }

private slots:
    void init() { env = std::make_unique<Env>(); }
    void cleanup()
    {
        // Runs after a failed test too, which may have left its file at 0444. Results are ignored
        // because usually at least one of the two names does not exist. The paths come from env,
        // so this precedes the reset.
        if (env) {
            ::chmod(QFile::encodeName(env->SettingsFile()).constData(), 0644);
            ::chmod(QFile::encodeName(env->SettingsFile(QStringLiteral("TOCALIS.INI"))).constData(),
                    0644);
        }
        env.reset();
    }

    void noFile()
    {
        TSDIAppForm* w = env->Open();
        QVERIFY(w->chrono->SonHP);
        QVERIFY(!w->chrono->SonSB);
        QVERIFY(!w->chrono->SonContinu);
        QVERIFY(!w->chrono->RepetMinut);
        QVERIFY(CloseWindow(w));
        // Named as the installation set names it, so that no second file appears beside one.
        QCOMPARE(QDir(env->SettingsDir()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{kSetName});
        QCOMPARE(Lines(env->ReadSettings(kSetName)), kDefaultFile);
    }

    // Each row's file sets a single key. "property" must be one of the names in the map values()
    // builds, and "written" is the exact line expected after the close, which shows the value
    // normalised to 0 or 1: 0X10 reads as 16, hence true, and goes back as 1.
    void values_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("property");
        QTest::addColumn<bool>("value");
        QTest::addColumn<QString>("written");
        QTest::addRow("0x1 is true") << QByteArray("[Preferences]\nSon_Continu=0x1\n")
                                     << "SonContinu" << true << "Son_Continu=1";
        QTest::addRow("0X10 is true") << QByteArray("[Preferences]\nSon_Continu=0X10\n")
                                      << "SonContinu" << true << "Son_Continu=1";
        // This key defaults to true, so getting false proves that "$0" was parsed as a number and
        // not rejected as unreadable text.
        QTest::addRow("$0 is false") << QByteArray("[Preferences]\nSon_Haut-Parleur=$0\n")
                                     << "SonHP" << false << "Son_Haut-Parleur=0";
        QTest::addRow("oui is the default") << QByteArray("[Preferences]\nSon_Continu=oui\n")
                                            << "SonContinu" << false << "Son_Continu=0";
        // Uses a key whose default is true: an empty value taken as 0 would give false and fail
        // the row.
        QTest::addRow("empty is the default") << QByteArray("[Preferences]\nSon_Haut-Parleur=\n")
                                              << "SonHP" << true << "Son_Haut-Parleur=1";
        QTest::addRow("2 is true, written back 1") << QByteArray("[Minuterie]\nRepetMinuterie=2\n")
                                                   << "RepetMinut" << true << "RepetMinuterie=1";
        QTest::addRow("names without regard to case")
            << QByteArray("[PREFERENCES]\r\nson_carte_sonore=1\r\n") << "SonSB" << true
            << "Son_Carte_Sonore=1";
    }
    void values()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, property);
        QFETCH(bool, value);
        QFETCH(QString, written);
        env->WriteSettings(file);
        TSDIAppForm* w = env->Open();
        // The values are copied out before the close, because a successful close leaves w->chrono
        // null. at() throws on an unknown name, so a mistyped row cannot pass unnoticed.
        const std::map<QString, bool> read{{"SonHP", w->chrono->SonHP},
                                           {"SonSB", w->chrono->SonSB},
                                           {"SonContinu", w->chrono->SonContinu},
                                           {"RepetMinut", w->chrono->RepetMinut}};
        QCOMPARE(read.at(property), value);
        QVERIFY(CloseWindow(w));
        const QStringList lines = Lines(env->ReadSettings());
        QVERIFY2(lines.contains(written), qPrintable(lines.join(u' ')));
        // Two section lines and four keys. A file of one key comes back complete, and a section or
        // key first spelled in another case is not left beside its rewritten form.
        QCOMPARE(lines.size(), 6);
    }

    // Other keys of the program's sections go; other sections stay as they were.
    void otherKeysAndSections()
    {
        env->WriteSettings(
            "[Autre]\nGarde=oui\n\n[Preferences]\nSon_HP_Ancien=1\nSon_Continu=1\n"
            "[Minuterie]\nDuree=10\nRepetMinuterie=1\n");
        TSDIAppForm* w = env->Open();
        QVERIFY(w->chrono->SonContinu);
        QVERIFY(w->chrono->RepetMinut);
        // Differs from what was read, so the line expected below can only come from the value in
        // memory at the close.
        w->chrono->SonSB = true;
        QVERIFY(CloseWindow(w));
        const QStringList lines = Lines(env->ReadSettings());
        QCOMPARE(lines.mid(0, 2), (QStringList{"[Autre]", "Garde=oui"}));
        QCOMPARE(lines.mid(2),
                 (QStringList{"[Preferences]", "Son_Haut-Parleur=1", "Son_Carte_Sonore=1",
                              "Son_Continu=1", "[Minuterie]", "RepetMinuterie=1"}));
    }

    void foundWhateverItsCase()
    {
        env->WriteSettings("[Preferences]\nSon_Carte_Sonore=1\n", QStringLiteral("TOCALIS.INI"));
        TSDIAppForm* w = env->Open();
        QVERIFY(w->chrono->SonSB);
        QCOMPARE(QFileInfo(w->CheminDesReglages()).fileName(), QStringLiteral("TOCALIS.INI"));
        QVERIFY(CloseWindow(w));
        QCOMPARE(QDir(env->SettingsDir()).entryList(QDir::Files),
                 QStringList{QStringLiteral("TOCALIS.INI")});
        QVERIFY(Lines(env->ReadSettings(QStringLiteral("TOCALIS.INI")))
                    .contains(QStringLiteral("Son_Carte_Sonore=1")));
    }

    // Two files whose names differ only by case: the one named as the program asks, read
    // and written every time; the other left as it is.
    void twoFilesDifferingByCase()
    {
        const QByteArray set = "[Preferences]\nSon_Continu=1\n";
        env->WriteSettings(set, kSetName);
        env->WriteSettings("[Preferences]\nSon_Carte_Sonore=1\n");
        for (int run = 0; run < 2; ++run) {
            TSDIAppForm* w = env->Open();
            QVERIFY(w->chrono->SonSB);
            QVERIFY(!w->chrono->SonContinu);
            w->chrono->RepetMinut = true;
            QVERIFY(CloseWindow(w));
            QVERIFY(Lines(env->ReadSettings()).contains(QStringLiteral("RepetMinuterie=1")));
            QCOMPARE(env->ReadSettings(kSetName), set);
        }
    }

    // A file that is not text (NUL bytes, UTF-32, UTF-16 without its mark or broken, random
    // bytes) never keeps the user from quitting: the close writes the settings after its
    // lines, which keep their bytes, and the next run reads them.
    void fileThatIsNotText_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addRow("NUL byte") << QByteArray("[Autre]\nx=\0\n", 12);
        QTest::addRow("UTF-32 with its mark") << QByteArray("\xFF\xFE\0\0[\0\0\0", 8);
        QTest::addRow("UTF-16 without its mark") << QByteArray("[\0A\0]\0\n\0", 8);
        QTest::addRow("UTF-16 of an odd length") << QByteArray("\xFF\xFE[\0A\0]", 7);
        QTest::addRow("UTF-16 with half a character") << QByteArray("\xFF\xFE[\0\x00\xD8]\0", 8);
        QByteArray random;
        quint32 x = 7;
        for (int i = 0; i < 2048; ++i) {
            x = x * 1664525u + 1013904223u;
            random += char(x >> 24);
        }
        QTest::addRow("random bytes") << random;
    }
    void fileThatIsNotText()
    {
        QFETCH(QByteArray, bytes);
        env->WriteSettings(bytes);
        TSDIAppForm* w = env->Open();
        QVERIFY(w->chrono->SonHP && !w->chrono->SonContinu);
        w->chrono->SonHP = false;
        w->chrono->SonContinu = true;
        QVERIFY(CloseWindow(w));
        QCOMPARE(int(env->boxes.size()), 1);
        QVERIFY(env->ReadSettings().startsWith(bytes));
        w = env->Open();
        QVERIFY(!w->chrono->SonHP && w->chrono->SonContinu);
        QVERIFY(CloseWindow(w));
        QVERIFY(env->ReadSettings().startsWith(bytes));
    }

    // Something that is not a file in its place: read as no file, without waiting for a
    // writer; the close cannot write it, says so and is abandoned.
    void notAFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addRow("FIFO") << "fifo";
        QTest::addRow("directory") << "directory";
    }
    void notAFile()
    {
        QFETCH(QString, kind);
        const QString path = env->SettingsFile();
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            QVERIFY(QDir().mkpath(path));
        TSDIAppForm* w = env->Open();
        QVERIFY(w->chrono->SonHP && !w->chrono->SonContinu);
        QVERIFY(!CloseWindow(w));
        QCOMPARE(int(env->boxes.size()), 2);
        QCOMPARE(env->boxes[1].text,
                 QStringLiteral("Ne peut écrire dans %1.").arg(QFileInfo(path).absoluteFilePath()));
        QVERIFY(w->isVisible() && w->chrono->IsTicking());
    }

    // The user's own link to a file of the user's (a dotfile tree): read, and written
    // through at the close; the link stays.
    void ownLinkIsFollowed()
    {
        QTemporaryDir dotfiles;
        const QString target = dotfiles.filePath("tocalis.ini");
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Autre]\nGarde=1\n[Preferences]\nSon_Continu=1\n");
        f.close();
        QVERIFY(QFile::link(target, env->SettingsFile()));
        TSDIAppForm* w = env->Open();
        QVERIFY(w->chrono->SonContinu);
        w->chrono->RepetMinut = true;
        QVERIFY(CloseWindow(w));
        QCOMPARE(QFileInfo(env->SettingsFile()).symLinkTarget(), target);
        QFile written(target);
        QVERIFY(written.open(QIODevice::ReadOnly));
        const QStringList lines = Lines(written.readAll());
        QCOMPARE(lines.mid(0, 3), (QStringList{"[Autre]", "Garde=1", "[Preferences]"}));
        QVERIFY(lines.contains(QStringLiteral("RepetMinuterie=1")));
        QCOMPARE(QDir(env->SettingsDir()).entryList(QDir::Files | QDir::Hidden | QDir::System),
                 QStringList{QStringLiteral("Tocalis.ini")});
    }

    // A file that cannot be written: the error box, and the program goes on; the next
    // close asks again and, the file writable again, succeeds.
    void readOnlyFile()
    {
        env->WriteSettings("[Preferences]\nSon_Continu=1\n");
        const QByteArray path = QFile::encodeName(env->SettingsFile());
        // Permission bits do not bind root, so this test relies on running as an ordinary user.
        QCOMPARE(::chmod(path.constData(), 0444), 0);
        TSDIAppForm* w = env->Open();
        QVERIFY(!CloseWindow(w));
        // First the question, accepted by the default answer, then the error: the write is tried
        // only after the user has agreed.
        QCOMPARE(int(env->boxes.size()), 2);
        QCOMPARE(env->boxes[0].text, kQuestion);
        const platform::MessageBoxRecord& error = env->boxes[1];
        QCOMPARE(error.caption, QStringLiteral("Tocalis"));
        QCOMPARE(error.type, platform::TMsgDlgType::mtError);
        QCOMPARE(error.text, QStringLiteral("Ne peut écrire dans %1.")
                                 .arg(QFileInfo(env->SettingsFile()).absoluteFilePath()));
        QCOMPARE(error.buttons, QStringList{QStringLiteral("&OK")});
        QVERIFY(w->isVisible());
        // The failed write must come before the window gives up its objects, or there would be
        // nothing left to go on with.
        QVERIFY(w->chrono && w->StringGrid1 && w->Timer1);
        QVERIFY(w->chrono->IsTicking());
        QVERIFY(w->Timer1->IsTicking());
        QCOMPARE(Lines(env->ReadSettings()),
                 (QStringList{"[Preferences]", "Son_Continu=1"}));  // untouched

        Click(w->StartStopBtn);  // still running
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStart);
        QCOMPARE(::chmod(path.constData(), 0644), 0);
        // The records add up over the test; cleared here, the count of 1 belongs to the second
        // close alone.
        env->boxes.clear();
        QVERIFY(CloseWindow(w));
        QCOMPARE(int(env->boxes.size()), 1);
        QCOMPARE(env->boxes[0].text, kQuestion);
        QVERIFY(!w->isVisible());
        QVERIFY(!w->chrono && !w->StringGrid1 && !w->Timer1);
        QVERIFY(Lines(env->ReadSettings()).contains(QStringLiteral("Son_Continu=1")));
    }

    void closeQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addRow("&Non") << int(platform::mrNo);
        QTest::addRow("closed by its title bar") << int(platform::mrCancel);
    }
    void closeQuestion()
    {
        QFETCH(int, answer);
        TSDIAppForm* w = env->Open();
        Click(w->StartStopBtn);
        env->clock.Advance(300);
        Click(w->TInterBtn);
        const QString row = Row(w, 1);
        env->answer = answer;
        QVERIFY(!CloseWindow(w));
        QCOMPARE(int(env->boxes.size()), 1);
        QCOMPARE(env->boxes[0].caption, QStringLiteral("Information"));
        QCOMPARE(env->boxes[0].text, kQuestion);
        QCOMPARE(env->boxes[0].type, platform::TMsgDlgType::mtInformation);
        QCOMPARE(env->boxes[0].buttons, (QStringList{"&Non", "&OK"}));
        QVERIFY(w->isVisible());
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStart);
        QVERIFY(w->chrono->IsTicking());
        QCOMPARE(int(w->NbLignes), 1);
        QCOMPARE(Row(w, 1), row);
        QCOMPARE(QDir(env->SettingsDir()).entryList(QDir::Files), QStringList());
        env->clock.Advance(100);
        Tick(w);
        Tick(w);
        QCOMPARE(w->LabelHeure1->Sec(), QStringLiteral("04"));
    }

    // The menu's "&Quitter" asks the same question.
    void quitMenu()
    {
        TSDIAppForm* w = env->Open();
        env->answer = platform::mrNo;
        w->FileMenu->trigger();
        QCOMPARE(int(env->boxes.size()), 1);
        QVERIFY(w->isVisible());
        env->answer = platform::mrOk;
        w->FileMenu->trigger();
        QVERIFY(!w->isVisible());
        QVERIFY(QFile::exists(env->SettingsFile(kSetName)));
    }

    // The alarm is off after a restart, whatever it was.
    void alarmOffAtStart()
    {
        TSDIAppForm* w = env->Open();
        w->chrono->ActiveAlarm = true;
        w->LabelAl->show();
        QVERIFY(CloseWindow(w));
        // Same Env, so this second window reads the file the first one wrote, which has no key for
        // the alarm.
        w = env->Open();
        QVERIFY(!w->chrono->ActiveAlarm);
        QVERIFY(!w->LabelAl->isVisible());
    }

    // The desktop session ends and the user can answer: the close question; No keeps the
    // session and the program going, OK writes the settings at once, and the close that
    // ends the session then asks nothing.
    void sessionEndAsks_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("goesOn");
        QTest::addRow("&OK") << int(platform::mrOk) << true;
        QTest::addRow("&Non") << int(platform::mrNo) << false;
    }
    void sessionEndAsks()
    {
        QFETCH(int, answer);
        QFETCH(bool, goesOn);
        env->WriteSettings("[Autre]\nx=1\n[Preferences]\nVieux=1\n");
        TSDIAppForm* w = env->Open();
        // The handlers capture the bare window pointer. As a local object they go when the test
        // function returns, before cleanup() drops env.
        const platform::ScopedSessionEndHandlers handlers(
            {[w] { return w->QueryEndSession(); }, [w] { w->EndSession(); }});
        // Set in memory only, so Son_Continu=1 reaches the file only if the session's end writes
        // it. Vieux=1 is the opposite mark: a write drops it, so it survives only in an untouched
        // file.
        w->chrono->SonContinu = true;
        env->answer = answer;
        QCOMPARE(platform::SessionEnding(true), goesOn);
        QCOMPARE(int(env->boxes.size()), 1);
        QCOMPARE(env->boxes[0].text, kQuestion);
        // Holds for both answers: agreeing saves the settings but does not yet close the window or
        // stop its timer.
        QVERIFY(w->isVisible() && w->chrono && w->chrono->IsTicking());
        const QStringList lines = Lines(env->ReadSettings());
        QCOMPARE(lines.contains(QStringLiteral("Son_Continu=1")), goesOn);
        QCOMPARE(lines.contains(QStringLiteral("Vieux=1")), !goesOn);
        QCOMPARE(lines.mid(0, 2), (QStringList{"[Autre]", "x=1"}));
        env->boxes.clear();
        env->answer = platform::mrNo;  // a question now would keep the window open
        // After OK the close succeeds with no box; after No it asks again, gets mrNo and is
        // refused, with one box. So goesOn predicts both the result and the count.
        QCOMPARE(CloseWindow(w), goesOn);
        QCOMPARE(int(env->boxes.size()), goesOn ? 0 : 1);
    }

    // Nobody can answer (the session allows no interaction, or a terminate request): no
    // question, the settings written as a confirmed close writes them, no sound left.
    void sessionEndWithoutAnswer()
    {
        env->WriteSettings("[Preferences]\nVieux=1\n");
        TSDIAppForm* w = env->Open();
        const platform::ScopedSessionEndHandlers handlers(
            {[w] { return w->QueryEndSession(); }, [w] { w->EndSession(); }});
        w->chrono->RepetMinut = true;
        // A running count, possibly above zero once the window is open, so only its increase says
        // that the sound queue was cleared here.
        const int clears = env->beeps.clears;
        QVERIFY(platform::SessionEnding(false));
        QVERIFY(env->boxes.empty());
        QVERIFY(env->beeps.clears > clears);
        QStringList expected = kDefaultFile;
        expected.last() = QStringLiteral("RepetMinuterie=1");
        QCOMPARE(Lines(env->ReadSettings()), expected);
        QVERIFY(CloseWindow(w));
        QVERIFY(env->boxes.empty());
    }

    // A file that cannot be written at the session's end: the error box, and the session
    // is kept, as a close is abandoned; nobody there to answer: the old file stays whole.
    void sessionEndReadOnlyFile()
    {
        env->WriteSettings("[Preferences]\nSon_Continu=1\n");
        QCOMPARE(::chmod(QFile::encodeName(env->SettingsFile()).constData(), 0444), 0);
        TSDIAppForm* w = env->Open();
        const platform::ScopedSessionEndHandlers handlers(
            {[w] { return w->QueryEndSession(); }, [w] { w->EndSession(); }});
        QVERIFY(!platform::SessionEnding(true));
        QCOMPARE(int(env->boxes.size()), 2);
        QCOMPARE(env->boxes[1].type, platform::TMsgDlgType::mtError);
        const CriticalMessages messages("tocalis.mainwin");
        QVERIFY(platform::SessionEnding(false));
        QCOMPARE(int(env->boxes.size()), 2);
        QCOMPARE(env->ReadSettings(), QByteArray("[Preferences]\nSon_Continu=1\n"));
        // Said in the window's category, which shows critical messages by default.
        QCOMPARE(messages.texts.size(), 1);
    }

    // Once closed, nothing ticks and every handler and the layout cope with the objects
    // gone; a second close neither asks nor writes.
    void afterClose()
    {
        TSDIAppForm* w = env->Open();
        QVERIFY(CloseWindow(w));
        const int clears = env->beeps.clears;
        QVERIFY(clears >= 1);  // the ringing was silenced
        env->boxes.clear();
        QVERIFY(QFile::remove(env->SettingsFile(kSetName)));
        w->show();
        for (QWidget* b : {static_cast<QWidget*>(w->ChronoBtn), static_cast<QWidget*>(w->MinutBtn),
                           static_cast<QWidget*>(w->StartStopBtn)})
            Click(b);
        for (Qt::Key k : {Qt::Key_Return, Qt::Key_Space, Qt::Key_Backspace, Qt::Key_End})
            QTest::keyClick(w, k);
        w->TInterBtnClick(w);
        w->AZeroBtnClick(w);
        w->chronoTimer(w);
        w->Timer1Timer(w);
        w->MajTableau();
        w->MajBoutons();
        w->LitMinuterie();
        w->Copier1->trigger();
        w->CopierNombre1->trigger();
        w->SetBounds(10, 10, 500, 10);
        DragTo(w, 300, 300);
        QCOMPARE(w->TailleExterieure(), QSize(300, 150));
        QVERIFY(CloseWindow(w));
        QVERIFY(env->boxes.empty());
        QCOMPARE(QDir(env->SettingsDir()).entryList(QDir::Files), QStringList());
    }
};

// The test class is defined in this .cpp and not in a header, so the code moc generates for
// Q_OBJECT has to be included after it.
QTEST_MAIN(TestSettings)
#include "tst_mainwin_settings.moc"
