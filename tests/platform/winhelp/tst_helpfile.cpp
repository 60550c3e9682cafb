// The help file format: parsing, its errors, the HTML it gives, and the shipped help file.
#include "platform/winhelp/helpfile.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

using winhelp::Context;
using winhelp::HelpError;

// HelpError travels through a test-data column and comes back through QFETCH, and both go through
// Qt's meta-type system. The macro has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(winhelp::HelpError)

namespace {

// For tests whose text has to parse before they can check anything else. QVERIFY can't be used in
// a function that returns a value, so a bad text ends the whole program through qFatal, with the
// parser's reason. The file is returned by value, so it outlives the local LoadResult.
winhelp::HelpFile ParseOk(const QByteArray& text)
{
    winhelp::LoadResult result = winhelp::ParseHelpText(text);
    if (!result.Ok())
        qFatal("unexpected parse error: %s", qPrintable(result.error.reason));
    return *result.file;
}

// Renders the body as topic 1 and returns only what follows the title heading, so the rows list
// the body's HTML alone. The second topic is there to be linked to: a bare [[10]] takes its title,
// "La minuterie".
QString RenderFirst(const QByteArray& body)
{
    // The newline put after the body makes "@topic 10" begin a line even when the body has no
    // final newline; inside a line it would be read as body text.
    const winhelp::HelpFile file =
        ParseOk("@topic 1 Titre\n" + body + "\n@topic 10 La minuterie\n");
    const QString html = winhelp::RenderTopicHtml(file, file.Topics().front());
    // "</h2>" and its newline are 6 characters, so the cut falls on the first character of the
    // body's HTML.
    return html.mid(html.indexOf(QLatin1String("</h2>\n")) + 6);
}

// Every tag the renderer may write; anything else in its output came from the file.
bool OnlyOurTags(const QString& html, QString* stray)
{
    static const QSet<QString> allowed{"<h2>",  "</h2>",  "<h3>",  "</h3>", "<p>",
                                       "</p>",  "<ul>",   "</ul>", "<li>",  "</li>",
                                       "<pre>", "</pre>", "<b>",   "</b>",  "</a>"};
    // The closing ">" is optional, so a lone "<" that is never closed also matches, up to the end
    // of the text, and is reported as stray.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>?"));
    // Digits alone may follow "topic:". A link to a page, such as "topic:0?page=1", is therefore
    // stray here, and the topics checked this way must fit on one page.
    static const QRegularExpression link(QStringLiteral("^<a href=\"topic:[0-9]+\">$"));
    for (const QRegularExpressionMatch& m : tag.globalMatch(html)) {
        if (!allowed.contains(m.captured()) && !link.match(m.captured()).hasMatch()) {
            *stray = m.captured();
            return false;
        }
    }
    return true;
}

// The build has to define the macro as a string literal, because QStringLiteral makes its string
// at compile time.
QString ShippedHelpFile() { return QStringLiteral(TOCALIS_HELP_SOURCE); }

}  // namespace

// Qt Test runs the private slots in the order declared here. A slot named with "_data" is not a
// test: it fills the table for the slot of the same name, which then runs once per row. The class
// has no fields, so every test builds its own help file or loads one, and no test depends on
// another having run.
class TestHelpFile : public QObject {
    Q_OBJECT

private slots:
    void parsesGoodFiles_data();
    void parsesGoodFiles();
    void reportsBadFiles_data();
    void reportsBadFiles();
    void keepsTitlesAndBodies();
    void contentsIsTopicZeroOrTheFirst();
    void loadReportsFileProblems();
    void contextsAreDecimalDigitsOnly_data();
    void contextsAreDecimalDigitsOnly();
    void topicUrlsRoundTrip();
    void rendersMarkup_data();
    void rendersMarkup();
    void pagesBoundTheTopic_data();
    void pagesBoundTheTopic();
    void escapesHostileText_data();
    void escapesHostileText();
    void collectsLinks();
    void shippedFileHasTheProgramsTopics();
    void shippedLinksAllLead();
    void shippedFileQuotesTheProgram_data();
    void shippedFileQuotesTheProgram();
    void diskCopyMatchesTheSource();
    void userGuideIsPlainText();
};

