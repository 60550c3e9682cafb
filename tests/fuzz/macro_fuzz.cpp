// Fuzzes PROGMAN's command language: any text parses or is refused, the same way twice, and
// every command parsed has a name.
#include "platform/progman/macro.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto commands = progman::ParseMacros(text);
    const auto again = progman::ParseMacros(text);
    if (commands.has_value() != again.has_value()) {
        std::fprintf(stderr, "macro_fuzz: two readings of one text differ\n");
        std::abort();
    }
    if (commands)
        for (const progman::MacroCommand& command : *commands)
            if (command.name.isEmpty()) {
                std::fprintf(stderr, "macro_fuzz: a command without a name\n");
                std::abort();
            }
    return 0;
}
