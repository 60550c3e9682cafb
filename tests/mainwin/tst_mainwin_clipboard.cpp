// The clipboard export, byte for byte.
#include "mainwintest.h"

#include "platform/gui/clipboard.h"

using namespace mainwin_tests;

namespace {

// Drives the main window's two copy commands and compares the UTF-8 bytes they leave on the system
// clipboard, one giving readable times and the other fractions of a day. Each test opens a fresh
// window with a chosen decimal sign, records laps, triggers a command and reads the clipboard
// back. The clipboard outlives the window, so some tests first overwrite it to prove that the
// command wrote. The heading literal is split after \xA9 because a hex escape would otherwise take
// in the "d" that follows.
const QByteArray kHeadings =
    "n\xC2\xB0\tTemps interm\xC3\xA9"
    "diaire\tIntervalle de Temps\r\n";

QByteArray Clipboard() { return platform::ClipboardText().toUtf8(); }

}  // namespace

class TestClipboard : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    // Obtained from env and valid only as long as it is, so cleanup() drops both together.
    TSDIAppForm* w = nullptr;

    // The clock starts at noon: the readings carry a large time of day, as they do for real.
    void Open(QChar decimal)
    {
        // Built here and not in an init() slot, because the decimal sign varies by test and by
        // data row.
        env = std::make_unique<Env>(decimal);
        w = env->Open();
    }

private slots:
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    void asText()
    {
        Open(u'.');
        // Lap times are hundredths of a second since the start, not gaps: 1000 and 2500 give 10 s
        // and 25 s, hence an interval of 15 s.
        Laps(*env, w, {1000, 2500});
        platform::SetClipboardText(QStringLiteral("avant"));
        w->Copier1->trigger();
        // The first row has no interval, yet its tab stays so that every row has three columns.
        QCOMPARE(Clipboard(), kHeadings +
                                  "1\t 00h 00' 10\" 00  \t\r\n"
                                  "2\t 00h 00' 25\" 00  \t 00h 00' 15\" 00  \r\n");
    }

    void asDays_data()
    {
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QByteArray>("expected");
        // Seconds over 86400, to 15 significant digits: 10 / 86400 = 0.000115740740740741. Unlike
        // the text form, the first row repeats its time as its interval.
        QTest::addRow("point") << QChar(u'.')
                               << QByteArray(
                                      "1\t0.000115740740740741\t0.000115740740740741\r\n"
                                      "2\t0.000289351851851852\t0.000173611111111111\r\n");
        QTest::addRow("comma") << QChar(u',')
                               << QByteArray(
                                      "1\t0,000115740740740741\t0,000115740740740741\r\n"
                                      "2\t0,000289351851851852\t0,000173611111111111\r\n");
    }
    void asDays()
    {
        QFETCH(QChar, decimal);
        QFETCH(QByteArray, expected);
        Open(decimal);
        Laps(*env, w, {1000, 2500});
        w->CopierNombre1->trigger();
        QCOMPARE(Clipboard(), kHeadings + expected);
        // Neither command changes the table.
        QCOMPARE(int(w->NbLignes), 2);
        QCOMPARE(Row(w, 2), QStringLiteral("2|") + Duree(2500) + u'|' + Duree(1500));
    }

    void halfSecondInterval_data()
    {
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QByteArray>("interval");
        // 1050 - 1000 is half a second, and 0.5 / 86400 is small enough to switch to exponent
        // form, written without padding zeros.
        QTest::addRow("point") << QChar(u'.') << QByteArray("5.78703703703704E-6");
        QTest::addRow("comma") << QChar(u',') << QByteArray("5,78703703703704E-6");
    }
    void halfSecondInterval()
    {
        QFETCH(QChar, decimal);
        QFETCH(QByteArray, interval);
        Open(decimal);
        Laps(*env, w, {1000, 1050});
        w->CopierNombre1->trigger();
        const QList<QByteArray> lines = Clipboard().split('\n');
        // Headings, two rows and the empty piece after the last line feed.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[2].startsWith("2\t"));
        // Splitting on the line feed leaves the carriage return; the leading tab makes the match
        // cover the whole field.
        QVERIFY2(lines[2].endsWith("\t" + interval + "\r"), lines[2].constData());
    }

    void afterReset_data()
    {
        QTest::addColumn<bool>("days");
        QTest::addRow("Copier (texte)") << false;
        QTest::addRow("Copier (jours)") << true;
    }
    void afterReset()
    {
        QFETCH(bool, days);
        Open(u'.');
        (days ? w->CopierNombre1 : w->Copier1)->trigger();
        QCOMPARE(Clipboard(), kHeadings);  // nothing recorded yet
        Laps(*env, w, {1000, 2500});
        Click(w->StartStopBtn);
        Click(w->AZeroBtn);
        (days ? w->CopierNombre1 : w->Copier1)->trigger();
        QCOMPARE(Clipboard(), kHeadings);
    }

    // Through the real menu: a click on "&Edition", then on the item.
    void throughTheMenu()
    {
        Open(u'.');
        Laps(*env, w, {1000});
        QMenu* menu = OpenMenu(w, w->Edition1);
        QVERIFY(menu);
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(w->Copier1).center());
        // Polls, as the copy may complete only after the click returns.
        QTRY_COMPARE(Clipboard(), kHeadings + "1\t 00h 00' 10\" 00  \t\r\n");
        QVERIFY(!menu->isVisible());
    }

    // Ctrl+C copies the whole table as "Copier (texte)" does, the grid holding the focus with
    // a range of it selected, or the window itself; the item shows the keys.
    void copyKeys_data()
    {
        QTest::addColumn<bool>("inGrid");
        QTest::addRow("the grid has the focus, a range selected") << true;
        QTest::addRow("nothing has the focus") << false;
    }
    void copyKeys()
    {
        QFETCH(bool, inGrid);
        Open(u'.');
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        Laps(*env, w, {1000, 2500, 4000});
        w->Copier1->trigger();
        const QByteArray table = Clipboard();
        // Headings and three rows make four line ends, so the reference can't be an empty or
        // partial table.
        QVERIFY(table.count('\n') > 3);
        // Replaces the reference copy, so the final comparison passes only if the keys copy again.
        platform::SetClipboardText(QStringLiteral("avant"));
        if (inGrid) {
            w->StringGrid1->setFocus();
            QTRY_VERIFY(w->StringGrid1->hasFocus());
            w->StringGrid1->setCurrentCell(1, 1);
            // Rows 1 to 2 and columns 0 to 1, less than the table: copying just the selection
            // would fail the comparison.
            w->StringGrid1->setRangeSelected(QTableWidgetSelectionRange(1, 0, 2, 1), true);
        } else if (QWidget* focus = w->focusWidget()) {
            focus->clearFocus();
        }
        Press(w, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(Clipboard(), table);
        QCOMPARE(w->Copier1->shortcut(), QKeySequence(QKeySequence::Copy));
    }
};

QTEST_MAIN(TestClipboard)
#include "tst_mainwin_clipboard.moc"