void TestHelpFile::parsesGoodFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    // The contexts are expected in the order the file gives them.
    QTest::addColumn<QList<Context>>("contexts");

    QTest::addRow("one topic") << QByteArray("@topic 0 Sommaire\nTexte\n") << QList<Context>{0};
    QTest::addRow("no final newline") << QByteArray("@topic 3 T") << QList<Context>{3};
    QTest::addRow("comments and blanks first")
        << QByteArray("# commentaire\n\n   \n@topic 5 A\n@topic 6 B\n") << QList<Context>{5, 6};
    // A hex escape in C++ takes as many hex digits as follow it. The "@" after \xBF is not one, so
    // the byte order mark ends where it should.
    QTest::addRow("CRLF and BOM") << QByteArray("\xEF\xBB\xBF@topic 0 A\r\nx\r\n@topic 10 B\r\n")
                                  << QList<Context>{0, 10};
    // 4294967295 is 2^32 - 1, the largest value of 32 bits; one more is refused in
    // reportsBadFiles.
    QTest::addRow("largest context")
        << QByteArray("@topic 4294967295 Max\n") << QList<Context>{4294967295u};
    QTest::addRow("leading zeros") << QByteArray("@topic 010 Dix\n") << QList<Context>{10};
    QTest::addRow("tab after keyword") << QByteArray("@topic\t7\tSept\n") << QList<Context>{7};
    // The keyword counts only at the very start of a line and with a blank after it. "@topicx" and
    // the indented "@topic 3" both fail that, so they stay in the body of topic 1 and only context
    // 1 is found.
    QTest::addRow("@topicx is body text")
        << QByteArray("@topic 1 A\n@topicx 2 B\n @topic 3 C\n") << QList<Context>{1};
}

void TestHelpFile::parsesGoodFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(QList<Context>, contexts);
    const winhelp::LoadResult result = winhelp::ParseHelpText(text);
    QVERIFY2(result.Ok(), qPrintable(result.error.reason));
    QList<Context> got;
    for (const winhelp::Topic& topic : result.file->Topics())
        got << topic.context;
    QCOMPARE(got, contexts);
    // Success also has to leave the error kind at None, not only fill in the file.
    QCOMPARE(result.error.kind, HelpError::None);
}

void TestHelpFile::reportsBadFiles_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<HelpError>("kind");
    // Lines count from 1. A 0 means that the fault lies in the file as a whole, as when it has no
    // topic.
    QTest::addColumn<int>("line");
    // A plain string streamed into a row becomes a QString, so these cells need no conversion. The
    // QByteArray cells do need one, since Qt Test checks each cell's type against its column.
    QTest::addColumn<QString>("inReason");

    QTest::addRow("empty") << QByteArray() << HelpError::NoTopic << 0 << "aucune rubrique";
    QTest::addRow("comments only")
        << QByteArray("# a\n\n# b\n") << HelpError::NoTopic << 0 << "aucune rubrique";
    QTest::addRow("text before first topic")
        << QByteArray("# ok\nbonjour\n@topic 0 A\n") << HelpError::TextBeforeTopic << 2
        << "avant la première rubrique";
    QTest::addRow("no number") << QByteArray("@topic 0 A\n@topic\n") << HelpError::MalformedTopic
                               << 2 << "numéro de rubrique manquant";
    QTest::addRow("word for number")
        << QByteArray("@topic dix Titre\n") << HelpError::MalformedTopic << 1 << "« dix »";
    QTest::addRow("negative") << QByteArray("@topic -1 Titre\n") << HelpError::MalformedTopic << 1
                              << "« -1 »";
    QTest::addRow("plus sign") << QByteArray("@topic +5 Titre\n") << HelpError::MalformedTopic << 1
                               << "« +5 »";
    QTest::addRow("past 32 bits") << QByteArray("@topic 4294967296 Titre\n")
                                  << HelpError::MalformedTopic << 1 << "« 4294967296 »";
    QTest::addRow("no title") << QByteArray("@topic 0 A\n\n@topic 12   \n")
                              << HelpError::MalformedTopic << 3 << "titre manquant";
    QTest::addRow("duplicate context")
        << QByteArray("@topic 10 A\nx\n@topic 20 B\n@topic 10 C\n") << HelpError::DuplicateContext
        << 4 << "rubrique 10 déjà définie à la ligne 1";
    QTest::addRow("duplicate through leading zero")
        << QByteArray("@topic 7 A\n@topic 007 B\n") << HelpError::DuplicateContext << 2
        << "rubrique 7";
    QTest::addRow("not UTF-8") << QByteArray("@topic 0 A\nbon\nmauvais \xE9t\xE9\n")
                               << HelpError::BadEncoding << 3 << "UTF-8";
    // The length is given because the constructor would otherwise stop at the NUL: 11 bytes for
    // the first line and 4 for "x", NUL, "y" and the newline make 15.
    QTest::addRow("NUL byte") << QByteArray("@topic 0 A\nx\0y\n", 15) << HelpError::BadEncoding << 2
                              << "UTF-8";
}

