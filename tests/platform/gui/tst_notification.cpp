// The desktop notice against a fake notification server on a private session bus: what is
// sent and when, replacement instead of stacking, withdrawal, the user's actions, and
// servers that are slow, refuse or are missing. Nothing may wait for the server: the fake
// answers from this same thread, so a call that waited would get no answer in time.
#include "platform/gui/application.h"
#include "platform/gui/notification.h"
#include "tests/support/fakenotifications.h"
#include "tests/support/privatebus.h"

#include <QDBusConnection>
#include <QTest>
#include <memory>
#include <utility>

using testing_support::FakeNotifications;
using testing_support::PrivateBus;
using Answer = FakeNotifications::Answer;

namespace {

const QString kSummary = QStringLiteral("Tocalis");
const QString kEnd = QStringLiteral("Minuterie terminée 12:00:10");
const QString kNext = QStringLiteral("Minuterie terminée 12:00:20");
const QString kLast = QStringLiteral("Minuterie terminée 12:00:30");

}  // namespace

class TstNotification : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<FakeNotifications> server;
    std::unique_ptr<platform::DesktopNotice> notice;
    QStringList chosen;  // the actions the notice reported

    std::unique_ptr<platform::DesktopNotice> NewNotice()
    {
        auto n = platform::NewDesktopNotice({{platform::kNoticeClick, QStringLiteral("Tocalis")},
                                             {QStringLiteral("stop"), QStringLiteral("Arrêter")}},
                                            bus->Address());
        n->SetOnAction([this](const QString& key) { chosen << key; });
        return n;
    }
    // Waits for the server to have `n` calls in all.
    bool Calls(int n)
    {
        return QTest::qWaitFor([&] { return int(server->calls.size()) >= n; }) &&
               int(server->calls.size()) == n;
    }
    const FakeNotifications::Call& Last() const { return server->calls.back(); }
    // Shows kEnd; the server's number for it once it has answered.
    uint Shown()
    {
        notice->Show(kSummary, kEnd);
        return QTest::qWaitFor([&] { return !server->calls.empty(); }) ? server->lastId : 0;
    }
    // Everything the server has sent so far has reached the notices: a second notice on the
    // same connection is shown and clicked, and the click comes after all of it. The server
    // keeps the probe through the click, so that no word of its closing is still on its way
    // when the probe is withdrawn; its Notify and CloseNotification leave the record.
    bool Barrier()
    {
        auto probe = NewNotice();
        bool clicked = false;
        probe->SetOnAction([&](const QString&) { clicked = true; });
        const size_t before = server->calls.size();
        const Answer answer = server->CurrentAnswer();
        server->SetAnswer(Answer::Now);
        probe->Show(QStringLiteral("barrier"), QString());
        const bool asked = QTest::qWaitFor([&] { return server->calls.size() > before; });
        server->SetAnswer(answer);
        if (!asked)
            return false;
        server->calls.pop_back();
        const bool keeps = std::exchange(server->keepsAfterAction, true);
        server->Invoke(server->lastId, platform::kNoticeClick);
        server->keepsAfterAction = keeps;
        if (!QTest::qWaitFor([&] { return clicked; }))
            return false;
        probe.reset();
        if (!QTest::qWaitFor([&] { return server->calls.size() > before; }))
            return false;
        server->calls.pop_back();
        return true;
    }

