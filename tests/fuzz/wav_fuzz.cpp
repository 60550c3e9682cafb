// Fuzzes the WAV header reader. The first byte of the input chooses how far the file is
// stretched past its bytes, sparsely (up to 4 GiB), so that headers declaring huge data meet
// files that hold it; the rest is the file. A sound found playable lies inside the file, in
// whole frames, in a format the player takes, and within the length limit.
#include "platform/mmsystem/wavfile.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "wav_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static const int fd = memfd_create("wav_fuzz", MFD_CLOEXEC);
    if (fd < 0)
        fail("no memory file");
    const std::int64_t stretch = data[0] < 33 ? (std::int64_t(1) << data[0]) - 1 : 0;
    const std::int64_t fileSize = std::int64_t(size - 1) + stretch;
    if (::ftruncate(fd, 0) != 0 || ::pwrite(fd, data + 1, size - 1, 0) != ssize_t(size - 1) ||
        ::ftruncate(fd, fileSize) != 0)
        fail("cannot write the input file");
    const platform::WavInfo info =
        platform::ReadWavInfo(QStringLiteral("/proc/self/fd/%1").arg(fd));
    if (!info.playable)
        return 0;
    const std::int64_t frame = std::int64_t(info.channels) * (info.bits / 8);
    if (info.channels < 1 || info.channels > 8 || (info.bits != 8 && info.bits != 16) ||
        info.rate < 1000 || info.rate > 384000)
        fail("a format the player does not take");
    if (info.dataBytes <= 0 || info.dataBytes % frame != 0 || info.dataBytes > platform::kMaxWavDataBytes)
        fail("sound data out of bounds");
    if (info.dataOffset < 12 || info.dataOffset + info.dataBytes > fileSize)
        fail("sound data outside the file");
    return 0;
}
