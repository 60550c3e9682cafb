#include "platform/files/inifile.h"

#include <QStringDecoder>

#include "platform/errors.h"
#include "platform/files/filenames.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

constexpr qsizetype kMaxValue = 254;  // a 255-character buffer and its terminator
const QByteArray kBom("\xEF\xBB\xBF");

// ---- lines ---------------------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArray trimBlanks(QByteArray s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && isBlank(s[b]))
        ++b;
    while (e > b && isBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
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

enum class Kind { Blank, Comment, Header, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArray name;   // section or key name, blanks trimmed
    QByteArray value;  // raw value, blanks trimmed
};

// The file as raw lines, each with its own terminator (the last may have none), so that
// lines nobody touches are written back byte for byte.
struct Profile {
    QByteArray bom;  // kept ahead of whatever line comes first
    std::vector<QByteArray> lines;
    QByteArray eol = "\r\n";

    static Profile fromBytes(const QByteArray& bytes)
    {
        Profile p;
        qsizetype start = 0;
        if (bytes.startsWith(kBom)) {
            p.bom = kBom;
            start = kBom.size();
        }
        while (start < bytes.size()) {
            qsizetype nl = bytes.indexOf('\n', start);
            qsizetype end = nl < 0 ? bytes.size() : nl + 1;
            p.lines.push_back(bytes.mid(start, end - start));
            start = end;
        }
        if (!p.lines.empty() && p.lines[0].endsWith('\n') && !p.lines[0].endsWith("\r\n"))
            p.eol = "\n";
        return p;
    }

    QByteArray toBytes() const
    {
        QByteArray out = bom;
        for (const QByteArray& l : lines)
            out += l;
        return out;
    }

    Parsed parse(size_t i) const
    {
        QByteArray text = lines[i];
        if (text.endsWith('\n'))
            text.chop(1);
        if (text.endsWith('\r'))
            text.chop(1);
        text = trimBlanks(text);
        Parsed r;
        if (text.isEmpty()) {
            r.kind = Kind::Blank;
        } else if (text[0] == ';') {
            r.kind = Kind::Comment;
        } else if (text[0] == '[') {
            r.kind = Kind::Header;
            const qsizetype close = text.indexOf(']');
            r.name = trimBlanks(text.mid(1, close < 0 ? -1 : close - 1));
        } else if (const qsizetype eq = text.indexOf('='); eq >= 0) {
            r.kind = Kind::Key;
            r.name = trimBlanks(text.left(eq));
            r.value = trimBlanks(text.mid(eq + 1));
        }
        return r;
    }

    // The line ends with a terminator, so that another may follow it. A stray CR at its
    // end becomes half of one, so that the line reads as it did before.
    void terminate(size_t i)
    {
        if (lines[i].endsWith('\n'))
            return;
        lines[i] += lines[i].endsWith('\r') ? QByteArray("\n") : eol;
    }
};

// Text of a name or value. QString::fromUtf8 would drop a leading U+FEFF, so a name that
// starts with one could never be found again after it was written.
QString decode(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return decoder(bytes);
}

bool sameName(const QByteArray& onDisk, const QString& wanted)
{
    return decode(onDisk).compare(wanted, Qt::CaseInsensitive) == 0;
}

// Index ranges [header, next header) of every section called `section`, in file order.
std::vector<std::pair<size_t, size_t>> sectionsNamed(const Profile& p, const QString& section)
{
    std::vector<std::pair<size_t, size_t>> found;
    for (size_t i = 0; i < p.lines.size(); ++i) {
        const Parsed h = p.parse(i);
        if (h.kind != Kind::Header || !sameName(h.name, section))
            continue;
        size_t end = i + 1;
        while (end < p.lines.size() && p.parse(end).kind != Kind::Header)
            ++end;
        found.emplace_back(i, end);
        i = end - 1;
    }
    return found;
}

// The line of the first key `ident` in a section called `section`.
std::optional<size_t> findKey(const Profile& p, const QString& section, const QString& ident)
{
    for (const auto& [header, end] : sectionsNamed(p, section)) {
        for (size_t i = header + 1; i < end; ++i) {
            const Parsed k = p.parse(i);
            if (k.kind == Kind::Key && sameName(k.name, ident))
                return i;
        }
    }
    return std::nullopt;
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
// device in its place would block or never end.
std::optional<QByteArray> readBytes(const QString& path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(QFile::encodeName(path).constData(), &st) != 0 ||
        !S_ISREG(st.st_mode))
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
}

// Where a write goes: the existing file found without regard to case (through a symlink
// to its target), or a new one named as ResolveFileName gives it.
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
    t.path = QFile::encodeName(named);
    if (!found.isEmpty() && ::stat(t.path.constData(), &t.st) == 0) {
        t.exists = true;
        if (char* real = ::realpath(t.path.constData(), nullptr)) {
            t.path = real;
            std::free(real);
        }
    }
    return t;
}

