// The default group sink over the real DDE conversation: a stand-in Program Manager listens
// on the PROGMAN socket of a private runtime directory and receives the exact commands.
#include "installer/installe.h"
#include "platform/dde/ddewire.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QTest>

class TestDde : public QObject {
    Q_OBJECT
private:
    QTemporaryDir runtime;

    // Every frame received so far, connection by connection.
    static QList<QByteArray> Drain(QLocalServer& server, QList<QLocalSocket*>& peers)
    {
        QList<QByteArray> macros;
        QCoreApplication::processEvents();
        while (QLocalSocket* s = server.nextPendingConnection())
            peers << s;
        for (QLocalSocket* s : peers) {
            s->waitForReadyRead(200);
            QByteArray buffer = s->readAll();
            bool corrupt = false;
            while (auto macro = platform::dde::TakeMacro(buffer, corrupt))
                macros << *macro;
            if (!corrupt)
                s->write(QByteArray(1, platform::dde::kAckDone));
        }
        return macros;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(runtime.isValid());
        QFile::setPermissions(runtime.path(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    }

    void commandsReachTheServer()
    {
        const QString path = platform::dde::SocketPath("PROGMAN", "PROGMAN");
        QVERIFY(!path.isEmpty());
        QLocalServer server;
        server.setSocketOptions(QLocalServer::UserAccessOption);
        QVERIFY2(server.listen(path), qPrintable(server.errorString()));
        QList<QLocalSocket*> peers;
        auto sink = MakeDdeProgmanSink();
        QVERIFY(sink->OpenLink());
        QVERIFY(sink->ExecuteMacro("[CreateGroup(TOCALIS,TOCALIS)]\r\n"));
        sink->CloseLink();
        QVERIFY(sink->OpenLink());
        QVERIFY(sink->ExecuteMacro("[DeleteGroup(TOCALIS)]\r\n"));
        sink->CloseLink();
        QList<QByteArray> got;
        QTRY_VERIFY_WITH_TIMEOUT((got << Drain(server, peers), got.size() >= 2), 5000);
        QCOMPARE(got, (QList<QByteArray>{"[CreateGroup(TOCALIS,TOCALIS)]\r\n",
                                         "[DeleteGroup(TOCALIS)]\r\n"}));
    }
};

QTEST_MAIN(TestDde)
#include "tst_installe_dde.moc"
