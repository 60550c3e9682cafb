// DOS file services over POSIX files, with the DOS rules kept by this layer:
// - paths are DOS paths (drives.h); only the first 79 characters of a name are used (127
//   for making and removing a directory);
// - below a drive's root no symbolic link is ever followed: every name is reached from the
//   root one directory at a time (O_NOFOLLOW, the *at calls), so a link on the way is a
//   missing path (3) and a link as the last name is an entry that cannot be opened, cut,
//   searched into or given attributes (5); deleting it removes the link alone;
// - existing files are found without regard to case (an exact match first); directories
//   are made, removed and searched under their exact names;
// - read-only is the missing owner write bit, enforced here because root may write
//   anything: opening read-write, creating over or deleting a read-only file fails (5);
// - a file kept from writing only by its medium, its owner or because it is a running
//   program (EROFS, EACCES, ETXTBSY) opens for reading when asked read-write, as DOS did on
//   a write-protected disk; on a write-protected medium a read-only file opens so too;
// - hidden, system and archive live in the extended attribute "user.dos.attrib" where the
//   file system keeps it, and are silently dropped where it does not;
// - setting attributes on a directory fails;
// - a directory search gives "." and ".." first (not at a drive root), then the names in
//   byte order; names that are not UTF-8 keep their bytes (names.h);
// - a new file whose name ends in ".EXE" (any case) gets its execute bits; a new directory
//   is writable by its owner alone.
// Every call answers with a DOS error code that the caller must look at.
#pragma once

#include <QString>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace platform::dos {

enum class DosError : std::uint16_t {
    None = 0,
    FileNotFound = 2,
    PathNotFound = 3,
    TooManyOpenFiles = 4,
    AccessDenied = 5,
    InvalidHandle = 6,
    InsufficientMemory = 8,
    InvalidAccess = 12,
    InvalidDrive = 15,
    CurrentDirectory = 16,  // the current directory of a drive cannot be removed
    NoMoreFiles = 18,
    WriteProtect = 19,
    WriteFault = 29,
    ReadFault = 30,
    GeneralFailure = 31,
};

class [[nodiscard]] DosStatus {
public:
    constexpr DosStatus(DosError error = DosError::None) : error_(error) {}
    constexpr bool Ok() const { return error_ == DosError::None; }
    constexpr DosError Error() const { return error_; }
    constexpr int Code() const { return static_cast<int>(error_); }

private:
    DosError error_;
};

template <typename T>
class [[nodiscard]] DosResult {
public:
    constexpr DosResult(T value) : value_(std::move(value)), error_(DosError::None) {}
    constexpr DosResult(DosError error) : value_(), error_(error) {}
    constexpr bool Ok() const { return error_ == DosError::None; }
    constexpr DosError Error() const { return error_; }
    constexpr int Code() const { return static_cast<int>(error_); }
    // Meaningful only when Ok(); a default value otherwise.
    constexpr const T& Value() const { return value_; }

private:
    T value_;
    DosError error_;
};

// DOS file attribute bits.
namespace attr {
constexpr std::uint16_t ReadOnly = 0x01;
constexpr std::uint16_t Hidden = 0x02;
constexpr std::uint16_t System = 0x04;
constexpr std::uint16_t VolumeLabel = 0x08;
constexpr std::uint16_t Directory = 0x10;
constexpr std::uint16_t Archive = 0x20;
constexpr std::uint16_t AnyFile = 0x3F;
}  // namespace attr

constexpr int kMaxNameLength = 79;        // open, create, delete, attributes, search
constexpr int kMaxDirectoryLength = 127;  // make and remove a directory

// A handle given by OpenFile or CreateFile; valid until CloseFile.
using FileHandle = int;
constexpr FileHandle kNoHandle = -1;

enum class OpenMode {
    ReadWrite,  // the default: falls back to reading on a write-protected medium
    ReadOnly,
};

