// The DOS directory search: find-first and find-next over a directory reached without
// following a link.
#include "platform/dos/dosfiles.h"

#include "platform/dos/walk.h"
#include "platform/files/filenames.h"
#include "platform/files/names.h"

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>

namespace platform::dos {
namespace {

// DOS wildcards, without regard to case: "*" any run of characters, "?" any one.
bool matchesPattern(QStringView name, QStringView pattern)
{
    // "*.*" is answered here because the loop below takes the dot literally and would refuse a
    // name without one, such as README.
    if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*"))
        return true;
    // A mismatch after a "*" goes back to that star and lets it take one more character; only the
    // latest star is remembered. With "AB.C" against "*.C", A and B fail against the dot, so n
    // moves to 1 and then 2, from where ".C" matches to the end.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() &&
            (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n, ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++, starN = n;
        } else if (starP >= 0) {
            p = starP + 1, n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// ReadOnly and Archive never hide an entry. Attributes 0x12 (a hidden directory) under mask 0x10
// leave 0x02, so that entry is skipped.
bool includedByMask(std::uint16_t attributes, std::uint16_t mask)
{
    const std::uint16_t restricting = attr::Hidden | attr::System | attr::Directory;
    return (attributes & restricting & ~mask) == 0;
}

}  // namespace

// Collects every match into rec.pending before the first is handed out, so FindNext works on a
// snapshot and does not see later changes to the directory.
DosStatus FindFirst(const QString& pattern, std::uint16_t attrMask, SearchRec& rec)
{
    FindClose(rec);
    const QString dosPattern = pattern.left(kMaxNameLength);
    const qsizetype cut = std::max({dosPattern.lastIndexOf(QLatin1Char('\\')),
                                    dosPattern.lastIndexOf(QLatin1Char('/')),
                                    dosPattern.lastIndexOf(QLatin1Char(':'))});
    // The separator stays with the directory part: "C:*.TXT" splits into "C:" and "*.TXT", and
    // "\*.TXT" keeps "\", since an empty directory would no longer mean the root.
    const QString dosDir = cut < 0 ? QStringLiteral(".") : dosPattern.left(cut + 1);
    const QString namePattern = dosPattern.mid(cut + 1);
    const std::optional<DosLocation> loc = LocateDosPath(dosDir);
    if (!loc)
        return DosError::InvalidDrive;
    QString dirPath;
    const DosResult<int> opened =
        walk::OpenDirectories(*loc, loc->components.size(), NameMatch::Exact, dirPath);
    if (!opened.Ok())
        return DosError::PathNotFound;
    const walk::UniqueFd dir(opened.Value());
    QList<QByteArray> names;
    if (!ListEntries(dir.get(), names))
        return DosError::PathNotFound;

    const bool atRoot = loc->components.isEmpty();
    if (!atRoot && (attrMask & attr::Directory)) {
        for (const char* dots : {".", ".."}) {
            if (matchesPattern(QString::fromLatin1(dots), namePattern))
                rec.pending.push_back({QLatin1String(dots), attr::Directory, 0});
        }
    }
    for (const QByteArray& n : names) {
        const QString decoded = DecodeName(n);
        if (!matchesPattern(decoded, namePattern))
            continue;
        struct stat st;
        // An entry that vanished after the listing is left out and does not fail the search.
        if (::fstatat(dir.get(), n.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        const std::uint16_t a = walk::AttributesOf(dir.get(), n, st);
        if (!includedByMask(a, attrMask))
            continue;
        rec.pending.push_back({decoded, a, S_ISREG(st.st_mode) ? std::int64_t{st.st_size} : 0});
    }
    return FindNext(rec);
}

DosStatus FindNext(SearchRec& rec)
{
    // At the end the name, attributes and size of the last entry stay in rec.
    if (rec.next >= rec.pending.size())
        return DosError::NoMoreFiles;
    const SearchRec::Entry& e = rec.pending[rec.next++];
    rec.name = e.name;
    rec.attr = e.attr;
    rec.size = e.size;
    return DosError::None;
}

void FindClose(SearchRec& rec)
{
    rec.pending.clear();
    rec.next = 0;
}

}  // namespace platform::dos
