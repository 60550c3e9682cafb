/*
 * Carries file names between raw bytes and QString so that any byte string comes back unchanged.
 * DecodeName scans the bytes and asks utf8Sequence about each one above ASCII; a valid sequence
 * becomes its character, a byte that starts none becomes one lone low surrogate. EncodeName
 * recognises those surrogates and writes the bytes back. The round trip rests on utf8Sequence
 * refusing encoded surrogates: a lone U+DC80 to U+DCFF in decoded text can then only stand for a
 * raw byte.
 */
#include "platform/files/names.h"

namespace platform {
namespace {

constexpr char32_t kEscapeBase = 0xDC00;

// The length of the valid UTF-8 sequence at `i`, and its code point; 0 when invalid
// (overlong forms, surrogates and values past U+10FFFF included).
int utf8Sequence(const QByteArray& b, qsizetype i, char32_t& cp)
{
    const auto at = [&](qsizetype k) { return static_cast<unsigned char>(b[k]); };
    const unsigned char c = at(i);
    int len;
    char32_t min;
    // C0 and C1 could only start overlong forms, and F5 upwards only values past U+10FFFF, so none
    // of them counts as a lead byte.
    if (c >= 0xC2 && c <= 0xDF) {
        len = 2, cp = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, cp = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, cp = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > b.size())
        return 0;
    for (int k = 1; k < len; ++k) {
        if ((at(i + k) & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (at(i + k) & 0x3F);
    }
    // E0 80 80 gives 0, under the minimum 0x800, and ED A0 80 gives 0xD800: both are well formed
    // byte by byte and fail only here.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return len;
}

void appendUtf8(QByteArray& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

QString DecodeName(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (qsizetype i = 0; i < bytes.size();) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        if (c < 0x80) {
            out += QChar(c);
            ++i;
            continue;
        }
        char32_t cp = 0;
        const int len = utf8Sequence(bytes, i, cp);
        if (len == 0) {
            // One byte is consumed, so a broken sequence does not swallow what follows it: C3 41
            // gives U+DCC3, then "A".
            out += QChar(static_cast<char16_t>(kEscapeBase + c));
            ++i;
            continue;
        }
        // Not QString::fromUcs4, which drops a U+FEFF it takes for a byte-order mark.
        if (QChar::requiresSurrogates(cp)) {
            out += QChar(QChar::highSurrogate(cp));
            out += QChar(QChar::lowSurrogate(cp));
        } else {
            out += QChar(char16_t(cp));
        }
        i += len;
    }
    return out;
}

QByteArray EncodeName(const QString& name)
{
    QByteArray out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t u = name[i].unicode();
        // Pairs are tried before escapes: U+1F480 is D83D DC80, and its second half taken alone
        // would be written as the byte 80.
        if (QChar::isHighSurrogate(u) && i + 1 < name.size() &&
            QChar::isLowSurrogate(name[i + 1].unicode())) {
            appendUtf8(out, QChar::surrogateToUcs4(u, name[i + 1].unicode()));
            ++i;
        } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
            out += static_cast<char>(u - kEscapeBase);
        } else if (QChar::isSurrogate(u)) {
            out += '?';  // a lone surrogate that no name decoded to
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

}  // namespace platform
