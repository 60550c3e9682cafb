// The installer's dialogue driven through its buttons: welcome, the space check, a new
// installation, a reinstallation, an uninstall, the disk prompt and the cancels.
#include "installetest.h"

#include "platform/dos/dosfiles.h"

#include <sys/stat.h>

using namespace installe_tests;

// The set as the disk holds it: as made, with no file found (each counts -1), or with two
// files of 1.5 GiB (sparse).
enum class Disk { AsMade, Empty, Large };

// Each test, and each data row, gets a fresh set of temporary drives and a newly opened window.
// Tests prepare drive contents through env, replace its hooks (answer for message boxes,
// espaceLibre for free space, progman for the group commands), click the window's buttons, then
// compare the boxes, commands and files left behind. Clicks run the whole step before they return,
// so what the window shows in the middle of a step can only be checked from inside a hook.
class TestFlow : public QObject {
    Q_OBJECT
private:
    // Held by pointer so that a test can drop this environment and build another, as
    // startedFromAnotherDrive does.
    std::unique_ptr<Env> env;
    // Comes from env->Open() and is not deleted here. It must not be used once env is reset, and a
    // test that opens a second window has to reassign it.
    TForm1* w = nullptr;

    // The qualified call is needed: inside the class the plain name finds this member, which takes
    // one argument. A failed check returns from the helper only, so the calling test goes on
    // although it is already marked as failed.
    void VerifyState(State state) { installe_tests::VerifyState(w, state); }
    void VerifyInstalled()
    {
        // Compares contents against drive A: as it is now, not against the sizes in Set(), so a
        // truncated or stale copy is caught.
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
        QCOMPARE(w->frameGeometry(), QRect(199, 149, 435, 300));  // outer, frame included
        // The source is a bare drive, while the target carries its backslash; the tests on other
        // drives expect the same two forms.
        QCOMPARE(w->DisqueSource, "A:");
        QCOMPARE(w->DisqueCible, "C:\\");
        QCOMPARE(w->DriveComboBox1->Drive(), QChar('C'));
        QVERIFY(w->DriveComboBox1->currentText().startsWith("C:"));
        QCOMPARE(w->InstallDisque->text(), "sur le disque : ");
        QCOMPARE(w->Repertoire, "TOCALIS");
        QCOMPARE(w->NbDisquettes, 1);
        QCOMPARE(w->NbFichiers[1], 6);
        // NomsFichiers counts disks and files from 1 while Set() counts from 0: Set()[0] is
        // NomsFichiers[1][1], and Set()[5] is NomsFichiers[1][6].
        for (int i = 0; i < 6; ++i)
            QCOMPARE(w->NomsFichiers[1][i + 1], Set()[i].first);
        QCOMPARE(w->Gauge1->Progress(), 0);
        // The sum of the six files as made. Later totals derive from it: a file of 100 bytes that
        // goes missing gives 800 - 100 - 1 = 699.
        QCOMPARE(w->TailleTotale(), 800);
        VerifyState(State::Welcome);
        QVERIFY(env->boxes.empty());
    }

    // The designed order, less the lines of text, which take no focus.
    void tabOrder()
    {
        const QList<QWidget*> expected = {w->ButtonInstaller, w->ButtonAnnuler,
                                          w->ButtonDesinstaller, w->DriveComboBox1,
                                          w->ButtonContinuer};
        QList<QWidget*> order;
        QWidget* c = w->ButtonInstaller;
        // The focus chain is a ring, so the walk ends when it is back at its start; testing at the
        // bottom lets the first button be counted. Buttons hidden at the welcome step are in the
        // chain too, so the order of all steps is checked at once.
        do {
            if (c->focusPolicy() & Qt::TabFocus)
                order << c;
            c = c->nextInFocusChain();
        } while (c != w->ButtonInstaller);
        QCOMPARE(order, expected);
    }

    void cancelAtWelcome()
    {
        Env::Click(w->ButtonAnnuler);
        QCOMPARE(env->Texts(), QStringList{kInterrompue});
        QCOMPARE(env->boxes[0].caption, "Information");
        QVERIFY(w->Termine());
        QVERIFY(!w->isVisible());
    }

