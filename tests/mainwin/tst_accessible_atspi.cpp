// What a screen reader gets of the real TOCALIS.EXE, through the real accessibility bus:
// at-spi2-core's bus launcher and registry on a private session bus and a private X display
// with a window manager, Qt's bridge on (QT_LINUX_ACCESSIBILITY_ALWAYS_ON), and pyatspi
// reading the tree and the events (atspi_reader.py) while real key presses drive the window.
// The display is one object read in words, told of about once a second while it runs and at
// a stop, a lap and a reset; the grid shows its filled rows under their headings; each
// control has its name and its key; a ring raises an alert with the notice's text.
#include "tests/support/privatebus.h"
#include "tests/support/programhome.h"
#include "tests/support/xsession.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>

#include <X11/keysym.h>
#include <csignal>
#include <memory>
#include <sys/prctl.h>

using namespace testing_support;

namespace {

constexpr int kWaitMs = 30000;
const QString kDisk = QStringLiteral(TOCALIS_DISK_DIR);
const QString kReader = QStringLiteral(TOCALIS_ATSPI_READER);
const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kPython = QStringLiteral("/usr/bin/python3");

QList<QJsonObject> JsonLines(const QByteArray& text)
{
    QList<QJsonObject> items;
    for (const QByteArray& line : text.split('\n'))
        if (line.startsWith('{'))
            items << QJsonDocument::fromJson(line).object();
    return items;
}

QList<QJsonObject> FindAll(const QList<QJsonObject>& tree, const QString& role,
                           const QString& name = {})
{
    QList<QJsonObject> found;
    for (const QJsonObject& item : tree)
        if (item.value("role").toString() == role &&
            (name.isEmpty() || item.value("name").toString() == name))
            found << item;
    return found;
}

QJsonObject Find(const QList<QJsonObject>& tree, const QString& role, const QString& name = {})
{
    return FindAll(tree, role, name).value(0);
}

QString Keys(const QJsonObject& item)
{
    QStringList keys;
    for (const QJsonValue& action : item.value("keys").toArray())
        keys << action.toArray().at(1).toString();
    return keys.join(u',');
}

// "00h 01' 02\" 37" as the display's object says it: name and description.
QPair<QString, QString> InWords(const QString& time)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("(\\d\\d)h (\\d\\d)' (\\d\\d)\" (\\d\\d)")).match(time);
    if (!m.hasMatch())
        return {};
    const auto part = [](int n, const char* unit) {
        return QStringLiteral("%1 %2%3").arg(n).arg(QString::fromUtf8(unit)).arg(n >= 2 ? "s" : "");
    };
    QStringList parts;
    const int h = m.captured(1).toInt(), mn = m.captured(2).toInt(), s = m.captured(3).toInt();
    if (h)
        parts << part(h, "heure");
    if (mn)
        parts << part(mn, "minute");
    if (s || parts.isEmpty())
        parts << part(s, "seconde");
    return {parts.join(u' '), part(m.captured(4).toInt(), "centième")};
}

}  // namespace

class TestAccessibleAtspi : public QObject {
    Q_OBJECT
private:
    std::unique_ptr<PrivateBus> bus;
    std::unique_ptr<ProgramHome> home;
    std::unique_ptr<QProcess> launcher;
    std::unique_ptr<QProcess> tocalis;

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = home->Over(xsession::ProgramEnvironment());
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus->Address());
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.remove(QStringLiteral("AT_SPI_BUS_ADDRESS"));
        return env;
    }

    QList<QJsonObject> Tree() const
    {
        QProcess reader;
        reader.setProcessEnvironment(Environment());
        reader.start(kPython, {kReader, QStringLiteral("tree")});
        if (!reader.waitForFinished(kWaitMs))
            return {};
        return JsonLines(reader.readAllStandardOutput());
    }

    // The reader listening, started before the keys it is to hear.
    std::unique_ptr<QProcess> Watch(double seconds) const
    {
        auto reader = std::make_unique<QProcess>();
        reader->setProcessEnvironment(Environment());
        reader->setProcessChannelMode(QProcess::SeparateChannels);
        reader->start(kPython, {kReader, QStringLiteral("watch"), QString::number(seconds)});
        if (!reader->waitForStarted(kWaitMs) ||
            !QTest::qWaitFor([&] { return reader->canReadLine(); }, kWaitMs) ||
            reader->readLine().trimmed() != "ready")
            return nullptr;
        return reader;
    }

    // Its events, then the tree it read at the end.
    static QPair<QList<QJsonObject>, QList<QJsonObject>> Heard(QProcess& reader)
    {
        if (!reader.waitForFinished(kWaitMs))
            return {};
        const QByteArray out = reader.readAllStandardOutput();
        const qsizetype split = out.indexOf("\ntree\n");
        return {JsonLines(out.left(split)), JsonLines(out.mid(split))};
    }

    QJsonObject Display(const QList<QJsonObject>& tree) const
    {
        for (const QJsonObject& item : tree)
            if (item.value("role").toString() == "label" &&
                item.value("description").toString().contains(QStringLiteral("centième")))
                return item;
        return {};
    }