void TestHelpFile::reportsBadFiles()
{
    QFETCH(QByteArray, text);
    QFETCH(HelpError, kind);
    QFETCH(int, line);
    QFETCH(QString, inReason);
    const winhelp::LoadResult result = winhelp::ParseHelpText(text);
    QVERIFY(!result.Ok());
    QCOMPARE(result.error.kind, kind);
    QCOMPARE(result.error.line, line);
    QVERIFY2(result.error.reason.contains(inReason), qPrintable(result.error.reason));
    // When a line is to blame, the reason shown to the user has to name it as well as the field.
    // For "duplicate context" that makes two numbers: "ligne 4" here, and the first definition's
    // "ligne 1" through inReason.
    if (line > 0)
        QVERIFY2(result.error.reason.contains(QStringLiteral("ligne %1").arg(line)),
                 qPrintable(result.error.reason));
}

void TestHelpFile::keepsTitlesAndBodies()
{
    // Lines end in CR LF here, so a CR left on a title or a body line would make the comparisons
    // below fail.
    const winhelp::HelpFile file = ParseOk(
        "@topic 10   La minuterie  \r\nligne 1\r\n# cachée\r\n\r\n  ligne 3\r\n@topic 20 Le "
        "réveil\n");
    const winhelp::Topic* topic = file.Find(10);
    QVERIFY(topic);
    QCOMPARE(topic->title, QStringLiteral("La minuterie"));
    // The comment line is dropped without leaving an empty line in its place, the real empty line
    // stays, and so does the indentation of "  ligne 3".
    QCOMPARE(topic->body, (QStringList{"ligne 1", "", "  ligne 3"}));
    QCOMPARE(topic->line, 1);
    QCOMPARE(file.Find(20)->title, QStringLiteral("Le réveil"));
    QCOMPARE(file.Find(20)->line, 6);
    QVERIFY(file.Find(30) == nullptr);
}

// Topic 0 is the contents wherever it stands in the file; without one, the first topic serves.
void TestHelpFile::contentsIsTopicZeroOrTheFirst()
{
    // The HelpFile is a temporary that lives until the comparison is done. A reference to its
    // contents kept past this statement would dangle.
    QCOMPARE(ParseOk("@topic 5 A\n@topic 0 Sommaire\n").Contents().title,
             QStringLiteral("Sommaire"));
    QCOMPARE(ParseOk("@topic 5 A\n@topic 6 B\n").Contents().context, Context(5));
}

