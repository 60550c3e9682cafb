// A command from outside the window does what its button or key does, in every state the
// window can be in: two windows on one clock, brought to the same state, one given the
// command, the other the click or the key, and everything the window shows and keeps
// compared after. A refused command does nothing, says why, and is refused exactly where
// the button cannot be clicked.
#include "mainwin/telecommande.h"
#include "tests/mainwin/mainwintest.h"

#include <QDialog>

using namespace mainwin_tests;
using Commande = TSDIAppForm::Commande;

namespace {

// Amene brings a window to each of these and commandAsItsButton_data crosses them with the
// commands. A new state needs a case in Amene, a row in the etats table and a look at the refusal
// rule there.
enum class Etat { AZero, EnMarche, Arrete, ApresRemiseAZero, Minuterie, MinuterieEnMarche, Sonne };

// What a window shows and keeps that a command can change.
QStringList Releve(const TSDIAppForm* w)
{
    // Everything is turned into text so that one QCOMPARE covers the whole window and points at
    // the first entry that differs. A value that a command can change but that is not listed here
    // would go uncompared.
    QStringList r;
    r << QString::number(int(w->chrono->Mode)) << QString::number(w->chrono->NbTempsInter)
      << QString::number(w->NbLignes) << w->StartStopBtn->Hint()
      << QString::number(GlyphIs(w->StartStopBtn, "BITMAP_6"))
      << QString::number(w->TInterBtn->isEnabled()) << QString::number(w->AZeroBtn->isEnabled())
      << QString::number(w->ChronoBtn->Down()) << QString::number(w->MinutBtn->Down())
      << QString::number(w->MaskEdit1->isVisible()) << QString::number(w->StringGrid1->isVisible())
      << QString::number(w->chrono->Sonne()) << QString::number(w->chrono->NbRepet);
    // Rows are read from 1 up to and including NbLignes. The count itself is already in the list,
    // so two windows with different numbers of rows never compare equal.
    for (int i = 1; i <= w->NbLignes; ++i)
        r << Row(w, i);
    return r;
}

}  // namespace

// The data function sets out each state with each command, Amene plays the state, DuBouton gives
// the user's gesture and Releve takes the picture that is compared. A new command has to be added
// to DuBouton, to the commandes table and to the command line rows and help test below.
class TestMainwinRemote : public QObject {
    Q_OBJECT
private:
    // Both windows through the same clicks at the same moments.
    static void Amene(Env& env, std::initializer_list<TSDIAppForm*> windows, Etat etat)
    {
        // Each step is done in all the windows before the clock moves again, so both get a given
        // click at the same clock reading.
        const auto all = [&](auto&& f) {
            for (TSDIAppForm* w : windows)
                f(w);
        };
        // The clock is advanced once for all the windows, which share it, and only then does each
        // one tick. Advancing inside the loop would give the second window a later time than the
        // first.
        const auto pass = [&](long long cs) {
            env.clock.Advance(cs);
            all([](TSDIAppForm* w) { Tick(w); });
        };
        switch (etat) {
        case Etat::AZero:
            break;
        // The three states share one path and leave it at different points. The lap is taken at
        // 250 and the running state goes on to 560; the others stop at 560, let 40 more pass, and
        // the last one then resets. The lap leaves an intermediate time for Releve to compare.
        case Etat::EnMarche:
        case Etat::Arrete:
        case Etat::ApresRemiseAZero:
            all([](TSDIAppForm* w) { Click(w->StartStopBtn); });
            pass(250);
            all([](TSDIAppForm* w) { Click(w->TInterBtn); });
            pass(310);
            if (etat == Etat::EnMarche)
                break;
            all([](TSDIAppForm* w) { Click(w->StartStopBtn); });
            pass(40);
            if (etat == Etat::ApresRemiseAZero)
                all([](TSDIAppForm* w) { Click(w->AZeroBtn); });
            break;
        case Etat::Minuterie:
        case Etat::MinuterieEnMarche:
        case Etat::Sonne:
            all([&](TSDIAppForm* w) {
                // Set before the countdown starts, and to true only for the ringing state, since
                // the ring has to be still on when the caller checks Sonne() after the last pass.
                w->chrono->SonContinu = etat == Etat::Sonne;
                Click(w->MinutBtn);
                w->MaskEdit1->SetEditText(QStringLiteral("00h 00' 02\""));
            });
            if (etat == Etat::Minuterie)
                break;
            all([](TSDIAppForm* w) { Click(w->StartStopBtn); });
            pass(50);
            // The countdown is set to 2 seconds, that is 200 hundredths. 50 + 155 = 205 takes it
            // past the end, while the running state stays at 50, well short of it.
            if (etat == Etat::Sonne)
                pass(155);  // past its end: it rings
            break;
        }
        // The breaks above leave only the switch, so every state ends with this pass, even the one
        // at zero that did nothing else. A running chronometer is at 560 + 3 = 563 here.
        pass(3);
    }

