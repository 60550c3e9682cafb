// The help viewer: its window built here with the message-box hook in place, and the
// WINHELP program run as a real process.
#include "platform/gui/msgdlg.h"
#include "platform/winhelp/viewer.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QtTest>

#include <memory>
#include <sys/stat.h>
#include <vector>

namespace {

QString ShippedHelpFile() { return QStringLiteral(TOCALIS_HELP_SOURCE); }

// Gives back the file's full path. The QFile is closed when it goes out of scope, so the bytes are
// on disk before a viewer opens the path. A short write counts as a failure and qFatal ends the
// whole run, so callers have nothing to check.
QString WriteFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    QFile file(dir.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file.fileName()));
    return file.fileName();
}

// Every fragment of the shown page, in order.
QList<QTextFragment> Fragments(const QTextDocument* doc)
{
    // A fragment is a run of text in one character format, so a link is a fragment apart from the
    // plain words around it. Fragments point into the document: they are of use only while that
    // page is still loaded.
    QList<QTextFragment> fragments;
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            fragments << it.fragment();
    }
    return fragments;
}

// Clicks the link to `href` where it is drawn, as a user would.
bool ClickLink(QTextBrowser* browser, const QString& href)
{
    for (const QTextFragment& fragment : Fragments(browser->document())) {
        // The whole href must match, prefix and page part included: "topic:0?page=1" is not found
        // by asking for "topic:0". The first match in page order is the one clicked.
        if (!fragment.charFormat().isAnchor() || fragment.charFormat().anchorHref() != href)
            continue;
        QTextCursor cursor(browser->document());
        // Aims at the middle of the link's text, away from its edges: a link of 10 characters at
        // position 20 is clicked at 25.
        cursor.setPosition(fragment.position() + fragment.length() / 2);
        browser->setTextCursor(cursor);
        // Scrolling has to come before cursorRect, which gives viewport coordinates: for a link
        // below the visible part, the point would otherwise lie outside the viewport and the click
        // would miss.
        browser->ensureCursorVisible();
        const QPoint at = browser->cursorRect(cursor).center();
        QTest::mouseClick(browser->viewport(), Qt::LeftButton, {}, at);
        // Leaves the loop at once, since the click may have replaced the page the listed fragments
        // belong to.
        return true;
    }
    return false;
}

}  // namespace

// Tests that build a HelpViewer here read its state directly, and find the boxes it raised in
// boxes_. Those that start the program cannot: the hook acts in this process alone, so they go by
// exit code and standard error. Each test makes its own viewer, so no history or status passes
// from one to the next.
class TestWinHelpViewer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void missingFileIsReported();
    void unusableFilesAreReported_data();
    void unusableFilesAreReported();
    void opensAtTheContextAsked_data();
    void opensAtTheContextAsked();
    void namesMatchWithoutRegardToCase();
    void linksAreFollowedAndBackReturns();
    void linkToAMissingTopicStays();
    void hostileTextIsShownAsText();
    void screenshotOfTopic10();
    void keysThatClose_data();
    void keysThatClose();
    void laterRequestsShownEarlierIgnored();
    void programExitsWithOneOnAMissingFile();
    void programStaysOpenOnAGoodFile();
    void programRefusesAFifoAndHoldsNothing();
    void longTopicShownByPages();

private:
    // Declared before the hook that appends to it: members are destroyed in reverse order, so the
    // hook is gone before the list is.
    QList<platform::MessageBoxRecord> boxes_;
    // Answers OK by itself, so that a reported error does not leave the test waiting for someone
    // to press a button.
    const platform::ScopedMessageBoxHook boxHook_{[this](const platform::MessageBoxRecord& box) {
        boxes_ << box;
        return int(platform::mrOk);
    }};
};

// Qt Test calls this before each test function and each data row, so a count of one box means one
// box from that row alone.
void TestWinHelpViewer::init() { boxes_.clear(); }

void TestWinHelpViewer::missingFileIsReported()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TOCALIHP.HLP");
    winhelp::HelpViewer viewer;
    QVERIFY(!viewer.Open(path, "10"));
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].type, platform::TMsgDlgType::mtError);
    QCOMPARE(boxes_[0].caption, QStringLiteral("Erreur"));
    QCOMPARE(boxes_[0].text, QStringLiteral("Impossible d'ouvrir le fichier d'aide %1.").arg(path));
    QCOMPARE(boxes_[0].buttons, QStringList{"&OK"});
    // A failed Open leaves no topic at all, which differs from topic 0, the contents.
    QVERIFY(!viewer.CurrentContext().has_value());
}

