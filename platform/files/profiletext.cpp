/*
 * Turns the bytes of a profile into UTF-8 lines, looks keys up in them and rewrites them with a
 * batch of changes. Decode sets the byte-order mark apart and brings UTF-16 to UTF-8, Encode goes
 * the other way, and the code between sees only the UTF-8 body, cut by nextLine and classified by
 * parse. Changes folds erasures and writes into one entry per section name. Apply then runs over
 * the body twice, first to note line numbers and then to copy, so both passes have to count and
 * classify lines alike.
 */
#include "platform/files/profiletext.h"

#include <QByteArrayView>
#include <QStringDecoder>
#include <QStringEncoder>
#include <algorithm>
#include <map>

namespace platform::profile {
namespace {

const QByteArray kUtf8Bom("\xEF\xBB\xBF");

// ---- encodings -----------------------------------------------------------------------

bool startsWith(const QByteArray& bytes, const char* prefix, qsizetype n)
{
    return bytes.size() >= n && QByteArrayView(bytes).first(n) == QByteArrayView(prefix, n);
}

// Expects the two-byte mark to have been checked by the caller; it is cut off here and kept in the
// result's bom.
std::optional<Text> decodeUtf16(const QByteArray& bytes, Encoding encoding)
{
    const QByteArray rest = bytes.mid(2);
    if (rest.size() % 2 != 0)
        return std::nullopt;
    QStringDecoder decoder(
        encoding == Encoding::Utf16LE ? QStringDecoder::Utf16LE : QStringDecoder::Utf16BE,
        QStringDecoder::Flag::Stateless);
    const QString text = decoder(rest);
    // A zero byte is normal in UTF-16, but the character U+0000 is refused, as a NUL is in byte
    // files.
    if (decoder.hasError() || text.contains(QChar(0)))
        return std::nullopt;
    Text t{encoding, bytes.left(2), text.toUtf8()};
    if (Encode(t) != bytes)
        return std::nullopt;  // it would not come back as it was
    return t;
}

// ---- lines ---------------------------------------------------------------------------

struct Line {
    qsizetype start = 0;
    qsizetype contentEnd = 0;  // the terminator runs from here to end
    qsizetype end = 0;
};

// The line at `pos`, which moves past it. A terminator is CRLF, LF or a lone CR.
bool nextLine(const QByteArray& b, qsizetype& pos, Line& line)
{
    if (pos >= b.size())
        return false;
    const char* data = b.constData();
    const qsizetype size = b.size();
    qsizetype i = pos;
    while (i < size && data[i] != '\n' && data[i] != '\r')
        ++i;
    line.start = pos;
    line.contentEnd = i;
    // CRLF counts as one terminator: in "a\r\nb" the content ends at 1 and the line at 3. In
    // "a\r\rb" the second CR ends a blank line of its own.
    if (i < size && data[i] == '\r')
        ++i;
    if (i < size && data[i] == '\n' && (i == line.contentEnd || data[i - 1] == '\r'))
        ++i;
    line.end = i;
    pos = i;
    return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

QByteArrayView trimmed(QByteArrayView s)
{
    while (!s.isEmpty() && isBlank(s.front()))
        s = s.sliced(1);
    while (!s.isEmpty() && isBlank(s.back()))
        s.chop(1);
    return s;
}

enum class Kind { Blank, Comment, Header, Key, Other };

// The views point into the body that was parsed, so they hold only while it lives unchanged;
// whatever outlasts it must be copied.
struct Parsed {
    Kind kind = Kind::Other;
    QByteArrayView name;   // section or key name, blanks trimmed
    QByteArrayView value;  // raw value, blanks trimmed
};

// The first character decides before any "=" is looked for, so "[a=b]" is a header and ";a=b" a
// comment. A line that fits nothing stays Other, and Apply keeps it like any text.
Parsed parse(const QByteArray& b, const Line& line)
{
    const QByteArrayView text =
        trimmed(QByteArrayView(b.constData() + line.start, line.contentEnd - line.start));
    Parsed r;
    if (text.isEmpty()) {
        r.kind = Kind::Blank;
    } else if (text.front() == ';') {
        r.kind = Kind::Comment;
    } else if (text.front() == '[') {
        r.kind = Kind::Header;
        // Text after the bracket is ignored, and without a bracket the rest of the line is the
        // name: "[ Main ] x" and "[Main" both give "Main".
        const qsizetype close = text.indexOf(']');
        r.name = trimmed(close < 0 ? text.sliced(1) : text.sliced(1, close - 1));
    } else if (const qsizetype eq = text.indexOf('='); eq >= 0) {
        r.kind = Kind::Key;
        r.name = trimmed(text.first(eq));
        r.value = trimmed(text.sliced(eq + 1));
    }
    return r;
}

// A name to look for, matched without regard to case. Plain ASCII on both sides is
// compared as it stands; anything else is decoded (a leading U+FEFF kept) and compared
// as text, as letters outside ASCII may fold onto ASCII ones.
class Name {
public:
    explicit Name(const QString& name) : text_(name), ascii_(isAscii(name.toUtf8()))
    {
        if (ascii_)
            lower_ = name.toUtf8().toLower();
    }

    bool Matches(QByteArrayView onDisk) const
    {
        // Both sides must be ASCII for the byte comparison: the Kelvin sign U+212A takes three
        // bytes on disk, yet folds to "k" and has to reach the text comparison.
        if (ascii_ && isAscii(onDisk)) {
            if (onDisk.size() != lower_.size())
                return false;
            for (qsizetype i = 0; i < onDisk.size(); ++i) {
                char c = onDisk[i];
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
                if (c != lower_[i])
                    return false;
            }
            return true;
        }
        // The decoder is made anew for each name, so an incomplete sequence at the end of one
        // cannot affect the next.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
        return QString(decoder(onDisk)).compare(text_, Qt::CaseInsensitive) == 0;
    }

private:
    static bool isAscii(QByteArrayView s)
    {
        return std::all_of(s.begin(), s.end(), [](char c) { return (c & 0x80) == 0; });
    }
    QString text_;
    bool ascii_;
    QByteArray lower_;
};

// Empty for a last line that ends without a terminator.
QByteArrayView terminatorOf(const QByteArray& b, const Line& line)
{
    return QByteArrayView(b.constData() + line.contentEnd, line.end - line.contentEnd);
}

// The line style of the file: that of its first line, CRLF when it has none.
QByteArray lineEndOf(const QByteArray& body)
{
    qsizetype pos = 0;
    Line first;
    if (nextLine(body, pos, first) && first.end > first.contentEnd)
        return terminatorOf(body, first).toByteArray();
    return "\r\n";
}

// The output so far ends with a terminator, so that another line may follow. A lone CR
// in a CRLF file becomes a whole CRLF: the line reads as it did.
void terminate(QByteArray& out, const QByteArray& eol)
{
    // With CRLF as the style, "a=1" gains "\r\n" and "a=1\r" only the "\n". Empty output needs
    // nothing, as a line can start there already.
    if (out.isEmpty() || out.endsWith('\n'))
        return;
    if (out.endsWith('\r')) {
        if (eol == "\r\n")
            out += '\n';
        return;
    }
    out += eol;
}

}  // namespace

// ---- encodings -----------------------------------------------------------------------

std::optional<Text> Decode(const QByteArray& bytes)
{
    // This has to precede the UTF-16 tests, because the little-endian UTF-32 mark begins with FF
    // FE, the whole UTF-16 one.
    if (startsWith(bytes, "\xFF\xFE\x00\x00", 4) || startsWith(bytes, "\x00\x00\xFE\xFF", 4))
        return std::nullopt;  // UTF-32
    if (startsWith(bytes, "\xFF\xFE", 2))
        return decodeUtf16(bytes, Encoding::Utf16LE);
    if (startsWith(bytes, "\xFE\xFF", 2))
        return decodeUtf16(bytes, Encoding::Utf16BE);
    // Tested after the UTF-16 branches, where zero bytes are ordinary. Bytes that are not valid
    // UTF-8 pass and stay in the body as they are.
    if (bytes.contains('\0'))
        return std::nullopt;
    Text t;
    if (bytes.startsWith(kUtf8Bom)) {
        // Left in the body, the mark would stand before the "[" of a first header, and parse would
        // not see a header there.
        t.bom = kUtf8Bom;
        t.body = bytes.mid(kUtf8Bom.size());
    } else {
        t.body = bytes;
    }
    return t;
}

Text DecodeForReading(const QByteArray& bytes)
{
    if (std::optional<Text> t = Decode(bytes))
        return *std::move(t);
    // The encoding stays Utf8 and the mark is not recorded, so encoding this text again need not
    // give the file's bytes back.
    Text raw;
    raw.body = bytes.startsWith(kUtf8Bom) ? bytes.mid(kUtf8Bom.size()) : bytes;
    return raw;
}

QByteArray Encode(const Text& text)
{
    // Joined without decoding, so bytes that are not UTF-8 go out as they came in.
    if (text.encoding == Encoding::Utf8)
        return text.bom + text.body;
    QStringEncoder encoder(
        text.encoding == Encoding::Utf16LE ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
        QStringEncoder::Flag::Stateless);
    const QByteArray encoded = encoder(QString::fromUtf8(text.body));
    return text.bom + encoded;
}

// ---- reading -------------------------------------------------------------------------

std::optional<QByteArray> FindValue(const QByteArray& body, const QString& section,
                                    const QString& ident)
{
    // Each header switches inSection on or off, so the search goes on through later sections of
    // the same name and takes the first match in file order, the same line Apply replaces. Keys
    // ahead of the first header are not found, whatever the section name. An empty value, as in
    // "x=", is still a value and differs from no result.
    const Name sectionName(section), keyName(ident);
    bool inSection = false;
    qsizetype pos = 0;
    Line line;
    while (nextLine(body, pos, line)) {
        const Parsed p = parse(body, line);
        if (p.kind == Kind::Header)
            inSection = sectionName.Matches(p.name);
        else if (inSection && p.kind == Kind::Key && keyName.Matches(p.name))
            return p.value.toByteArray();
    }
    return std::nullopt;
}

// ---- changes -------------------------------------------------------------------------

Changes::Section& Changes::SectionFor(const QString& section)
{
    // There is one entry per case-folded name, made on demand, so erasing a section the file lacks
    // still adds one. The reference returned holds only until another section is added.
    const QString folded = section.toCaseFolded();
    for (Section& s : sections_) {
        if (s.folded == folded)
            return s;
    }
    Section s;
    s.name = section;
    s.folded = folded;
    sections_.push_back(std::move(s));
    return sections_.back();
}

void Changes::EraseSection(const QString& section)
{
    Section& s = SectionFor(section);
    // The flag stays set through later writes, since the file's own sections must still go.
    // Earlier writes are dropped, being part of what is erased.
    s.erase = true;
    s.writes.clear();
    // The next write takes a new place in the order: writing A, B, erasing A and writing A again
    // numbers B 1 and A 2, so A is appended after B, as it would be one change at a time.
    s.createdAt = -1;
}

void Changes::Write(const QString& section, const QString& ident, const QByteArray& line,
                    const QString& value)
{
    Section& s = SectionFor(section);
    // True for the first write, and for the first after an erasure. The number is given even when
    // the file may already have the section; Apply uses it only for sections it appends.
    if (s.writes.empty() && s.createdAt < 0) {
        s.name = section;  // a section made anew takes the name as this write gives it
        s.createdAt = nextCreation_++;
    }
    const QString folded = ident.toCaseFolded();
    for (Key& k : s.writes) {
        if (k.ident.toCaseFolded() == folded) {
            k = Key{ident, line, value};  // the later write wins, where the first one stood
            return;
        }
    }
    s.writes.push_back(Key{ident, line, value});
}

bool Changes::HasWrites() const
{
    return std::any_of(sections_.begin(), sections_.end(),
                       [](const Section& s) { return !s.writes.empty(); });
}

std::optional<std::optional<QString>> Changes::Lookup(const QString& section,
                                                      const QString& ident) const
{
    const QString folded = section.toCaseFolded();
    for (const Section& s : sections_) {
        if (s.folded != folded)
            continue;
        // Writes are looked at before the erase flag because those still listed came after the
        // erasure.
        for (const Key& k : s.writes) {
            if (k.ident.compare(ident, Qt::CaseInsensitive) == 0)
                return std::optional<QString>(k.value);
        }
        if (s.erase)
            return std::optional<QString>();
        return std::nullopt;
    }
    return std::nullopt;
}

// ---- one pass ------------------------------------------------------------------------

QByteArray Apply(const QByteArray& body, const Changes& changes, bool* changed)
{
    const std::vector<Changes::Section>& sections = changes.Sections();
    // Runs parallel to sections: the index changedSection returns serves both, as well as
    // insertAfter, keyAt and keyNames.
    std::vector<Name> names;
    for (const Changes::Section& s : sections)
        names.emplace_back(s.name);
    auto changedSection = [&](QByteArrayView name) -> int {
        for (size_t i = 0; i < names.size(); ++i) {
            if (names[i].Matches(name))
                return int(i);
        }
        return -1;
    };

    // First pass: where each written key already stands (the first such key in any
    // section of its name) and where new keys go (after the last line that is not blank
    // in the first section of the name).
    std::vector<qsizetype> insertAfter(sections.size(), -1);
    // Line numbers counted from 0, with -1 for a key that does not stand in the file yet.
    std::vector<std::vector<qsizetype>> keyAt(sections.size());
    std::vector<std::vector<Name>> keyNames(sections.size());
    for (size_t i = 0; i < sections.size(); ++i) {
        keyAt[i].assign(sections[i].writes.size(), -1);
        for (const Changes::Key& k : sections[i].writes)
            keyNames[i].emplace_back(k.ident);
    }
    {
        int current = -1;
        bool first = false;
        qsizetype pos = 0, n = 0;
        Line line;
        for (; nextLine(body, pos, line); ++n) {
            const Parsed p = parse(body, line);
            if (p.kind == Kind::Header) {
                current = changedSection(p.name);
                // An erased section counts as absent, so keys written after the erasure find no
                // line here and go into a new section at the end.
                if (current >= 0 && sections[current].erase)
                    current = -1;
                first = current >= 0 && insertAfter[current] < 0;
                if (first)
                    insertAfter[current] = n;
                continue;
            }
            if (current < 0)
                continue;
            if (first && p.kind != Kind::Blank)
                insertAfter[current] = n;
            if (p.kind != Kind::Key)
                continue;
            for (size_t k = 0; k < keyNames[current].size(); ++k) {
                // Later duplicates of a key stay as they are, because FindValue stops at the
                // first. Names in one section's writes differ beyond case, so a line answers to
                // one of them at most.
                if (keyAt[current][k] < 0 && keyNames[current][k].Matches(p.name)) {
                    keyAt[current][k] = n;
                    break;
                }
            }
        }
    }

    // The pointers reach into the changes, which are const here and outlive the maps.
    std::map<qsizetype, const Changes::Key*> replaceAt;
    std::map<qsizetype, size_t> insertAt;
    std::vector<size_t> appended;
    for (size_t i = 0; i < sections.size(); ++i) {
        bool unplaced = false;
        for (size_t k = 0; k < sections[i].writes.size(); ++k) {
            if (keyAt[i][k] >= 0)
                replaceAt[keyAt[i][k]] = &sections[i].writes[k];
            else
                unplaced = true;
        }
        if (!unplaced)
            continue;
        if (insertAfter[i] >= 0)
            insertAt[insertAfter[i]] = i;
        else
            appended.push_back(i);
    }
    // The entries stand in the order their names were first mentioned, which an erasure can make
    // different from the order of creation.
    std::sort(appended.begin(), appended.end(),
              [&](size_t a, size_t b) { return sections[a].createdAt < sections[b].createdAt; });

    // Second pass: the file again, erased sections left out, keys replaced in place and
    // new keys inserted; then the new sections.
    const QByteArray eol = lineEndOf(body);
    QByteArray out;
    out.reserve(body.size() + 256);
    bool lastBlank = false;
    auto unplacedKeys = [&](size_t i) {
        for (size_t k = 0; k < sections[i].writes.size(); ++k) {
            if (keyAt[i][k] < 0) {
                out += sections[i].writes[k].line + eol;
                lastBlank = false;
            }
        }
    };
    {
        bool erased = false;
        qsizetype pos = 0, n = 0;
        Line line;
        // The count also advances over erased lines, so that n means the same line as in the first
        // pass.
        for (; nextLine(body, pos, line); ++n) {
            const Parsed p = parse(body, line);
            if (p.kind == Kind::Header) {
                const int s = changedSection(p.name);
                // Holds until the next header, so comments and blank lines under an erased header
                // go with it.
                erased = s >= 0 && sections[s].erase;
            }
            if (erased)
                continue;
            if (const auto r = replaceAt.find(n); r != replaceAt.end()) {
                out += r->second->line;
                // The line keeps its own terminator, even in a file of mixed styles; a last line
                // without one stays without.
                out += terminatorOf(body, line);
                lastBlank = false;
            } else {
                out += QByteArrayView(body.constData() + line.start, line.end - line.start);
                lastBlank = p.kind == Kind::Blank;
            }
            if (const auto ins = insertAt.find(n); ins != insertAt.end()) {
                // The line before may be the file's last and unterminated; the new key would
                // otherwise be joined onto its value.
                terminate(out, eol);
                unplacedKeys(ins->second);
            }
        }
    }
    for (size_t i : appended) {
        // A blank line separates a new section from what precedes it, unless one is there:
        // "[A]\r\nk=1" with x=2 written in B becomes "[A]\r\nk=1\r\n\r\n[B]\r\nx=2\r\n". An empty
        // or fully erased file starts straight with the header.
        if (!out.isEmpty()) {
            terminate(out, eol);
            if (!lastBlank)
                out += eol;
        }
        out += '[' + sections[i].name.toUtf8() + ']' + eol;
        unplacedKeys(i);
    }
    // The bytes are compared, so writing a key line identical to the one on disk counts as no
    // change.
    if (changed)
        *changed = out != body;
    return out;
}

}  // namespace platform::profile
