// The copy pass and the group commands: the status texts, the gauge, the .OPT rule, the
// failed copies, the command texts and their result codes; and screenshots of the window.
#include "installetest.h"

#include "installer/fichiers.h"
#include "platform/dos/dosfiles.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace installe_tests;

class TestCopie : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TForm1* w = nullptr;

    void Install()
    {
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    // What the user sees, in order: the two status texts, each file name with the gauge as
    // it stands when the name appears, then the empty line and the group text.
    void statusAndGauge()
    {
        QStringList status;
        connect(w->InstallFait, &QLineEdit::textChanged, [&](const QString& t) { status << t; });
        QList<QPair<QString, int>> seen;
        connect(w->EditFichier, &QLineEdit::textChanged, [&](const QString& t) {
            seen.append({t, w->Gauge1->Progress()});
        });
        Install();
        QCOMPARE(status.size(), 3);
        QVERIFY(status[0].startsWith(w->TexteEspaceLibre + " ;  total à installer: 800"));
        QCOMPARE(status[1],
                 "Install copie, du disque A: vers le répertoire C:\\TOCALIS, le fichier :");
        QCOMPARE(status[2], "Install crée le groupe Tocalis");
        // 100 bytes of 800 at a time: 12.5 % rounds to 12, 37.5 % to 38, 62.5 % to 62.
        const QList<QPair<QString, int>> expected = {{"TOCALIS.EXE", 1},
                                                     {"TOCALIHP.HLP", 12},
                                                     {"TOCALIS.INI", 25},
                                                     {"TOCALIS.DOC", 38},
                                                     {"MINUT.WAV", 50},
                                                     {"REVEIL.WAV", 62},
                                                     {"", 100}};
        QCOMPARE(seen, expected);
        QCOMPARE(env->Texts(), QStringList{kFini});
    }

    // A set of two disks in the one drive. Disk 2 is asked for, then recognised by its own
    // first file (the drive still holds disk 1 when the prompt is answered the first time);
    // its count starts again at 0 and the total is measured again from disk 1's list (which
    // grew meanwhile).
    void twoDisks()
    {
        w->NbDisquettes = 2;
        w->NbFichiers[2] = 2;
        w->NomsFichiers[2][1] = "DISK2.DAT";
        w->NomsFichiers[2][2] = "EXTRA.TXT";
        const QString disk2 = QStringLiteral("introduisez la disquette n° 2 et validez");
        QStringList asked;
        env->answer = [&](const MessageBoxRecord& box) {
            asked << box.caption + ": " + box.text;
            if (box.text == disk2 && box.buttons.size() == 2) {
                for (const auto& [name, size] : Set())
                    QFile::remove(env->a + "/" + name);
                Env::Write(env->a + "/DISK2.DAT", QByteArray(450, '2'));
                Env::Write(env->a + "/EXTRA.TXT", QByteArray(450, 'x'));
            }
            return int(platform::mrOk);
        };
        QStringList status;
        connect(w->InstallFait, &QLineEdit::textChanged, [&](const QString& t) { status << t; });
        QList<QPair<QString, int>> seen;
        connect(w->EditFichier, &QLineEdit::textChanged, [&](const QString& t) {
            seen.append({t, w->Gauge1->Progress()});
            if (t == "REVEIL.WAV")
                Env::Write(env->a + "/TOCALIS.DOC", QByteArray(200, 'd'));
        });
        Install();
        QCOMPARE(asked, (QStringList{"Information: " + disk2, "Avertissement: " + disk2,
                                     "Information: " + kFini}));
        QCOMPARE(status.size(), 5);
        QVERIFY(status[0].endsWith(" ;  total à installer: 800"));
        QVERIFY(status[2].endsWith(" ;  total à installer: 900"));
        QCOMPARE(status[3], status[1]);
        const QList<QPair<QString, int>> expected = {
            {"TOCALIS.EXE", 1},  {"TOCALIHP.HLP", 12}, {"TOCALIS.INI", 25},
            {"TOCALIS.DOC", 38}, {"MINUT.WAV", 50},    {"REVEIL.WAV", 62},
            {"DISK2.DAT", 1},    {"EXTRA.TXT", 50},    {"", 100}};
        QCOMPARE(seen, expected);
        QCOMPARE(Env::Read(env->c + "/TOCALIS/DISK2.DAT"), QByteArray(450, '2'));
        QCOMPARE(Env::Read(env->c + "/TOCALIS/EXTRA.TXT"), QByteArray(450, 'x'));
        QCOMPARE(Env::Read(env->c + "/TOCALIS/REVEIL.WAV").size(), 300);

        // The uninstall takes the files of both disks.
        env->boxes.clear();
        w = env->Open();
        w->NbDisquettes = 2;
        w->NbFichiers[2] = 2;
        w->NomsFichiers[2][1] = "DISK2.DAT";
        w->NomsFichiers[2][2] = "EXTRA.TXT";
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QCOMPARE(env->Texts(), QStringList{kDesinstalle});
        QVERIFY(!QFileInfo::exists(env->c + "/TOCALIS"));
    }

    void pourcentage_data()
    {
        QTest::addColumn<qint64>("copied");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("percent");
        QTest::addRow("half to even, down") << qint64(1) << qint64(8) << true << 12;
        QTest::addRow("half to even, up") << qint64(3) << qint64(8) << true << 38;
        QTest::addRow("all") << qint64(800) << qint64(800) << true << 100;
        QTest::addRow("total of 0") << qint64(0) << qint64(0) << false << 0;
        // 100 × copied is past 32 bits here.
        QTest::addRow("2 000 000 000 of 2 100 000 000")
            << qint64(2000000000) << qint64(2100000000) << true << 95;
        QTest::addRow("negative total") << qint64(-2) << qint64(-6) << true << 33;
    }
    void pourcentage()
    {
        QFETCH(qint64, copied);
        QFETCH(qint64, total);
        QFETCH(bool, ok);
        QFETCH(int, percent);
        int result = -7;
        QCOMPARE(TForm1::Pourcentage(copied, total, result), ok);
        QCOMPARE(result, ok ? percent : -7);
    }

    // All files empty: a total of 0, the gauge stays at 1 and the pass goes on.
    void emptyFiles()
    {
        for (const auto& [name, size] : Set())
            Env::Write(env->a + "/" + name, QByteArray());
        Install();
        QCOMPARE(w->Gauge1->Progress(), 1);
        QCOMPARE(env->Texts(), QStringList{kFini});
        QCOMPARE(env->progman->commands.size(), 3);
    }

    void optFilesAreReadOnly_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addRow("upper case") << "REGLAGE.OPT";
        QTest::addRow("lower case") << "reglage.opt";
    }
    void optFilesAreReadOnly()
    {
        QFETCH(QString, name);
        Env::Write(env->a + "/" + name, "options");
        w->NbFichiers[1] = 7;
        w->NomsFichiers[1][7] = name;
        Install();
        const auto opt = platform::dos::GetAttributes("C:\\TOCALIS\\" + name);
        QVERIFY(opt.Ok());
        QCOMPARE(opt.Value() & 0x21, 0x21);
        const auto exe = platform::dos::GetAttributes("C:\\TOCALIS\\TOCALIS.INI");
        QVERIFY(exe.Ok());
        QCOMPARE(exe.Value() & 0x01, 0);
        QCOMPARE(env->Texts(), QStringList{kFini});
    }

    // A copy that fails is named to the user, and the end does not claim success.
    void failedCopyIsReported()
    {
        QFile::remove(env->a + "/MINUT.WAV");
        Install();
        QCOMPARE(env->Texts(),
                 (QStringList{"impossible de copier le fichier MINUT.WAV",
                              "L'installation n'est pas complète, fichiers non copiés : "
                              "MINUT.WAV"}));
        QCOMPARE(env->boxes[1].caption, "Avertissement");
        QVERIFY(QFileInfo::exists(env->c + "/TOCALIS/REVEIL.WAV"));  // the others go on
        QCOMPARE(env->progman->commands.size(), 3);
    }

    // INSTALL started from the install directory: every source is its own target. The
    // copies are refused and the files are left whole; the settings are the user's own.
    void startedFromTheInstallDirectory()
    {
        env.reset();
        env = std::make_unique<Env>();
        const QString dir = env->c + "/TOCALIS";
        QDir().mkpath(dir);
        for (const auto& [name, size] : Set())
            QVERIFY(QFile::copy(env->a + "/" + name, dir + "/" + name));
        env->Floppy(dir);
        w = env->Open();
        QCOMPARE(w->DisqueSource, "C:");
        Env::Click(w->ButtonContinuer);
        QVERIFY(w->Reinstallation);
        Env::Click(w->ButtonInstaller);
        for (const auto& [name, size] : Set())
            QCOMPARE(Env::Read(dir + "/" + name), Env::Read(env->a + "/" + name));
        QCOMPARE(env->Texts().size(), 6);
        QCOMPARE(env->Texts().first(), "impossible de copier le fichier TOCALIS.EXE");
        QVERIFY(env->Texts().last().startsWith("L'installation n'est pas complète"));
    }

    void groupFailures_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("code");
        QTest::addRow("no conversation") << false << true << 3;
        QTest::addRow("command not accepted") << true << false << 2;
    }
    void groupFailures()
    {
        QFETCH(bool, open);
        QFETCH(bool, accept);
        QFETCH(int, code);
        env->progman->open = open;
        env->progman->accept = accept;
        QCOMPARE(w->SupprimerGroupe("TOCALIS"), code);
        QVERIFY(env->boxes.empty());  // the delete shows nothing
        Install();
        QCOMPARE(env->Texts(),
                 (QStringList{"Création du groupe impossible.", "Création de l'icône impossible.",
                              "Création de l'icône impossible.", kFini}));
        QCOMPARE(env->progman->openLinks, 0);  // every link opened was closed
    }

    // The delete of the group fails without a box; asked for, the installer's trace says
    // so, and why. Unasked, it prints nothing.
    void groupFailureIsTracedWhenAsked_data()
    {
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("trace");
        QTest::addRow("no conversation")
            << false << R"(no conversation with PROGMAN for "[DeleteGroup(TOCALIS)]")";
        QTest::addRow("command not accepted")
            << true << R"(PROGMAN did not carry out "[DeleteGroup(TOCALIS)]")";
    }
    void groupFailureIsTracedWhenAsked()
    {
        QFETCH(bool, open);
        QFETCH(QString, trace);
        env->progman->open = open;
        env->progman->accept = false;
        if (qEnvironmentVariableIsEmpty("QT_LOGGING_RULES")) {
            QVERIFY(!lcInstaller().isWarningEnabled());
            QTest::failOnWarning(QRegularExpression("PROGMAN"));
            QVERIFY(w->SupprimerGroupe("TOCALIS") != 0);
        }
        QLoggingCategory::setFilterRules(QStringLiteral("tocalis.installer.warning=true"));
        const auto quietAgain = qScopeGuard([] { QLoggingCategory::setFilterRules({}); });
        QTest::ignoreMessage(QtWarningMsg, qPrintable(trace));
        QCOMPARE(w->SupprimerGroupe("TOCALIS"), open ? 2 : 3);
        QVERIFY(env->boxes.empty());
    }

    // Menu entries only for the files copied whole: an entry would open a missing or cut
    // file. No group without an entry.
    void entriesOnlyForCopiedFiles_data()
    {
        QTest::addColumn<QStringList>("blocked");  // names made directories in C:\TOCALIS
        QTest::addColumn<QStringList>("commands");
        const QString del = "[DeleteGroup(TOCALIS)]\r\n",
                      make = "[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                      help = "[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]\r\n",
                      prog = "[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]\r\n";
        QTest::addRow("all copied") << QStringList{} << QStringList{del, make, help, prog};
        QTest::addRow("program not copied")
            << QStringList{"TOCALIS.EXE"} << QStringList{del, make, help};
        QTest::addRow("help not copied")
            << QStringList{"TOCALIHP.HLP"} << QStringList{del, make, prog};
        QTest::addRow("neither") << QStringList{"TOCALIS.EXE", "TOCALIHP.HLP"} << QStringList{del};
        QStringList all;
        for (const auto& [name, size] : Set())
            all << name;
        // Nothing of a new installation: the group stays as it was, whatever it shows.
        QTest::addRow("every copy failed") << all << QStringList{};
    }
    void entriesOnlyForCopiedFiles()
    {
        QFETCH(QStringList, blocked);
        QFETCH(QStringList, commands);
        QDir().mkpath(env->c + "/TOCALIS");
        for (const QString& name : blocked)
            QDir().mkpath(env->c + "/TOCALIS/" + name);
        Install();
        QCOMPARE(env->Commands(), commands);
        QCOMPARE(env->Texts().size(), blocked.size() + 1);
    }

    // Command texts are put together as they stand: a "%1" in a path or a title stays.
    void percentSignsStay()
    {
        QCOMPARE(w->CreerIcone("C:\\A%1B\\X%2.EXE", "T%1"), 0);
        QCOMPARE(w->CreerGroupe("G%1", "N%1"), 0);
        QCOMPARE(w->SupprimerGroupe("N%1"), 0);
        QCOMPARE(env->Commands(),
                 (QStringList{"[AddItem(C:\\A%1B\\X%2.EXE,\"T%1\",,0)]\r\n",
                              "[CreateGroup(N%1,G%1)]\r\n", "[DeleteGroup(N%1)]\r\n"}));
    }

    void emptyKeyArguments()
    {
        QCOMPARE(w->CreerGroupe("TOCALIS", ""), 1);
        QCOMPARE(w->CreerIcone("", "TOCALIS"), 1);
        QCOMPARE(w->SupprimerGroupe(""), 1);
        QVERIFY(env->progman->commands.isEmpty());
        QCOMPARE(env->Texts(), (QStringList{"Création du groupe impossible.",
                                            "Création de l'icône impossible."}));
        QCOMPARE(w->CreerIcone("D:\\X\\Y.EXE", ""), 0);
        QCOMPARE(env->Commands(), QStringList{"[AddItem(D:\\X\\Y.EXE,\"\",,0)]\r\n"});
    }

    void screenshots()
    {
        const QString dir = QStringLiteral(TOCALIS_SCREENSHOT_DIR);
        QDir().mkpath(dir);
        QVERIFY(w->grab().save(dir + "/install_welcome.png"));
        Env::Click(w->ButtonContinuer);
        QVERIFY(w->grab().save(dir + "/install_choice.png"));
        bool saved = false;
        env->answer = [&](const MessageBoxRecord& box) {
            if (box.text == kFini)
                saved = w->grab().save(dir + "/install_done.png");
            return int(platform::mrOk);
        };
        Env::Click(w->ButtonInstaller);
        QVERIFY(saved);
    }
};

QTEST_MAIN(TestCopie)
#include "tst_installe_copie.moc"
