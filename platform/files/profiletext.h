// The text of a profile file, apart from the disk: its encoding, its lines, the reading of
// a key and the making of a batch of changes in one pass. Lines end in CRLF, LF or a lone
// CR; lines that no change touches are kept byte for byte.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

namespace platform::profile {

enum class Encoding { Utf8, Utf16LE, Utf16BE };

// A file's text as UTF-8 lines, and how to give it back in the file's own encoding.
struct Text {
    Encoding encoding = Encoding::Utf8;
    QByteArray bom;   // as found: kept ahead of whatever line comes first
    QByteArray body;  // UTF-8, without the byte-order mark
};

// The text of `bytes`. Nothing when it cannot be rewritten without damage: a NUL byte
// outside a marked UTF-16 file (UTF-32, or UTF-16 without its mark), or UTF-16 that does
// not decode. Such a file still reads, as bytes.
std::optional<Text> Decode(const QByteArray& bytes);
// The bytes of a file that reads as `text`: only what is needed to read it.
Text DecodeForReading(const QByteArray& bytes);
QByteArray Encode(const Text& text);

// The value of the first key `ident` in the sections called `section`, blanks trimmed and
// undecoded; nothing when there is none.
std::optional<QByteArray> FindValue(const QByteArray& body, const QString& section,
                                    const QString& ident);

// Erasures and writes, folded so that one pass over the file makes them all, with the
// result the same as making them one by one in the order they were given.
class Changes {
public:
    void EraseSection(const QString& section);
    // `line` is the whole key line to write, "ident=value" as it will stand.
    void Write(const QString& section, const QString& ident, const QByteArray& line,
               const QString& value);

    bool Empty() const { return sections_.empty(); }
    bool HasWrites() const;

    // What these changes make of the key: its value when written, nothing inside the
    // optional when its section was erased since, and nothing at all when they leave it.
    std::optional<std::optional<QString>> Lookup(const QString& section,
                                                 const QString& ident) const;

    struct Key {
        QString ident;
        QByteArray line;
        QString value;
    };
    struct Section {
        QString name;    // as first written after its last erasure
        QString folded;  // for matching
        bool erase = false;
        std::vector<Key> writes;
        int createdAt = -1;  // order in which new sections are appended
    };
    const std::vector<Section>& Sections() const { return sections_; }

private:
    Section& SectionFor(const QString& section);
    std::vector<Section> sections_;
    int nextCreation_ = 0;
};

// `body` with every change made; `changed` tells whether any byte moved.
QByteArray Apply(const QByteArray& body, const Changes& changes, bool* changed);

}  // namespace platform::profile
