#include "platform/sound/library.h"

#include "platform/files/filenames.h"
#include "platform/files/names.h"
#include "platform/files/trusted.h"
#include "platform/logging.h"

#include <QDir>
#include <QFileInfo>

#include <array>
#include <dlfcn.h>
#include <link.h>
#include <mutex>

namespace platform {

namespace {

// Handles are indices into this table plus kFirstHandle: small numbers that fit the 16-bit
// handle type and can never be mistaken for the error codes below it.
constexpr int kMaxLibraries = 64;

struct Slot {
    void* dl = nullptr;  // null: free
    int refs = 0;
};

struct Loader {
    // Recursive: a library's constructors or destructors may load or free libraries.
    std::recursive_mutex mutex;
    std::array<Slot, kMaxLibraries> table;
    QStringList dirs;  // empty: the default directories
};

Loader& loader()
{
    static Loader instance;
    return instance;
}

// A build's platform serves the programs of that build only: an installed copy must outlive
// the tree, whoever may change it.
bool InsideBuildTree(const QString& programDir)
{
    const QString tree = QFileInfo(QStringLiteral(TOCALIS_BUILD_TREE)).canonicalFilePath();
    const QString dir = QFileInfo(programDir).canonicalFilePath();
    return !tree.isEmpty() && !dir.isEmpty() && (dir == tree || dir.startsWith(tree + u'/'));
}

Slot* slotOf(HINSTANCE library)
{
    if (library < kFirstHandle || library >= kFirstHandle + kMaxLibraries)
        return nullptr;
    Slot& slot = loader().table[library - kFirstHandle];
    return slot.dl ? &slot : nullptr;
}

// "mmsystem" -> "mmsystem.so"; a name that has an extension keeps it.
QString withDefaultSuffix(const QString& name)
{
    const int slash = name.lastIndexOf(QLatin1Char('/'));
    if (name.indexOf(QLatin1Char('.'), slash + 1) >= 0)
        return name;
    return name + QStringLiteral(".so");
}

// The regular file `path` names, matched without regard to case; empty when there is none.
QString existingFile(const QString& path)
{
    if (!FileExists(path))
        return {};
    return QFileInfo(FindFileNoCase(path)).absoluteFilePath();
}

// The full path of the library `name` stands for, or empty. A bare name is searched in the
// library directories only, the first directory holding it winning; relative directories
// are skipped, since they would be the current directory, and so are directories and
// files that another user could have written.
QString resolveLibrary(const QString& name, const QStringList& dirs)
{
    const QString file = withDefaultSuffix(name);
    if (file.contains(QLatin1Char('/')))
        return existingFile(file);
    for (const QString& dir : dirs) {
        if (dir.isEmpty() || QDir::isRelativePath(dir))
            continue;
        const QString trusted = TrustedDirectory(dir);
        if (trusted.isEmpty())
            continue;
        const QString found = TrustedFile(existingFile(trusted + QLatin1Char('/') + file));
        if (!found.isEmpty())
            return found;
    }
    return {};
}

}  // namespace

HINSTANCE LoadLibrary(const QString& name)
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    if (name.isEmpty())
        return kErrorFileNotFound;
    const QString path =
        resolveLibrary(name, l.dirs.isEmpty() ? PlatformSearchDirs(ProgramDir()) : l.dirs);
    if (path.isEmpty())
        return kErrorFileNotFound;

    // Always a full path: dlopen of a bare name would search the system library paths.
    void* dl = dlopen(EncodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        // The code says only that it could not be loaded; the loader's message (which names
        // the file) says why.
        const char* why = dlerror();
        qCWarning(lcSound).noquote() << "cannot load" << (why ? QString::fromLocal8Bit(why) : path);
        return kErrorInvalidLibrary;
    }
    // The dynamic loader knows a library by its file, whatever path led to it: a library
    // already held gets the same handle.
    int freeIndex = -1;
    for (int i = 0; i < kMaxLibraries; ++i) {
        Slot& slot = l.table[i];
        if (slot.dl == dl) {
            dlclose(dl);  // the loader's own count is kept by our slot
            ++slot.refs;
            return static_cast<HINSTANCE>(kFirstHandle + i);
        }
        if (!slot.dl && freeIndex < 0)
            freeIndex = i;
    }
    if (freeIndex < 0) {
        dlclose(dl);
        return kErrorOutOfHandles;
    }
    l.table[freeIndex] = Slot{dl, 1};
    return static_cast<HINSTANCE>(kFirstHandle + freeIndex);
}

void* GetProcAddress(HINSTANCE library, const char* procName)
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    const Slot* slot = slotOf(library);
    if (!slot || !procName)
        return nullptr;
    void* proc = dlsym(slot->dl, procName);
    if (!proc)
        return nullptr;
    // dlsym also searches the library's dependencies; only the library's own exports count.
    link_map* own = nullptr;
    link_map* holder = nullptr;
    Dl_info info;
    if (dlinfo(slot->dl, RTLD_DI_LINKMAP, &own) != 0 ||
        dladdr1(proc, &info, reinterpret_cast<void**>(&holder), RTLD_DL_LINKMAP) == 0 ||
        holder != own) {
        return nullptr;
    }
    return proc;
}

void FreeLibrary(HINSTANCE library)
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    Slot* slot = slotOf(library);
    if (!slot || --slot->refs > 0)
        return;
    void* dl = slot->dl;
    *slot = Slot{};  // free before dlclose, whose destructors may call back in here
    dlclose(dl);
}

QString UserPlatformDir()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = QDir::isAbsolutePath(data)
                             ? QDir::cleanPath(data)
                             : QDir::homePath() + QStringLiteral("/.local/share");
    return base + QStringLiteral("/tocalis/platform");
}

QString SystemPlatformDir() { return QStringLiteral(TOCALIS_INSTALL_PLATFORM_DIR); }

QStringList PlatformSearchDirs(const QString& programDir)
{
    QStringList dirs;
    if (!programDir.isEmpty())
        dirs << programDir;
    if (InsideBuildTree(programDir))
        dirs << QStringLiteral(TOCALIS_BUILD_PLATFORM_DIR);
    dirs << UserPlatformDir() << SystemPlatformDir();
    return dirs;
}

QStringList LibrarySearchDirs()
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    return l.dirs.isEmpty() ? PlatformSearchDirs(ProgramDir()) : l.dirs;
}

void SetLibrarySearchDirs(const QStringList& dirs)
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    l.dirs = dirs;
}

QStringList ReplacedLibrarySearchDirs()
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    return l.dirs;
}

int LoadedLibraryCount()
{
    Loader& l = loader();
    std::lock_guard lock(l.mutex);
    int count = 0;
    for (const Slot& slot : l.table)
        count += slot.dl ? 1 : 0;
    return count;
}

}  // namespace platform