    // A new installation and one over an old copy: the choice offered, what the window shows
    // while it installs, the files, the group commands and the end.
    void installation_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::addRow("new") << false;
        QTest::addRow("over an old copy") << true;
    }
    void installation()
    {
        QFETCH(bool, existing);
        if (existing) {
            QDir().mkpath(env->c + "/TOCALIS");
            Env::Write(env->c + "/TOCALIS/TOCALIS.EXE", "old");
        }
        Env::Click(w->ButtonContinuer);
        VerifyState(existing ? State::ChoiceExisting : State::ChoiceNew);
        QCOMPARE(w->Reinstallation, existing);
        QCOMPARE(QFileInfo::exists(env->c + "/TOCALIS"), existing);  // made and removed again
        QVERIFY(w->TexteEspaceLibre.endsWith(" Kbytes libres."));
        QVERIFY(env->boxes.empty());

        // Stays false unless a box is shown, so one flag proves both that the hook ran and that
        // Cancel was disabled at that moment.
        bool seen = false;
        env->answer = [&](const MessageBoxRecord&) {
            VerifyState(State::Installing);
            seen = !w->ButtonAnnuler->isEnabled();
            return int(platform::mrOk);
        };
        Env::Click(w->ButtonInstaller);
        QVERIFY(seen);  // the end box came, Cancel disabled by then
        VerifyInstalled();
        QCOMPARE(env->Texts(), QStringList{kFini});
        QCOMPARE(env->boxes[0].caption, "Information");
        // The order matters to the comparison: group first, then help file, then program, each
        // command closed by CR LF. Over an old copy the former group is deleted before it is
        // created again.
        QStringList commands = {"[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                                "[AddItem(C:\\TOCALIS\\TOCALIHP.HLP,\"TOCALIHP\",,0)]\r\n",
                                "[AddItem(C:\\TOCALIS\\TOCALIS.EXE,\"TOCALIS\",,0)]\r\n"};
        if (existing)
            commands.prepend("[DeleteGroup(TOCALIS)]\r\n");
        QCOMPARE(env->Commands(), commands);
        QCOMPARE(w->EditFichier->text(), "");
        QCOMPARE(w->InstallFait->text(), "Install crée le groupe Tocalis");
        QCOMPARE(w->Gauge1->Progress(), 100);
        QVERIFY(w->Termine());
        QVERIFY(!w->isVisible());
        // A new program file gets its execute bits.
        if (!existing)
            QVERIFY(QFileInfo(env->c + "/TOCALIS/TOCALIS.EXE").isExecutable());
    }

    void secondRunFindsTheInstallation()
    {
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonInstaller);
        // The same env keeps drive C: as the first run left it; w now points to the second window.
        w = env->Open();
        Env::Click(w->ButtonContinuer);
        QVERIFY(w->Reinstallation);
        VerifyState(State::ChoiceExisting);
    }

    // A file of that name is taken for an installation; making the directory then fails.
    void directoryCannotBeMade()
    {
        Env::Click(w->ButtonContinuer);
        // Written after Continue, so the choice step still found the name free, and the failure
        // comes from the Installer button. The run then ends with one warning and no group
        // command.
        Env::Write(env->c + "/TOCALIS", "a file");
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), QStringList{"impossible de créer le répertoire de l'application"});
        QCOMPARE(env->boxes[0].caption, "Avertissement");
        QVERIFY(env->progman->commands.isEmpty());
        QVERIFY(w->Termine());
    }

    // Read-only, hidden and system files of the set are deleted too: their attributes are
    // cleared first, whatever their extension.
    void uninstall()
    {
        QDir().mkpath(env->c + "/TOCALIS");
        for (const auto& [name, size] : Set())
            Env::Write(env->c + "/TOCALIS/" + name, "x");
        // DOS attribute bits: 0x21 is read-only (0x01) plus archive (0x20), and 0x07 is read-only,
        // hidden and system together.
        QVERIFY(platform::dos::SetAttributes("C:\\TOCALIS\\TOCALIS.INI", 0x21).Ok());
        QVERIFY(platform::dos::SetAttributes("C:\\TOCALIS\\TOCALIS.DOC", 0x07).Ok());
        Env::Click(w->ButtonContinuer);
        bool seen = false;
        env->answer = [&](const MessageBoxRecord&) {
            VerifyState(State::Uninstalling);
            seen = !w->ButtonAnnuler->isEnabled();
            return int(platform::mrOk);
        };
        Env::Click(w->ButtonDesinstaller);
        QVERIFY(seen);
        QVERIFY(!QFileInfo::exists(env->c + "/TOCALIS"));
        QCOMPARE(env->Commands(), QStringList{"[DeleteGroup(TOCALIS)]\r\n"});
        QCOMPARE(env->Texts(), QStringList{"La désinstallation est maintenant terminée !"});
        QVERIFY(!w->ButtonAnnuler->isEnabled());
        QVERIFY(w->Termine());
    }

    // Only the files of the set are deleted; what else the directory holds is the user's,
    // and keeps the directory, and so the group, in place.
    void uninstallKeeps_data()
    {
        QTest::addColumn<QStringList>("userFiles");  // besides the set: name, then mode
        QTest::addColumn<QStringList>("dirs");
        QTest::addColumn<bool>("progmanUp");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("directoryStays");
        QTest::addColumn<int>("commands");
        // ZZZ sorts after the names of the set and AAA before them, so a subdirectory met early in
        // a listing must not stop the deletion of the files.
        QTest::addRow("subdirectory last")
            << QStringList{} << QStringList{"ZZZ"} << true << kRepertoire << true << 0;
        QTest::addRow("subdirectory first")
            << QStringList{} << QStringList{"AAA"} << true << kRepertoire << true << 0;
        QTest::addRow("the user's notes, hidden and read-only files")
            << QStringList{"NOTES.TXT", "644", ".cache", "600", "MES.OPT", "444", "ZZ.INI", "444"}
            << QStringList{} << true << kRepertoire << true << 0;
        // The files and the directory are gone before the group fails, so only the message tells
        // this end from a full uninstall.
        QTest::addRow("no Program Manager") << QStringList{} << QStringList{} << false
                                            << "impossible de supprimer le groupe" << false << 0;
        QTest::addRow("nothing but . and ..")
            << QStringList{} << QStringList{} << true << kDesinstalle << false << 1;
    }
    void uninstallKeeps()
    {
        QFETCH(QStringList, userFiles);
        QFETCH(QStringList, dirs);
        QFETCH(bool, progmanUp);
        QFETCH(QString, message);
        QFETCH(bool, directoryStays);
        QFETCH(int, commands);
        const QString dir = env->c + "/TOCALIS";
        QDir().mkpath(dir);
        // The row is recognised by its tag. If the tag is renamed here or there alone, the set
        // gets written and the empty directory is no longer tested.
        if (QTest::currentDataTag() != QLatin1String("nothing but . and .."))
            for (const auto& [name, size] : Set())
                Env::Write(dir + "/" + name, "x");
        // The list is read in pairs, name then octal mode. The file is written before its mode is
        // set, since 444 would refuse a later write to an ordinary user.
        for (qsizetype i = 0; i < userFiles.size(); i += 2) {
            Env::Write(dir + "/" + userFiles[i], "the user's " + userFiles[i].toUtf8());
            ::chmod(QFile::encodeName(dir + "/" + userFiles[i]).constData(),
                    userFiles[i + 1].toUInt(nullptr, 8));
        }
        // A row with user files must include NOTES.TXT, as this line and the last check name it.
        // The hidden bit has to leave the Unix mode at 644, which is compared below.
        if (!userFiles.isEmpty())
            QVERIFY(platform::dos::SetAttributes("C:\\TOCALIS\\NOTES.TXT", 0x02).Ok());
        for (const QString& d : dirs)
            QDir().mkpath(dir + "/" + d);
        env->progman->open = progmanUp;
        Env::Click(w->ButtonContinuer);
        Env::Click(w->ButtonDesinstaller);
        QCOMPARE(env->Texts(), QStringList{message});
        QCOMPARE(QFileInfo::exists(dir), directoryStays);
        QCOMPARE(env->progman->commands.size(), commands);
        // Cancel ends up disabled only after a complete uninstall; a directory or a group that
        // could not be removed leaves it enabled.
        QCOMPARE(w->ButtonAnnuler->isEnabled(), message != kDesinstalle);
        QVERIFY(w->Termine());
        for (const auto& [name, size] : Set())
            QVERIFY2(!QFileInfo::exists(dir + "/" + name), qPrintable(name));
        // The user's files must keep their contents and their modes: a read-only MES.OPT still
        // reads 444, so attributes are not cleared on files outside the set.
        for (qsizetype i = 0; i < userFiles.size(); i += 2) {
            const QString path = dir + "/" + userFiles[i];
            QCOMPARE(Env::Read(path), "the user's " + userFiles[i].toUtf8());
            QCOMPARE(QString::number(Env::ModeOf(path), 8), userFiles[i + 1]);
        }
        if (!userFiles.isEmpty())
            QCOMPARE(platform::dos::GetAttributes("C:\\TOCALIS\\NOTES.TXT").Value(), 0x02);
    }

    void space_data()
    {
        QTest::addColumn<qint64>("free");
        QTest::addColumn<int>("disk");
        QTest::addColumn<qint64>("total");
        QTest::addColumn<bool>("accepted");
        const int made = int(Disk::AsMade), empty = int(Disk::Empty), large = int(Disk::Large);
        // 1.5 GiB, or 1610612736 bytes. One such file fits a signed 32-bit number, but two do not:
        // 2 * big + 600 = 3221226072 would wrap to -1073741224, and 1000 free bytes would then
        // seem enough. The 600 is the other four files.
        const qint64 big = 3 * (qint64(1) << 29);
        // The free space must exceed the total: 800 against 800 is refused, 801 is accepted.
        QTest::addRow("exactly the total") << qint64(800) << made << qint64(800) << false;
        QTest::addRow("one byte more") << qint64(801) << made << qint64(800) << true;
        QTest::addRow("invalid drive") << qint64(-1) << made << qint64(800) << false;
        QTest::addRow("nothing free") << qint64(0) << made << qint64(800) << false;
        // 3 GiB read as a signed 32-bit number is negative, and the low 32 bits of 4 GiB + 100 are
        // just 100. Both would fall below 800 if the upper half were lost.
        QTest::addRow("3 GiB, past 32 bits") << (qint64(3) << 30) << made << qint64(800) << true;
        QTest::addRow("4 GiB + 100, low word small")
            << ((qint64(1) << 32) + 100) << made << qint64(800) << true;
        QTest::addRow("no file found: negative total passes")
            << qint64(0) << empty << qint64(-6) << true;
        // -1 is greater than -6, so the comparison alone would accept this; an invalid drive has
        // to be refused on its own account.
        QTest::addRow("no file found, invalid drive") << qint64(-1) << empty << qint64(-6) << false;
        QTest::addRow("two files of 1.5 GiB, 1000 bytes free")
            << qint64(1000) << large << 2 * big + 600 << false;
        QTest::addRow("two files of 1.5 GiB, 4 GiB free")
            << (qint64(4) << 30) << large << 2 * big + 600 << true;
    }
    void space()
    {
        QFETCH(qint64, free);
        QFETCH(int, disk);
        QFETCH(qint64, total);
        QFETCH(bool, accepted);
        if (Disk(disk) == Disk::Empty) {
            for (const auto& [name, size] : Set())
                QVERIFY(QFile::remove(env->a + "/" + name));
        } else if (Disk(disk) == Disk::Large) {
            for (const char* name : {"TOCALIS.DOC", "MINUT.WAV"})
                QVERIFY(QFile::resize(env->a + "/" + name, 3 * (qint64(1) << 29)));
        }
        QList<int> asked;
        env->espaceLibre = [&](std::uint8_t drive) {
            asked << drive;
            return free;
        };
        Env::Click(w->ButtonContinuer);
        // One Continue asks for the free space twice, both times for drive 3, counting A: as 1.
        QCOMPARE(asked, (QList<int>{3, 3}));  // C:
        QCOMPARE(qint64(w->TailleAInstaller), total);
        // Integer division drops the remainder, so 801 bytes, and also the -1 of an invalid drive,
        // are shown as 0 Kbytes.
        QCOMPARE(w->TexteEspaceLibre, QString::number(free / 1024) + " Kbytes libres.");
        if (accepted) {
            QVERIFY(env->boxes.empty());
            VerifyState(State::ChoiceNew);
        } else {
            QCOMPARE(env->Texts(), QStringList{kPasDePlace});
            QCOMPARE(env->boxes[0].caption, "Avertissement");
            VerifyState(State::Welcome);
        }
    }

    // Refused, another drive chosen, Continue again: the total is measured again.
    void refusedThenAnotherDrive()
    {
        // Drive C: has 10 bytes free and the others have 1e9, so only the change of drive can turn
        // the refusal into acceptance.
        env->espaceLibre = [](std::uint8_t drive) { return drive == 3 ? qint64(10) : qint64(1e9); };
        Env::Click(w->ButtonContinuer);
        QCOMPARE(env->Texts(), QStringList{kPasDePlace});
        // Changes the set between the two clicks: TOCALIS.DOC grows from 100 to 1000 bytes, and
        // 800 - 100 + 1000 = 1700 shows that the first total was not reused.
        Env::Write(env->a + "/TOCALIS.DOC", QByteArray(1000, 'd'));
        QVERIFY(w->DriveComboBox1->SetDrive('a'));
        QCOMPARE(w->DisqueCible, "A:\\");
        Env::Click(w->ButtonContinuer);
        QCOMPARE(w->TailleAInstaller, 1700);
        // Still the one box of the first refusal; the second Continue added none.
        QCOMPARE(env->boxes.size(), size_t(1));
        QVERIFY(w->ButtonInstaller->isVisible());
    }

    // The real free space, in 64 bits: a drive with more than 2 GiB free is accepted.
    void realFreeSpace()
    {
        const qint64 free = platform::dos::DiskFree(3);
        // Below this limit the amount would also fit a signed 32-bit number, and the test would
        // prove nothing about larger drives.
        if (free <= (qint64(1) << 31))
            QSKIP("the temporary directory's file system has less than 2 GiB free");
        Env::Click(w->ButtonContinuer);
        QVERIFY(env->boxes.empty());
        QVERIFY(w->ButtonInstaller->isVisible());
    }

    void diskPrompt_data()
    {
        // okPresses is how many prompts are answered OK while the file is still missing; the
        // prompt after them is either cancelled or answered with the file put back.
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
            // QCOMPARE contains a bare return, which a lambda returning int cannot hold, so the
            // checks sit in a void lambda of their own. A failure is recorded and the box still
            // gets its answer.
            [&] {
                QCOMPARE(box.caption, "Avertissement");
                QCOMPARE(box.buttons, (QStringList{"&OK", "&Annuler"}));
            }();
            // With okPresses 2, prompts 1 and 2 return OK without the file, so the installer has
            // to ask again; prompt 3 cancels or restores the file. That makes okPresses + 1
            // prompts in either case.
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
            // One prompt text for each time the disk was asked for, then the interruption notice:
            // three and one for the row cancelled at the third.
            QStringList expected(okPresses + 1, kDisquette1);
            expected << kInterrompue;
            QCOMPARE(env->Texts(), expected);
            QVERIFY(env->progman->commands.isEmpty());
            // Made, and taken away again with nothing in it: no installation to be found.
            QVERIFY(!QFileInfo::exists(env->c + "/TOCALIS"));
        } else {
            QCOMPARE(env->Texts().last(), kFini);
            VerifyInstalled();
        }
    }

    // Started from a drive without the files: the total is negative, so the space check
    // passes, and the copy pass asks for the disk until Cancel.
    void startedFromAnotherDrive()
    {
        // Destroys the environment made by init() before the next is built; assignment alone would
        // construct the new one while the old one was still alive.
        env.reset();
        env = std::make_unique<Env>();
        QDir().mkpath(env->c + "/work");
        // Has to come before Open(), as the window takes its source drive from where it is
        // started.
        env->Floppy(env->c + "/work");
        w = env->Open();
        QCOMPARE(w->DisqueSource, "C:");
        // No free space at all, yet 0 is greater than the total of -6, so Continue goes through
        // without a box.
        env->espaceLibre = [](std::uint8_t) { return qint64(0); };
        Env::Click(w->ButtonContinuer);
        QCOMPARE(w->TailleAInstaller, -6);
        QVERIFY(env->boxes.empty());
        // Only the disk prompt is cancelled; the interruption notice that follows is answered with
        // OK.
        env->answer = [](const MessageBoxRecord& box) {
            return int(box.text == kDisquette1 ? platform::mrCancel : platform::mrOk);
        };
        Env::Click(w->ButtonInstaller);
        QCOMPARE(env->Texts(), (QStringList{kDisquette1, kInterrompue}));
    }
};

// The class with Q_OBJECT is defined in this source file, so its generated moc code has to be
// included after it or the test does not link.
QTEST_MAIN(TestFlow)
#include "tst_installe_flow.moc"
