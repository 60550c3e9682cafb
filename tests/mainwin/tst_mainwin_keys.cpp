// The keys the window sees before its focused control, and the countdown length read from
// the edit.
#include "mainwintest.h"

#include <QLineEdit>
#include <QShortcut>
#include <QWindow>

using namespace mainwin_tests;

Q_DECLARE_METATYPE(Tmode)

class TestKeys : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<Env> env;
    TSDIAppForm* w = nullptr;

    const QString kWarning = QStringLiteral("le temps saisi doit être du type 23h 59' 59\"");

    void Running()
    {
        Click(w->StartStopBtn);
        env->clock.Advance(100);
        Tick(w);
    }
    void Stopped()
    {
        Running();
        Click(w->StartStopBtn);
        env->clock.Advance(100);
    }
    void FocusIn(QWidget* widget)
    {
        widget->setFocus();
        QVERIFY(QTest::qWaitFor([widget] { return widget->hasFocus(); }));
    }

private slots:
    void init()
    {
        env = std::make_unique<Env>();
        w = env->Open();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    void cleanup()
    {
        env.reset();
        w = nullptr;
    }

    // Every key of the table, in every stopwatch state, sent to the window itself (nothing
    // has the focus) and to the grid holding the focus.
    void stopwatchKeys_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("toGrid");
        QTest::addColumn<Tmode>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("silenced");
        const int space = Qt::Key_Space;
        for (bool grid : {false, true}) {
            const char* to = grid ? " (grid focused)" : "";
            QTest::addRow("Space while running takes a lap%s", to)
                << "running" << space << grid << Tmode::MChronoStart << 2 << 1;
            QTest::addRow("Space while stopped only silences%s", to)
                << "stopped" << space << grid << Tmode::MChronoCumul << 2 << 1;
            QTest::addRow("Backspace while stopped resets%s", to)
                << "stopped" << int(Qt::Key_Backspace) << grid << Tmode::MChronoStop << 0 << 0;
            QTest::addRow("Backspace while running does nothing%s", to)
                << "running" << int(Qt::Key_Backspace) << grid << Tmode::MChronoStart << 1 << 0;
            QTest::addRow("Return while running stops%s", to)
                << "running" << int(Qt::Key_Return) << grid << Tmode::MChronoCumul << 2 << 0;
            QTest::addRow("keypad Enter while running stops%s", to)
                << "running" << int(Qt::Key_Enter) << grid << Tmode::MChronoCumul << 2 << 0;
            QTest::addRow("Return while stopped resumes%s", to)
                << "stopped" << int(Qt::Key_Return) << grid << Tmode::MChronoStart << 2 << 0;
            QTest::addRow("End silences%s", to)
                << "running" << int(Qt::Key_End) << grid << Tmode::MChronoStart << 1 << 1;
            QTest::addRow("Delete silences%s", to)
                << "stopped" << int(Qt::Key_Delete) << grid << Tmode::MChronoCumul << 2 << 1;
            QTest::addRow("another key does nothing%s", to)
                << "running" << int(Qt::Key_A) << grid << Tmode::MChronoStart << 1 << 0;
        }
    }
    void stopwatchKeys()
    {
        QFETCH(QString, state);
        QFETCH(int, key);
        QFETCH(bool, toGrid);
        QFETCH(Tmode, mode);
        QFETCH(int, rows);
        QFETCH(int, silenced);
        // A first lap, so that the grid is shown and can hold the focus.
        Running();
        Click(w->TInterBtn);
        if (state == QLatin1String("stopped"))
            Click(w->StartStopBtn);  // records a second time
        if (toGrid)
            FocusIn(w->StringGrid1);
        const int clears = env->beeps.clears;
        const Qt::KeyboardModifiers mods =
            key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier;
        Press(w, Qt::Key(key), mods);
        QCOMPARE(w->chrono->Mode, mode);
        QCOMPARE(int(w->NbLignes), rows);
        QCOMPARE(env->beeps.clears - clears, silenced);
        // The grid never starts editing: no editor in its viewport.
        for (const QWidget* editor : w->StringGrid1->viewport()->findChildren<QWidget*>())
            QVERIFY(!editor->isVisible());
        // A grid that the key hid (Zero) keeps no focus: the window takes the next keys.
        const QWidget* focus = w->focusWidget();
        QVERIFY(!focus || focus->isVisible());
        QVERIFY(env->boxes.empty());
    }

    // The key goes on to the focused control: the edit still gets its Backspace and End.
    void keyNotConsumed()
    {
        Click(w->MinutBtn);
        FocusIn(w->MaskEdit1);
        w->MaskEdit1->SetEditText(QStringLiteral("12h 34' 56\""));
        w->MaskEdit1->setCursorPosition(0);
        const int clears = env->beeps.clears;
        Press(w, Qt::Key_End);
        QCOMPARE(env->beeps.clears - clears, 1);
        QCOMPARE(w->MaskEdit1->cursorPosition(), w->MaskEdit1->text().size());
        w->MaskEdit1->setCursorPosition(10);
        Press(w, Qt::Key_Backspace);
        QVERIFY(w->MaskEdit1->EditText() != QStringLiteral("12h 34' 56\""));
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
        // Return in the edit starts the countdown once, with the length it holds.
        w->MaskEdit1->SetEditText(QStringLiteral("12h 34' 50\""));
        Press(w, Qt::Key_Return);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);
        QCOMPARE(w->chrono->NbRepet, 1);
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 12 * 3600 + 34 * 60 + 50);
    }

    // Keys of another window are not the main window's.
    void otherWindowsKeys()
    {
        QLineEdit other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::keyClick(&other, Qt::Key_Return);
        QTest::keyClick(&other, Qt::Key_Space);
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStop);
        QCOMPARE(env->beeps.clears, 0);
    }

    // Held down, each repeat acts again; each press acts once however far it travels.
    void repeatedPresses()
    {
        Running();
        for (int i = 0; i < 3; ++i)
            Press(w, Qt::Key_Space);
        QCOMPARE(int(w->NbLignes), 3);
        QTest::keyPress(w, Qt::Key_Space);
        QTest::keyPress(w, Qt::Key_Space, Qt::NoModifier);
        QTest::keyRelease(w, Qt::Key_Space);
        QCOMPARE(int(w->NbLignes), 5);
    }

    // A mode key held down repeats, as the window system delivers it; it clicks once all the
    // same, as a button held down does: one reset, one beep.
    void heldModeKeyClicksOnce()
    {
        Running();
        env->beeps.Take();
        QWindow* window = w->windowHandle();
        QTest::simulateEvent(window, true, Qt::Key_F3, Qt::NoModifier, QString(), false);
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 01' 00\""));  // runs while the key is held
        Click(w->StartStopBtn);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);
        env->beeps.Take();
        for (int i = 0; i < 3; ++i)
            QTest::simulateEvent(window, true, Qt::Key_F3, Qt::NoModifier, QString(), true);
        QTest::simulateEvent(window, false, Qt::Key_F3, Qt::NoModifier, QString(), false);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);  // a new click would have stopped it
        QCOMPARE(env->beeps.Take(), 0);
    }

    // The help's key page and the user guide's key table name each mode key with its button.
    void modeKeysDocumented_data()
    {
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("caption");
        QTest::addRow("Chrono") << "ChronoTouche"
                                << "Chrono";
        QTest::addRow("Minuterie") << "MinutTouche"
                                   << "Minuterie";
    }
    void modeKeysDocumented()
    {
        QFETCH(QString, shortcut);
        QFETCH(QString, caption);
        QShortcut* touche =
            shortcut == QLatin1String("ChronoTouche") ? w->ChronoTouche : w->MinutTouche;
        const QString key = touche->key().toString(QKeySequence::PortableText);
        QVERIFY(!key.isEmpty());
        const auto read = [](const char* name) {
            QFile file(QStringLiteral(TOCALIS_HELP_SOURCE_DIR "/") + QLatin1String(name));
            return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
        };
        // The help writes « » with no-break spaces, the guide with plain ones.
        const QString help = read("TOCALIHP.HLP").replace(QChar(0xA0), u' ');
        const QString keyPage = help.section(QStringLiteral("@topic 60 "), 1).section(u'@', 0, 0);
        const QString guide = read("TOCALIS.DOC");
        const QString keyTable = guide.section(QStringLiteral("9. LE CLAVIER"), 1)
                                     .section(QStringLiteral("\n10. "), 0, 0);
        const QString quoted = QStringLiteral("« ") + caption + QStringLiteral(" »");
        const auto hasLine = [&](const QString& text, const QString& start) {
            for (const QString& line : text.split(u'\n'))
                if (line.startsWith(start) && line.contains(quoted))
                    return true;
            return false;
        };
        QVERIFY2(hasLine(keyPage, QStringLiteral("- **") + key + QStringLiteral("**")),
                 qPrintable(key));
        QVERIFY2(hasLine(keyTable, QStringLiteral("  ") + key + u' '), qPrintable(key));
    }

    void litMinuterie_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<bool>("warned");
        QTest::addRow("blank edit") << "  h   '   \"" << QChar(u':') << 0 << false;
        QTest::addRow("23h 59' 59") << "23h 59' 59\"" << QChar(u':') << 86399 << false;
        QTest::addRow("24 h is refused") << "24h 00' 00\"" << QChar(u':') << 0 << true;
        QTest::addRow("60 minutes are refused") << "00h 60' 00\"" << QChar(u':') << 0 << true;
        QTest::addRow("60 seconds are refused") << "00h 00' 60\"" << QChar(u':') << 0 << true;
        QTest::addRow("another separator") << "01h 02' 03\"" << QChar(u'.') << 3723 << false;
    }
    void litMinuterie()
    {
        QFETCH(QString, entry);
        QFETCH(QChar, separator);
        QFETCH(int, seconds);
        QFETCH(bool, warned);
        platform::RegionalSettings regional = platform::Regional();
        regional.TimeSeparator = separator;
        const platform::ScopedRegional inForce(regional);
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(entry);
        Click(w->StartStopBtn);
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), seconds);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);  // goes on either way
        QCOMPARE(int(env->boxes.size()), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(env->boxes[0].caption, QStringLiteral("Avertissement"));
            QCOMPARE(env->boxes[0].text, kWarning);
            QCOMPARE(env->boxes[0].type, platform::TMsgDlgType::mtWarning);
            QCOMPARE(env->boxes[0].buttons, QStringList{QStringLiteral("&OK")});
            QCOMPARE(w->MaskEdit1->EditText(), QStringLiteral("00h 00' 00\""));
        }
    }

    // One digit typed in the first place of each field, the second left blank: 1, 5 and 3
    // read as 10 hours, 50 minutes and 30 seconds.
    void typedInFirstPositions()
    {
        Click(w->MinutBtn);
        FocusIn(w->MaskEdit1);
        const std::pair<int, char> typed[] = {{0, '1'}, {4, '5'}, {8, '3'}};
        for (const auto& [position, digit] : typed) {
            w->MaskEdit1->setCursorPosition(position);
            QTest::keyClick(w->MaskEdit1, digit);
        }
        Click(w->StartStopBtn);
        QVERIFY(env->boxes.empty());
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 10 * 3600 + 50 * 60 + 30);
    }

    // The hidden edit is read in the stopwatch too: an invalid length warns once there, and
    // the stopwatch starts all the same.
    void warningInStopwatch()
    {
        Click(w->MinutBtn);
        w->MaskEdit1->SetEditText(QStringLiteral("24h 00' 00\""));
        Click(w->ChronoBtn);
        QVERIFY(!w->MaskEdit1->isVisible());
        Press(w, Qt::Key_Return);
        QCOMPARE(int(env->boxes.size()), 1);
        QCOMPARE(env->boxes[0].text, kWarning);
        QCOMPARE(w->chrono->Mode, Tmode::MChronoStart);
        Press(w, Qt::Key_Return);
        QCOMPARE(int(env->boxes.size()), 1);  // the edit holds zero now
        QCOMPARE(w->chrono->Mode, Tmode::MChronoCumul);
    }

    // Keys typed into whatever has the focus, as the window system delivers them.
    void Type(const char* keys)
    {
        for (const char* k = keys; *k; ++k)
            Press(w, Qt::Key(Qt::Key_0 + (*k - '0')));
    }

    // F3 chooses the countdown and puts the cursor at the start of its length: "F3, 000130,
    // Enter" runs 1 min 30 s. A click on "Minuterie" leaves the focus where it was.
    void f3ThenTheLength()
    {
        Press(w, Qt::Key_F3);
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
        QTRY_VERIFY(w->MaskEdit1->hasFocus());
        QCOMPARE(w->MaskEdit1->cursorPosition(), 0);
        Type("000130");
        Press(w, Qt::Key_Return);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 90);
        QVERIFY(env->boxes.empty());
        // Again from the edit itself, its cursor at the end.
        Press(w, Qt::Key_Return);
        w->MaskEdit1->setCursorPosition(w->MaskEdit1->text().size());
        Press(w, Qt::Key_F3);
        QCOMPARE(w->MaskEdit1->cursorPosition(), 0);
        // The click does not move the focus.
        Click(w->ChronoBtn);
        QVERIFY(!w->MaskEdit1->hasFocus());
        Click(w->MinutBtn);
        QVERIFY(!w->MaskEdit1->hasFocus());
    }

    // The guide's steps for a second countdown: "Tab, then type" replaces the length.
    void secondCountdownAfterTab()
    {
        Press(w, Qt::Key_F3);
        Press(w, Qt::Key_Tab);
        Type("000003");
        Press(w, Qt::Key_Return);
        QCOMPARE(w->chrono->Mode, Tmode::MReboursStart);
        Press(w, Qt::Key_Return);
        QCOMPARE(w->chrono->Mode, Tmode::MREboursStop);
        Press(w, Qt::Key_Tab);
        Type("000005");
        QCOMPARE(w->MaskEdit1->EditText(), QStringLiteral("00h 00' 05\""));
        Press(w, Qt::Key_Return);
        QCOMPARE(qRound64(w->chrono->TRebours * 86400), 5);
    }

    // While a ring sounds, a key that silences it is not also given to the edit; once it is
    // silent, the edit has its keys again.
    void silencingKeysStayOutOfTheEdit_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("edits");  // the edit acts on it when nothing rings
        QTest::addRow("Suppr") << int(Qt::Key_Delete) << true;
        QTest::addRow("Fin") << int(Qt::Key_End) << true;
        QTest::addRow("Espace, which the mask refuses anyway") << int(Qt::Key_Space) << false;
    }
    void silencingKeysStayOutOfTheEdit()
    {
        QFETCH(int, key);
        QFETCH(bool, edits);
        w->chrono->SonHP = true;
        Click(w->MinutBtn);
        FocusIn(w->MaskEdit1);
        w->MaskEdit1->SetEditText(QStringLiteral("00h 00' 01\""));
        Press(w, Qt::Key_Return);
        env->clock.Advance(50);
        Tick(w);  // armed
        env->clock.Advance(100);
        Tick(w);
        QVERIFY(w->chrono->Sonne());
        const QString length = QStringLiteral("12h 34' 56\"");
        w->MaskEdit1->SetEditText(length);
        w->MaskEdit1->setCursorPosition(4);
        Press(w, Qt::Key(key));
        QVERIFY(!w->chrono->Sonne());
        QCOMPARE(w->MaskEdit1->EditText(), length);
        QCOMPARE(w->MaskEdit1->cursorPosition(), 4);
        Press(w, Qt::Key(key));
        QCOMPARE(w->MaskEdit1->EditText() != length || w->MaskEdit1->cursorPosition() != 4, edits);
    }
};

QTEST_MAIN(TestKeys)
#include "tst_mainwin_keys.moc"