void TestWinHelpViewer::unusableFilesAreReported_data()
{
    QTest::addColumn<QString>("name");  // empty: the directory itself
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");  // %1 is the path
    QTest::addRow("directory") << "" << QByteArray()
                               << "Impossible de lire le fichier d'aide %1 : c'est un répertoire.";
    QTest::addRow("duplicate topic")
        << "a.hlp" << QByteArray("@topic 10 A\n@topic 10 B\n")
        << "Le fichier d'aide %1 n'est pas valable : rubrique 10 déjà définie à la ligne 1 "
           "(ligne 2).";
    // The file can be read, but it has no topic to show, so it is refused like a malformed one.
    QTest::addRow("empty file")
        << "b.hlp" << QByteArray()
        << "Le fichier d'aide %1 n'est pas valable : aucune rubrique (@topic).";
}

void TestWinHelpViewer::unusableFilesAreReported()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QTemporaryDir dir;
    const QString path = name.isEmpty() ? dir.path() : WriteFile(dir, name, bytes);
    winhelp::HelpViewer viewer;
    QVERIFY(!viewer.Open(path));
    QCOMPARE(boxes_.size(), 1);
    QCOMPARE(boxes_[0].type, platform::TMsgDlgType::mtError);
    // The temporary directory has a new name on each run, so the rows hold %1 and the path is
    // filled in here.
    QCOMPARE(boxes_[0].text, text.arg(path));
}

void TestWinHelpViewer::opensAtTheContextAsked_data()
{
    QTest::addColumn<QString>("context");
    // The 0u and 10u in the rows match this column's type; Qt Test stops on a value of another
    // type.
    QTest::addColumn<uint>("shown");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("status");
    QTest::addRow("no context") << "" << 0u << "Aide - Sommaire"
                                << "";
    QTest::addRow("countdown") << "10" << 10u << "Aide - La minuterie"
                               << "";
    QTest::addRow("alarm") << "20" << 20u << "Aide - Le réveil"
                           << "";
    QTest::addRow("edit menu") << "50" << 50u << "Aide - Le menu Edition"
                               << "";
    // A context that cannot be found is no failure: Open still succeeds, shows topic 0 and says
    // why in the status line, quoting the context as it was given. The next row does the same with
    // a word in place of a number.
    QTest::addRow("unknown context")
        << "99" << 0u << "Aide - Sommaire"
        << "La rubrique 99 est absente de ce fichier d'aide : voici le sommaire.";
    QTest::addRow("not a number")
        << "dix" << 0u << "Aide - Sommaire"
        << "La rubrique dix est absente de ce fichier d'aide : voici le sommaire.";
}

void TestWinHelpViewer::opensAtTheContextAsked()
{
    QFETCH(QString, context);
    QFETCH(uint, shown);
    QFETCH(QString, title);
    QFETCH(QString, status);
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(ShippedHelpFile(), context));
    QVERIFY(boxes_.isEmpty());
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(shown));
    QCOMPARE(viewer.windowTitle(), title);
    QCOMPARE(viewer.StatusText(), status);
    const QString page = viewer.Browser()->toPlainText();
    // "Aide - " is 7 characters long, so mid(7) leaves the topic's own title, "Le réveil" for
    // context 20, which must also head the page.
    QVERIFY2(page.startsWith(title.mid(7)), qPrintable(page.left(80)));
}

void TestWinHelpViewer::namesMatchWithoutRegardToCase()
{
    QTemporaryDir dir;
    QVERIFY(QFile::copy(ShippedHelpFile(), dir.filePath("TOCALIHP.HLP")));
    winhelp::HelpViewer viewer;
    // On a file system that tells case apart, no file has exactly this name, so Open has to find
    // TOCALIHP.HLP by comparing names without case.
    QVERIFY(viewer.Open(dir.filePath("TocaliHp.hlp"), "20"));
    QVERIFY(boxes_.isEmpty());
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Aide - Le réveil"));
}

void TestWinHelpViewer::linksAreFollowedAndBackReturns()
{
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(ShippedHelpFile()));
    viewer.show();
    // ClickLink works from where the text is drawn, so the window must be laid out and on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(!viewer.BackAction()->isEnabled());

    QVERIFY(ClickLink(viewer.Browser(), "topic:10"));
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(10));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Aide - La minuterie"));
    QVERIFY(viewer.BackAction()->isEnabled());

    QVERIFY(ClickLink(viewer.Browser(), "topic:40"));  // "préférences sonores"
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(40));

    // Going to the contents adds a place to the history and does not clear it. The path is now 0,
    // 10, 40, 0, so Back gives 40, 10, then 0, where it is disabled.
    viewer.ContentsAction()->trigger();
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(0));

    viewer.BackAction()->trigger();
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(40));
    viewer.BackAction()->trigger();
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(10));
    viewer.BackAction()->trigger();
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(0));
    QVERIFY(!viewer.BackAction()->isEnabled());
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Aide - Sommaire"));
}

