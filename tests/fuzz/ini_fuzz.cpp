// Fuzzes the profile reader and writer with arbitrary file contents. Nothing may throw out
// of a read, a value never passes the 255-character buffer, and a write to one section
// leaves every byte of the others where it was.
#include "platform/errors.h"
#include "platform/files/inifile.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

using platform::TIniFile;

namespace {

// A section the checks can tell apart from anything the input holds.
const QString kTarget = QStringLiteral("Fuzz_Cible_9q");

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "ini_fuzz: %s\n", what);
    std::abort();
}

const QString& workFile()
{
    // tmpfs when there is one: every write fsyncs.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/ini_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/ini_fuzz-XXXXXX"));
    static const QString path = dir.filePath(QStringLiteral("Tocalis.ini"));
    if (!dir.isValid())
        fail("no temporary directory");
    return path;
}

QByteArray fileBytes()
{
    QFile f(workFile());
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A section and a key named in the input, so that matching gets exercised on real names.
QString sectionIn(const QByteArray& in)
{
    const qsizetype open = in.indexOf('[');
    const qsizetype close = open < 0 ? -1 : in.indexOf(']', open);
    return close < 0 ? QString() : QString::fromUtf8(in.mid(open + 1, close - open - 1));
}

QString keyIn(const QByteArray& in)
{
    const qsizetype eq = in.indexOf('=');
    if (eq < 0)
        return {};
    const qsizetype start = in.lastIndexOf('\n', eq) + 1;
    return QString::fromUtf8(in.mid(start, eq - start));
}

struct Query {
    QString section, key;
};

std::vector<QString> readAll(const TIniFile& ini, const std::vector<Query>& queries)
{
    std::vector<QString> out;
    try {
        for (const Query& q : queries) {
            const QString s = ini.ReadString(q.section, q.key, QStringLiteral("<def>"));
            if (s.size() > 254)
                fail("value longer than the buffer");
            out.push_back(s);
            out.push_back(QString::number(ini.ReadInteger(q.section, q.key, -77)));
            out.push_back(ini.ReadBool(q.section, q.key, true) ? QStringLiteral("1")
                                                               : QStringLiteral("0"));
        }
    } catch (...) {
        fail("a read threw");
    }
    return out;
}

void checkWriteElsewhere(TIniFile& ini, const QByteArray& input, const std::vector<Query>& queries,
                         const std::vector<QString>& before)
{
    try {
        ini.WriteString(kTarget, QStringLiteral("Cle"), QStringLiteral("valeur"));
    } catch (const platform::EIniFileError&) {
        // A file that cannot be rewritten without damage (a NUL byte, broken UTF-16) is
        // refused, and then left exactly as it was.
        if (fileBytes() != input)
            fail("a refused write changed the file");
        return;
    } catch (...) {
        fail("writing a new section threw something else");
    }
    if (!fileBytes().startsWith(input))
        fail("a write to a new section changed the other lines");
    if (ini.ReadString(kTarget, QStringLiteral("Cle"), QString()) != QLatin1String("valeur"))
        fail("the written key does not read back");
    if (readAll(ini, queries) != before)
        fail("a write to a new section changed other values");

    try {
        ini.EraseSection(kTarget);
    } catch (...) {
        fail("erasing threw");
    }
    const QByteArray after = fileBytes();
    // What is left of the write is at most a line end and a blank line, in the file's code
    // units (a file with a UTF-16 byte order mark is kept in UTF-16).
    const bool utf16 = input.startsWith("\xFF\xFE") || input.startsWith("\xFE\xFF");
    if (!after.startsWith(input) || after.size() > input.size() + (utf16 ? 8 : 4))
        fail("erasing left more or less");
    if (readAll(ini, queries) != before)
        fail("erasing changed other values");
}

void checkReplace(TIniFile& ini, const Query& q)
{
    const QByteArray prior = fileBytes();
    try {
        ini.WriteString(q.section, q.key, QStringLiteral("x1"));
    } catch (const platform::EIniFileError&) {
        // Names that would break the file, and files that cannot be rewritten, are refused.
        if (fileBytes() != prior)
            fail("a refused replace changed the file");
        return;
    } catch (...) {
        fail("a write threw something else");
    }
    if (ini.ReadString(q.section, q.key, QString()) != QLatin1String("x1"))
        fail("a replaced key does not read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(workFile());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(input) != input.size())
            fail("cannot write the input file");
    }
    TIniFile ini(workFile());
    const Query inInput{sectionIn(input), keyIn(input)};
    const std::vector<Query> queries = {
        {QStringLiteral("Preferences"), QStringLiteral("Son_Haut-Parleur")},
        {QStringLiteral("preferences"), QStringLiteral("SON_CONTINU")},
        {QStringLiteral("Minuterie"), QStringLiteral("RepetMinuterie")},
        inInput,
    };
    const std::vector<QString> before = readAll(ini, queries);
    if (!QString::fromUtf8(input).contains(kTarget, Qt::CaseInsensitive))
        checkWriteElsewhere(ini, input, queries, before);
    if (!inInput.section.isEmpty() && !inInput.key.isEmpty())
        checkReplace(ini, inInput);
    return 0;
}
