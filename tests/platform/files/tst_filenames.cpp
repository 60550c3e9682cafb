// File names matched without regard to case, and the program's own path.
#include "platform/files/filenames.h"
#include "platform/files/names.h"
#include "platform/files/trusted.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

// One tree under tmp_ is built by initTestCase and shared by the tests that use root_. A file
// added there can change the outcome of other rows, because lookups compare a name with all its
// neighbours. Tests that need conflicting entries make a temporary directory of their own.
class TstFileNames : public QObject {
    Q_OBJECT

    QTemporaryDir tmp_;
    // Holds no trailing slash, so the tests join names to it with "/".
    QString root_;

    // Creates an empty file. The directory it goes into must exist already, which is why
    // initTestCase makes the directories first.
    void touch(const QString& rel)
    {
        QFile f(root_ + '/' + rel);
        QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(rel));
    }

private slots:
    // Qt Test calls this once before the other tests. The names that differ only by case need a
    // file system that keeps them apart.
    void initTestCase()
    {
        QVERIFY(tmp_.isValid());
        root_ = tmp_.path();
        QDir d(root_);
        QVERIFY(d.mkpath("Sons/Alarme"));
        QVERIFY(d.mkpath("Data"));
        touch("MINUT.WAV");
        touch("Reveil.wav");
        touch("Sons/Alarme/CLOCHE.WAV");
        touch("Same.txt");  // an exact match beside a case-insensitive one
        touch("SAME.TXT");
        touch("ab.dat");  // three names equal without regard to case
        touch("AB.DAT");
        touch("Ab.dat");
        touch("plain");
        QVERIFY(QFile::link(root_ + "/MINUT.WAV", root_ + "/Lien.wav"));
        // The target is never created, so this link has a name in the directory but leads nowhere.
        QVERIFY(QFile::link(root_ + "/nowhere", root_ + "/Casse.wav"));
    }

    void findFileNoCase_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");  // relative to the fixture; "" means not found
        QTest::addRow("exact name") << "MINUT.WAV"
                                    << "MINUT.WAV";
        QTest::addRow("upper case on disk") << "Minut.wav"
                                            << "MINUT.WAV";
        QTest::addRow("lower case asked") << "reveil.WAV"
                                          << "Reveil.wav";
        // Byte order alone would give SAME.TXT, as "A" (0x41) sorts before "a" (0x61). The exact
        // match has to be tried first.
        QTest::addRow("exact match preferred") << "Same.txt"
                                               << "Same.txt";
        QTest::addRow("exact match preferred, other one") << "SAME.TXT"
                                                          << "SAME.TXT";
        // None of the three names is exact. AB.DAT wins over Ab.dat at the second byte, 0x42
        // against 0x62, and over ab.dat at the first.
        QTest::addRow("several matches: first in byte order") << "aB.dAt"
                                                              << "AB.DAT";
        QTest::addRow("nested directories") << "sons/alarme/cloche.wav"
                                            << "Sons/Alarme/CLOCHE.WAV";
        QTest::addRow("directory") << "SONS/ALARME"
                                   << "Sons/Alarme";
        // The result is put together from the matched parts, so the extra slashes do not come
        // back.
        QTest::addRow("trailing and doubled slashes") << "sons//alarme/"
                                                      << "Sons/Alarme";
        // The dot parts are copied as they are and not worked out, while the names around them
        // still get their spelling from the disk.
        QTest::addRow("dot and dot-dot kept") << "Sons/./alarme/../../minut.wav"
                                              << "Sons/./Alarme/../../MINUT.WAV";
        QTest::addRow("symlink found by name") << "LIEN.WAV"
                                               << "Lien.wav";
        // Finding a name does not require its target to exist. FileExists answers false for this
        // same link.
        QTest::addRow("dangling symlink is still a name") << "casse.wav"
                                                          << "Casse.wav";
        QTest::addRow("missing file") << "Absent.wav"
                                      << "";
        QTest::addRow("missing directory") << "Autres/MINUT.WAV"
                                           << "";
        QTest::addRow("missing inside nested") << "Sons/Alarme/Gong.wav"
                                               << "";
        QTest::addRow("file used as directory") << "plain/x"
                                                << "";
        // A name must match as a whole, so MINUT does not find MINUT.WAV.
        QTest::addRow("prefix is not a match") << "MINUT"
                                               << "";
    }

    void findFileNoCase()
    {
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        // A miss is an empty string. Without this case it would be compared with the fixture's
        // path and a slash.
        const QString want = expected.isEmpty() ? QString() : root_ + '/' + expected;
        QCOMPARE(FindFileNoCase(root_ + '/' + asked), want);
    }

    // The rule itself. Entries: "name" a file, "name/" a directory, "name>target" a link.
    void matchNoCase_data()
    {
        QTest::addColumn<QByteArrayList>("entries");
        QTest::addColumn<QByteArray>("asked");
        QTest::addColumn<QByteArray>("expected");  // empty: none
        QTest::addRow("exact name")
            << QByteArrayList{"FOO", "Foo"} << QByteArray("Foo") << QByteArray("Foo");
        // An exact spelling wins even when it is a link that leads nowhere and a real file differs
        // only by case.
        QTest::addRow("exact link before a file")
            << QByteArrayList{"FOO", "Foo>nowhere"} << QByteArray("Foo") << QByteArray("Foo");
        QTest::addRow("first in byte order")
            << QByteArrayList{"foo", "Foo", "FOO"} << QByteArray("fOO") << QByteArray("FOO");
        // FOO comes first in byte order but is a link, so the file Foo is taken.
        QTest::addRow("dangling link does not hide a file")
            << QByteArrayList{"FOO>nowhere", "Foo"} << QByteArray("foo") << QByteArray("Foo");
        // A link is passed over even when its target exists. The entry "elsewhere/" is there only
        // to give DATA a live target.
        QTest::addRow("live link does not hide a directory")
            << QByteArrayList{"DATA>elsewhere", "elsewhere/", "Data/"} << QByteArray("data")
            << QByteArray("Data");
        // With nothing but links to choose from, byte order decides again, and FOO sorts before
        // foo.
        QTest::addRow("links alone: first link")
            << QByteArrayList{"foo>b", "FOO>a"} << QByteArray("Foo") << QByteArray("FOO");
        QTest::addRow("none") << QByteArrayList{"FOOD", "FO"} << QByteArray("foo") << QByteArray();
        // The ASCII letters fold, but the byte outside UTF-8 must be equal: E9 matches E9 and not
        // E8.
        QTest::addRow("bytes that are not UTF-8") << QByteArrayList{"CAF\xE9", "caf\xE8"}
                                                  << QByteArray("caf\xE9") << QByteArray("CAF\xE9");
        QTest::addRow("another byte is another name")
            << QByteArrayList{"caf\xE8"} << QByteArray("caf\xE9") << QByteArray();
        // In UTF-8 the two letters are C3 89 and C3 A9, so folding has to work on characters and
        // not only on ASCII bytes.
        QTest::addRow("accents fold too")
            << QByteArrayList{"ÉTÉ.WAV"} << QByteArray("été.wav") << QByteArray("ÉTÉ.WAV");
    }

    void matchNoCase()
    {
        QFETCH(QByteArrayList, entries);
        QFETCH(QByteArray, asked);
        QFETCH(QByteArray, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QByteArray base = QFile::encodeName(dir.path()) + '/';
        for (const QByteArray& entry : entries) {
            // Splits a link entry at the ">". "FOO>nowhere" becomes a link FOO with the relative
            // target "nowhere", which is looked for in the same directory.
            const qsizetype arrow = entry.indexOf('>');
            if (arrow >= 0) {
                QCOMPARE(::symlink(entry.mid(arrow + 1).constData(),
                                   (base + entry.left(arrow)).constData()),
                         0);
            } else if (entry.endsWith('/')) {
                // The trailing slash only marks a directory in the table and is cut off before the
                // name is used.
                QCOMPARE(::mkdir((base + entry.chopped(1)).constData(), 0700), 0);
            } else {
                const int fd = ::open((base + entry).constData(), O_CREAT | O_WRONLY, 0600);
                QVERIFY(fd >= 0);
                ::close(fd);
            }
        }
        // An O_PATH descriptor stands for the directory but cannot be listed itself. MatchNoCase
        // has to cope with a descriptor of this kind.
        const int fd = ::open(base.constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        QVERIFY(fd >= 0);
        const QByteArray found = MatchNoCase(fd, asked);
        ::close(fd);
        // Compared only after the descriptor is closed, because a failed comparison returns from
        // the test at once.
        QCOMPARE(found, expected);
    }

    // FindFileNoCase follows the rule component by component.
    void findFileNoCasePassesOverLinks()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QVERIFY(QDir(dir.path()).mkpath("Sons"));
        QVERIFY(QFile::link(dir.path() + "/nowhere", dir.path() + "/SONS"));
        QVERIFY(QFile(dir.path() + "/Sons/MINUT.WAV").open(QIODevice::WriteOnly));
        QVERIFY(QFile::link(dir.path() + "/nowhere", dir.path() + "/Sons/MINUT.wav"));
        // For "sons", the dangling SONS sorts first but gives way to the directory Sons. Inside
        // it, "minut.wav" matches a file and a link, and the file is taken.
        QCOMPARE(FindFileNoCase(dir.path() + "/sons/minut.wav"), dir.path() + "/Sons/MINUT.WAV");
    }

    void findFileNoCaseRelative()
    {
        // The current directory belongs to the whole process. The three results are gathered first
        // and the directory is put back before the comparisons, so a mismatch cannot leave later
        // tests in another place.
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root_));
        const QString found = FindFileNoCase("minut.wav");
        const QString nested = FindFileNoCase("SONS/alarme/Cloche.Wav");
        const QString missing = FindFileNoCase("nothing.here");
        QVERIFY(QDir::setCurrent(saved));
        // A relative question gets a relative answer, with no "./" and no absolute path put in
        // front.
        QCOMPARE(found, QString("MINUT.WAV"));
        QCOMPARE(nested, QString("Sons/Alarme/CLOCHE.WAV"));
        QCOMPARE(missing, QString());
    }

    void findFileNoCaseEdges()
    {
        QCOMPARE(FindFileNoCase(QString()), QString());
        // The root has no part to match and comes back as it is.
        QCOMPARE(FindFileNoCase("/"), QString("/"));
        // Every component of an absolute path is matched, the fixture's own too.
        QCOMPARE(FindFileNoCase(root_.toUpper() + "/minut.wav"), root_ + "/MINUT.WAV");
    }

    void fileExists_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("exists");
        QTest::addRow("other case") << "Minut.wav" << true;
        QTest::addRow("nested other case") << "sons/ALARME/cloche.wav" << true;
        QTest::addRow("symlink to a file") << "lien.wav" << true;
        // The link is followed here, so the missing target makes the answer false although the
        // name can be found.
        QTest::addRow("dangling symlink") << "Casse.wav" << false;
        // Only files count. FindFileNoCase does return a directory when asked for one.
        QTest::addRow("directory") << "Sons" << false;
        QTest::addRow("missing") << "Absent.wav" << false;
        QTest::addRow("missing directory") << "Autres/Minut.wav" << false;
    }

    void fileExists()
    {
        QFETCH(QString, asked);
        QFETCH(bool, exists);
        QCOMPARE(FileExists(root_ + '/' + asked), exists);
    }

    void resolveFileName_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<QString>("expected");
        QTest::addRow("existing file") << "minut.wav"
                                       << "MINUT.WAV";
        // Unlike FindFileNoCase, a missing last part does not give an empty result: the name is
        // kept as asked, so it can be used to create the file.
        QTest::addRow("new file keeps its name") << "Tocalis.ini"
                                                 << "Tocalis.ini";
        // The existing directories take their spelling from the disk, and only the new last part
        // stays as written.
        QTest::addRow("new file in a directory of another case") << "SONS/alarme/Nouveau.ini"
                                                                 << "Sons/Alarme/Nouveau.ini";
        // With the directory itself missing there is nothing to correct, and the whole path comes
        // back unchanged.
        QTest::addRow("missing directory left as asked") << "Autres/Tocalis.ini"
                                                         << "Autres/Tocalis.ini";
    }

    void resolveFileName()
    {
        QFETCH(QString, asked);
        QFETCH(QString, expected);
        QCOMPARE(ResolveFileName(root_ + '/' + asked), root_ + '/' + expected);
    }

    void resolveFileNameBare()
    {
        const QString saved = QDir::currentPath();
        QVERIFY(QDir::setCurrent(root_));
        const QString existing = ResolveFileName("reveil.wav");
        const QString fresh = ResolveFileName("Tocalis.ini");
        QVERIFY(QDir::setCurrent(saved));
        // A bare name stays bare. It takes the spelling on disk when the file exists, and no
        // directory is added.
        QCOMPARE(existing, QString("Reveil.wav"));
        QCOMPARE(fresh, QString("Tocalis.ini"));
    }

    void programPath()
    {
        const QString path = ProgramPath();
        QVERIFY(QFileInfo(path).isAbsolute());
        // The canonical path has its symbolic links resolved, so the program's path must not
        // depend on a link it was started through.
        QCOMPARE(path, QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath());
        // This is the name of the test program itself, so renaming the built target means changing
        // it here and in programDir.
        QCOMPARE(QFileInfo(path).fileName(), QString("tst_filenames"));
        QVERIFY(QFileInfo(path).isExecutable());
    }

    void programDir()
    {
        const QString dir = ProgramDir();
        // Callers can add "/" and a file name without doubling the slash, as the next check does.
        QVERIFY(!dir.endsWith('/'));
        QCOMPARE(dir + "/tst_filenames", ProgramPath());
        QCOMPARE(dir, QFileInfo(QCoreApplication::applicationDirPath()).canonicalFilePath());
    }

    // A directory whose name is not UTF-8 (Latin-1 "caf\xe9" of old French media): every
    // lookup below it keeps its bytes, so a file found there is the file opened there.
    void namesNotInUtf8_data()
    {
        QTest::addColumn<QByteArray>("dirBytes");
        QTest::addRow("Latin-1 e acute") << QByteArray("caf\xe9");
        // The literal is split because b is a hexadecimal digit and would otherwise be read as
        // part of the \x80 escape.
        QTest::addRow("a lone continuation byte") << QByteArray("a\x80" "b");
        QTest::addRow("UTF-8 stays UTF-8") << QByteArray("caf\xc3\xa9");
    }
    void namesNotInUtf8()
    {
        QFETCH(QByteArray, dirBytes);
        const QByteArray dir = QFile::encodeName(root_) + '/' + dirBytes;
        // A directory that is already there is accepted, and the file below it is opened with
        // O_TRUNC, so leftovers do not matter.
        QVERIFY(::mkdir(dir.constData(), 0755) == 0 || errno == EEXIST);
        const QByteArray file = dir + "/TOCALIS.INI";
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        // The whole path is decoded, and the lookups below get only this text. They can reach the
        // file only if the text still carries the original bytes.
        const QString dirName = DecodeName(dir);
        const QString found = FindFileNoCase(dirName + QStringLiteral("/Tocalis.ini"));
        // Compared as bytes, since two different names could look alike once they are turned into
        // text.
        QCOMPARE(EncodeName(found), file);
        QVERIFY(FileExists(dirName + QStringLiteral("/tocalis.INI")));
        QCOMPARE(EncodeName(ResolveFileName(dirName + QStringLiteral("/Tocalis.ini"))), file);
        // A file that does not exist yet must also get the directory's exact bytes, or it would be
        // created somewhere else.
        QCOMPARE(EncodeName(ResolveFileName(dirName + QStringLiteral("/Neuf.ini"))),
                 dir + "/Neuf.ini");
        // TrustedFile is given the path found above and has to return one with the same bytes.
        QCOMPARE(EncodeName(TrustedFile(found)), file);
    }
};

// Provides the QCoreApplication that the programPath and programDir tests ask for their expected
// paths.
QTEST_GUILESS_MAIN(TstFileNames)
#include "tst_filenames.moc"
