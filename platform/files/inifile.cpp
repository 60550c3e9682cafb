#include "platform/files/inifile.h"

#include <QStringDecoder>

#include "platform/errors.h"
#include "platform/files/filenames.h"
#include "platform/files/names.h"
#include "platform/files/writeall.h"
#include "platform/logging.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr qsizetype kMaxValue = 254;  // a 255-character buffer and its terminator

// Text of a name or value. QString::fromUtf8 would drop a leading U+FEFF, so a name that
// starts with one could never be found again after it was written.
QString decode(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t'))
        ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t'))
        --e;
    return s.mid(b, e - b);
}

QString truncated(QString s)
{
    if (s.size() <= kMaxValue)
        return s;
    s.truncate(kMaxValue);
    if (s.back().isHighSurrogate())
        s.chop(1);  // never leave half a character
    return s;
}

// ---- numbers -------------------------------------------------------------------------

std::optional<std::int32_t> parseInteger(QByteArray s)
{
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        s.replace(0, 2, "$");
    if (s.startsWith('$')) {
        if (s.size() == 1)
            return std::nullopt;
        std::uint64_t v = 0;
        for (qsizetype i = 1; i < s.size(); ++i) {
            const char c = s[i];
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + d;
            if (v > 0xFFFFFFFFu)
                return std::nullopt;
        }
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));  // the 32-bit pattern
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
        negative = s[i++] == '-';
    if (i == s.size())
        return std::nullopt;
    const std::int64_t limit = negative ? -std::int64_t(INT32_MIN) : INT32_MAX;
    std::int64_t v = 0;
    for (; i < s.size(); ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
        if (v > limit)
            return std::nullopt;
    }
    return static_cast<std::int32_t>(negative ? -v : v);
}

// ---- the file on disk ----------------------------------------------------------------