private slots:
    void initTestCase()
    {
        platform::Application().SetTitle(QStringLiteral("Tocalis"));
        bus = std::make_unique<PrivateBus>();
        TOCALIS_REQUIRE_BUS(*bus);
    }
    void init()
    {
        server = std::make_unique<FakeNotifications>(bus->Address());
        QVERIFY(server->Register());
        chosen.clear();
        notice = NewNotice();
    }
    void cleanup()
    {
        notice.reset();
        server.reset();
    }

    void showsOneNotice()
    {
        notice->Show(kSummary, kEnd);
        QVERIFY(server->calls.empty());  // sent, not waited for
        QVERIFY(Calls(1));
        const FakeNotifications::Call& call = Last();
        QCOMPARE(call.member, QStringLiteral("Notify"));
        QCOMPARE(call.appName, QStringLiteral("Tocalis"));
        QCOMPARE(call.id, 0u);
        QCOMPARE(call.summary, kSummary);
        QCOMPARE(call.body, kEnd);
        const QStringList actions{"default", "Tocalis", "stop", "Arrêter"};
        QCOMPARE(call.actions, actions);
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).toInt(), 2);  // critical
        QCOMPARE(call.hints.value(QStringLiteral("urgency")).metaType(),
                 QMetaType::fromType<uchar>());
        QCOMPARE(call.expireTimeout, 0);  // stays until the user acts
        QCOMPARE(server->open.size(), 1);
    }

    // Every change after the first replaces the notice it gave; the server never holds more
    // than one.
    void replacedNotStacked_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addRow("answered at once") << Answer::Now;
        QTest::addRow("answered late: the latest texts follow the answer") << Answer::Hold;
    }
    void replacedNotStacked()
    {
        QFETCH(Answer, answer);
        server->SetAnswer(answer);
        notice->Show(kSummary, kEnd);
        QVERIFY(Calls(1));
        notice->Show(kSummary, kNext);
        notice->Show(kSummary, kLast);
        if (answer == Answer::Hold) {
            QVERIFY(Barrier());
            QCOMPARE(int(server->calls.size()), 1);  // nothing more until the number is known
            server->SetAnswer(Answer::Now);
            server->Release();
            QVERIFY(Calls(2));
            QCOMPARE(Last().body, kLast);
        } else {
            QVERIFY(QTest::qWaitFor([&] { return server->calls.back().body == kLast; }));
        }
        for (size_t i = 1; i < server->calls.size(); ++i)
            QCOMPARE(server->calls[i].id, 1u);
        QCOMPARE(server->open.size(), 1);
    }

    // The same texts again ask nothing; the next call seen is the next change.
    void sameTextsAskNothing()
    {
        QVERIFY(Shown() != 0);
        notice->Show(kSummary, kEnd);
        notice->Show(kSummary, kEnd);
        notice->Show(kSummary, kNext);
        QVERIFY(Calls(2));
        QCOMPARE(Last().body, kNext);
    }

    void withdrawn_data()
    {
        QTest::addColumn<Answer>("answer");
        QTest::addColumn<int>("answerAfterMs");
        QTest::addRow("shown, then withdrawn") << Answer::Now << 0;
        QTest::addRow("withdrawn before the server answered") << Answer::Hold << 0;
        // A slow server: the answer comes once D-Bus's own call timeout (25 s) is past.
        QTest::addRow("withdrawn, answered after D-Bus's call timeout") << Answer::Hold << 26000;
    }
    void withdrawn()
    {
        QFETCH(Answer, answer);
        QFETCH(int, answerAfterMs);
        server->SetAnswer(answer);
        notice->Show(kSummary, kEnd);
        QVERIFY(Calls(1));
        if (answer == Answer::Now)
            QVERIFY(Barrier());
        notice->Withdraw();
        QTest::qWait(answerAfterMs);
        server->Release();
        QVERIFY(Calls(2));
        QCOMPARE(Last().member, QStringLiteral("CloseNotification"));
        QCOMPARE(Last().id, 1u);
        QVERIFY(server->open.isEmpty());
        // Nothing is shown any more: a second withdrawal asks nothing, the next show is new.
        notice->Withdraw();
        notice->Show(kSummary, kEnd);
        QVERIFY(Calls(3));
        QCOMPARE(Last().member, QStringLiteral("Notify"));
        QCOMPARE(Last().id, 0u);
    }

    void withdrawingNothingAsksNothing()
    {
        notice->Withdraw();
        notice->Show(kSummary, kEnd);
        QVERIFY(Calls(1));
        QCOMPARE(Last().member, QStringLiteral("Notify"));
    }

    // An action chosen on the notice reaches the program once. A server that took the
    // notice off is asked nothing more once it has said so, and the next show makes a new
    // one; from one that keeps it (as dunst does), the withdrawal takes it off.
    void actionChosen_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("kept");
        QTest::addRow("Arrêter") << "stop" << false;
        QTest::addRow("a click on the notice") << "default" << false;
        QTest::addRow("Arrêter, the server keeps the notice") << "stop" << true;
    }
    void actionChosen()
    {
        QFETCH(QString, key);
        QFETCH(bool, kept);
        server->keepsAfterAction = kept;
        const uint id = Shown();
        QVERIFY(id != 0);
        server->Invoke(id, key);
        QTRY_COMPARE(chosen, QStringList{key});
        QVERIFY(Barrier());  // the server's word that it closed the notice, if it did, is in
        notice->Withdraw();
        notice->Show(kSummary, kEnd);
        // The calls reach the server in order: once the Notify is there, so is any close.
        QVERIFY(Calls(kept ? 3 : 2));
        if (kept) {
            QCOMPARE(server->calls[1].member, QStringLiteral("CloseNotification"));
            QCOMPARE(server->calls[1].id, id);
        }
        QVERIFY(!server->open.contains(id));
        QCOMPARE(Last().member, QStringLiteral("Notify"));
        QCOMPARE(Last().id, 0u);
        QCOMPARE(chosen, QStringList{key});
    }

    // Signals about other notices, or from a connection that is not the server's, are not
    // the user's answer to this one.
    void othersActionsIgnored()
    {
        const uint id = Shown();
        QVERIFY(id != 0);
        FakeNotifications::SendFrom(server->bus, id + 1, QStringLiteral("stop"));
        const QDBusConnection impostor = QDBusConnection::connectToBus(bus->Address(), "impostor");
        FakeNotifications::SendFrom(impostor, id, QStringLiteral("stop"));
        // One that counts, after them: once it arrives, the others have been handled.
        server->Invoke(id, QStringLiteral("default"));
        QTRY_VERIFY(!chosen.isEmpty());
        QCOMPARE(chosen, QStringList{"default"});
        QDBusConnection::disconnectFromBus(QStringLiteral("impostor"));
    }

    // Closed by the user: not shown again by itself, and shown anew by the next ring.
    void dismissedByTheUser()
    {
        const uint id = Shown();
        QVERIFY(id != 0);
        server->Dismiss(id);
        QVERIFY(Barrier());
        notice->Withdraw();  // nothing to close
        notice->Show(kSummary, kEnd);
        QVERIFY(Calls(2));
        QCOMPARE(Last().member, QStringLiteral("Notify"));
        QCOMPARE(Last().id, 0u);
        QVERIFY(chosen.isEmpty());  // a closed notice is no action
    }

    // A refusal is not retried: the next call is the next change, not the same texts again.
    void refusedIsNotRetried()
    {
        server->SetAnswer(Answer::Refuse);
        notice->Show(kSummary, kEnd);
        QVERIFY(Calls(1));
        QVERIFY(Barrier());
        notice->Show(kSummary, kEnd);
        server->SetAnswer(Answer::Now);
        notice->Show(kSummary, kNext);
        QVERIFY(Calls(2));
        QCOMPARE(Last().body, kNext);
        QCOMPARE(Last().id, 0u);
    }

    // No server on the bus: the call fails at once and nothing else happens; a server that
    // comes later gets the next notice.
    void noServerYet()
    {
        server->Unregister();
        notice->Show(kSummary, kEnd);
        notice->Show(kSummary, kNext);
        notice->Withdraw();
        QVERIFY(server->calls.empty());
        QVERIFY(server->Register());
        notice->Show(kSummary, kLast);
        QVERIFY(Calls(1));
        QCOMPARE(Last().body, kLast);
        QCOMPARE(Last().id, 0u);
    }

    // No bus at all: nothing is sent anywhere, and nothing fails.
    void noBus()
    {
        auto lone = platform::NewDesktopNotice({}, QStringLiteral("disabled:"));
        lone->Show(kSummary, kEnd);
        lone->Withdraw();
        notice->Show(kSummary, kNext);
        QVERIFY(Calls(1));
        QCOMPARE(Last().body, kNext);
    }
};

QTEST_GUILESS_MAIN(TstNotification)
#include "tst_notification.moc"