    // The button or key that the command stands for, as the user gives it.
    static void DuBouton(TSDIAppForm* w, Commande commande)
    {
        // Three commands have a button to click and the other three are given by their key.
        switch (commande) {
        case Commande::StartStop:
            Click(w->StartStopBtn);
            break;
        case Commande::TInter:
            Click(w->TInterBtn);  // nothing, when it is disabled
            break;
        case Commande::AZero:
            Click(w->AZeroBtn);
            break;
        case Commande::Chrono:
            Press(w, Qt::Key_F2);
            break;
        case Commande::Minuterie:
            Press(w, Qt::Key_F3);
            break;
        case Commande::Silence:
            Press(w, Qt::Key_End);
            break;
        }
    }

private slots:
    void commandAsItsButton_data()
    {
        QTest::addColumn<Etat>("etat");
        QTest::addColumn<Commande>("commande");
        QTest::addColumn<bool>("refusee");
        const struct {
            const char* name;
            Etat etat;
        } etats[] = {{"at zero", Etat::AZero},
                     {"running", Etat::EnMarche},
                     {"stopped", Etat::Arrete},
                     {"reset", Etat::ApresRemiseAZero},
                     {"countdown chosen", Etat::Minuterie},
                     {"countdown running", Etat::MinuterieEnMarche},
                     {"ringing", Etat::Sonne}};
        const struct {
            const char* name;
            Commande commande;
        } commandes[] = {{"--start-stop", Commande::StartStop}, {"--lap", Commande::TInter},
                         {"--reset", Commande::AZero},          {"--chrono", Commande::Chrono},
                         {"--minuterie", Commande::Minuterie},  {"--silence", Commande::Silence}};
        // Seven states by six commands make 42 rows, each named after both, such as "running,
        // --lap".
        for (const auto& e : etats)
            for (const auto& c : commandes) {
                // Refused where the button is disabled: a lap but while running, a reset
                // but once stopped (it stays enabled after a reset).
                const bool refusee = (c.commande == Commande::TInter && e.etat != Etat::EnMarche) ||
                                     (c.commande == Commande::AZero && e.etat != Etat::Arrete &&
                                      e.etat != Etat::ApresRemiseAZero);
                QTest::addRow("%s, %s", e.name, c.name) << e.etat << c.commande << refusee;
            }
    }
    void commandAsItsButton()
    {
        QFETCH(Etat, etat);
        QFETCH(Commande, commande);
        QFETCH(bool, refusee);
        Env env;
        TSDIAppForm* a = env.Open();
        // The second window uses the same settings directory and the same Env as the first. Being
        // declared after env, it is destroyed before it.
        TSDIAppForm b(env.SettingsDir());
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        for (TSDIAppForm* w : {a, &b})
            w->chrono->SonHP = true;
        Amene(env, {a, &b}, etat);
        // Checked before the command is given: a difference already present here would otherwise
        // be blamed on the command.
        QCOMPARE(Releve(a), Releve(&b));
        QCOMPARE(a->chrono->Sonne(), etat == Etat::Sonne);

        // The clock moves without a tick, so the command and the click fall between two ticks.
        // From the running state, both come at 563 + 7 = 570, though the last tick was at 563.
        env.clock.Advance(7);
        // The result is dropped on purpose: this clears the beeps of the preparation, so that the
        // next count holds only those of the command.
        env.beeps.Take();
        const QString refus = a->CommandeExterne(commande);
        // Both windows beep into the same counter, so it has to be emptied between the command and
        // the click to tell them apart.
        const int beepsA = env.beeps.Take();
        DuBouton(&b, commande);
        const int beepsB = env.beeps.Take();
        // An empty answer means the command was accepted. Only the presence of a reason is
        // compared, not its wording.
        QCOMPARE(!refus.isEmpty(), refusee);
        QCOMPARE(beepsA, beepsB);
        env.clock.Advance(2);
        for (TSDIAppForm* w : {a, &b})
            for (int i = 0; i < 2; ++i)
                Tick(w);
        QCOMPARE(Releve(a), Releve(&b));
        // The running time on this label is not among what Releve collects, so it is compared
        // apart.
        QCOMPARE(a->LabelHeure1->Sec() + a->LabelHeure1->Csec(),
                 b.LabelHeure1->Sec() + b.LabelHeure1->Csec());
    }