void TestWinHelpViewer::linkToAMissingTopicStays()
{
    QTemporaryDir dir;
    // Topic 0 links to 99, which the file lacks, and to 1, which it has. The number before the bar
    // becomes the href "topic:99", the words after it the text clicked.
    const QString path = WriteFile(
        dir, "x.hlp", "@topic 0 Sommaire\nAller [[99|nulle part]] ou [[1|là]].\n@topic 1 Là\n");
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(path));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(ClickLink(viewer.Browser(), "topic:99"));
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(0));
    QCOMPARE(viewer.StatusText(),
             QStringLiteral("La rubrique 99 est absente de ce fichier d'aide."));
    // A link that leads nowhere must not be recorded, or Back would return to the page already
    // shown.
    QVERIFY(!viewer.BackAction()->isEnabled());
    QVERIFY(ClickLink(viewer.Browser(), "topic:1"));
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(1));
    // The next topic shown clears the message about the missing one.
    QCOMPARE(viewer.StatusText(), QString());
    QVERIFY(boxes_.isEmpty());
}

void TestWinHelpViewer::hostileTextIsShownAsText()
{
    QTemporaryDir dir;
    const QByteArray title = "<b>gras</b> & \"cité\"";
    const QByteArray body =
        "<script>alert('&amp;')</script> <img src=\"x.png\"> <a href=\"http://x\">y</a>";
    const QString path = WriteFile(dir, "h.hlp", "@topic 0 " + title + "\n" + body + "\n");
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(path));
    QCOMPARE(viewer.windowTitle(), QStringLiteral("Aide - ") + QString::fromUtf8(title));
    // Had the text been read as HTML, the tags would be gone from the plain text and "&amp;" would
    // have become "&"; finding both strings unchanged shows they were escaped.
    const QString page = viewer.Browser()->toPlainText();
    QVERIFY2(page.contains(QString::fromUtf8(title)), qPrintable(page));
    QVERIFY2(page.contains(QString::fromUtf8(body)), qPrintable(page));
    for (const QTextFragment& fragment : Fragments(viewer.Browser()->document())) {
        QVERIFY(!fragment.charFormat().isAnchor());
        QVERIFY(!fragment.charFormat().isImageFormat());
        // "alert" occurs only in the body, so this checks that neither the heading's weight nor
        // the title's <b> carries over into it.
        if (fragment.text().contains(QLatin1String("alert")))
            QCOMPARE(fragment.charFormat().fontWeight(), int(QFont::Normal));
    }
}

void TestWinHelpViewer::screenshotOfTopic10()
{
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(ShippedHelpFile(), "10"));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    const QString dir = QStringLiteral(TOCALIS_SCREENSHOT_DIR);
    QVERIFY(QDir().mkpath(dir));
    // Only the grabbing and saving are checked, not what the picture shows; the file is left in
    // the directory for a person to look at.
    const QImage shot = viewer.grab().toImage();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(dir + "/winhelp_10.png"));
}

void TestWinHelpViewer::keysThatClose_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier);
    QTest::addRow("Ctrl+W") << int(Qt::Key_W) << int(Qt::ControlModifier);
}

void TestWinHelpViewer::keysThatClose()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(ShippedHelpFile(), "10"));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    viewer.Browser()->setFocus();
    // The key goes to the browser, which holds the focus in use, and not to the window: closing
    // must work although the browser sees the key first.
    QTest::keyClick(viewer.Browser(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QVERIFY(!viewer.isVisible());
}

// Requests handed over by later viewers: each shows its topic and Back returns to the
// page before; one made before the topic shown (it lost the race) changes nothing.
void TestWinHelpViewer::laterRequestsShownEarlierIgnored()
{
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(ShippedHelpFile(), "10"));
    // The stamps below are built on this process's own, so that they count as later than the
    // opening at topic 10 whatever its value is.
    const winhelp::Asked mine = winhelp::ThisProcessAsked();
    viewer.ShowRequest("20", {mine.start + 1, 1});
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(20));
    viewer.ShowRequest("", {mine.start + 1, 5});
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(0));
    viewer.ShowRequest("50", {mine.start + 1, 3});  // asked before the contents were
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(0));
    // The first number decides before the second: start + 2 with 1 is later than start + 1 with 5,
    // so this request is accepted.
    viewer.ShowRequest("99", {mine.start + 2, 1});
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(0));
    QCOMPARE(
        viewer.StatusText(),
        QStringLiteral("La rubrique 99 est absente de ce fichier d'aide : voici le sommaire."));
    // Topic 99 fell back to the contents, which were already shown, so no place was added and one
    // Back reaches topic 20.
    viewer.BackAction()->trigger();
    QCOMPARE(viewer.CurrentContext(), std::optional<winhelp::Context>(20));
    QVERIFY(viewer.isVisible());  // brought up
    QVERIFY(boxes_.isEmpty());
}

