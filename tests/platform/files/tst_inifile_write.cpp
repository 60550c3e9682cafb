// Writing profile files: the exact bytes of a rewrite, new keys and sections, erasing,
// and the file replaced under its own name, mode and owner.
#include "platform/files/inifile.h"

#include "fileutil.h"

#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

// Checks, byte for byte, what writing and erasing through TIniFile and TMemIniFile leave on disk.
// A slot prepares a file in a fresh temporary directory, makes its changes and compares the
// result, often with the directory listing too, where a leftover temporary file would show.
// programRun replays a start and close of the program, and settings and utf16 build the bytes
// expected from it. The later slots look at the file rather than its text: inode numbers tell a
// replaced file from an untouched one, and links are followed or replaced depending on their
// owners and modes.
ino_t inodeOf(const QString& path)
{
    struct stat st;
    // stat follows links, so for a link this is the number of its target. 0 stands for a file that
    // cannot be examined.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// What the main window does with its settings: read the four flags at start-up, then at
// close erase both sections and write the flags back; one change at a time through
// TIniFile, or all in one replace through TMemIniFile. Both give the same bytes.
void programRun(const QString& path, bool oneReplace)
{
    TIniFile in(path);
    // The flags are read before close erases the sections that hold them. The first defaults to
    // true and the others to false, which is why a run without a file gives settings("\r\n", 1, 0,
    // 0, 0).
    const bool hp = in.ReadBool("Preferences", "Son_Haut-Parleur", true);
    const bool sb = in.ReadBool("Preferences", "Son_Carte_Sonore", false);
    const bool cont = in.ReadBool("Preferences", "Son_Continu", false);
    const bool rep = in.ReadBool("Minuterie", "RepetMinuterie", false);
    // Generic over the two classes, so both paths make the same six calls in the same order.
    // Erasing first gets rid of stray keys and duplicate sections, and puts the new sections at
    // the end of the file.
    auto close = [&](auto& out) {
        out.EraseSection("Preferences");
        out.EraseSection("Minuterie");
        out.WriteBool("Preferences", "Son_Haut-Parleur", hp);
        out.WriteBool("Preferences", "Son_Carte_Sonore", sb);
        out.WriteBool("Preferences", "Son_Continu", cont);
        out.WriteBool("Minuterie", "RepetMinuterie", rep);
    };
    if (oneReplace) {
        TMemIniFile out(path);
        close(out);
        // The six changes are held in memory until this call puts them in the file.
        out.UpdateFile();
    } else {
        TIniFile out(path);
        close(out);
    }
}

// UTF-16 with its byte-order mark.
QByteArray utf16(const QString& text, bool littleEndian = true)
{
    QByteArray out = littleEndian ? QByteArray("\xFF\xFE") : QByteArray("\xFE\xFF");
    for (QChar c : text) {
        // U+20AC gives lo AC and hi 20: bytes AC 20 in little-endian order, 20 AC in big-endian.
        // Characters above U+FFFF are two QChars and go out as two such pairs.
        const char lo = char(c.unicode() & 0xFF), hi = char(c.unicode() >> 8);
        out += littleEndian ? lo : hi;
        out += littleEndian ? hi : lo;
    }
    return out;
}

QByteArray settings(const char* eol, int hp, int sb, int cont, int rep)
{
    const QByteArray e(eol);
    return "[Preferences]" + e + "Son_Haut-Parleur=" + QByteArray::number(hp) + e +
           "Son_Carte_Sonore=" + QByteArray::number(sb) + e +
           "Son_Continu=" + QByteArray::number(cont) + e + e + "[Minuterie]" + e +
           "RepetMinuterie=" + QByteArray::number(rep) + e;
}

}  // namespace

