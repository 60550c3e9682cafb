#include "platform/files/inifile.h"

#include "platform/errors.h"
#include "platform/files/filenames.h"
#include "platform/files/names.h"
#include "platform/files/trusted.h"
#include "platform/files/writeall.h"
#include "platform/logging.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

enum class Encoding { Bytes, Utf16LE, Utf16BE };
enum class Kind : quint8 { Blank, Comment, Header, Key, Other };

// ---- names and values ----------------------------------------------------------------

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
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

Kind kindOf(QByteArrayView line)
{
    const QByteArrayView t = trimmed(line);
    if (t.isEmpty())
        return Kind::Blank;
    if (t.front() == ';')
        return Kind::Comment;
    if (t.front() == '[')
        return Kind::Header;
    return t.contains('=') ? Kind::Key : Kind::Other;
}

QByteArrayView headerName(QByteArrayView line)
{
    const QByteArrayView t = trimmed(line).sliced(1);
    const qsizetype close = t.indexOf(']');
    return trimmed(close < 0 ? t : t.first(close));
}

// The name and the value of a key line, blanks trimmed.
std::pair<QByteArrayView, QByteArrayView> keyOf(QByteArrayView line)
{
    const QByteArrayView t = trimmed(line);
    const qsizetype eq = t.indexOf('=');
    return {trimmed(t.first(eq)), trimmed(t.sliced(eq + 1))};
}

// A name to look for, matched without regard to case. Plain ASCII on both sides is
// compared as it stands; anything else is decoded (a leading U+FEFF kept) and compared as
// text, as letters outside ASCII may fold onto ASCII ones.
class Name {
public:
    explicit Name(const QString& name)
        : text_(name), lower_(name.toUtf8().toLower()), ascii_(isAscii(lower_))
    {
    }

    bool Matches(QByteArrayView onDisk) const
    {
        if (ascii_ && isAscii(onDisk))
            return onDisk.size() == lower_.size() &&
                   std::equal(onDisk.begin(), onDisk.end(), lower_.begin(), [](char a, char b) {
                       return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
                   });
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder(onDisk)).compare(text_, Qt::CaseInsensitive) == 0;
    }

private:
    static bool isAscii(QByteArrayView s)
    {
        return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    }
    QString text_;
    QByteArray lower_;
    bool ascii_;
};

QString valueOf(QByteArrayView raw)
{
    if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
        raw = raw.sliced(1, raw.size() - 2);
    return DecodeName(raw.toByteArray());
}

// The value as written, quoted when the reader would otherwise trim or unquote it.
QByteArray valueText(const QString& value)
{
    const QByteArray v = EncodeName(value);
    const bool trimmedAway = !v.isEmpty() && (isBlank(v.front()) || isBlank(v.back()));
    const bool quoted = v.size() >= 2 && v.startsWith('"') && v.endsWith('"');
    return trimmedAway || quoted ? '"' + v + '"' : v;
}