void TestHelpFile::loadReportsFileProblems()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    winhelp::LoadResult missing = winhelp::LoadHelpFile(dir.filePath("absent.hlp"));
    QCOMPARE(missing.error.kind, HelpError::FileMissing);
    QVERIFY(!missing.error.reason.isEmpty());

    winhelp::LoadResult directory = winhelp::LoadHelpFile(dir.path());
    QCOMPARE(directory.error.kind, HelpError::Unreadable);
    QVERIFY(directory.error.reason.contains(QStringLiteral("répertoire")));

    // A FIFO is refused at once: nobody writing to it keeps the reader from waiting.
    const QByteArray fifo = QFile::encodeName(dir.filePath("fifo.hlp"));
    // mkfifo takes the bytes of a path, not a QString, so the name is encoded for the file system
    // and decoded again for LoadHelpFile.
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    winhelp::LoadResult pipe = winhelp::LoadHelpFile(QFile::decodeName(fifo));
    QCOMPARE(pipe.error.kind, HelpError::Unreadable);
    QVERIFY(pipe.error.reason.contains(QStringLiteral("fichier ordinaire")));

    QFile big(dir.filePath("big.hlp"));
    QVERIFY(big.open(QIODevice::WriteOnly));
    QByteArray chunk = "@topic 0 A\n";
    // The filler is sized so that the file, its topic line included, is exactly one byte past the
    // limit. The text starts as a proper topic, so it isn't refused for lacking one.
    chunk.append(QByteArray(winhelp::kMaxHelpFileSize + 1 - chunk.size(), 'x'));
    // Checks the count written: a full disk would leave a shorter file and test something else.
    QCOMPARE(big.write(chunk), winhelp::kMaxHelpFileSize + 1);
    // Closing flushes the buffered bytes. LoadHelpFile opens the file again by name and could
    // otherwise see only part of it.
    big.close();
    QCOMPARE(winhelp::LoadHelpFile(big.fileName()).error.kind, HelpError::Unreadable);

    // A file that parses badly keeps the parser's reason.
    QFile bad(dir.filePath("bad.hlp"));
    QVERIFY(bad.open(QIODevice::WriteOnly));
    bad.write("@topic 1 A\n@topic 1 B\n");
    bad.close();
    QCOMPARE(winhelp::LoadHelpFile(bad.fileName()).error.kind, HelpError::DuplicateContext);

    QFile good(dir.filePath("good.hlp"));
    QVERIFY(good.open(QIODevice::WriteOnly));
    good.write("@topic 0 Sommaire\n");
    good.close();
    QVERIFY(winhelp::LoadHelpFile(good.fileName()).Ok());
}

void TestHelpFile::contextsAreDecimalDigitsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    // The value is compared only when the text is valid; the 0 in the refused rows is a filler.
    QTest::addColumn<uint>("value");
    QTest::addRow("zero") << "0" << true << 0u;
    QTest::addRow("ten") << "10" << true << 10u;
    QTest::addRow("max") << "4294967295" << true << 4294967295u;
    QTest::addRow("empty") << "" << false << 0u;
    QTest::addRow("overflow") << "4294967296" << false << 0u;
    // The value would be 10, but no 32-bit number needs more than ten digits, and the length is
    // refused even when the extra digits are zeros.
    QTest::addRow("eleven digits") << "00000000010" << false << 0u;
    QTest::addRow("space") << " 10" << false << 0u;
    QTest::addRow("hex") << "0x10" << false << 0u;
    // Unicode counts this character as a decimal digit, so a check made with QChar::isDigit would
    // let it through. Only 0 to 9 are accepted.
    QTest::addRow("arabic-indic digit") << QString::fromUtf8("\u0661") << false << 0u;
}

void TestHelpFile::contextsAreDecimalDigitsOnly()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(uint, value);
    const std::optional<Context> context = winhelp::ParseContext(text);
    QCOMPARE(context.has_value(), valid);
    if (valid)
        QCOMPARE(*context, Context(value));
}

void TestHelpFile::topicUrlsRoundTrip()
{
    QCOMPARE(winhelp::TopicUrl(50).toString(), QStringLiteral("topic:50"));
    QCOMPARE(winhelp::ContextFromUrl(winhelp::TopicUrl(4294967295u)),
             std::optional<Context>(4294967295u));
    // The scheme decides: a web address whose path ends in a number is not a topic.
    QVERIFY(!winhelp::ContextFromUrl(QUrl("http://example.org/10")).has_value());
    QVERIFY(!winhelp::ContextFromUrl(QUrl("topic:x")).has_value());
    QCOMPARE(winhelp::TopicUrl(10, 3).toString(), QStringLiteral("topic:10?page=3"));
    // The page travels in the query, so it leaves the context as it was.
    QCOMPARE(winhelp::ContextFromUrl(winhelp::TopicUrl(10, 3)), std::optional<Context>(10));
    QCOMPARE(winhelp::PageFromUrl(winhelp::TopicUrl(10, 3)), 3);
    // A page that is negative or absent reads as 0, the first page.
    QCOMPARE(winhelp::PageFromUrl(QUrl("topic:10?page=-1")), 0);
    QCOMPARE(winhelp::PageFromUrl(QUrl("topic:10")), 0);
}