// The slots share no state: a row gets a QTemporaryDir of its own, removed when the slot returns,
// and the umask, the one process-wide setting changed here, is put back.
class TstIniFileWrite : public QObject {
    Q_OBJECT

private slots:
    void programRun_data()
    {
        QTest::addColumn<bool>("fileExists");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("after");

        QTest::addRow("no file: the defaults")
            << false << QByteArray() << settings("\r\n", 1, 0, 0, 0);
        QTest::addRow("empty file") << true << QByteArray() << settings("\r\n", 1, 0, 0, 0);
        // An empty value and oui are not numbers, so those flags take their defaults, 1 and 0; 0x1
        // and 2 are numbers other than zero and both become 1.
        QTest::addRow("0x1, oui, empty, 2") << true
                                            << QByteArray(
                                                   "[Preferences]\r\nSon_Haut-Parleur=\r\nSon_"
                                                   "Carte_Sonore=oui\r\nSon_Continu=0x1\r\n"
                                                   "\r\n[Minuterie]\r\nRepetMinuterie=2\r\n")
                                            << settings("\r\n", 1, 0, 1, 1);
        // [preferences] and [MINUTERIE] match without regard to case and go with all their lines,
        // Vieux included. What is left keeps its bytes, even the blanks in "X = 10 ", and the new
        // lines take the LF of the file.
        QTest::addRow("other sections, comments and stray keys (LF)")
            << true
            << QByteArray(
                   "; Tocalis settings\ntop=1\n[Fenetre]\nX = 10 \n; comment\n\n"
                   "[preferences]\nSon_Haut-Parleur=0\nVieux=1\n\n"
                   "[Divers]\na=b\n[MINUTERIE]\nRepetMinuterie=2\n")
            << "; Tocalis settings\ntop=1\n[Fenetre]\nX = 10 \n; comment\n\n[Divers]\na=b\n\n" +
                   settings("\n", 0, 0, 0, 1);
        // The mark must stay at the very start although the section right behind it is erased, and
        // z=9 is given a line end before anything follows it.
        QTest::addRow("byte-order mark, CRLF, no final line end")
            << true << QByteArray("\xEF\xBB\xBF[Preferences]\r\nSon_Continu=1\r\n[Autre]\r\nz=9")
            << "\xEF\xBB\xBF[Autre]\r\nz=9\r\n\r\n" + settings("\r\n", 1, 0, 1, 0);
        QTest::addRow("duplicate sections all go")
            << true
            << QByteArray(
                   "[Preferences]\r\nSon_Continu=1\r\n\r\n[Preferences]\r\nSon_Continu=1\r\n")
            << settings("\r\n", 1, 0, 1, 0);
        QTest::addRow("mixed line ends survive, the first line gives the style")
            << true << QByteArray("[Autre]\r\na=1\nb=2\r\n")
            << "[Autre]\r\na=1\nb=2\r\n\r\n" + settings("\r\n", 1, 0, 0, 0);
        QTest::addRow("CR line ends: the other sections survive")
            << true
            << QByteArray(
                   "[Autre]\rGarde=1\r[Preferences]\rSon_Continu=1\r\r"
                   "[Minuterie]\rRepetMinuterie=1\r[Fin]\rz=9\r")
            << "[Autre]\rGarde=1\r[Fin]\rz=9\r\r" + settings("\r", 1, 0, 1, 1);
        const QString foreign = QString::fromUtf8("[Autre]\r\nCl\u00e9=\u00e9t\u00e9 \u20ac\r\n");
        const QString prefs = QStringLiteral("[Preferences]\r\nSon_Continu=1\r\n");
        QTest::addRow("UTF-16LE stays UTF-16LE")
            << true << utf16(foreign + prefs)
            << utf16(foreign + "\r\n" + QString::fromLatin1(settings("\r\n", 1, 0, 1, 0)));
        QTest::addRow("UTF-16BE stays UTF-16BE")
            << true << utf16(prefs + foreign, false)
            << utf16(foreign + "\r\n" + QString::fromLatin1(settings("\r\n", 1, 0, 1, 0)), false);
        // A second U+FEFF after the mark is a character of the first line, and stays.
        const QString feff(QChar(0xFEFF));
        QTest::addRow("UTF-16 whose text starts with U+FEFF")
            << true << utf16(feff + foreign)
            << utf16(feff + foreign + "\r\n" + QString::fromLatin1(settings("\r\n", 1, 0, 0, 0)));
    }

