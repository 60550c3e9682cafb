// The installer's dialogue driven through its buttons: welcome, the space check, a new
// installation, a reinstallation, an uninstall, the disk prompt and the cancels.
#include "installetest.h"

#include "platform/dos/dosfiles.h"

using namespace installe_tests;

class TestFlow : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TForm1* w = nullptr;

    void VerifyWelcome()
    {
        QVERIFY(w->ButtonContinuer->isVisible());
        QVERIFY(w->DriveComboBox1->isEnabled());
        QVERIFY(!w->ButtonInstaller->isVisible());
        QVERIFY(!w->ButtonDesinstaller->isVisible());
        QVERIFY(w->ButtonAnnuler->isVisible());
        QCOMPARE(w->InstallFait->text(),
                 "Bienvenue ! choisissez le lecteur de destination et continuez");
    }
    void VerifyInstalled()
    {
        for (const auto& [name, size] : Set())
            QCOMPARE(Env::Read(env->c + "/TOCALIS/" + name), Env::Read(env->a + "/" + name));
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

    void creation()
    {
        QCOMPARE(w->windowTitle(), "Installation");
        QCOMPARE(w->geometry(), QRect(199, 149, 435, 300));
        QCOMPARE(w->DisqueSource, "A:");
        QCOMPARE(w->DisqueCible, "C:\\");
        QCOMPARE(w->DriveComboBox1->Drive(), QChar('C'));
        QVERIFY(w->DriveComboBox1->currentText().startsWith("C:"));
        QCOMPARE(w->InstallDisque->text(), "sur le disque : ");
        QCOMPARE(w->Repertoire, "TOCALIS");
        QCOMPARE(w->NbDisquettes, 1);
        QCOMPARE(w->NbFichiers[1], 6);
        for (int i = 0; i < 6; ++i)
            QCOMPARE(w->NomsFichiers[1][i + 1], Set()[i].first);
        QCOMPARE(w->Gauge1->Progress(), 0);
        QCOMPARE(w->TailleTotale(), 800);
        VerifyWelcome();
        QVERIFY(env->boxes.empty());
    }

    void tabOrder()
    {
        QList<QWidget*> expected = {w->ButtonInstaller, w->ButtonAnnuler,      w->InstallFait,
                                    w->EditFichier,     w->ButtonDesinstaller, w->DriveComboBox1,
                                    w->InstallDisque,   w->ButtonContinuer};
        for (int i = 1; i < expected.size(); ++i)
            QCOMPARE(expected[i - 1]->nextInFocusChain(), expected[i]);
    }

    void cancelAtWelcome()
    {
        Env::Click(w->ButtonAnnuler);
        QCOMPARE(env->Texts(), QStringList{kInterrompue});
        QCOMPARE(env->boxes[0].caption, "Information");
        QVERIFY(w->Termine());
        QVERIFY(!w->isVisible());
    }

    void newInstallation()
    {
        Env::Click(w->ButtonContinuer);
        QVERIFY(!w->ButtonContinuer->isVisible());
        QVERIFY(!w->DriveComboBox1->isEnabled());
        QVERIFY(w->ButtonInstaller->isVisible());
        QCOMPARE(w->ButtonInstaller->text(), "Installer");
        QVERIFY(!w->ButtonDesinstaller->isVisible());
        QVERIFY(!w->Reinstallation);
        QVERIFY(!QFileInfo::exists(env->c + "/TOCALIS"));  // made and removed again
        QVERIFY(w->TexteEspaceLibre.endsWith(" Kbytes libres."));
        QVERIFY(env->boxes.empty());

        Env::Click(w->ButtonInstaller);
        VerifyInstalled();
        QCOMPARE(env->Texts(), QStringList{kFini});
        QCOMPARE(env->boxes[0].caption, "Information");
        QCOMPARE(env->Commands(),
                 (QStringList{"[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                              "[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]\r\n",
                              "[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]\r\n"}));
        QCOMPARE(w->EditFichier->text(), "");
        QCOMPARE(w->InstallFait->text(), "Install crée le groupe Tocalis");
        QCOMPARE(w->Gauge1->Progress(), 100);
        QVERIFY(!w->ButtonAnnuler->isEnabled());
        QVERIFY(w->Termine());
        QVERIFY(!w->isVisible());
        // The program file keeps its execute bits.
        QVERIFY(QFileInfo(env->c + "/TOCALIS/TOCALIS.EXE").isExecutable());
    }

    void secondRunFindsTheInstallation()
    {
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        QVERIFY(w->Reinstallation);
        QCOMPARE(w->ButtonInstaller->text(), "Réinstaller");
        QVERIFY(w->ButtonDesinstaller->isVisible());
        QCOMPARE(w->ButtonDesinstaller->text(), "Désinstaller");
    }

    void reinstallation()
    {
        QDir().mkpath(env->c + "/TOCALIS");
        Env::Write(env->c + "/TOCALIS/TOCALIS.EXE", "old");
        Env::Click(w->ButtonContinuer);
        QVERIFY(w->Reinstallation);
        Env::Click(w->ButtonInstaller);
        VerifyInstalled();
        QCOMPARE(env->Texts(), QStringList{kFini});
        QCOMPARE(env->Commands(),
                 (QStringList{"[DeleteGroup(TOCALIS)]\r\n", "[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                              "[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]\r\n",
                              "[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]\r\n"}));
    }

    // A file of that name is taken for an installation; making the directory then fails.
    void directoryCannotBeMade()
    {
        Env::Click(w->ButtonContinuer);
        Env::Write(env->c + "/TOCALIS", "a file");
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{"impossible de créer le répertoire de l'application"});
        QCOMPARE(env->boxes[0].caption, "Avertissement");
        QVERIFY(env->progman->commands.isEmpty());
        QVERIFY(w->Termine());
    }

    void uninstall()
    {
        QDir().mkpath(env->c + "/TOCALIS");
        for (const auto& [name, size] : Set())
            Env::Write(env->c + "/TOCALIS/" + name, "x");
        Env::Write(env->c + "/TOCALIS/TOCALIS.OPT", "ro");
        QVERIFY(platform::dos::SetAttributes("C:\\TOCALIS\\TOCALIS.OPT", 0x21).Ok());
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QVERIFY(!w->ButtonInstaller->isVisible());
        QVERIFY(!QFileInfo::exists(env->c + "/TOCALIS"));
        QCOMPARE(env->Commands(), QStringList{"[DeleteGroup(TOCALIS)]\r\n"});
        QCOMPARE(env->Texts(), QStringList{"La désinstallation est maintenant terminée !"});
        QVERIFY(!w->ButtonAnnuler->isEnabled());
        QVERIFY(w->Termine());
    }

    void uninstallFailures_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<bool>("progmanUp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("directoryStays");
        QTest::addColumn<int>("commands");
        QTest::addRow("only . and ..")
            << QStringList{} << QStringList{} << true << kRepertoire << true << 0;
        QTest::addRow("subdirectory last")
            << QStringList{"TOCALIS.EXE"} << QStringList{"ZZZ"} << true << kRepertoire << true << 0;
        // Its files are gone but the directory stays: told, and the group is kept.
        QTest::addRow("subdirectory first")
            << QStringList{"TOCALIS.EXE"} << QStringList{"AAA"} << true << kRepertoire << true << 0;
        QTest::addRow("no Program Manager") << QStringList{"TOCALIS.EXE"} << QStringList{} << false
                                            << "impossible de supprimer le groupe" << false << 0;
    }
    void uninstallFailures()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, dirs);
        QFETCH(bool, progmanUp);
        QFETCH(QString, message);
        QFETCH(bool, directoryStays);
        QFETCH(int, commands);
        const QString dir = env->c + "/TOCALIS";
        QDir().mkpath(dir);
        for (const QString& f : files)
            Env::Write(dir + "/" + f, "x");
        for (const QString& d : dirs)
            QDir().mkpath(dir + "/" + d);
        env->progman->open = progmanUp;
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QCOMPARE(env->Texts(), QStringList{message});
        QCOMPARE(env->boxes[0].caption, "Avertissement");
        QCOMPARE(QFileInfo::exists(dir), directoryStays);
        QCOMPARE(env->progman->commands.size(), commands);
        QVERIFY(w->ButtonAnnuler->isEnabled());
        QVERIFY(w->Termine());
    }

    void space_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("exactly the total") << qint64(800) << false;
        QTest::addRow("one byte more") << qint64(801) << true;
        QTest::addRow("invalid drive") << qint64(-1) << false;
        QTest::addRow("nothing free") << qint64(0) << false;
        QTest::addRow("3 GiB, past 32 bits") << (qint64(3) << 30) << true;
        QTest::addRow("4 GiB + 100, low word small") << ((qint64(1) << 32) + 100) << true;
    }
    void space()
    {
        QFETCH(qint64, free);
        QFETCH(bool, accepted);
        QList<int> asked;
        w->EspaceLibre = [&](std::uint8_t drive) {
            asked << drive;
            return free;
        };
        Env::Click(w->ButtonContinuer);
        QCOMPARE(asked, (QList<int>{3, 3}));  // C:
        QCOMPARE(w->TexteEspaceLibre, QString::number(free / 1024) + " Kbytes libres.");
        if (accepted) {
            QVERIFY(env->boxes.empty());
            QVERIFY(w->ButtonInstaller->isVisible());
            QVERIFY(!w->ButtonContinuer->isVisible());
        } else {
            QCOMPARE(env->Texts(), QStringList{kPasDePlace});
            QCOMPARE(env->boxes[0].caption, "Avertissement");
            VerifyWelcome();
        }
    }

    // Refused, another drive chosen, Continue again: the total is measured again.
    void refusedThenAnotherDrive()
    {
        w->EspaceLibre = [](std::uint8_t drive) { return drive == 3 ? qint64(10) : qint64(1e9); };
        Env::Click(w->ButtonContinuer);
        QCOMPARE(env->Texts(), QStringList{kPasDePlace});
        Env::Write(env->a + "/TOCALIS.DOC", QByteArray(1000, 'd'));
        QVERIFY(w->DriveComboBox1->SetDrive('a'));
        QCOMPARE(w->DisqueCible, "A:\\");
        Env::Click(w->ButtonContinuer);
        QCOMPARE(w->TailleAInstaller, 1700);
        QCOMPARE(env->boxes.size(), size_t(1));
        QVERIFY(w->ButtonInstaller->isVisible());
    }

    // The real free space, in 64 bits: a drive with more than 2 GiB free is accepted.
    void realFreeSpace()
    {
        const qint64 free = platform::dos::DiskFree(3);
        if (free <= (qint64(1) << 31))
            QSKIP("the temporary directory's file system has less than 2 GiB free");
        Env::Click(w->ButtonContinuer);
        QVERIFY(env->boxes.empty());
        QVERIFY(w->ButtonInstaller->isVisible());
    }

    void diskPrompt_data()
    {
        QTest::addColumn<int>("okPresses");
        QTest::addColumn<bool>("cancel");
        QTest::addRow("inserted after two prompts") << 2 << false;
        QTest::addRow("cancelled at the third") << 2 << true;
        QTest::addRow("cancelled at once") << 0 << true;
    }
    void diskPrompt()
    {
        QFETCH(int, okPresses);
        QFETCH(bool, cancel);
        QFile::rename(env->a + "/TOCALIS.EXE", env->tmp.path() + "/TOCALIS.EXE");
        int prompts = 0;
        env->answer = [&](const MessageBoxRecord& box) {
            if (box.text != kDisquette1)
                return int(platform::mrOk);
            [&] {
                QCOMPARE(box.caption, "Avertissement");
                QCOMPARE(box.buttons, (QStringList{"&OK", "&Annuler"}));
            }();
            if (++prompts <= okPresses)
                return int(platform::mrOk);
            if (cancel)
                return int(platform::mrCancel);
            QFile::rename(env->tmp.path() + "/TOCALIS.EXE", env->a + "/TOCALIS.EXE");
            return int(platform::mrOk);
        };
        Env::Click(w->ButtonContinuer);
        QCOMPARE(w->TailleAInstaller, 699);  // the missing file counts −1
        Env::Click(w->ButtonInstaller);
        QCOMPARE(prompts, okPresses + 1);
        QVERIFY(w->Termine());
        if (cancel) {
            QStringList expected(okPresses + 1, kDisquette1);
            expected << kInterrompue;
            QCOMPARE(env->Texts(), expected);
            QVERIFY(env->progman->commands.isEmpty());
            QVERIFY(QFileInfo(env->c + "/TOCALIS").isDir());  // made, left in place
            QVERIFY(QDir(env->c + "/TOCALIS").isEmpty());
        } else {
            QCOMPARE(env->Texts().last(), kFini);
            VerifyInstalled();
        }
    }

    // Started from a drive without the files: the total is negative, so the space check
    // passes, and the copy pass asks for the disk until Cancel.
    void startedFromAnotherDrive()
    {
        env.reset();
        env = std::make_unique<Env>();
        QDir().mkpath(env->c + "/work");
        env->Floppy(env->c + "/work");
        w = env->Open();
        QCOMPARE(w->DisqueSource, "C:");
        w->EspaceLibre = [](std::uint8_t) { return qint64(0); };
        Env::Click(w->ButtonContinuer);
        QCOMPARE(w->TailleAInstaller, -6);
        QVERIFY(env->boxes.empty());
        env->answer = [](const MessageBoxRecord& box) {
            return int(box.text == kDisquette1 ? platform::mrCancel : platform::mrOk);
        };
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), (QStringList{kDisquette1, kInterrompue}));
    }
};

QTEST_MAIN(TestFlow)
#include "tst_installe_flow.moc"