void TestHelpFile::rendersMarkup_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("html");

    // A line break inside a paragraph becomes one space and the indentation goes; only an empty
    // line starts a new paragraph.
    QTest::addRow("paragraph lines join")
        << QByteArray("un\n  deux\n\ntrois") << "<p>un deux</p>\n<p>trois</p>\n";
    // An indented line continues the item above it, while one at the margin ends the list.
    QTest::addRow("list") << QByteArray("- a\n- b\n  suite\nfin")
                          << "<ul>\n<li>a</li>\n<li>b suite</li>\n</ul>\n<p>fin</p>\n";
    QTest::addRow("subheading") << QByteArray("= Titre **fort**\ntexte")
                                << "<h3>Titre <b>fort</b></h3>\n<p>texte</p>\n";
    // Inside an example neither bold nor links are read and repeated spaces stay, but the text is
    // still escaped, as "<b>" shows.
    QTest::addRow("example kept as written") << QByteArray("> n°→1  **x** [[10]]\n>\n> <b>")
                                             << "<pre>n°→1  **x** [[10]]\n\n&lt;b&gt;</pre>\n";
    QTest::addRow("bold") << QByteArray("un **mot** ici") << "<p>un <b>mot</b> ici</p>\n";
    QTest::addRow("unclosed bold") << QByteArray("un **mot") << "<p>un **mot</p>\n";
    QTest::addRow("empty bold") << QByteArray("a **** b") << "<p>a **** b</p>\n";
    QTest::addRow("link with text") << QByteArray("voir [[10|la minuterie]].")
                                    << "<p>voir <a href=\"topic:10\">la minuterie</a>.</p>\n";
    QTest::addRow("link takes the title")
        << QByteArray("[[10]]") << "<p><a href=\"topic:10\">La minuterie</a></p>\n";
    // With no such topic there is no title to borrow, so the number is shown. The link is written
    // all the same.
    QTest::addRow("link to a missing topic shows its number")
        << QByteArray("[[99]]") << "<p><a href=\"topic:99\">99</a></p>\n";
    QTest::addRow("link inside bold")
        << QByteArray("**voir [[10|ici]]**") << "<p><b>voir <a href=\"topic:10\">ici</a></b></p>\n";
    // Where the target is not a valid context, the source text is shown unchanged, brackets
    // included.
    QTest::addRow("target not a number") << QByteArray("[[dix|x]]") << "<p>[[dix|x]]</p>\n";
    QTest::addRow("empty link text") << QByteArray("[[10|  ]]") << "<p>[[10|  ]]</p>\n";
    QTest::addRow("unclosed link") << QByteArray("[[10|x") << "<p>[[10|x</p>\n";
    QTest::addRow("dash without blank is text") << QByteArray("-5 degrés") << "<p>-5 degrés</p>\n";
    // The "]]" closes the nearest "[[" before it, not the first: "[[x " stays text, "[[10|a]]"
    // becomes the link, and the last "[[" has nothing to close it.
    QTest::addRow("a \"]]\" ahead serves the link after an unclosed one")
        << QByteArray("[[x [[10|a]] [[")
        << "<p>[[x <a href=\"topic:10\">a</a> [[</p>\n";
    // The bold ends at its own "**", so the "[[" inside it can't reach out to the "]]" that closes
    // the later link. Otherwise the tags would overlap.
    QTest::addRow("a link after an unclosed one in bold")
        << QByteArray("**a [[b** [[10|x]]") << "<p><b>a [[b</b> <a href=\"topic:10\">x</a></p>\n";
    QTest::addRow("a run of \"[[1\" closed at its end")
        << QByteArray("[[1[[1[[2]]") << "<p>[[1[[1<a href=\"topic:2\">2</a></p>\n";
    QTest::addRow("a number of eleven digits") << QByteArray("[[10000000000]]")
                                               << "<p>[[10000000000]]</p>\n";
}

