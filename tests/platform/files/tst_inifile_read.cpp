// Reading profile files: names without regard to case, line endings, blanks, quotes, the
// 255-character buffer, and the integer and Boolean rules of the settings file.
#include "platform/files/inifile.h"

#include "fileutil.h"

#include <QTemporaryDir>
#include <QTest>

using namespace platform;

// Feeds exact bytes to TIniFile and checks what its read methods return. The data slots hold file
// contents or single values, fileWith writes them to disk, and a const TIniFile opened on the
// result is asked for one string, integer or Boolean. The rows share one temporary directory and
// one file name, so each call of fileWith overwrites the fixture of the call before, and a profile
// has to be read before the next fixture is written. Tests about file names or absent files make a
// directory of their own.
class TstIniFileRead : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;

    // Returns the path so that the call can stand inside the constructor of the TIniFile. It stops
    // the program on failure because QVERIFY leaves by a plain return, which does not fit a
    // function that returns a value.
    QString fileWith(const QByteArray& bytes)
    {
        const QString path = tmp_.filePath("Tocalis.ini");
        if (!testfiles::writeBytes(path, bytes))
            qFatal("cannot write the fixture");
        return path;
    }

private slots:
    // Runs before the other slots. If it fails, Qt Test skips them all, and no row has to check
    // the directory again.
    void initTestCase() { QVERIFY(tmp_.isValid()); }

    void readString_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");  // the default is "<def>"

        const QByteArray prefs = "[Preferences]\r\nSon_Continu=oui\r\n";
        QTest::addRow("plain") << prefs << "Preferences"
                               << "Son_Continu"
                               << "oui";
        QTest::addRow("section other case") << prefs << "PREFERENCES"
                                            << "Son_Continu"
                                            << "oui";
        QTest::addRow("key other case") << prefs << "Preferences"
                                        << "son_continu"
                                        << "oui";
        // Blanks and tabs around the names in the request are dropped, just as they are around
        // names in the file.
        QTest::addRow("asked names with blanks") << prefs << " Preferences "
                                                 << "\tSon_Continu "
                                                 << "oui";
        QTest::addRow("LF endings") << QByteArray("[A]\nk=v\n[B]\nk=w\n") << "B"
                                    << "k"
                                    << "w";
        QTest::addRow("CRLF endings") << QByteArray("[A]\r\nk=v\r\n[B]\r\nk=w\r\n") << "A"
                                      << "k"
                                      << "v";
        // Both sections of this CR file are asked for, here and in the next row. A reader that
        // took the whole file for one line would find neither key.
        QTest::addRow("CR endings, later section") << QByteArray("[A]\rk=v\r[B]\rk=w\r") << "B"
                                                   << "k"
                                                   << "w";
        QTest::addRow("CR endings, first section") << QByteArray("[A]\rk=v\r[B]\rk=w\r") << "A"
                                                   << "k"
                                                   << "v";
        // The length counts the NUL bytes: 2 for the mark, 10 for the header line and 10 for the
        // key line. The bytes E9 00, low byte first, make the unit 0x00E9, the expected letter.
        QTest::addRow("UTF-16LE with its mark")
            << QByteArray("\xFF\xFE[\0A\0]\0\r\0\n\0k\0=\0\xE9\0\r\0\n\0", 22) << "a"
            << "K"
            << "\u00e9";
        // The high byte comes first here, and the 16 bytes stop right after the value, so this row
        // also covers a last line without an end.
        QTest::addRow("UTF-16BE with its mark")
            << QByteArray("\xFE\xFF\0[\0A\0]\0\n\0k\0=\0v", 16) << "A"
            << "k"
            << "v";
        QTest::addRow("no final line end") << QByteArray("[A]\r\nk=v") << "A"
                                           << "k"
                                           << "v";
        QTest::addRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[A]\r\nk=v\r\n") << "a"
                                         << "K"
                                         << "v";
        // The blanks at both ends of the header, the name and the value go, while the one inside
        // "v w" stays.
        QTest::addRow("blanks around everything")
            << QByteArray("  [ A ]  \r\n \t k \t=\t  v w  \r\n") << "A"
            << "k"
            << "v w";
        // The outer blanks go first and the quotes after them. What stood between the quotes is
        // kept with its own blanks, which is how a value can begin or end with one.
        QTest::addRow("quoted value loses its quotes")
            << QByteArray("[A]\r\nk= \" v \" \r\n") << "A"
            << "k"
            << " v ";
        // Quotes come off only as a pair, so a value with just an opening one keeps it.
        QTest::addRow("lone quote kept") << QByteArray("[A]\r\nk=\"v\r\n") << "A"
                                         << "k"
                                         << "\"v";
        // The line is split at its first equals sign, and later ones belong to the value.
        QTest::addRow("equals sign in value") << QByteArray("[A]\r\nk=a=b\r\n") << "A"
                                              << "k"
                                              << "a=b";
        // U+FEFF inside the file is a character of the name, not a byte-order mark.
        QTest::addRow("name starting with U+FEFF")
            << QByteArray("[A]\r\n  \xEF\xBB\xBFk=v\r\nk=w\r\n") << "A"
            << QString(QChar(0xFEFF)) + u'k' << "v";
        // Likewise for a value: the character is neither dropped as a mark nor trimmed as a blank.
        QTest::addRow("value starting with U+FEFF")
            << QByteArray("[A]\r\nk=\xEF\xBB\xBFv\r\n") << "A"
            << "k" << QString(QChar(0xFEFF)) + u'v';
        // A key that is present with nothing after the equals sign counts as found. Only a missing
        // key gives the default.
        QTest::addRow("empty value is not the default") << QByteArray("[A]\r\nk=\r\n") << "A"
                                                        << "k"
                                                        << "";
        // The names differ only in case, so they are the same key, and the line nearest the top
        // wins.
        QTest::addRow("first of two keys") << QByteArray("[A]\r\nk=1\r\nK=2\r\n") << "A"
                                           << "k"
                                           << "1";
        // The search does not stop at the first section of the name: [A] lacks the key, so it goes
        // on to [a] and finds 2 there.
        QTest::addRow("key in a later section of the same name")
            << QByteArray("[A]\r\nx=1\r\n[B]\r\n[a]\r\nk=2\r\n") << "A"
            << "k"
            << "2";
        QTest::addRow("key of another section") << QByteArray("[A]\r\nk=1\r\n[B]\r\n") << "B"
                                                << "k"
                                                << "<def>";
        QTest::addRow("key before any section") << QByteArray("k=1\r\n[A]\r\n") << "A"
                                                << "k"
                                                << "<def>";
        QTest::addRow("comment line") << QByteArray("[A]\r\n;k=1\r\n") << "A"
                                      << "k"
                                      << "<def>";
        // A semicolon starts a comment only at the head of a line; inside a value it is plain
        // text.
        QTest::addRow("comment value kept") << QByteArray("[A]\r\nk=;x\r\n") << "A"
                                            << "k"
                                            << ";x";
        QTest::addRow("line without equals sign") << QByteArray("[A]\r\nk\r\n") << "A"
                                                  << "k"
                                                  << "<def>";
        QTest::addRow("missing section") << prefs << "Minuterie"
                                         << "Son_Continu"
                                         << "<def>";
        QTest::addRow("missing key") << prefs << "Preferences"
                                     << "Son_HP"
                                     << "<def>";
        QTest::addRow("empty file") << QByteArray() << "A"
                                    << "k"
                                    << "<def>";
        // Without a closing bracket, the rest of the line is taken as the section name, here "A".
        QTest::addRow("header without bracket") << QByteArray("[A\r\nk=v\r\n") << "A"
                                                << "k"
                                                << "v";
        QTest::addRow("UTF-8 value") << QByteArray("[A]\r\nk=n\xC2\xB0 1\r\n") << "A"
                                     << "k"
                                     << "n\u00B0 1";
        // Case is ignored beyond ASCII too: the file has the capital U+00C9 in both names, and the
        // request has the small U+00E9.
        QTest::addRow("UTF-8 names other case")
            << QByteArray("[R\xC3\x89VEIL]\r\nCL\xC3\x89=x\r\n") << "r\u00e9veil"
            << "cl\u00e9"
            << "x";
    }

    void readString()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const TIniFile ini(fileWith(content));
        // The default is a text that occurs in no row's content, so a fallback cannot be confused
        // with a value that was read.
        QCOMPARE(ini.ReadString(section, key, "<def>"), expected);
    }

    void bufferOf255_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<int>("read");
        // Of the 255 places, 254 are open to text. A value of 254 characters comes back whole, and
        // one of 255 loses its last.
        QTest::addRow("254 fits") << 254 << 254;
        QTest::addRow("255 cut") << 255 << 254;
        QTest::addRow("300 cut") << 300 << 254;
    }

    void bufferOf255()
    {
        QFETCH(int, length);
        QFETCH(int, read);
        QByteArray value;
        // The letters run through the alphabet, so a cut at the wrong end shows. With 255 letters,
        // the last one kept is number 253 counting from 0, and 253 % 26 is 19, a 't'.
        for (int i = 0; i < length; ++i)
            value += char('a' + i % 26);
        const TIniFile ini(fileWith("[A]\r\nk=" + value + "\r\n"));
        QCOMPARE(ini.ReadString("A", "k", ""), QString::fromLatin1(value.left(read)));
        // The default goes through the same cut: 300 letters passed in come back as 254.
        QCOMPARE(ini.ReadString("A", "missing", QString(length, 'd')), QString(read, 'd'));
    }

    void bufferKeepsWholeCharacters()
    {
        // 253 letters and a character outside the BMP: its two halves do not both fit.
        const QByteArray value = QByteArray(253, 'a') + "\xF0\x9F\x94\x94" + "z";
        const TIniFile ini(fileWith("[A]\r\nk=" + value + "\r\n"));
        // The four UTF-8 bytes become two UTF-16 units, number 254 and 255 of the value. Only the
        // first would fit, so both are dropped. The "z" after them does not move up into the free
        // place, and the result has 253 characters.
        QCOMPARE(ini.ReadString("A", "k", ""), QString(253, 'a'));
    }

    void readInteger_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");  // the default is 77
        QTest::addRow("decimal") << QByteArray("12") << 12;
        // A leading zero does not mean octal, which would give 8.
        QTest::addRow("leading zeros are decimal") << QByteArray("0010") << 10;
        QTest::addRow("negative") << QByteArray("-12") << -12;
        QTest::addRow("plus sign") << QByteArray("+7") << 7;
        QTest::addRow("largest") << QByteArray("2147483647") << 2147483647;
        QTest::addRow("smallest") << QByteArray("-2147483648") << int(INT32_MIN);
        // One more than the largest int. The result is the default, not a wrapped or clamped
        // number.
        QTest::addRow("overflow") << QByteArray("2147483648") << 77;
        QTest::addRow("negative overflow") << QByteArray("-2147483649") << 77;
        QTest::addRow("huge") << QByteArray("99999999999999999999999") << 77;
        QTest::addRow("0x1") << QByteArray("0x1") << 1;
        QTest::addRow("0X10 with blanks") << QByteArray(" 0X10 ") << 16;
        QTest::addRow("$1F") << QByteArray("$1F") << 31;
        QTest::addRow("$ff lower case") << QByteArray("$ff") << 255;
        // Hexadecimal is read as a 32-bit pattern: $FFFFFFFF is 4294967295 without a sign and -1
        // as an int. Decimal text has no such reading, as the overflow rows above show.
        QTest::addRow("hex bit pattern") << QByteArray("$FFFFFFFF") << -1;
        QTest::addRow("hex sign bit") << QByteArray("0x80000000") << int(INT32_MIN);
        // Nine digits, yet the value is 16. The limit applies to the value and not to the number
        // of digits.
        QTest::addRow("hex leading zeros") << QByteArray("$000000010") << 16;
        // This is 2 to the power 32, the first value that needs a 33rd bit.
        QTest::addRow("hex overflow") << QByteArray("$100000000") << 77;
        QTest::addRow("0x overflow") << QByteArray("0x123456789") << 77;
        QTest::addRow("$ alone") << QByteArray("$") << 77;
        QTest::addRow("0x alone") << QByteArray("0x") << 77;
        QTest::addRow("bad hex digit") << QByteArray("$1G") << 77;
        // A sign is accepted in decimal numbers only, whether it would stand before the
        // hexadecimal prefix or after it.
        QTest::addRow("sign before $") << QByteArray("-$10") << 77;
        QTest::addRow("sign after 0x") << QByteArray("0x-1") << 77;
        QTest::addRow("x without 0") << QByteArray("x10") << 77;
        QTest::addRow("oui") << QByteArray("oui") << 77;
        QTest::addRow("empty") << QByteArray("") << 77;
        QTest::addRow("sign alone") << QByteArray("-") << 77;
        QTest::addRow("inner blank") << QByteArray("1 2") << 77;
        // The whole text has to be a number. The 12 at the front is not used on its own.
        QTest::addRow("trailing letters") << QByteArray("12abc") << 77;
        QTest::addRow("decimal point") << QByteArray("1.5") << 77;
        // The integer is parsed from the string as ReadString gives it, with its quotes already
        // removed.
        QTest::addRow("quoted number") << QByteArray("\"42\"") << 42;
        // The bytes encode U+0663, which Unicode classes as a decimal digit. Only the ASCII digits
        // count here.
        QTest::addRow("non-ASCII digit") << QByteArray("\xD9\xA3") << 77;
    }

    void readInteger()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        const TIniFile ini(fileWith("[A]\r\nk=" + value + "\r\n"));
        QCOMPARE(ini.ReadInteger("A", "k", 77), expected);
    }

    void readBool_data()
    {
        // A row holds the whole key line and not just the value, so that a row can leave the key
        // out.
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("def");
        QTest::addColumn<bool>("expected");
        QTest::addRow("0x1 is true") << QByteArray("Son_Continu=0x1") << false << true;
        // Text that is no integer is tried with both defaults. A reader that took such text for
        // plain true or plain false would fail one of the two rows.
        QTest::addRow("oui gives the default false")
            << QByteArray("Son_Continu=oui") << false << false;
        QTest::addRow("oui gives the default true")
            << QByteArray("Son_Continu=oui") << true << true;
        QTest::addRow("empty gives the default true") << QByteArray("Son_Continu=") << true << true;
        // Every integer other than 0 counts as true, negative ones included.
        QTest::addRow("2 is true") << QByteArray("Son_Continu=2") << false << true;
        QTest::addRow("-1 is true") << QByteArray("Son_Continu=-1") << false << true;
        // The default is the opposite of the expected result, so the 0 must really have been read.
        QTest::addRow("0 is false") << QByteArray("Son_Continu=0") << true << false;
        QTest::addRow("$0 is false") << QByteArray("Son_Continu=$0") << true << false;
        QTest::addRow("missing key, default true") << QByteArray("Autre=0") << true << true;
        QTest::addRow("missing key, default false") << QByteArray("Autre=1") << false << false;
    }

    void readBool()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, def);
        QFETCH(bool, expected);
        const TIniFile ini(fileWith("[Preferences]\r\n" + content + "\r\n"));
        QCOMPARE(ini.ReadBool("Preferences", "Son_Continu", def), expected);
    }

    void fileNameWithoutRegardToCase()
    {
        QTemporaryDir dir;
        QVERIFY(testfiles::writeBytes(dir.filePath("TOCALIS.INI"),
                                      "[Minuterie]\r\nRepetMinuterie=1\r\n"));
        const TIniFile ini(dir.filePath("Tocalis.ini"));
        // FileName gives back the name that was asked for, although the data on the next line
        // comes from TOCALIS.INI.
        QCOMPARE(ini.FileName(), dir.filePath("Tocalis.ini"));
        QCOMPARE(ini.ReadBool("Minuterie", "RepetMinuterie", false), true);
    }

    void absentOrUnreadableFileReadsEmpty_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addRow("absent file") << "absent.ini";
        QTest::addRow("absent directory") << "nowhere/absent.ini";
        QTest::addRow("a directory") << "adir";
        QTest::addRow("empty name") << "";
    }

    void absentOrUnreadableFileReadsEmpty()
    {
        QFETCH(QString, path);
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("adir"));
        // The empty name is passed on as it is, because dir.filePath("") would give the
        // directory's own path and repeat the row before.
        const TIniFile ini(path.isEmpty() ? path : dir.filePath(path));
        QCOMPARE(ini.ReadString("A", "k", "d"), QString("d"));
        // The defaults differ from what an empty or zeroed result would hold, so each check shows
        // that the caller's own default came back.
        QCOMPARE(ini.ReadInteger("A", "k", -5), -5);
        QCOMPARE(ini.ReadBool("A", "k", true), true);
        QCOMPARE(testfiles::entries(dir.path()), QStringList{"adir"});  // reading creates nothing
    }
};

// The .moc file included below holds the code that moc generates for the Q_OBJECT class, needed
// here because the class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstIniFileRead)
#include "tst_inifile_read.moc"
