// The two sounds that the build writes into the installation set: well-formed 16-bit PCM
// that the player accepts, of a sensible length, audible yet unclipped, and ending in
// silence (the player cuts the tail of a sound).
#include <QFile>
#include <QTest>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>

namespace {

// The fields of the fmt chunk in file order, and the raw bytes of the data chunk.
struct Wav {
    int format = 0, channels = 0, rate = 0, byteRate = 0, blockAlign = 0, bits = 0;
    QByteArray data;
};

// Reads a little-endian number of up to four bytes, highest byte first: 44 AC 00 00 (hex) gives
// 0xAC44, or 44100. The caller must make sure that the bytes exist. The cast to an unsigned byte
// keeps values from 0x80 up from being sign-extended.
std::uint32_t le(const QByteArray& b, qsizetype at, int bytes)
{
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
}

// Walks the chunks; nullopt (with a reason) for anything a player would refuse.
std::optional<Wav> parseWav(const QByteArray& b, QString* why)
{
    auto fail = [why](const char* reason) {
        *why = QString::fromLatin1(reason);
        return std::nullopt;
    };
    // The length is tested first, so the size field at offset 4 can be read without running off
    // the end.
    if (b.size() < 12 || !b.startsWith("RIFF") || b.mid(8, 4) != "WAVE")
        return fail("no RIFF/WAVE header");
    // The RIFF size leaves out its own 8-byte header: a file of 1000 bytes must store 992.
    if (le(b, 4, 4) != std::uint32_t(b.size() - 8))
        return fail("RIFF size does not match the file size");
    Wav w;
    bool haveFmt = false, haveData = false;
    // Goes on only while a whole 8-byte chunk header remains; fewer leftover bytes are ignored.
    for (qsizetype at = 12; at + 8 <= b.size();) {
        const QByteArray id = b.mid(at, 4);
        const qsizetype size = le(b, at + 4, 4);
        if (at + 8 + size > b.size())
            return fail("a chunk runs past the end of the file");
        if (id == "fmt ") {
            // The six fields read below fill exactly 16 bytes; a longer chunk is accepted and its
            // extra bytes are skipped.
            if (size < 16)
                return fail("fmt chunk too short");
            w.format = int(le(b, at + 8, 2));
            w.channels = int(le(b, at + 10, 2));
            w.rate = int(le(b, at + 12, 4));
            w.byteRate = int(le(b, at + 16, 4));
            w.blockAlign = int(le(b, at + 20, 2));
            w.bits = int(le(b, at + 22, 2));
            haveFmt = true;
        } else if (id == "data") {
            w.data = b.mid(at + 8, size);
            haveData = true;
        }
        // Chunks start at even offsets, so an odd size is followed by a pad byte: size 5 advances
        // 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1);
    }
    // Chunks of other kinds are passed over, and fmt and data may come in either order.
    if (!haveFmt || !haveData)
        return fail("fmt or data chunk missing");
    return w;
}

// A file that cannot be opened gives an empty array, just as an empty file does; callers test for
// that before parsing.
QByteArray readSound(const QString& name)
{
    QFile f(QStringLiteral(TOCALIS_DISK_DIR "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The cast restores the sign: FF FF reads as 65535 and becomes -1.
std::int16_t sampleAt(const QByteArray& data, qsizetype byte)
{
    return std::int16_t(le(data, byte, 2));
}

}  // namespace

class TstSounds : public QObject {
    Q_OBJECT
private slots:
    void wellFormed_data();
    void wellFormed();
    void soundsDiffer();
};

void TstSounds::wellFormed_data()
{
    QTest::addColumn<QString>("name");
    QTest::addRow("countdown end") << QStringLiteral("MINUT.WAV");
    QTest::addRow("alarm") << QStringLiteral("REVEIL.WAV");
}

void TstSounds::wellFormed()
{
    QFETCH(QString, name);
    const QByteArray bytes = readSound(name);
    QVERIFY2(!bytes.isEmpty(), qPrintable(name + " missing from " TOCALIS_DISK_DIR));
    QString why;
    const std::optional<Wav> wav = parseWav(bytes, &why);
    QVERIFY2(wav, qPrintable(why));

    QCOMPARE(wav->format, 1);  // PCM
    QCOMPARE(wav->bits, 16);   // the player refuses 8 and 32 bits
    QVERIFY(wav->channels == 1 || wav->channels == 2);
    QVERIFY2(wav->rate == 44100 || wav->rate == 48000, qPrintable(QString::number(wav->rate)));
    // Together with the channel check this makes blockAlign 2 or 4, so the remainder and division
    // below never divide by zero.
    QCOMPARE(wav->blockAlign, wav->channels * 2);
    QCOMPARE(wav->byteRate, wav->rate * wav->blockAlign);
    QCOMPARE(wav->data.size() % wav->blockAlign, 0);

    const qsizetype frames = wav->data.size() / wav->blockAlign;
    const double seconds = double(frames) / wav->rate;
    // For example, 66150 frames at 44100 Hz last 1.5 seconds.
    QVERIFY2(seconds >= 1.0 && seconds <= 2.5, qPrintable(QString::number(seconds)));

    // The closing 150 ms are digital silence.
    const qsizetype silentBytes = qsizetype(wav->rate) * 150 / 1000 * wav->blockAlign;
    // At 44100 Hz mono the silence is 6615 frames, or 13230 bytes. The minimum length checked
    // above keeps this index from going negative, and whole frames keep it on a sample boundary.
    const qsizetype firstSilent = wav->data.size() - silentBytes;
    for (qsizetype i = firstSilent; i < wav->data.size(); i += 2)
        QVERIFY2(sampleAt(wav->data, i) == 0,
                 qPrintable(QStringLiteral("sample at byte %1 of the closing silence is %2")
                                .arg(i)
                                .arg(sampleAt(wav->data, i))));

    // Clearly audible (above -12 dBFS) and never at full scale (no clipping).
    int peak = 0;
    // Steps through the samples of all channels alike. Widening to int before abs matters for
    // -32768, whose magnitude does not fit in 16 bits.
    for (qsizetype i = 0; i < wav->data.size(); i += 2)
        peak = std::max(peak, std::abs(int(sampleAt(wav->data, i))));
    QVERIFY2(peak > 8000, qPrintable(QString::number(peak)));
    QVERIFY2(peak < 32000, qPrintable(QString::number(peak)));
}

void TstSounds::soundsDiffer()
{
    const QByteArray minut = readSound(QStringLiteral("MINUT.WAV"));
    const QByteArray reveil = readSound(QStringLiteral("REVEIL.WAV"));
    QVERIFY(!minut.isEmpty() && !reveil.isEmpty());
    QVERIFY(minut != reveil);
    // Not merely a different length: the first half-second differs.
    QString why;
    // A successful parse leaves `why` alone, so the reason from a failed first parse survives a
    // good second one.
    const auto a = parseWav(minut, &why), b = parseWav(reveil, &why);
    QVERIFY2(a && b, qPrintable(why));
    // Half a second in bytes, by the first sound's format: 22050 frames at 44100 Hz, 44100 bytes
    // in mono. The same byte count is taken from both sounds.
    const qsizetype span = qsizetype(a->rate) / 2 * a->blockAlign;
    QVERIFY(a->data.left(span) != b->data.left(span));
}

// Only files and bytes are handled, so no GUI application is needed.
QTEST_GUILESS_MAIN(TstSounds)
#include "tst_sounds.moc"