QString truncated(QString s, qsizetype limit)
{
    if (limit < 0 || s.size() <= limit)
        return s;
    s.truncate(limit);
    if (s.back().isHighSurrogate())
        s.chop(1);  // never leave half a character
    return s;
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

// Decimal, or hexadecimal (its 32-bit pattern) after "$" or "0x" in any case.
std::optional<std::int32_t> parseInteger(QByteArrayView s)
{
    const bool hex = s.startsWith('$') || s.startsWith("0x") || s.startsWith("0X");
    if (hex)
        s = s.sliced(s.front() == '$' ? 1 : 2);
    else if (s.startsWith('+') && !s.sliced(1).startsWith('-'))
        s = s.sliced(1);
    std::int32_t v = 0;
    std::uint32_t bits = 0;
    const auto [end, error] = hex ? std::from_chars(s.begin(), s.end(), bits, 16)
                                  : std::from_chars(s.begin(), s.end(), v);
    if (s.isEmpty() || error != std::errc() || end != s.end())
        return std::nullopt;
    return hex ? std::int32_t(bits) : v;
}

// ---- encodings -----------------------------------------------------------------------

// The encoding and the UTF-8 text of a file that is UTF-16 with its mark, every byte
// accounted for.
std::optional<std::pair<Encoding, QByteArray>> utf16Text(const QByteArray& bytes)
{
    Encoding encoding;
    if (bytes.startsWith(QByteArrayView("\xFF\xFE\0\0", 4)))
        return std::nullopt;  // UTF-32
    if (bytes.startsWith("\xFF\xFE"))
        encoding = Encoding::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        encoding = Encoding::Utf16BE;
    else
        return std::nullopt;
    if (bytes.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(
        encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
        QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder(QByteArrayView(bytes).sliced(2));
    if (decoder.hasError() || !text.isValidUtf16())
        return std::nullopt;
    return std::pair(encoding, text.toUtf8());
}

// ---- the file on disk ----------------------------------------------------------------

// The whole file, or nothing when it cannot be read. Only regular files: a FIFO or a
// device in its place would block or never end.
std::optional<QByteArray> readBytes(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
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

// Where reads and writes go: the existing file found without regard to case, or a new one
// named as ResolveFileName gives it. The user's own link (OwnLinkTarget) leads to its
// target; any other link is not followed: it reads as no file, the rename replaces the link
// itself, and its target is left alone.
struct Target {
    QString shown;         // full path for messages, as asked
    QByteArray path;       // what is read and what the rename replaces
    bool exists = false;   // something to read and keep the mode of
    bool refused = false;  // a link not followed
    struct stat st {};
};

Target locate(const QString& fileName)
{
    Target t;
    const QString found = FindFileNoCase(fileName);
    const QString named = found.isEmpty() ? ResolveFileName(fileName) : found;
    t.shown = QFileInfo(named).absoluteFilePath();
    t.path = EncodeName(named);
    if (found.isEmpty() || ::lstat(t.path.constData(), &t.st) != 0)
        return t;
    if (S_ISLNK(t.st.st_mode)) {
        const QByteArray target = EncodeName(OwnLinkTarget(named));
        if (target.isEmpty() || ::lstat(target.constData(), &t.st) != 0) {
            qCWarning(lcIni).nospace().noquote()
                << "not following " << t.shown << ": not a link of the user's to a file of theirs";
            t.refused = true;
            return t;
        }
        t.path = target;
    }
    t.exists = true;
    return t;
}

// The box tells the user which file; the trace keeps why.
[[noreturn]] void cannotWrite(const Target& t, const char* why)
{
    qCWarning(lcIni).nospace().noquote() << "cannot write " << t.shown << ": " << why;
    throw EIniFileError(QStringLiteral("Ne peut écrire dans %1").arg(t.shown));
}

[[noreturn]] void cannotWrite(const Target& t, int error) { cannotWrite(t, std::strerror(error)); }

// Read-only is the missing owner write bit, and we enforce it ourselves: root could write.
// Nor is a FIFO or a device in the file's place replaced by a file.
void checkReplaceable(const Target& t)
{
    if (t.exists && !S_ISREG(t.st.st_mode))
        cannotWrite(t, "not a regular file");
    if (t.exists && (t.st.st_mode & S_IWUSR) == 0)
        cannotWrite(t, "read-only");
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

}  // namespace

// ---- the text as lines ---------------------------------------------------------------

struct TMemIniFile::Change {
    QString section, ident;  // blanks trimmed
    QByteArray line;         // the key line as it will stand; empty for an erasure
};

// The file's lines, each tagged with its section. A line's bytes lie in the text as read,
// or in `made_` for the lines written here; they are joined again only to be written.
class TMemIniFile::Text {
public:
    explicit Text(const QByteArray& bytes)
    {
        if (auto text = utf16Text(bytes)) {
            encoding_ = text->first;
            mark_ = bytes.left(2);
            body_ = std::move(text->second);
        } else {
            mark_ = bytes.startsWith(kUtf8Bom) ? kUtf8Bom : QByteArray();
            body_ = bytes.mid(mark_.size());
        }
        // A terminator is CRLF, LF or a lone CR.
        const char* p = body_.constData();
        const char* const end = p + body_.size();
        lines_.reserve(size_t(body_.count('\n')) + 1);  // growing it would copy it all over
        qint32 section = -1;
        while (p < end) {
            const char* stop = p;
            while (stop < end && *stop != '\n' && *stop != '\r')
                ++stop;
            quint8 eol = stop < end && *stop == '\r';
            eol += stop + eol < end && stop[eol] == '\n';
            const QByteArrayView text(p, stop - p);
            const Kind kind = kindOf(text);
            if (kind == Kind::Header) {
                section = qint32(sections_.size());
                sections_.push_back({headerName(text)});
            }
            lines_.push_back({p, stop - p, section, eol, kind});
            p = stop + eol;
        }
    }

    QByteArray Bytes() const
    {
        const bool asBytes = encoding_ == Encoding::Bytes;
        qsizetype size = asBytes ? mark_.size() : 0;
        for (const Line& l : lines_)
            size += l.size + l.eol;
        QByteArray out;
        out.reserve(size);
        if (asBytes)
            out += mark_;
        for (const Line& l : lines_)
            out.append(l.data, l.size + l.eol);
        if (!asBytes) {
            // Not QString::fromUtf8, which drops a U+FEFF that the text starts with.
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
            QStringEncoder encoder(
                encoding_ == Encoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                QStringEncoder::Flag::Stateless);
            return mark_ + QByteArray(encoder(QString(decoder(out))));
        }
        // Read as bytes, it must be read as bytes again: our lines after a broken UTF-16
        // file could make the whole of it decode as UTF-16, and one byte more cannot.
        if (utf16Text(out))
            out += '\n';
        return out;
    }

    // The raw value of the first key `ident` in the sections called `section`.
    std::optional<QByteArrayView> Value(const QString& section, const QString& ident) const
    {
        const std::vector<char> match = Matching(section);
        if (match.empty())
            return std::nullopt;
        const Name key(ident);
        for (const Line& l : lines_) {
            if (l.kind != Kind::Key || l.section < 0 || !match[l.section])
                continue;
            const auto [name, value] = keyOf(l.Bytes());
            if (key.Matches(name))
                return value;
        }
        return std::nullopt;
    }

    // True when the text changed.
    bool Make(const Change& change)
    {
        if (change.line.isEmpty())
            return Erase(change.section);
        Write(change.section, change.ident, change.line);
        return true;
    }

private:
    struct Line {
        const char* data;  // the line's bytes, its terminator right after them
        qsizetype size;
        qint32 section;  // index in sections_ of the header above it; -1 above the first
        quint8 eol;      // the terminator's length
        Kind kind;
        QByteArrayView Bytes() const { return {data, size}; }
        QByteArrayView Terminator() const { return {data + size, eol}; }
    };
    struct Section {
        QByteArrayView name;
        bool erased = false;
    };

    // Which sections bear that name; none at all when none does.
    std::vector<char> Matching(const QString& section) const
    {
        const Name name(section);
        std::vector<char> match(sections_.size());
        for (size_t i = 0; i < sections_.size(); ++i)
            match[i] = !sections_[i].erased && name.Matches(sections_[i].name);
        if (std::find(match.begin(), match.end(), 1) == match.end())
            match.clear();
        return match;
    }

    Line Made(QByteArray bytes, qsizetype eol, Kind kind, qint32 section)
    {
        made_.push_back(std::move(bytes));  // a moved QByteArray keeps its buffer
        const QByteArray& b = made_.back();
        return {b.constData(), b.size() - eol, section, quint8(eol), kind};
    }

    // The file's style: the terminator of its first line, CRLF when it has none.
    QByteArray LineEnd() const
    {
        if (lines_.empty() || lines_.front().eol == 0)
            return "\r\n";
        return lines_.front().Terminator().toByteArray();
    }

    // So that a line may follow: a lone CR in a CRLF file becomes CRLF, so the line reads
    // as it did.
    void Terminate(Line& line)
    {
        const QByteArray eol = LineEnd();
        if (line.eol == 0 || (line.Terminator() == "\r" && eol == "\r\n"))
            line = Made(line.Bytes().toByteArray() + eol, eol.size(), line.kind, line.section);
    }

    bool Erase(const QString& section)
    {
        const std::vector<char> match = Matching(section);
        if (match.empty())
            return false;
        for (size_t i = 0; i < sections_.size(); ++i)
            sections_[i].erased = sections_[i].erased || match[i];
        return std::erase_if(lines_,
                             [&](const Line& l) { return l.section >= 0 && match[l.section]; }) > 0;
    }

    // Over the first such key in the sections of that name; else after the last line that
    // is not blank in the first of them; else in a new section at the end.
    void Write(const QString& section, const QString& ident, const QByteArray& keyLine)
    {
        const std::vector<char> match = Matching(section);
        const Name key(ident);
        qint32 first = -1;
        qsizetype after = -1;
        for (size_t i = 0; i < lines_.size() && !match.empty(); ++i) {
            Line& l = lines_[i];
            if (l.section < 0 || !match[l.section])
                continue;
            if (l.kind == Kind::Key && key.Matches(keyOf(l.Bytes()).first)) {
                l = Made(keyLine + l.Terminator().toByteArray(), l.eol, Kind::Key, l.section);
                return;
            }
            if (first < 0)
                first = l.section;
            if (l.section == first && l.kind != Kind::Blank)
                after = qsizetype(i);
        }
        const QByteArray eol = LineEnd();
        if (after >= 0) {
            Terminate(lines_[after]);
            lines_.insert(lines_.begin() + after + 1,
                          Made(keyLine + eol, eol.size(), Kind::Key, first));
            return;
        }
        if (!lines_.empty()) {
            Terminate(lines_.back());
            if (lines_.back().kind != Kind::Blank)
                lines_.push_back(Made(eol, eol.size(), Kind::Blank, lines_.back().section));
        }
        const qint32 id = qint32(sections_.size());
        const Line header = Made('[' + section.toUtf8() + ']' + eol, eol.size(), Kind::Header, id);
        sections_.push_back({headerName(header.Bytes())});
        lines_.push_back(header);
        lines_.push_back(Made(keyLine + eol, eol.size(), Kind::Key, id));
    }

    Encoding encoding_ = Encoding::Bytes;
    QByteArray mark_;  // the byte-order mark as found, kept ahead of whatever comes first
    QByteArray body_;  // UTF-8, or the file's bytes
    std::vector<QByteArray> made_;
    std::vector<Line> lines_;
    std::vector<Section> sections_;
};

// ---- TMemIniFile ---------------------------------------------------------------------

TMemIniFile::TMemIniFile(const QString& fileName) : fileName_(fileName) {}

TMemIniFile::~TMemIniFile() = default;

const TMemIniFile::Text& TMemIniFile::Read() const
{
    if (!read_) {
        const Target t = locate(fileName_);
        const std::optional<QByteArray> bytes = t.exists ? readBytes(t.path) : std::nullopt;
        unreadable_ = t.refused || (t.exists && !bytes);
        read_ = std::make_unique<Text>(bytes.value_or(QByteArray()));
        for (const Change& change : changes_)
            read_->Make(change);
    }
    return *read_;
}

QString TMemIniFile::ReadString(const QString& section, const QString& ident, const QString& def,
                                qsizetype limit) const
{
    const auto raw = Read().Value(trimBlanks(section), trimBlanks(ident));
    return truncated(raw ? valueOf(*raw) : def, limit);
}

std::int32_t TMemIniFile::ReadInteger(const QString& section, const QString& ident,
                                      std::int32_t def) const
{
    return parseInteger(EncodeName(ReadString(section, ident, QString()))).value_or(def);
}

bool TMemIniFile::ReadBool(const QString& section, const QString& ident, bool def) const
{
    return ReadInteger(section, ident, def ? 1 : 0) != 0;
}

bool TMemIniFile::Unreadable() const
{
    Read();
    return unreadable_;
}

void TMemIniFile::WriteString(const QString& section, const QString& ident, const QString& value)
{
    const QString s = trimBlanks(section), k = trimBlanks(ident);
    if (!writable(s, k, value))
        cannotWrite(locate(fileName_), "a name or value that would break its lines");
    changes_.push_back({s, k, k.toUtf8() + '=' + valueText(value)});
    if (read_)
        read_->Make(changes_.back());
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
    changes_.push_back({trimBlanks(section), {}, {}});
    if (read_)
        read_->Make(changes_.back());
}

// A write always replaces the file (so that a read-only file is refused whatever it holds);
// erasures alone only when they remove something. A file that cannot be read is not
// replaced: its other sections would be lost.
void TMemIniFile::UpdateFile()
{
    if (changes_.empty())
        return;
    const Target t = locate(fileName_);
    const bool writes = std::any_of(changes_.begin(), changes_.end(),
                                    [](const Change& c) { return !c.line.isEmpty(); });
    if (!t.exists && !writes)
        return;  // nothing to erase, and nothing to create
    std::optional<QByteArray> bytes;
    if (t.exists) {
        if (writes)
            checkReplaceable(t);
        bytes = readBytes(t.path);
        if (!bytes && writes)
            cannotWrite(t, "it cannot be read, and its other sections would be lost");
    }
    Text text(bytes.value_or(QByteArray()));
    bool changed = false;
    for (const Change& change : changes_)
        changed = text.Make(change) || changed;
    if (changed) {
        checkReplaceable(t);
        replaceFile(t, text.Bytes());
    }
    changes_.clear();
    read_.reset();
}

}  // namespace platform
