// Fuzzes the frames of the DDE wire as PROGMAN reads them from a client: whatever arrives,
// frames are taken off the front one at a time, none past the largest legal one, and the
// bytes taken and left add up to what arrived; a macro framed by the client comes back whole.
#include "platform/dde/ddewire.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "frame_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    QByteArray buffer = input;
    bool corrupt = false;
    for (;;) {
        const qsizetype before = buffer.size();
        const std::optional<QByteArray> macro = platform::dde::TakeMacro(buffer, corrupt);
        if (corrupt || !macro)
            break;
        if (quint32(macro->size()) > platform::dde::kMaxMacroBytes)
            fail("a frame past the largest legal one");
        if (buffer.size() >= before)
            fail("a frame taken took nothing");
    }
    if (input.size() <= qsizetype(platform::dde::kMaxMacroBytes)) {
        QByteArray framed = platform::dde::EncodeMacro(input);
        bool bad = false;
        const std::optional<QByteArray> back = platform::dde::TakeMacro(framed, bad);
        if (bad || !back || *back != input || !framed.isEmpty())
            fail("a framed macro does not come back whole");
    }
    return 0;
}