[[noreturn]] void cannotWrite(const Target& t)
{
    throw EIniFileError(QStringLiteral("Ne peut écrire dans %1").arg(t.shown));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* p = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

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
        cannotWrite(t);
    bool ok = true;
    if (t.exists) {
        ok = ::fchmod(fd, t.st.st_mode & 07777) == 0;
        if (::fchown(fd, t.st.st_uid, t.st.st_gid) != 0) {
            // Only root can give the file back to its owner; anyone else owns it already.
        }
    }
    ok = ok && writeAll(fd, bytes) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tmp.constData(), t.path.constData()) == 0;
    if (!ok) {
        ::unlink(tmp.constData());
        cannotWrite(t);
    }
    syncDirectory(t.path);
}

// Read-only is the missing owner write bit, and we enforce it ourselves: root could write.
// Nor is a FIFO or a device in the file's place replaced by a file.
void checkReplaceable(const Target& t)
{
    if (t.exists && (!S_ISREG(t.st.st_mode) || (t.st.st_mode & S_IWUSR) == 0))
        cannotWrite(t);
}

// The text a rewrite starts from. A file that cannot be read is not replaced, or its other
// sections would be lost.
QByteArray currentText(const Target& t)
{
    if (!t.exists)
        return {};
    checkReplaceable(t);
    const auto bytes = readBytes(QFile::decodeName(t.path));
    if (!bytes)
        cannotWrite(t);
    return *bytes;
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
    const bool trimmed = trimBlanks(v) != v;
    const bool quoted = v.size() >= 2 && v.startsWith('"') && v.endsWith('"');
    return trimmed || quoted ? '"' + v + '"' : v;
}

void setKey(Profile& p, const QString& section, const QString& ident, const QByteArray& line)
{
    if (const auto at = findKey(p, section, ident)) {
        QByteArray& old = p.lines[*at];
        const qsizetype nl = old.indexOf('\n');
        const qsizetype cut = nl > 0 && old[nl - 1] == '\r' ? nl - 1 : nl;
        old = line + (cut < 0 ? QByteArray() : old.mid(cut));  // keep that line's terminator
        return;
    }
    const auto sections = sectionsNamed(p, section);
    if (!sections.empty()) {
        const auto [header, end] = sections.front();
        size_t at = end;
        while (at > header + 1 && p.parse(at - 1).kind == Kind::Blank)
            --at;
        p.terminate(at - 1);
        p.lines.insert(p.lines.begin() + at, line + p.eol);
        return;
    }
    if (!p.lines.empty()) {
        p.terminate(p.lines.size() - 1);
        if (p.parse(p.lines.size() - 1).kind != Kind::Blank)
            p.lines.push_back(p.eol);
    }
    p.lines.push_back('[' + section.toUtf8() + ']' + p.eol);
    p.lines.push_back(line + p.eol);
}

}  // namespace

TIniFile::TIniFile(const QString& fileName) : fileName_(fileName) {}

QString TIniFile::ReadString(const QString& section, const QString& ident, const QString& def) const
{
    const Profile p =
        Profile::fromBytes(readBytes(FindFileNoCase(fileName_)).value_or(QByteArray()));
    const auto at = findKey(p, trimBlanks(section), trimBlanks(ident));
    if (!at)
        return truncated(def);
    QByteArray v = p.parse(*at).value;
    if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
        v = v.mid(1, v.size() - 2);
    return truncated(decode(v));
}

std::int32_t TIniFile::ReadInteger(const QString& section, const QString& ident,
                                   std::int32_t def) const
{
    return parseInteger(ReadString(section, ident, QString()).toUtf8()).value_or(def);
}

bool TIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const Target t = locate(fileName_);
    const QString s = trimBlanks(section), k = trimBlanks(ident);
    if (!writable(s, k, value))
        cannotWrite(t);
    Profile p = Profile::fromBytes(currentText(t));
    setKey(p, s, k, k.toUtf8() + '=' + valueText(value));
    replaceFile(t, p.toBytes());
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
    const Target t = locate(fileName_);
    if (!t.exists)
        return;  // nothing to erase, and nothing to create
    const auto bytes = readBytes(QFile::decodeName(t.path));
    if (!bytes)
        return;  // it reads as empty, so it holds no such section
    Profile p = Profile::fromBytes(*bytes);
    const auto sections = sectionsNamed(p, trimBlanks(section));
    if (sections.empty())
        return;
    checkReplaceable(t);
    // Every section of that name goes: a stale duplicate would shadow the keys rewritten later.
    for (auto it = sections.rbegin(); it != sections.rend(); ++it)
        p.lines.erase(p.lines.begin() + it->first, p.lines.begin() + it->second);
    replaceFile(t, p.toBytes());
}

}  // namespace platform
