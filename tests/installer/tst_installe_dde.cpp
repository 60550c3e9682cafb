// The default group sink over the real DDE conversation: a stand-in Program Manager listens
// on the PROGMAN socket of a private runtime directory, receives the exact commands and
// answers each one, as the sink awaits the answer.
#include "installer/installe.h"
#include "platform/dde/ddewire.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

// On its own thread, since the sink blocks on each answer: one conversation per command,
// every frame recorded and answered `ack`.
class StandIn : public QThread {
public:
    StandIn(const QString& path, int conversations, char ack)
        : path_(path), conversations_(conversations), ack_(ack)
    {
    }
    QList<QByteArray> macros;
    bool listening = false;
    void WaitReady() { ready_.acquire(); }

protected:
    void run() override
    {
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        listening = server.listen(path_);
        ready_.release();
        for (int i = 0; listening && i < conversations_; ++i) {
            if (!server.waitForNewConnection(10000))
                return;
            QLocalSocket* socket = server.nextPendingConnection();
            QByteArray buffer;
            bool more = true;
            while (more) {
                more = socket->waitForReadyRead(10000);
                buffer += socket->readAll();
                bool corrupt = false;
                while (auto macro = platform::dde::TakeMacro(buffer, corrupt)) {
                    macros << *macro;
                    socket->putChar(ack_);
                    socket->waitForBytesWritten(1000);
                }
                more = more && !corrupt && socket->state() == QLocalSocket::ConnectedState;
            }
            delete socket;
        }
    }

private:
    QString path_;
    int conversations_;
    char ack_;
    QSemaphore ready_;
};

}  // namespace

class TestDde : public QObject {
    Q_OBJECT
private:
    QTemporaryDir runtime;
    QTemporaryDir data;  // where the sink installs the platform it talks through

private slots:
    void initTestCase()
    {
        QVERIFY(runtime.isValid() && data.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
    }

    void commandsReachTheServer_data()
    {
        QTest::addColumn<char>("ack");
        QTest::addColumn<bool>("accepted");
        QTest::addRow("carried out") << platform::dde::kAckDone << true;
        QTest::addRow("refused") << platform::dde::kAckFailed << false;
    }
    void commandsReachTheServer()
    {
        QFETCH(char, ack);
        QFETCH(bool, accepted);
        const QString path = platform::dde::SocketPath("PROGMAN", "PROGMAN");
        QVERIFY(!path.isEmpty());
        StandIn server(path, 2, ack);
        server.start();
        const auto join = qScopeGuard([&server] { server.wait(15000); });
        server.WaitReady();
        QVERIFY(server.listening);
        auto sink = FaitLienProgmanDde();
        QVERIFY(sink->OpenLink());
        QCOMPARE(sink->ExecuteMacro("[CreateGroup(TOCALIS,TOCALIS)]\r\n"), accepted);
        sink->CloseLink();
        QVERIFY(sink->OpenLink());
        QCOMPARE(sink->ExecuteMacro("[DeleteGroup(TOCALIS)]\r\n"), accepted);
        sink->CloseLink();
        QVERIFY(server.wait(10000));
        QCOMPARE(server.macros, (QList<QByteArray>{"[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                                                   "[DeleteGroup(TOCALIS)]\r\n"}));
    }
};

QTEST_MAIN(TestDde)
#include "tst_installe_dde.moc"