// Topics past a page, as a huge help file has them: each page bounded, the cut made between
// lines where it can be and inside a line longer than a page, nothing of the body lost.
void TestHelpFile::pagesBoundTheTopic_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("pages");
    const qsizetype page = winhelp::kPageChars;
    QTest::addRow("a short topic is one page") << QByteArray("un\ndeux") << 1;
    // 512 × 1024 pairs are 1,048,576 characters. On 32 pages that is 32,768 each, with no line end
    // anywhere to cut at.
    QTest::addRow("a line of 512 Ki \"[[\"") << QByteArray("[[").repeated(512 * 1024) << 32;
    // 4,194,240 characters, 64 short of 128 × 32,768, so the last page is not quite full.
    QTest::addRow("a word of 4 MB") << QByteArray(4 * 1024 * 1024 - 64, 'a') << 128;
    // Two such lines and the line end between them take 2 × (page / 2 - 1) + 1 = page - 1
    // characters and fit; a third does not, and goes whole to the second page.
    QTest::addRow("lines that fill two pages")
        << (QByteArray(page / 2 - 1, 'a') + '\n').repeated(3) << 2;
    // Each repeat is 7 + 25 = 32 characters with its line ends. 20,000 of them make 640,000, or
    // 19.5 pages of 32,768, hence 20.
    QTest::addRow("nested lists") << QByteArray("- item\n  - suite **gras** [[0]]\n").repeated(20000)
                                  << 20;
}

void TestHelpFile::pagesBoundTheTopic()
{
    QFETCH(QByteArray, body);
    QFETCH(int, pages);
    const winhelp::HelpFile help = ParseOk("@topic 0 Sommaire\n" + body);
    const winhelp::Topic& topic = help.Topics().front();
    const std::vector<QStringList> cut = winhelp::TopicPages(topic);
    QCOMPARE(int(cut.size()), pages);
    // The lines are joined with nothing between them. A line cut in two by a page end then comes
    // back whole, and the two sides compare equal although the pages have more pieces than the
    // body has lines.
    QString joined, original = topic.body.join(QString());
    for (const QStringList& lines : cut) {
        // The bound includes the line ends between the lines of a page.
        QVERIFY(lines.join(QLatin1Char('\n')).size() <= winhelp::kPageChars);
        joined += lines.join(QString());
    }
    QCOMPARE(joined, original);
    // The links of every page lead to the pages beside it, and past the last is the last.
    const QString last = winhelp::RenderTopicHtml(help, topic, pages + 5);
    QCOMPARE(last, winhelp::RenderTopicHtml(help, topic, pages - 1));
    if (pages > 1) {
        const QString first = winhelp::RenderTopicHtml(help, topic, 0);
        // Pages count from 0 in the address and from 1 in the text the reader sees, so page=1 is
        // the second page.
        QVERIFY(first.contains(QStringLiteral("<a href=\"topic:0?page=1\">Page suivante</a>")));
        QVERIFY(!first.contains(QStringLiteral("Page précédente")));
        // With 32 pages the link goes to page=30 and the text reads "(page 32 sur 32)"; the second
        // arg fills both %2.
        QVERIFY(last.contains(QStringLiteral("<a href=\"%1\">Page précédente</a> (page %2 sur %2)")
                                  .arg(winhelp::TopicUrl(0, pages - 2).toString())
                                  .arg(pages)));
    }
}

void TestHelpFile::rendersMarkup()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, html);
    QCOMPARE(RenderFirst(body), html);
}

void TestHelpFile::escapesHostileText_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addRow("script") << QByteArray("<script>alert(1)</script>");
    // Entities in the file are text, not markup: the "&" of "&amp;" is itself escaped, so the
    // reader sees "&amp;" as typed.
    QTest::addRow("ampersand entity") << QByteArray("a &amp; b &lt;i&gt;");
    QTest::addRow("attribute break-out") << QByteArray("\" onclick=\"x' '><img src=x>");
    QTest::addRow("comment and CDATA") << QByteArray("<!-- x --><![CDATA[ y ]]>");
}