void TestWinHelpViewer::programExitsWithOneOnAMissingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("TOCALIHP.HLP");
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets the program run without a display; its error is then looked for on standard error.
    env.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(TOCALIS_WINHELP_PROGRAM), {path, "10"});
    QVERIFY(viewer.waitForFinished(30000));
    // Checked before the exit code, which means nothing if the process crashed.
    QCOMPARE(viewer.exitStatus(), QProcess::NormalExit);
    QCOMPARE(viewer.exitCode(), 1);
    const QString err = QString::fromUtf8(viewer.readAllStandardError());
    QVERIFY2(
        err.contains(QStringLiteral("Erreur: Impossible d'ouvrir le fichier d'aide %1.").arg(path)),
        qPrintable(err));
}

// Three presses of F1 on a help file that is a FIFO, nobody writing to it: each viewer says
// so and ends; none waits in open() holding the lock the others wait for.
void TestWinHelpViewer::programRefusesAFifoAndHoldsNothing()
{
    QTemporaryDir dir, runtime;
    const QString path = dir.filePath("TOCALIHP.HLP");
    QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // A runtime directory shared by these three alone: they can meet one another there, but not a
    // viewer already running in the user's session.
    env.insert("XDG_RUNTIME_DIR", runtime.path());
    std::vector<std::unique_ptr<QProcess>> viewers;
    // All three are started before the first is waited for, so that they run side by side and
    // compete.
    for (int i = 0; i < 3; ++i) {
        viewers.push_back(std::make_unique<QProcess>());
        viewers.back()->setProcessEnvironment(env);
        viewers.back()->start(QStringLiteral(TOCALIS_WINHELP_PROGRAM), {path, "10"});
    }
    for (const auto& viewer : viewers) {
        const bool ended = viewer->waitForFinished(30000);
        // QVERIFY returns from the function when it fails, so a viewer that hangs is killed before
        // the check.
        if (!ended)
            viewer->kill();
        QVERIFY(ended);
        QCOMPARE(viewer->exitCode(), 1);
        const QString err = QString::fromUtf8(viewer->readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("%1 : ce n'est pas un fichier ordinaire.").arg(path)),
                 qPrintable(err));
    }
}

// A topic past a page is shown a page at a time, its pages reached by their links.
void TestWinHelpViewer::longTopicShownByPages()
{
    QTemporaryDir dir;
    // Twice kPageChars characters fill two pages and "fin" falls on a third. The "[[" are never
    // closed, so they stay plain text and make no links.
    const QByteArray body = QByteArray("[[").repeated(winhelp::kPageChars) + "\nfin\n";
    const QString path = WriteFile(dir, "BIG.HLP", "@topic 0 Sommaire\n" + body);
    winhelp::HelpViewer viewer;
    QVERIFY(viewer.Open(path));
    viewer.show();
    QVERIFY(QTest::qWaitForWindowExposed(&viewer));
    QVERIFY(viewer.Browser()->toPlainText().contains(QStringLiteral("(page 1 sur 3)")));
    // The href counts pages from 0 and the page text from 1: page=1 shows "page 2 sur 3".
    QVERIFY(ClickLink(viewer.Browser(), "topic:0?page=1"));
    QVERIFY(viewer.Browser()->toPlainText().contains(QStringLiteral("(page 2 sur 3)")));
    QVERIFY(ClickLink(viewer.Browser(), "topic:0?page=2"));
    QVERIFY(viewer.Browser()->toPlainText().contains(QStringLiteral("fin")));
    // Pages of one topic are one place for Back.
    QVERIFY(!viewer.BackAction()->isEnabled());
    QVERIFY(ClickLink(viewer.Browser(), "topic:0?page=1"));
    QVERIFY(viewer.Browser()->toPlainText().contains(QStringLiteral("(page 2 sur 3)")));
}

void TestWinHelpViewer::programStaysOpenOnAGoodFile()
{
    QProcess viewer;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    viewer.setProcessEnvironment(env);
    viewer.start(QStringLiteral(TOCALIS_WINHELP_PROGRAM), {ShippedHelpFile(), "10"});
    QVERIFY(viewer.waitForStarted(30000));
    // A real program: it is given a moment to fail, which it must not take.
    QVERIFY(!viewer.waitForFinished(1500));
    // Being still alive is not enough: a program waiting behind an error message would be alive
    // too, so its error output is checked as well.
    QVERIFY(viewer.readAllStandardError().indexOf("Erreur") < 0);
    // The viewer would not end by itself; it is killed and waited for, so that the QProcess is not
    // destroyed with its program running.
    viewer.kill();
    QVERIFY(viewer.waitForFinished(30000));
}

// The test class is defined in this source file and not in a header, so its moc output has to be
// included below, after the class.
QTEST_MAIN(TestWinHelpViewer)
#include "tst_winhelpviewer.moc"