    // Behind a modal window no button can be clicked: the commands wait for it, but a ring
    // is stopped from anywhere.
    void modalWindowRefusesAllButSilence()
    {
        Env env;
        TSDIAppForm* w = env.Open();
        w->chrono->SonHP = true;
        // Ringing gives the silence command something to stop at the end of the test.
        Amene(env, {w}, Etat::Sonne);
        QVERIFY(w->chrono->Sonne());
        QDialog box(w);
        box.setModal(true);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Without this check, a refusal below could not be put down to the modal window.
        QCOMPARE(QApplication::activeModalWidget(), &box);
        const QStringList avant = Releve(w);
        // These are the commands that the ringing state accepts when no dialog is open. A lap or a
        // reset is refused there anyway and would prove nothing about the dialog.
        for (Commande c : {Commande::StartStop, Commande::Chrono, Commande::Minuterie})
            QVERIFY(!w->CommandeExterne(c).isEmpty());
        QCOMPARE(Releve(w), avant);
        QCOMPARE(w->CommandeExterne(Commande::Silence), QString());
        QVERIFY(!w->chrono->Sonne());
    }

    // The command line: one command at most, the help asked for, other arguments Qt's.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("commande");  // -1: none
        QTest::addColumn<bool>("aide");
        QTest::addColumn<bool>("erreur");
        QTest::addRow("none") << QStringList{} << -1 << false << false;
        QTest::addRow("Qt's own") << QStringList{"-platform", "offscreen"} << -1 << false << false;
        QTest::addRow("--lap") << QStringList{"--lap"} << int(Commande::TInter) << false << false;
        QTest::addRow("--lap among Qt's")
            << QStringList{"-platform", "xcb", "--lap"} << int(Commande::TInter) << false << false;
        QTest::addRow("--start-stop")
            << QStringList{"--start-stop"} << int(Commande::StartStop) << false << false;
        QTest::addRow("--reset") << QStringList{"--reset"} << int(Commande::AZero) << false
                                 << false;
        QTest::addRow("--chrono") << QStringList{"--chrono"} << int(Commande::Chrono) << false
                                  << false;
        QTest::addRow("--minuterie")
            << QStringList{"--minuterie"} << int(Commande::Minuterie) << false << false;
        QTest::addRow("--silence")
            << QStringList{"--silence"} << int(Commande::Silence) << false << false;
        // Repeating one command is not an error; only two different ones are.
        QTest::addRow("the same twice")
            << QStringList{"--lap", "--lap"} << int(Commande::TInter) << false << false;
        // The last command is still reported along with the error, so a filled commande does not
        // by itself mean that the line was valid.
        QTest::addRow("two commands")
            << QStringList{"--lap", "--reset"} << int(Commande::AZero) << false << true;
        QTest::addRow("--help") << QStringList{"--help"} << -1 << true << false;
        // Help does not cancel the command: both are reported, and the caller has to choose
        // between them.
        QTest::addRow("-h with a command")
            << QStringList{"--lap", "-h"} << int(Commande::TInter) << true << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, commande);
        QFETCH(bool, aide);
        QFETCH(bool, erreur);
        std::vector<QByteArray> bytes{QByteArrayLiteral("TOCALIS.EXE")};
        for (const QString& a : args)
            bytes.push_back(a.toUtf8());
        // These pointers lead into the buffers held by bytes, so the list is built once bytes is
        // complete, and bytes must stay unchanged until the parsing is over. data() gives writable
        // characters, as a real argv has.
        std::vector<char*> argv;
        for (QByteArray& b : bytes)
            argv.push_back(b.data());
        const LigneDeCommande ligne = LitLigneDeCommande(int(argv.size()), argv.data());
        QCOMPARE(ligne.commande ? int(*ligne.commande) : -1, commande);
        QCOMPARE(ligne.aide, aide);
        QCOMPARE(!ligne.erreur.isEmpty(), erreur);
    }

    // The help names every option and says which copy gets the command.
    void helpText()
    {
        const QString aide = AideLigneDeCommande();
        // The option is also the failure message, so a failed run names the one that the help
        // leaves out.
        for (const char* option :
             {"--start-stop", "--lap", "--reset", "--chrono", "--minuterie", "--silence"})
            QVERIFY2(aide.contains(QLatin1String(option)), option);
        QVERIFY(aide.contains(QStringLiteral("dernier que vous avez activé")));
        QVERIFY(aide.contains(QStringLiteral("TOCALIS.EXE --lap")));
    }
};

QTEST_MAIN(TestMainwinRemote)
#include "tst_mainwin_remote.moc"