void TestHelpFile::escapesHostileText()
{
    QFETCH(QByteArray, text);
    // Puts the same text in each place the renderer handles: title, paragraph, list item, example,
    // subheading, bold and link text. New markup needs a place here too.
    const QByteArray file = "@topic 1 " + text + "\n" + text + "\n\n- " + text + "\n\n> " + text +
                            "\n\n= " + text + "\n**" + text + "**\n[[1|" + text + "]]\n";
    const winhelp::HelpFile help = ParseOk(file);
    const QString html = winhelp::RenderTopicHtml(help, help.Topics().front());
    QString stray;
    QVERIFY2(OnlyOurTags(html, &stray), qPrintable(stray + " in " + html));
    QVERIFY(!html.contains(QLatin1String("<script")));
    // A quote left as it is would close an attribute and make what follows a new one; escaped, it
    // reads "&quot; onclick" and doesn't match.
    QVERIFY(!html.contains(QLatin1Char('"') + QLatin1String(" onclick")));
    // The text must still be shown whole in at least one place, so a renderer that simply dropped
    // it would not pass.
    QVERIFY(html.contains(winhelp::HtmlEscape(QString::fromUtf8(text))));
    QCOMPARE(winhelp::HtmlEscape(QStringLiteral("<&\"'>")),
             QStringLiteral("&lt;&amp;&quot;&#39;&gt;"));
}

void TestHelpFile::collectsLinks()
{
    const winhelp::HelpFile file = ParseOk(
        "@topic 0 S\n- [[10|a]] et [[20]]\n> [[30]] dans un exemple\n**[[50|b]]** [[x|y]]\n");
    // Links are listed in the order of the text, from list items and from bold alike. The one in
    // the example is left out, as it is not rendered as a link, and so is [[x|y]], which has no
    // context.
    QCOMPARE(winhelp::TopicLinks(file.Topics().front()), (QList<Context>{10, 20, 50}));
}

void TestHelpFile::shippedFileHasTheProgramsTopics()
{
    const winhelp::LoadResult result = winhelp::LoadHelpFile(ShippedHelpFile());
    QVERIFY2(result.Ok(), qPrintable(result.error.reason));
    // A failed QVERIFY2 leaves the test, so the Find calls below may be dereferenced without
    // another check.
    for (Context context : {0u, 10u, 20u, 50u})
        QVERIFY2(result.file->Find(context), qPrintable(QString::number(context)));
    QCOMPARE(result.file->Find(10)->title, QStringLiteral("La minuterie"));
    QCOMPARE(result.file->Find(20)->title, QStringLiteral("Le réveil"));
    QCOMPARE(result.file->Find(50)->title, QStringLiteral("Le menu Edition"));
    QCOMPARE(result.file->Contents().context, Context(0));
}

void TestHelpFile::shippedLinksAllLead()
{
    const winhelp::LoadResult result = winhelp::LoadHelpFile(ShippedHelpFile());
    QVERIFY(result.Ok());
    const winhelp::HelpFile& file = *result.file;
    for (const winhelp::Topic& topic : file.Topics()) {
        for (Context target : winhelp::TopicLinks(topic))
            QVERIFY2(
                file.Find(target),
                qPrintable(
                    QStringLiteral("topic %1 links to missing %2").arg(topic.context).arg(target)));
        QString stray;
        // Links between pages count as stray in OnlyOurTags, so a shipped topic that outgrew one
        // page would fail here too.
        QVERIFY2(OnlyOurTags(winhelp::RenderTopicHtml(file, topic), &stray), qPrintable(stray));
    }
    // Every topic can be reached from the contents.
    const QList<Context> fromContents = winhelp::TopicLinks(file.Contents());
    for (const winhelp::Topic& topic : file.Topics()) {
        // Only direct links count: a topic linked from another topic but not from the contents
        // fails.
        if (topic.context != 0)
            QVERIFY2(fromContents.contains(topic.context), qPrintable(topic.title));
    }
}