    void programRun()
    {
        QFETCH(bool, fileExists);
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, after);
        // Both ways must give the same bytes, each starting from a fresh directory. The calls
        // below are written ::programRun because the slot of the same name hides the free
        // function.
        for (const bool oneReplace : {false, true}) {
            QTemporaryDir dir;
            const QString path = dir.filePath("Tocalis.ini");
            if (fileExists)
                QVERIFY(testfiles::writeBytes(path, before));
            ::programRun(path, oneReplace);
            QCOMPARE(testfiles::readBytes(path), after);
            QCOMPARE(testfiles::entries(dir.path()), QStringList{"Tocalis.ini"});
            // A second run reads what the first wrote and gives the same bytes again.
            ::programRun(path, oneReplace);
            QCOMPARE(testfiles::readBytes(path), after);
        }
    }

    // A file that is not text (NUL bytes, UTF-32, UTF-16 without its mark or broken, random
    // bytes) still takes the settings, or the program could never be quit: its lines keep
    // their bytes, ours are written, and they read back the same run after run.
    void filesThatAreNotText_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QByteArray>("kept");  // what stays at the start of the file
        QByteArray random;
        // A fixed start value gives the same 4096 bytes on every run, so a failure can be
        // repeated. The product wraps at 32 bits, and the top byte is taken because the low bits
        // of such a generator repeat after short periods.
        quint32 x = 20240611;
        for (int i = 0; i < 4096; ++i) {
            x = x * 1103515245u + 12345u;
            random += char(x >> 24);
        }
        auto row = [](const char* name, const QByteArray& bytes, const QByteArray& kept) {
            QTest::addRow("%s", name) << bytes << kept;
        };
        // The length is given because the bytes hold NULs: a QByteArray built from the pointer
        // alone would stop after the opening bracket.
        const QByteArray noMark("[\0A\0]\0\r\0\n\0", 10);
        row("UTF-16 without its mark", noMark, noMark);
        // The first two bytes are also the mark of UTF-16LE, so this file must not be taken for
        // UTF-16 by its mark alone.
        const QByteArray utf32("\xFF\xFE\0\0[\0\0\0", 8);
        row("UTF-32 with its mark", utf32, utf32);
        // Ours written after it must not make the whole read as UTF-16 next time.
        const QByteArray odd("\xFF\xFE[\0A\0]", 7);
        row("UTF-16 of an odd length", odd, odd);
        // The bytes 00 D8 are the unit D800, the first half of a surrogate pair, and the bracket
        // after it is no second half.
        const QByteArray half("\xFF\xFE[\0\x00\xD8]\0", 8);
        row("UTF-16 with half a character", half, half);
        const QByteArray nul("[A]\r\nk=\0\r\n", 10);
        row("NUL byte", nul, nul);
        row("random bytes", random, random);
        // [Preferences] exists beforehand in this row: it must be found and erased although a NUL
        // comes before it, leaving just the NUL and its line end.
        row("our sections after a NUL byte",
            QByteArray(1, '\0') + "\r\n[Preferences]\r\nSon_Continu=0\r\nVieux=1\r\n",
            QByteArray(1, '\0') + "\r\n");
    }

    void filesThatAreNotText()
    {
        QFETCH(QByteArray, before);
        QFETCH(QByteArray, kept);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, before));
        const auto close = [&] {
            TMemIniFile out(path);
            out.EraseSection("Preferences");
            out.EraseSection("Minuterie");
            out.WriteBool("Preferences", "Son_Haut-Parleur", false);
            out.WriteBool("Preferences", "Son_Continu", true);
            out.WriteBool("Minuterie", "RepetMinuterie", true);
            out.UpdateFile();
        };
        close();
        const QByteArray after = testfiles::readBytes(path);
        QVERIFY(after.startsWith(kept));
        // Vieux shows that the old section was really erased and not just overridden by a new one.
        QVERIFY(!after.contains("Vieux"));
        const TMemIniFile in(path);
        // Each default is the opposite of the value written, so a flag that was not read back
        // fails the comparison.
        QCOMPARE(in.ReadBool("Preferences", "Son_Haut-Parleur", true), false);
        QCOMPARE(in.ReadBool("Preferences", "Son_Continu", false), true);
        QCOMPARE(in.ReadBool("Minuterie", "RepetMinuterie", false), true);
        close();
        QCOMPARE(testfiles::readBytes(path), after);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"Tocalis.ini"});
    }

    void writeString_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        auto row = [](const char* name, const char* before, QString s, QString k, QString v,
                      const char* after) {
            QTest::addRow("%s", name) << QByteArray(before) << s << k << v << QByteArray(after);
        };
        row("replace keeps the other lines", "[A]\r\nk=1\r\nj=2\r\n", "A", "k", "5",
            "[A]\r\nk=5\r\nj=2\r\n");
        // Names match without regard to case and the first match wins. The line takes the key as
        // given, K, while the header keeps its own spelling.
        row("replace the first of two", "[A]\r\nk=1\r\nK=2\r\n", "a", "K", "5",
            "[A]\r\nK=5\r\nK=2\r\n");
        row("replace a key written with blanks", "[A]\r\n  k = 1 \r\n", "A", "k", "5",
            "[A]\r\nk=5\r\n");
        row("replace keeps that line's end", "[A]\r\nk=1\nj=2\r\n", "A", "k", "5",
            "[A]\r\nk=5\nj=2\r\n");
        row("replace the last line without end", "[A]\r\nk=1", "A", "k", "5", "[A]\r\nk=5");
        // The key is looked for in every section named A before it counts as new, so j is replaced
        // in the second one. A key found in none of them goes into the first, as a later row
        // shows.
        row("replace in a later section of the name", "[A]\r\nk=1\r\n[B]\r\n[A]\r\nj=2\r\n", "A",
            "j", "5", "[A]\r\nk=1\r\n[B]\r\n[A]\r\nj=5\r\n");
        // A new key goes after the last line of its section that is not blank, so the blank lines
        // still separate it from [B].
        row("new key before the blank lines ending its section",
            "[A]\r\nk=1\r\n\r\n\r\n[B]\r\nb=1\r\n", "A", "n", "5",
            "[A]\r\nk=1\r\nn=5\r\n\r\n\r\n[B]\r\nb=1\r\n");
        row("new key in an empty section", "[A]\r\n[B]\r\n", "A", "n", "5",
            "[A]\r\nn=5\r\n[B]\r\n");
        row("new key in an empty section before a blank", "[A]\r\n\r\n[B]\r\n", "A", "n", "5",
            "[A]\r\nn=5\r\n\r\n[B]\r\n");
        row("new key after a last line without end", "[A]\r\nk=1", "A", "n", "5",
            "[A]\r\nk=1\r\nn=5\r\n");
        // The first line makes CRLF the style of the file, so the CR at its end is completed to
        // CRLF before the new key follows.
        row("a stray CR at the end becomes a line end", "[A]\r\nk=1\r", "A", "n", "5",
            "[A]\r\nk=1\r\nn=5\r\n");
        row("new key in the first section of the name", "[A]\r\nk=1\r\n[B]\r\n[A]\r\nj=2\r\n", "A",
            "n", "5", "[A]\r\nk=1\r\nn=5\r\n[B]\r\n[A]\r\nj=2\r\n");
        row("new key after a comment", "[A]\r\n;n=1\r\n", "A", "n", "5", "[A]\r\n;n=1\r\nn=5\r\n");
        row("a key before any section is not the one", "n=1\r\n[A]\r\n", "A", "n", "5",
            "n=1\r\n[A]\r\nn=5\r\n");
        // One blank line is put before a new section. The next row has one already and gets no
        // second, and in the row after it the last line gets its missing end first.
        row("new section after a blank line", "[B]\r\nb=1\r\n", "A", "n", "5",
            "[B]\r\nb=1\r\n\r\n[A]\r\nn=5\r\n");
        row("new section when the file ends blank", "[B]\r\nb=1\r\n\r\n", "A", "n", "5",
            "[B]\r\nb=1\r\n\r\n[A]\r\nn=5\r\n");
        row("new section after a last line without end", "[B]\r\nb=1", "A", "n", "5",
            "[B]\r\nb=1\r\n\r\n[A]\r\nn=5\r\n");
        row("new section in an LF file", "[B]\nb=1\n", "A", "n", "5", "[B]\nb=1\n\n[A]\nn=5\n");
        row("replace in a CR file", "[A]\rk=1\rj=2\r", "A", "j", "5", "[A]\rk=1\rj=5\r");
        row("new key in a CR file", "[A]\rk=1\r[B]\rb=1\r", "A", "n", "5",
            "[A]\rk=1\rn=5\r[B]\rb=1\r");
        row("new section in a CR file", "[B]\rb=1\r", "A", "n", "5", "[B]\rb=1\r\r[A]\rn=5\r");
        // An empty file has no first line to take a style from: CRLF is used, and no blank line
        // comes before the header.
        row("empty file", "", "A", "n", "5", "[A]\r\nn=5\r\n");
        row("byte-order mark only", "\xEF\xBB\xBF", "A", "n", "5", "\xEF\xBB\xBF[A]\r\nn=5\r\n");
        row("names given with blanks", "", " A ", "\tn ", "5", "[A]\r\nn=5\r\n");
        // Without the quotes the blanks around x could not be told from padding; roundTrip checks
        // the way back.
        row("value with blanks is quoted", "", "A", "n", " x ", "[A]\r\nn=\" x \"\r\n");
        // Case is ignored beyond ASCII too: É and é match. The header stays as it was, the key is
        // written as given, and the degree sign becomes the UTF-8 bytes C2 B0.
        row("UTF-8 names other case", "[R\xC3\xA9veil]\r\nCl\xC3\xA9=0\r\n", "R\u00c9VEIL",
            "CL\u00c9", "n\u00b0", "[R\xC3\xA9veil]\r\nCL\xC3\x89=n\xC2\xB0\r\n");
    }

    void writeString()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.ini");
        QVERIFY(testfiles::writeBytes(path, before));
        TIniFile(path).WriteString(section, key, value);
        QCOMPARE(testfiles::readBytes(path), after);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"t.ini"});
    }

    void eraseSection_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QByteArray>("after");
        auto row = [](const char* name, const char* before, QString s, const char* after) {
            QTest::addRow("%s", name) << QByteArray(before) << s << QByteArray(after);
        };
        // Comments and blank lines up to the next header belong to the section and go with it. By
        // the same rule, blank lines before a header belong to the section above and stay.
        row("header and lines up to the next header", "[A]\r\nk=1\r\n;c\r\n\r\n[B]\r\nb=1\r\n", "A",
            "[B]\r\nb=1\r\n");
        row("other case", "[A]\r\nk=1\r\n[B]\r\n", " a ", "[B]\r\n");
        row("blank lines before it stay", "[B]\r\nb=1\r\n\r\n[A]\r\nk=1\r\n[C]\r\n", "A",
            "[B]\r\nb=1\r\n\r\n[C]\r\n");
        row("last section, no final line end", "[B]\r\nb=1\r\n[A]\r\nk", "A", "[B]\r\nb=1\r\n");
        row("every section of the name", "[A]\r\n1=1\r\n[B]\r\n[a]\r\n2=2\r\n", "A", "[B]\r\n");
        row("lines before the first section stay", ";top\r\nx=1\r\n[A]\r\nk=1\r\n", "A",
            ";top\r\nx=1\r\n");
        row("byte-order mark stays", "\xEF\xBB\xBF[A]\r\nk=1\r\n[B]\r\n", "A",
            "\xEF\xBB\xBF[B]\r\n");
        // The file is left empty, not removed: the slot still expects t.ini in the listing.
        row("the only section", "[A]\r\nk=1\r\n", "A", "");
    }

    void eraseSection()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QByteArray, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("t.ini");
        QVERIFY(testfiles::writeBytes(path, before));
        TIniFile(path).EraseSection(section);
        QCOMPARE(testfiles::readBytes(path), after);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"t.ini"});
    }

    void eraseAbsentSectionTouchesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.ini");
        QVERIFY(testfiles::writeBytes(path, "[B]\r\nb=1"));
        const ino_t before = inodeOf(path);
        TIniFile(path).EraseSection("A");
        QCOMPARE(testfiles::readBytes(path), QByteArray("[B]\r\nb=1"));
        QCOMPARE(inodeOf(path), before);  // not even rewritten
    }

    void eraseInMissingFileCreatesNothing()
    {
        QTemporaryDir dir;
        // Nothing to erase is no error, even where the directory is missing, whereas a write to
        // such a path is refused.
        TIniFile(dir.filePath("Tocalis.ini")).EraseSection("Preferences");
        TIniFile(dir.filePath("nowhere/Tocalis.ini")).EraseSection("Preferences");
        QCOMPARE(testfiles::entries(dir.path()), QStringList());
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("value");
        // Values that a plain key=value line could lose or alter: outer blanks, a tab, quotes that
        // could be taken for quoting. With x=y, ;c and [x], characters that matter elsewhere in a
        // line must mean nothing inside a value.
        for (const char* v : {"", " a ", "\"q\"", "\"", "x=y", ";c", "[x]", "\t", "a\"b"})
            QTest::addRow("'%s'", v) << QString::fromLatin1(v);
        QTest::addRow("degree sign") << QString("n\u00b0 1");
    }

    void roundTrip()
    {
        QFETCH(QString, value);
        QTemporaryDir dir;
        TIniFile ini(dir.filePath("t.ini"));
        ini.WriteString("A", "k", value);
        QCOMPARE(ini.ReadString("A", "k", "<def>"), value);
    }

    void integersAndBooleans()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("t.ini");
        TIniFile ini(path);
        // INT32_MIN is the edge case: its magnitude 2147483648 does not fit in a positive int, so
        // handling the sign apart from the digits would overflow.
        ini.WriteInteger("N", "min", INT32_MIN);
        ini.WriteInteger("N", "neg", -5);
        ini.WriteBool("N", "yes", true);
        ini.WriteBool("N", "no", false);
        QCOMPARE(testfiles::readBytes(path),
                 QByteArray("[N]\r\nmin=-2147483648\r\nneg=-5\r\nyes=1\r\nno=0\r\n"));
        QCOMPARE(ini.ReadInteger("N", "min", 0), int(INT32_MIN));
        QCOMPARE(ini.ReadBool("N", "yes", false), true);
        QCOMPARE(ini.ReadBool("N", "no", true), false);
    }

    void newFileModeFollowsUmask_data()
    {
        QTest::addColumn<int>("mask");
        QTest::addColumn<int>("mode");
        // The mode expected is 0666 without the bits of the mask: 0666 & ~0027 = 0640. A temporary
        // file made by mkstemp has 0600, so one renamed into place with that mode would fail the
        // first two rows.
        QTest::addRow("022") << 0022 << 0644;
        QTest::addRow("027") << 0027 << 0640;
        QTest::addRow("077") << 0077 << 0600;
    }

    void newFileModeFollowsUmask()
    {
        QFETCH(int, mask);
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        // The umask belongs to the whole process, so it is put back right after the write, before
        // a comparison can return early.
        const mode_t saved = ::umask(mask);
        TIniFile(path).WriteBool("Preferences", "Son_Continu", true);
        ::umask(saved);
        QCOMPARE(int(testfiles::modeOf(path)), mode);
    }

    void rewriteKeepsNameAndMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addRow("0640") << 0640;
        QTest::addRow("0600") << 0600;
        QTest::addRow("0666") << 0666;
    }

    void rewriteKeepsNameAndMode()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        const QString real = dir.filePath("TOCALIS.INI");
        QVERIFY(testfiles::writeBytes(real, "[Minuterie]\r\nRepetMinuterie=0\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(real).constData(), mode), 0);
        const ino_t before = inodeOf(real);
        // Opened in another case: the replacement has to take the name found on disk, or the
        // directory would hold two files.
        TIniFile ini(dir.filePath("Tocalis.ini"));
        ini.WriteBool("Minuterie", "RepetMinuterie", true);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"TOCALIS.INI"});
        QCOMPARE(testfiles::readBytes(real), QByteArray("[Minuterie]\r\nRepetMinuterie=1\r\n"));
        QCOMPARE(int(testfiles::modeOf(real)), mode);
        QVERIFY(inodeOf(real) != before);  // replaced by a rename, not rewritten in place
    }

    void rewriteKeepsOwner()
    {
        if (::geteuid() != 0)
            QSKIP("only root can make a file that belongs to someone else");
        QTemporaryDir dir;
        const QString path = dir.filePath("Tocalis.ini");
        QVERIFY(testfiles::writeBytes(path, "[A]\r\n"));
        // The replacement is a new file that starts out belonging to root, so the old owner and
        // group have to be given to it.
        QCOMPARE(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
        TIniFile(path).WriteString("A", "k", "1");
        struct stat st;
        QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(st.st_uid, uid_t(65534));
        QCOMPARE(st.st_gid, gid_t(65534));
    }

    // The user's own link to the user's own file (settings kept in a dotfile tree): read and
    // written through, the target replaced by a rename under its own mode, the link kept.
    void ownLinkIsFollowed_data()
    {
        QTest::addColumn<QString>("linkName");
        QTest::addColumn<QString>("linkText");
        QTest::addRow("same case") << "Tocalis.ini"
                                   << "real/TARGET.INI";
        QTest::addRow("other case") << "TOCALIS.INI"
                                    << "real/TARGET.INI";
        QTest::addRow("through a second link") << "Tocalis.ini"
                                               << "second.ini";
    }

    void ownLinkIsFollowed()
    {
        QFETCH(QString, linkName);
        QFETCH(QString, linkText);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        const QString target = dir.filePath("real/TARGET.INI");
        QVERIFY(testfiles::writeBytes(target, "[A]\r\nk=1\r\n[Autre]\r\nx=y\r\n"));
        QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0600), 0);
        QVERIFY(QFile::link("real/TARGET.INI", dir.filePath("second.ini")));
        QVERIFY(QFile::link(linkText, dir.filePath(linkName)));
        const ino_t before = inodeOf(target);
        TIniFile ini(dir.filePath("Tocalis.ini"));
        QCOMPARE(ini.ReadString("A", "k", "absent"), QString("1"));
        ini.WriteString("A", "k", "2");
        QCOMPARE(testfiles::readBytes(target), QByteArray("[A]\r\nk=2\r\n[Autre]\r\nx=y\r\n"));
        QCOMPARE(int(testfiles::modeOf(target)), 0600);
        QVERIFY(inodeOf(target) != before);
        // symLinkTarget takes a single step, so in the last row this is second.ini and not the
        // final target: the first link still points where it did.
        QCOMPARE(QFileInfo(dir.filePath(linkName)).symLinkTarget(),
                 QFileInfo(dir.filePath(linkText)).absoluteFilePath());
        QCOMPARE(testfiles::entries(dir.filePath("real")), QStringList{"TARGET.INI"});
        QCOMPARE(ini.ReadString("A", "k", "absent"), QString("2"));
    }

    // Any other link may have been planted: its target is never read, written or given a
    // new mode; the write replaces the link itself with a file of its own.
    void otherLinkIsNotFollowed_data()
    {
        QTest::addColumn<QString>("fault");
        // The slot compares these texts literally and looks for the ending "owner", so a word
        // changed here alone would leave a row without its fault.
        QTest::addRow("target others may write") << "target 0666";
        QTest::addRow("target in a directory others may write") << "target directory 0777";
        QTest::addRow("link in a directory others may write") << "link directory 0777";
        QTest::addRow("link of another user") << "link owner";
        QTest::addRow("target of another user") << "target owner";
    }

    void otherLinkIsNotFollowed()
    {
        QFETCH(QString, fault);
        if (fault.endsWith("owner") && ::geteuid() != 0)
            QSKIP("only root can make a file that belongs to someone else");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("real"));
        QVERIFY(QDir(dir.path()).mkdir("prog"));
        const QString target = dir.filePath("real/TARGET.INI");
        // The section [Secret] would betray a copy: if the target were read, its lines would end
        // up in the file that replaces the link.
        const QByteArray targetBytes = "[A]\r\nk=1\r\n[Secret]\r\nx=y\r\n";
        QVERIFY(testfiles::writeBytes(target, targetBytes));
        const QString link = dir.filePath("prog/Tocalis.ini");
        QVERIFY(QFile::link(target, link));
        const QByteArray native = QFile::encodeName(target);
        const mode_t mode = fault == "target 0666" ? 0666 : 0600;
        QCOMPARE(::chmod(native.constData(), mode), 0);
        if (fault == "target directory 0777")
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath("real")).constData(), 0777), 0);
        if (fault == "link directory 0777")
            QCOMPARE(::chmod(QFile::encodeName(dir.filePath("prog")).constData(), 0777), 0);
        // lchown changes the link itself; chown would follow it and give away the target, which is
        // the case of the next row.
        if (fault == "link owner")
            QCOMPARE(::lchown(QFile::encodeName(link).constData(), 65534, 65534), 0);
        if (fault == "target owner")
            QCOMPARE(::chown(native.constData(), 65534, 65534), 0);
        TIniFile ini(link);
        // This process is able to read the target, so "absent" means that the link was refused,
        // not that an open failed.
        QCOMPARE(ini.ReadString("A", "k", "absent"), QString("absent"));
        ini.WriteString("A", "k", "2");
        QCOMPARE(testfiles::readBytes(target), targetBytes);
        QCOMPARE(int(testfiles::modeOf(target)), int(mode));
        QVERIFY(!QFileInfo(link).isSymLink());
        QCOMPARE(testfiles::readBytes(link), QByteArray("[A]\r\nk=2\r\n"));
        QCOMPARE(testfiles::entries(dir.filePath("prog")), QStringList{"Tocalis.ini"});
    }

    void symlinkToADeviceIsReplaced()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::link("/dev/null", dir.filePath("Tocalis.ini")));
        TIniFile ini(dir.filePath("Tocalis.ini"));
        QCOMPARE(ini.ReadBool("Preferences", "Son_Haut-Parleur", true), true);
        ini.WriteString("A", "k", "1");
        QVERIFY(!QFileInfo(dir.filePath("Tocalis.ini")).isSymLink());
        QCOMPARE(testfiles::readBytes(dir.filePath("Tocalis.ini")), QByteArray("[A]\r\nk=1\r\n"));
        // Under root, a rename over the link's target would have put a regular file in place of
        // the device.
        QCOMPARE(testfiles::typeOf("/dev/null"), mode_t(S_IFCHR));
    }

    void danglingSymlinkIsReplaced()
    {
        QTemporaryDir dir;
        QVERIFY(QFile::link("nowhere/ELSE.INI", dir.filePath("Tocalis.ini")));
        TIniFile(dir.filePath("Tocalis.ini")).WriteString("A", "k", "1");
        QVERIFY(!QFileInfo(dir.filePath("Tocalis.ini")).isSymLink());
        QCOMPARE(testfiles::readBytes(dir.filePath("Tocalis.ini")), QByteArray("[A]\r\nk=1\r\n"));
        // Neither the target nor its directory is created through the link.
        QVERIFY(!QFileInfo::exists(dir.filePath("nowhere")));
    }

    void newFileInDirectoryOfOtherCase()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("TOCALIS"));
        // The directory part is matched without regard to case as well, while the new file takes
        // its name as asked for.
        TIniFile(dir.filePath("Tocalis/Tocalis.ini")).WriteString("A", "k", "1");
        QCOMPARE(testfiles::entries(dir.filePath("TOCALIS")), QStringList{"Tocalis.ini"});
    }
};

// Needs no display, so the tests also run on a machine without one.
QTEST_GUILESS_MAIN(TstIniFileWrite)
#include "tst_inifile_write.moc"
