// The form's key preview: each press on one of its widgets reaches the form's handler once,
// however far it travels up to the parents, and a press the handler spends never reaches
// the widget. A new press is a new press even where Qt allocates it in a finished one's place.
#include "platform/gui/keypreview.h"

#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <new>

namespace {

// A form with an edit inside a panel: a key the edit ignores travels edit, panel, form.
struct Form {
    QWidget form;
    QWidget* panel = new QWidget(&form);
    QLineEdit* edit = new QLineEdit(panel);
    QList<std::uint16_t> seen;
    bool spend = false;
    platform::KeyPreview preview{&form, [this](std::uint16_t& key, Qt::KeyboardModifiers) {
                                     seen << key;
                                     if (spend)
                                         key = 0;
                                 }};
    Form()
    {
        form.show();
        if (!QTest::qWaitForWindowExposed(&form))
            qWarning("form not exposed");
    }
};

}  // namespace

class TestKeyPreview : public QObject {
    Q_OBJECT
private slots:
    void oncePerPress_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::addRow("Return, which the edit ignores")
            << int(Qt::Key_Return) << "\r" << int(platform::VK_RETURN);
        QTest::addRow("Space, which the edit takes")
            << int(Qt::Key_Space) << " " << int(platform::VK_SPACE);
        QTest::addRow("keypad Enter") << int(Qt::Key_Enter) << "\r" << int(platform::VK_RETURN);
    }
    void oncePerPress()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(int, expected);
        Form f;
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(f.edit, &press);
        QCOMPARE(f.seen, QList<std::uint16_t>{std::uint16_t(expected)});
        QTest::keyClick(f.edit, Qt::Key(key));
        QCOMPARE(f.seen.size(), 2);
    }

    // A key the form does not look at reaches no handler; one it spends never reaches the edit.
    void otherKeysAndSpentKeys()
    {
        Form f;
        QTest::keyClick(f.edit, Qt::Key_A);
        QVERIFY(f.seen.isEmpty());
        QCOMPARE(f.edit->text(), QStringLiteral("a"));
        f.spend = true;
        QTest::keyClick(f.edit, Qt::Key_Space);
        QCOMPARE(f.seen, QList<std::uint16_t>{platform::VK_SPACE});
        QCOMPARE(f.edit->text(), QStringLiteral("a"));
    }

    // The keys of another window are not the form's.
    void otherWindows()
    {
        Form f;
        QLineEdit other;
        other.show();
        QVERIFY(QTest::qWaitForWindowExposed(&other));
        QTest::keyClick(&other, Qt::Key_Return);
        QVERIFY(f.seen.isEmpty());
    }

    // The edit takes a press; a later press, made where the first one was, goes to its panel
    // with no release between: it is a press of its own, not the first one travelling on.
    void newPressInAFinishedOnesPlace()
    {
        Form f;
        alignas(QKeyEvent) unsigned char place[sizeof(QKeyEvent)];
        auto* first = new (place)
            QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        first->setTimestamp(1000);
        QApplication::sendEvent(f.edit, first);
        QVERIFY(first->isAccepted());
        first->~QKeyEvent();
        auto* second = new (place)
            QKeyEvent(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "));
        second->setTimestamp(1040);
        QCOMPARE(static_cast<void*>(second), static_cast<void*>(first));
        QApplication::sendEvent(f.panel, second);
        second->~QKeyEvent();
        QCOMPARE(f.seen, (QList<std::uint16_t>{platform::VK_SPACE, platform::VK_SPACE}));
    }
};

QTEST_MAIN(TestKeyPreview)
#include "tst_keypreview.moc"