void TestHelpFile::shippedFileQuotesTheProgram_data()
{
    QTest::addColumn<uint>("context");
    QTest::addColumn<QString>("text");
    QTest::addRow("countdown option") << 10u << "« Minuterie à répétition »";
    QTest::addRow("countdown warning")
        << 10u << "« le temps saisi doit être du type 23h 59' 59\" »";
    QTest::addRow("alarm warning") << 20u << "« le temps saisi doit être du type 23h 59' 59\" »";
    QTest::addRow("alarm box") << 20u << "« Actif »";
    QTest::addRow("alarm mark") << 20u << "**Al**";
    QTest::addRow("text copy") << 50u << "« Copier (texte) »";
    QTest::addRow("day copy") << 50u << "« Copier (jours) »";
    QTest::addRow("day number") << 50u << "0.000173611111111111";
    QTest::addRow("speaker") << 40u << "« le haut-parleur interne »";
    QTest::addRow("card") << 40u << "« la carte sonore »";
    QTest::addRow("continuous") << 40u << "« Sonnerie en continu »";
    QTest::addRow("close question") << 70u << "« voulez vous réellement quitter l'application ? »";
}

void TestHelpFile::shippedFileQuotesTheProgram()
{
    QFETCH(uint, context);
    QFETCH(QString, text);
    const winhelp::LoadResult result = winhelp::LoadHelpFile(ShippedHelpFile());
    QVERIFY(result.Ok());
    const winhelp::Topic* topic = result.file->Find(context);
    QVERIFY(topic);
    // The help keeps French typography with no-break spaces; the program's texts have
    // plain ones.
    const QString body = topic->body.join(QLatin1Char('\n')).replace(QChar(0xA0), QLatin1Char(' '));
    QVERIFY2(body.contains(text), qPrintable(text));
}

void TestHelpFile::diskCopyMatchesTheSource()
{
    for (const char* name : {"TOCALIHP.HLP", "TOCALIS.DOC"}) {
        QFile source(QStringLiteral(TOCALIS_HELP_SOURCE_DIR "/") + name);
        QFile copy(QStringLiteral(TOCALIS_DISK_DIR "/") + name);
        QVERIFY2(source.open(QIODevice::ReadOnly), name);
        QVERIFY2(copy.open(QIODevice::ReadOnly), name);
        // Both files are read without text conversion, so even a changed line ending counts as a
        // difference. An edit to the source has to be copied to the disk folder.
        QCOMPARE(copy.readAll(), source.readAll());
    }
}

void TestHelpFile::userGuideIsPlainText()
{
    QFile guide(QStringLiteral(TOCALIS_HELP_SOURCE_DIR "/TOCALIS.DOC"));
    QVERIFY(guide.open(QIODevice::ReadOnly));
    const QByteArray bytes = guide.readAll();
    QVERIFY(!bytes.contains('\r'));
    QVERIFY(!bytes.contains('\t'));
    QVERIFY(bytes.endsWith('\n'));
    QStringDecoder decoder(QStringDecoder::Utf8);
    // The decoder does its work when the result is turned into a QString. With auto in place of
    // QString nothing would be decoded yet, and hasError below would have nothing to report.
    const QString text = decoder(bytes);
    QVERIFY(!decoder.hasError());
    const QStringList lines = text.split(QLatin1Char('\n'));
    // At most 79 characters a line, counted after decoding, so an accented letter is one and not
    // two bytes. The message counts lines from 1, as editors do.
    for (qsizetype i = 0; i < lines.size(); ++i)
        QVERIFY2(lines[i].size() < 80, qPrintable(QStringLiteral("line %1").arg(i + 1)));
    // The guide has to show the sections and settings spelled exactly like this, value included;
    // rewording one of them there fails the test.
    for (const char* key : {"[Preferences]", "Son_Haut-Parleur=1", "Son_Carte_Sonore=0",
                            "Son_Continu=0", "[Minuterie]", "RepetMinuterie=0"})
        QVERIFY2(text.contains(QLatin1String(key)), key);
}

// Runs the tests on a QCoreApplication, so no display is needed. The moc file is included below
// because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestHelpFile)
#include "tst_helpfile.moc"
