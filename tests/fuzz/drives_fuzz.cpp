// Fuzzes the drive table's reader with arbitrary settings files: nothing throws, and every
// drive of the table is a letter from A to Z naming an absolute directory.
#include "platform/dos/drives.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what)
{
    std::fprintf(stderr, "drives_fuzz: %s\n", what);
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                 ? QStringLiteral("/dev/shm/drives_fuzz-XXXXXX")
                                 : QDir::tempPath() + QStringLiteral("/drives_fuzz-XXXXXX"));
    const QString path = dir.filePath(QStringLiteral("drives.ini"));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fail("cannot write the input file");
    }
    platform::dos::DriveTable table;
    try {
        table = platform::dos::ReadDriveTable(path);
    } catch (...) {
        fail("reading the table threw");
    }
    for (auto it = table.cbegin(); it != table.cend(); ++it) {
        if (it.key() < QLatin1Char('A') || it.key() > QLatin1Char('Z'))
            fail("a drive that is not a letter");
        if (!it.value().startsWith(QLatin1Char('/')))
            fail("a drive that is not an absolute directory");
    }
    return 0;
}