private slots:
    void initTestCase()
    {
        if (!xsession::Start(XSessionOptions{}) && !xsession::ToolMissing())
            QFAIL(qPrintable(xsession::SkipReason()));
        if (!xsession::Active())
            QSKIP(qPrintable(xsession::SkipReason()));
        if (!QFile::exists(kLauncher))
            QSKIP("at-spi2-core is not installed");
        QProcess probe;
        probe.start(kPython, {QStringLiteral("-c"), QStringLiteral("import pyatspi")});
        if (!probe.waitForFinished(kWaitMs) || probe.exitCode() != 0)
            QSKIP("python3-pyatspi is not installed");
        QVERIFY(QFile::exists(kDisk + QStringLiteral("/TOCALIS.EXE")));
    }

    void init()
    {
        bus = std::make_unique<PrivateBus>();
        TOCALIS_REQUIRE_BUS(*bus);
        home = std::make_unique<ProgramHome>();
        const QString missing = home->Fill(kDisk);
        QVERIFY2(missing.isEmpty(), qPrintable(missing));

        launcher = std::make_unique<QProcess>();
        launcher->setProcessEnvironment(Environment());
        launcher->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        launcher->start(kLauncher, {QStringLiteral("--launch-immediately")});
        QVERIFY2(launcher->waitForStarted(kWaitMs),
                 "the accessibility bus launcher does not start");
        QDBusConnection session =
            QDBusConnection::connectToBus(bus->Address(), QStringLiteral("atspi-test"));
        QTRY_VERIFY2_WITH_TIMEOUT(
            session.interface()->isServiceRegistered(QStringLiteral("org.a11y.Bus")).value(),
            "the accessibility bus is not on the session bus", kWaitMs);

        tocalis = std::make_unique<QProcess>();
        tocalis->setProcessEnvironment(Environment());
        tocalis->setWorkingDirectory(home->Disk());
        tocalis->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        tocalis->setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
        tocalis->start(home->Program(), {});
        QVERIFY(tocalis->waitForStarted(kWaitMs));
        QTRY_VERIFY2_WITH_TIMEOUT(
            [&] {
                const QStringList w =
                    xsession::FindWindows(QStringLiteral("^Tocalis"), tocalis->processId());
                return !w.isEmpty() && xsession::ActiveWindow() == w.front().toULongLong();
            }(),
            "TOCALIS shows no window that takes the keys", kWaitMs);
        QTRY_VERIFY2_WITH_TIMEOUT(!Display(Tree()).isEmpty(),
                                  "TOCALIS is not on the accessibility bus", kWaitMs);
    }

    void cleanup()
    {
        if (tocalis) {
            tocalis->kill();
            tocalis->waitForFinished(kWaitMs);
        }
        // The launcher takes its bus and the registry down with it when asked to end.
        if (launcher) {
            launcher->terminate();
            if (!launcher->waitForFinished(kWaitMs))
                launcher->kill();
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("atspi-test"));
        tocalis.reset();
        launcher.reset();
        bus.reset();
        home.reset();
    }

    // One object for the display, read in words; every control named, with its key; the
    // grid empty of its thousand designed rows.
    void treeAtRest()
    {
        const QList<QJsonObject> tree = Tree();
        const QJsonObject display = Display(tree);
        QCOMPARE(display.value("name").toString(), QStringLiteral("0 seconde"));
        QCOMPARE(display.value("description").toString(), QStringLiteral("0 centième"));
        // The seven labels are gone from the tree: only the alarm mark is inside.
        QCOMPARE(display.value("children").toInt(), 1);
        for (const char* part : {"00", "h", "'", "\""})
            QVERIFY2(Find(tree, QStringLiteral("label"), QLatin1String(part)).isEmpty(), part);
        QCOMPARE(Find(tree, "label", QStringLiteral("Réveil actif")).value("showing").toBool(),
                 false);

        const struct {
            const char* role;
            const char* name;
            const char* key;
        } controls[] = {
            {"radio button", "Chrono", "F2"},     {"radio button", "Minuterie", "F3"},
            {"push button", "Départ", "Return"},  {"push button", "Temps intermédiaire", "Space"},
            {"push button", "Zéro", "Backspace"}, {"menu item", "Copier (texte)", "Ctrl+C"},
            {"menu item", "Aide", "F1"}};
        for (const auto& c : controls) {
            QStringList keys;
            for (const QJsonObject& item :
                 FindAll(tree, QLatin1String(c.role), QString::fromUtf8(c.name)))
                keys << Keys(item);
            QVERIFY2(keys.contains(QLatin1String(c.key)),
                     qPrintable(c.name + (u' ' + keys.join(u'|'))));
        }
        QVERIFY(!Find(tree, "text", QStringLiteral("Durée de la minuterie")).isEmpty());
        // No control without a name.
        for (const QJsonObject& item : tree) {
            const QString role = item.value("role").toString();
            if (role == "push button" || role == "radio button" || role == "text" ||
                role == "table")
                QVERIFY2(!item.value("name").toString().isEmpty(), qPrintable(role));
        }
        const QJsonObject table = Find(tree, "table", QStringLiteral("Temps enregistrés"));
        QCOMPARE(table.value("rows").toInt(), 0);
        QCOMPARE(table.value("columns").toInt(), 3);
        // The headings, and what Qt numbers before the first row: the hidden row header
        // column and the fixed row the headings repeat.
        QCOMPARE(table.value("children").toInt(), 2 * 4);
    }

    // Running, the display tells of itself about once a second, and the whole program of a
    // few things a second; after a lap and the stop, it reads what the grid recorded.
    void runningStopwatch()
    {
        std::unique_ptr<QProcess> reader = Watch(5.5);
        QVERIFY2(reader, "the reader does not listen");
        xsession::Key(XK_Return);
        QTest::qWait(3300);  // a real stopwatch, read as it runs
        xsession::Key(XK_space);
        QTest::qWait(400);
        xsession::Key(XK_Return);
        const auto [events, tree] = Heard(*reader);
        QVERIFY(!events.isEmpty());

        // The running span: from a little after the start to the lap.
        double started = -1, lapped = -1;
        for (const QJsonObject& e : events) {
            const QString type = e.value("type").toString();
            if (started < 0 && type == "object:property-change:accessible-name" &&
                e.value("name").toString() == QStringLiteral("Stop"))
                started = e.value("t").toDouble();
            if (started >= 0 && lapped < 0 && type.startsWith("object:state-changed:showing") &&
                e.value("role").toString() == "table")
                lapped = e.value("t").toDouble();
        }
        QVERIFY2(started >= 0 && lapped > started + 2.5,
                 qPrintable(QStringLiteral("start at %1 s, lap at %2 s").arg(started).arg(lapped)));
        int all = 0, seconds = 0;
        for (const QJsonObject& e : events) {
            const double t = e.value("t").toDouble();
            if (t <= started + 0.3 || t >= lapped - 0.05)
                continue;
            ++all;
            if (e.value("type").toString() == "object:property-change:accessible-name" &&
                e.value("description").toString().contains(QStringLiteral("centième")))
                ++seconds;
        }
        const double span = lapped - 0.05 - (started + 0.3);
        QVERIFY2(all <= 3 * span + 2,
                 qPrintable(QStringLiteral("%1 events in %2 s").arg(all).arg(span)));
        QVERIFY2(
            seconds >= int(span) - 1 && seconds <= int(span) + 2,
            qPrintable(QStringLiteral("the display told %1 times in %2 s").arg(seconds).arg(span)));

        // Stopped: the display reads the stop's time, as the grid's last row shows it.
        const QJsonObject table = Find(tree, "table", QStringLiteral("Temps enregistrés"));
        QCOMPARE(table.value("rows").toInt(), 2);
        const QJsonArray rows = table.value("cells").toArray();
        QCOMPARE(rows.at(0).toArray().at(0).toString(), QStringLiteral("1"));
        QCOMPARE(rows.at(1).toArray().at(0).toString(), QStringLiteral("2"));
        const QJsonArray headings = table.value("headings").toArray();
        QCOMPARE(headings.at(1).toString(), QStringLiteral("Temps intermédiaire"));
        const auto [name, description] = InWords(rows.at(1).toArray().at(1).toString());
        QVERIFY(!name.isEmpty());
        const QJsonObject display = Display(tree);
        QCOMPARE(display.value("name").toString(), name);
        QCOMPARE(display.value("description").toString(), description);
        // And it told so after the stop.
        bool told = false;
        for (const QJsonObject& e : events)
            told = told ||
                   (e.value("t").toDouble() > lapped &&
                    e.value("type").toString() == "object:property-change:accessible-description" &&
                    e.value("description").toString() == description);
        QVERIFY(told);
        // The hundredths are told on a command only: the lap's and the stop's, none while
        // it ran.
        int descriptions = 0, running = 0;
        for (const QJsonObject& e : events) {
            if (e.value("type").toString() != "object:property-change:accessible-description" ||
                !e.value("description").toString().contains(QStringLiteral("centième")))
                continue;
            const double t = e.value("t").toDouble();
            if (t > lapped - 0.05)
                ++descriptions;
            else if (t > started + 0.3)
                ++running;
        }
        QCOMPARE(running, 0);
        QCOMPARE(descriptions, 2);

        // A reset is told, and the grid is empty again.
        std::unique_ptr<QProcess> again = Watch(1.5);
        QVERIFY(again);
        xsession::Key(XK_BackSpace);
        const auto [reset, after] = Heard(*again);
        bool zero = false;
        for (const QJsonObject& e : reset)
            zero = zero || (e.value("type").toString().startsWith("object:property-change") &&
                            e.value("name").toString() == QStringLiteral("0 seconde"));
        QVERIFY(zero);
        QCOMPARE(Find(after, "table", QStringLiteral("Temps enregistrés")).value("rows").toInt(),
                 0);
    }

    // A countdown's end raises an alert with the notice's text; silenced, it goes.
    void ringAlert()
    {
        std::unique_ptr<QProcess> reader = Watch(4.5);
        QVERIFY(reader);
        for (const unsigned long k : {XK_F3, XK_Tab, XK_0, XK_0, XK_0, XK_0, XK_0, XK_1, XK_Return})
            xsession::Key(k);
        QTest::qWait(2200);  // the one-second countdown runs out
        xsession::Key(XK_End);
        const auto [events, tree] = Heard(*reader);
        double shown = -1, hidden = -1;
        for (const QJsonObject& e : events) {
            if (e.value("role").toString() != "notification" ||
                e.value("type").toString() != "object:state-changed:showing")
                continue;
            if (e.value("detail1").toInt() == 1 && shown < 0) {
                QVERIFY2(
                    e.value("name").toString().startsWith(QStringLiteral("Minuterie terminée ")),
                    qPrintable(e.value("name").toString()));
                shown = e.value("t").toDouble();
            }
            if (e.value("detail1").toInt() == 0 && shown >= 0)
                hidden = e.value("t").toDouble();
        }
        QVERIFY2(shown >= 0, "no alert at the countdown's end");
        QVERIFY2(hidden > shown, "the alert stays once silenced");
    }
};

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    TestAccessibleAtspi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_accessible_atspi.moc"