// Opens an existing file. 2 not found, 3 path not found, 5 a directory, a link or a
// read-only file asked read-write (off a write-protected medium), 4 too many open files,
// 15 invalid drive.
DosResult<FileHandle> OpenFile(const QString& name, OpenMode mode = OpenMode::ReadWrite);

// Creates a file, or cuts an existing one to length 0, opened read-write. A new file has
// no attributes. 5 a read-only file, a directory or a link of that name, 3 path not found,
// 19 a write-protected medium.
DosResult<FileHandle> CreateFile(const QString& name);

// Up to `count` bytes; fewer (0 at the end) is not an error.
DosResult<std::size_t> ReadFile(FileHandle handle, void* buffer, std::size_t count);

// The bytes written; fewer than asked (a full disk) is not an error. 5 a handle opened
// for reading only.
DosResult<std::size_t> WriteFile(FileHandle handle, const void* buffer, std::size_t count);

// The file's length in bytes (the position is left where it was).
DosResult<std::int64_t> FileLength(FileHandle handle);

// 6 for a handle that is not open; a failure of the underlying close is also reported
// (the handle is released either way).
DosStatus CloseFile(FileHandle handle);

// True when both names find the same existing file (same device and inode).
bool SameFile(const QString& name1, const QString& name2);

// 2 not found, 5 read-only or a directory, 19 write-protected. A link is removed itself.
DosStatus DeleteFile(const QString& name);

// Puts the file `from` in the place of `to` in one step, on the same drive: a program
// running from the old `to` keeps it, and nobody ever sees `to` half written. 2 `from` not
// found, 5 `from` is no regular file or `to` is read-only, a directory or a link, 3 path
// not found, 19 write-protected.
DosStatus ReplaceFile(const QString& from, const QString& to);

// 5 the name exists or the medium refuses, 3 parent missing, 19 write-protected.
DosStatus MakeDirectory(const QString& path);

// 3 missing, 5 not empty or a drive root or not a directory (a link), 16 the current
// directory of a drive or of the process, 19 write-protected.
DosStatus RemoveDirectory(const QString& path);

// ReadOnly from the owner write bit, Directory, and Hidden/System/Archive where kept; a
// link has none.
DosResult<std::uint16_t> GetAttributes(const QString& name);

// 5 for a directory (also "." and ".."), a link, or VolumeLabel/Directory bits; 2 not
// found, 19 write-protected.
DosStatus SetAttributes(const QString& name, std::uint16_t attributes);

// One entry found by FindFirst/FindNext, and the search state.
struct SearchRec {
    QString name;            // bare name
    std::uint16_t attr = 0;  // DOS attribute bits
    std::int64_t size = 0;   // bytes; 0 for directories

    // Search state, owned by FindFirst/FindNext.
    struct Entry {
        QString name;
        std::uint16_t attr;
        std::int64_t size;
    };
    std::vector<Entry> pending;
    std::size_t next = 0;
};

// `pattern` is a directory (matched exactly) + "\" + a name with "*" and "?" ("*.*" is
// everything). Entries whose Hidden, System or Directory bits are not all in `attrMask`
// are skipped. 3 the directory is missing, 18 nothing matches.
DosStatus FindFirst(const QString& pattern, std::uint16_t attrMask, SearchRec& rec);
// 18 when there are no more entries.
DosStatus FindNext(SearchRec& rec);
// Releases the search state.
void FindClose(SearchRec& rec);

// What a name is, seen without following a link (names matched exactly), and whether
// another user could change it: it belongs to someone else, or others may write it.
enum class EntryKind { Missing, File, Directory, Link, Other };
struct EntryInfo {
    EntryKind kind = EntryKind::Missing;
    bool ownedByUser = false;       // owned by the effective user
    bool writableByOthers = false;  // group or others have the write bit
};
// Missing when the last name does not exist; 3 when a directory on the way is missing or
// is a link, 15 invalid drive.
DosResult<EntryInfo> InspectEntry(const QString& name);

}  // namespace platform::dos