// The whole file, or nothing when it cannot be read. Only regular files: a FIFO or a
// device in its place would block or never end. A symbolic link in the file's place is
// never read through: it reads as no file.
std::optional<QByteArray> readBytes(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const int fd =
        ::open(EncodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat st;
    QFile f;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !f.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Where a write goes: the existing file found without regard to case, or a new one named
// as ResolveFileName gives it. A symbolic link in the file's place is never followed: the
// rename replaces the link itself with the new file, and its target is left alone.
struct Target {
    QString shown;    // full path for messages
    QByteArray path;  // what the rename replaces
    bool exists = false;
    struct stat st {};
};

Target locate(const QString& fileName)
{
    Target t;
    const QString found = FindFileNoCase(fileName);
    const QString named = found.isEmpty() ? ResolveFileName(fileName) : found;
    t.shown = QFileInfo(named).absoluteFilePath();
    t.path = EncodeName(named);
    if (!found.isEmpty() && ::lstat(t.path.constData(), &t.st) == 0)
        t.exists = !S_ISLNK(t.st.st_mode);
    return t;
}

// The box tells the user which file; the trace keeps why.
[[noreturn]] void cannotWrite(const Target& t, const char* why)
{
    qCWarning(lcIni).nospace().noquote() << "cannot write " << t.shown << ": " << why;
    throw EIniFileError(QStringLiteral("Ne peut écrire dans %1").arg(t.shown));
}

[[noreturn]] void cannotWrite(const Target& t, int error) { cannotWrite(t, std::strerror(error)); }

// A fresh file beside `path`; created 0644 so that the umask applies to a new file.
int createTemporary(const QByteArray& path, QByteArray& tmpPath)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dir = slash < 0 ? QByteArray() : path.left(slash + 1);
    const QByteArray base = path.mid(slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        tmpPath = dir + '.' + base + ".tmp" +
                  QByteArray::number(QRandomGenerator::global()->generate(), 16);
        const int fd = ::open(tmpPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

void syncDirectory(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    const QByteArray dir = slash < 0    ? QByteArray(".")
                           : slash == 0 ? QByteArray("/")
                                        : path.left(slash);
    const int fd = ::open(dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;  // the rename is done; this only hurries it to the disk
    ::fsync(fd);
    ::close(fd);
}

// Replaces the file in one rename, so that a crash or a full disk leaves either the old
// text or the new one, never half of it.
void replaceFile(const Target& t, const QByteArray& bytes)
{
    QByteArray tmp;
    const int fd = createTemporary(t.path, tmp);
    if (fd < 0)
        cannotWrite(t, errno);
    bool ok = true;
    if (t.exists) {
        ok = ::fchmod(fd, t.st.st_mode & 07777) == 0;
        if (::fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
            // Only root can give the file back to its owner; anyone else owns it already.
        }
    }
    ok = ok && platform::WriteAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.constData(), t.path.constData()) == 0;
    if (!ok) {
        const int error = errno;
        ::unlink(tmp.constData());
        cannotWrite(t, error);
    }
    syncDirectory(t.path);
}

// Read-only is the missing owner write bit, and we enforce it ourselves: root could write.
// Nor is a FIFO or a device in the file's place replaced by a file.
void checkReplaceable(const Target& t)
{
    if (t.exists && !S_ISREG(t.st.st_mode))
        cannotWrite(t, "not a regular file");
    if (t.exists && (t.st.st_mode & S_IWUSR) == 0)
        cannotWrite(t, "read-only");
}

// Names and values that would break the line structure (or be read back as something
// else) are refused rather than written.
bool writable(const QString& section, const QString& ident, const QString& value)
{
    auto breaksLine = [](const QString& s) {
        return s.contains(u'\n') || s.contains(u'\r') || s.contains(QChar(0));
    };
    if (section.isEmpty() || ident.isEmpty())
        return false;
    if (breaksLine(section) || breaksLine(ident) || breaksLine(value))
        return false;
    if (section.contains(u']') || ident.contains(u'='))
        return false;
    return !ident.startsWith(u'[') && !ident.startsWith(u';');
}

// The value as written, quoted when the reader would otherwise trim or unquote it.
QByteArray valueText(const QString& value)
{
    const QByteArray v = value.toUtf8();
    const bool trimmed = !v.isEmpty() && (v.front() == ' ' || v.front() == '\t' ||
                                          v.back() == ' ' || v.back() == '\t');
    const bool quoted = v.size() >= 2 && v.startsWith('"') && v.endsWith('"');
    return trimmed || quoted ? '"' + v + '"' : v;
}

// Records a write, or raises the error at once for one that would break the file.
void recordWrite(profile::Changes& changes, const QString& fileName, const QString& section,
                 const QString& ident, const QString& value)
{
    const QString s = trimBlanks(section), k = trimBlanks(ident);
    if (!writable(s, k, value))
        cannotWrite(locate(fileName), "a name or value that would break its lines");
    changes.Write(s, k, k.toUtf8() + '=' + valueText(value), value);
}

// The text of the file as reads see it: empty when it is missing or unreadable.
QByteArray bodyForReading(const QString& fileName)
{
    const auto bytes = readBytes(FindFileNoCase(fileName));
    return profile::DecodeForReading(bytes.value_or(QByteArray())).body;
}

std::optional<QString> findString(const QByteArray& body, const QString& section,
                                  const QString& ident)
{
    const auto raw = profile::FindValue(body, trimBlanks(section), trimBlanks(ident));
    if (!raw)
        return std::nullopt;
    QByteArray v = *raw;
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    return decode(v);
}

// Every change, made to the file as it is now, in one replace. A write always replaces
// the file (so that a read-only file is refused whatever it holds); erasures alone only
// when they remove something. A file that cannot be read, or whose encoding could not be
// kept, is not replaced: its other sections would be lost.
void updateFile(const QString& fileName, const profile::Changes& changes)
{
    if (changes.Empty())
        return;
    const Target t = locate(fileName);
    const bool writes = changes.HasWrites();
    if (!t.exists && !writes)
        return;  // nothing to erase, and nothing to create
    QByteArray bytes;
    if (t.exists) {
        if (writes)
            checkReplaceable(t);
        const auto read = readBytes(DecodeName(t.path));
        if (!read) {
            if (writes)
                cannotWrite(t, "it cannot be read, and its other sections would be lost");
            return;  // it reads as empty, so it holds no section to erase
        }
        bytes = *read;
    }
    std::optional<profile::Text> text = profile::Decode(bytes);
    bool changed = false;
    const QByteArray body = profile::Apply(
        text ? text->body : profile::DecodeForReading(bytes).body, changes, &changed);
    if (!writes && !changed)
        return;
    checkReplaceable(t);
    if (!text)
        cannotWrite(t, "its encoding cannot be kept");
    text->body = body;
    replaceFile(t, profile::Encode(*text));
}

std::optional<std::int32_t> parseIntegerText(const QString& s) { return parseInteger(s.toUtf8()); }

}  // namespace

// ---- TIniFile ------------------------------------------------------------------------

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    return truncated(findString(bodyForReading(fileName_), section, ident).value_or(def));
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& ident,
                                   std::int32_t def) const
{
    return parseIntegerText(ReadString(section, ident, QString())).value_or(def);
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    profile::Changes changes;
    recordWrite(changes, fileName_, section, ident, value);
    updateFile(fileName_, changes);
}

void TIniFile::WriteInteger(const QString& section, const QString& ident, std::int32_t value)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    WriteString(section, ident, QString::fromLatin1(buf, r.ptr - buf));
}

void TIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TIniFile::EraseSection(const QString& section)
{
    // Every section of that name goes: a stale duplicate would shadow the keys rewritten later.
    profile::Changes changes;
    changes.EraseSection(trimBlanks(section));
    updateFile(fileName_, changes);
}

// ---- TMemIniFile ---------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName) {}

QString TMemIniFile::ReadString(const QString& section, const QString& ident,
                                const QString& def) const
{
    if (const auto own = changes_.Lookup(trimBlanks(section), trimBlanks(ident)))
        return truncated(own->value_or(def));
    if (!body_)
        body_ = bodyForReading(fileName_);
    return truncated(findString(*body_, section, ident).value_or(def));
}

std::int32_t TMemIniFile::ReadInteger(const QString& section, const QString& ident,
                                      std::int32_t def) const
{
    return parseIntegerText(ReadString(section, ident, QString())).value_or(def);
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    recordWrite(changes_, fileName_, section, ident, value);
}

void TMemIniFile::WriteInteger(const QString& section, const QString& ident, std::int32_t value)
{
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    WriteString(section, ident, QString::fromLatin1(buf, r.ptr - buf));
}

void TMemIniFile::WriteBool(const QString& section, const QString& ident, bool value)
{
    WriteString(section, ident, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::EraseSection(const QString& section)
{
    changes_.EraseSection(trimBlanks(section));
}

void TMemIniFile::UpdateFile()
{
    updateFile(fileName_, changes_);
    changes_ = profile::Changes();
    body_.reset();
}

}  // namespace platform
