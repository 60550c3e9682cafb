/*
 * Judges from a WAV file's headers and size whether it can be played, and finds the file a sound
 * name stands for. ReadWavInfo walks the chunk list until it meets the sound, checks the format
 * before the length, and returns either the layout and playing time or, through Refused, the
 * reason for turning the file down. FindSoundFile does not look inside the file it finds.
 */
#include "platform/mmsystem/wavfile.h"

#include "platform/files/filenames.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>

namespace platform {

namespace {

// Each byte is widened before its shift: as a plain int, a top byte of 0x80 or more shifted by 24
// would not fit.
std::uint32_t le32(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
           std::uint32_t(p[3]) << 24;
}

std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | p[1] << 8); }

// A short read counts as a failure, so the end of the file and a read error look the same to the
// caller.
bool readExactly(QFile& file, unsigned char* buffer, qint64 size)
{
    return file.read(reinterpret_cast<char*>(buffer), size) == size;
}

struct Format {
    std::uint16_t tag = 0, channels = 0, bits = 0;
    std::uint32_t rate = 0;
};

WavInfo Refused(const QString& why)
{
    WavInfo info;
    info.refusal = why;
    return info;
}

}  // namespace

WavInfo ReadWavInfo(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(QStringLiteral("cannot be read: %1").arg(file.errorString()));
    unsigned char riff[12];
    if (!readExactly(file, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return Refused(QStringLiteral("not a WAV file"));
    }
    Format format;
    bool haveFormat = false;
    // Negative until a data chunk is met; 0 cannot mark that, as a chunk may declare no bytes.
    qint64 declared = -1;
    qint64 dataOffset = 0;
    unsigned char chunk[8];
    // Real files have a handful of chunks before their sound; a file of empty ones (a sparse
    // file of zeros) would be walked eight bytes at a time.
    constexpr int kMaxChunks = 64;
    for (int n = 0; n < kMaxChunks && declared < 0 && readExactly(file, chunk, 8); ++n) {
        const qint64 size = le32(chunk + 4);
        // Worked out before the chunk's body is touched, so the seek below is right however much
        // of it was read. A body of 5 bytes at position 20 puts the next chunk at 26.
        const qint64 next = file.pos() + size + (size & 1);  // chunks are padded to even sizes
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            unsigned char f[16];
            // A longer format chunk is accepted; the seek skips what follows its first 16 bytes.
            if (size < 16 || !readExactly(file, f, 16))
                return Refused(QStringLiteral("its format is cut short"));
            format = {le16(f), le16(f + 2), le16(f + 14), le32(f + 4)};
            haveFormat = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            dataOffset = file.pos();
            declared = size;
            // The walk ends at the sound, so a format chunk placed after it is not found.
            break;
        }
        if (!file.seek(next))
            break;
    }
    if (!haveFormat)
        return Refused(QStringLiteral("no format before its sound"));
    // The formats this library plays: integer PCM of 8 or 16 bits.
    const bool pcm = format.tag == 1 && (format.bits == 8 || format.bits == 16) &&
                     format.channels >= 1 && format.channels <= 8 && format.rate >= 1000 &&
                     format.rate <= 384000;
    if (!pcm)
        return Refused(QStringLiteral("not a format this player takes (format %1, %2 bits, "
                                      "%3 channels, %4 Hz; it plays PCM of 8 or 16 bits)")
                           .arg(format.tag)
                           .arg(format.bits)
                           .arg(format.channels)
                           .arg(format.rate));
    if (declared < 0)
        return Refused(QStringLiteral("no sound data"));
    const qint64 held = file.size() - dataOffset;
    if (declared <= kMaxWavDataBytes && held < declared)
        return Refused(QStringLiteral("cut short: its header declares %1 bytes of sound, the "
                                      "file holds %2")
                           .arg(declared)
                           .arg(held));
    const qint64 frameBytes = qint64(format.channels) * (format.bits / 8);
    // Whole frames only: 1003 declared bytes of 16-bit stereo, 4 to a frame, become 1000. Where
    // the declared size is a placeholder, the bytes held decide.
    qint64 dataBytes = std::min(declared, held);
    dataBytes -= dataBytes % frameBytes;
    // Also catches a sound shorter than one frame, which the rounding has brought to 0.
    if (dataBytes <= 0)
        return Refused(QStringLiteral("no sound data"));
    if (dataBytes > kMaxWavDataBytes)
        return Refused(QStringLiteral("%1 bytes of sound, more than the %2 a ring may play")
                           .arg(dataBytes)
                           .arg(kMaxWavDataBytes));
    WavInfo info;
    info.playable = true;
    // Rounded down to the millisecond: 33075 bytes of 8-bit mono at 22050 Hz last 1500. The format
    // check keeps the divisor above zero.
    info.durationMs = dataBytes * 1000 / (frameBytes * format.rate);
    info.channels = format.channels;
    info.rate = int(format.rate);
    info.bits = format.bits;
    info.dataOffset = dataOffset;
    info.dataBytes = dataBytes;
    return info;
}

QString FindSoundFile(const char* soundName)
{
    if (!soundName || !*soundName)
        return {};
    const QString found = FindFileNoCase(QString::fromLocal8Bit(soundName));
    // A directory of that name is no sound.
    if (found.isEmpty() || !QFileInfo(found).isFile())
        return {};
    return found;
}

}  // namespace platform
