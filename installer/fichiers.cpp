#include "installer/fichiers.h"

#include "platform/dos/dosfiles.h"
#include "platform/dos/inouterror.h"

#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <limits>

namespace dos = platform::dos;

// Critical only by default, as the platform's categories.
Q_LOGGING_CATEGORY(lcInstaller, "tocalis.installer", QtCriticalMsg)

namespace {

constexpr std::size_t kTailleTampon = 4096;

// A file these routines opened and cannot close is not one of their codes.
void leveSiEchec(dos::DosStatus status)
{
    if (!status.Ok())
        throw platform::EInOutError(status.Code());
}

// Visits every entry of directory + "\*.*"; false when the search finds nothing.
template <typename Visite>
bool pourChaqueEntree(const QString& directory, Visite visit)
{
    dos::SearchRec rec;
    if (!dos::FindFirst(directory + QStringLiteral("\\*.*"), dos::attr::AnyFile, rec).Ok())
        return false;
    do {
        visit(directory + QLatin1Char('\\') + rec.name);
    } while (dos::FindNext(rec).Ok());
    dos::FindClose(rec);
    return true;
}

}  // namespace

QString ExtensionMajuscule(const QString& path)
{
    // A dot counts only after the last separator: in "C:\A.B\FILE" the dot is at 4 and the
    // separator at 6, so the result is empty. With neither present both are -1, which is also
    // empty.
    const qsizetype start =
        std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char(':')));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= start)
        return QString();
    QString ext = path.mid(dot);
    for (QChar& c : ext) {
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return ext;
}

// VerifierInstallation takes 1 as the sign of a possible existing installation, so an existing
// directory must not answer 0.
std::int16_t CreerRepertoire(const QString& path) { return dos::MakeDirectory(path).Ok() ? 0 : 1; }

std::int16_t SupprimerRepertoire(const QString& path)
{
    return dos::RemoveDirectory(path).Ok() ? 0 : 1;
}

namespace {
dos::OpenMode ModeDe(Ouverture ouverture)
{
    return ouverture == Ouverture::Lecture ? dos::OpenMode::ReadOnly : dos::OpenMode::ReadWrite;
}
}  // namespace

std::int16_t FichierExiste(const QString& fileName, Ouverture ouverture)
{
    const dos::DosResult<dos::FileHandle> file = dos::OpenFile(fileName, ModeDe(ouverture));
    if (!file.Ok())
        return 0;
    leveSiEchec(dos::CloseFile(file.Value()));
    return 1;
}

std::int32_t TailleFichier(const QString& fileName, Ouverture ouverture)
{
    if (FichierExiste(fileName, ouverture) == 0)
        return -1;
    const dos::DosResult<dos::FileHandle> file = dos::OpenFile(fileName, ModeDe(ouverture));
    if (!file.Ok())
        return -2;
    const dos::DosResult<std::int64_t> length = dos::FileLength(file.Value());
    const dos::DosStatus closed = dos::CloseFile(file.Value());
    // A size that cannot be read is reported as a file that cannot be measured.
    if (!length.Ok() || !closed.Ok())
        return -2;
    // Above 2 GiB the size stays positive rather than wrapping to a "missing" answer.
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(std::min(length.Value(), kMax));
}

std::int16_t SupprimerFichier(const QString& fileName)
{
    // A read-only file stops here with 1, which is why the uninstall resets attributes before
    // calling.
    if (FichierExiste(fileName) == 0)
        return 1;
    return dos::DeleteFile(fileName).Ok() ? 0 : 2;
}

std::int16_t ViderRepertoire(const QString& directory)
{
    std::int16_t result = 2;
    pourChaqueEntree(directory, [&](const QString& name) { result = SupprimerFichier(name); });
    return result;
}

std::int16_t ChangerAttributs(const QString& directory, const QString& extension,
                              std::uint16_t attributes)
{
    const bool found = pourChaqueEntree(directory, [&](const QString& name) {
        if (extension == QLatin1String(".*") || ExtensionMajuscule(name) == extension) {
            // The search goes on: one file's attributes are not worth the others'.
            if (const dos::DosStatus st = dos::SetAttributes(name, attributes); !st.Ok())
                qCWarning(lcInstaller) << "cannot set the attributes of" << name << st.Code();
        }
    });
    return found ? 0 : 2;
}

namespace {

// The copy's name while it is written: beside the target, hidden, ours, and with the
// target's extension, so that a program gets its execute bits. Empty when it would not fit
// in a DOS name.
const QString kProvisoire = QStringLiteral(".tocalis-");

QString NomProvisoire(const QString& target)
{
    const qsizetype slash =
        std::max(target.lastIndexOf(QLatin1Char('\\')), target.lastIndexOf(QLatin1Char(':')));
    const QString name = target.left(slash + 1) + kProvisoire +
                         QString::number(QRandomGenerator::global()->generate(), 16) +
                         QLatin1Char('.') + target.mid(slash + 1);
    return name.size() <= dos::kMaxNameLength ? name : QString();
}

// Copies `in` into `out`; the code of the loop (0, 4 or 5).
std::int16_t CopierContenu(dos::FileHandle in, dos::FileHandle out)
{
    std::int16_t result = 0;
    std::array<char, kTailleTampon> buffer;
    std::size_t got = 0;
    std::size_t written = 0;
    do {
        const dos::DosResult<std::size_t> r = dos::ReadFile(in, buffer.data(), buffer.size());
        got = r.Ok() ? r.Value() : 0;
        written = 0;
        if (!r.Ok()) {
            result = 4;
        } else if (got > 0) {
            const dos::DosResult<std::size_t> w = dos::WriteFile(out, buffer.data(), got);
            written = w.Ok() ? w.Value() : 0;
            // Fewer bytes stored than read (a full disk) loses the end of the file.
            if (!w.Ok() || written != got)
                result = 5;
        }
    } while (got > 0 && written == got);
    return result;
}

}  // namespace

std::int16_t CopierFichier(const QString& source, const QString& target, bool overwrite)
{
    if (FichierExiste(target) == 1 && !overwrite)
        return 1;
    const dos::DosResult<dos::FileHandle> in = dos::OpenFile(source, dos::OpenMode::ReadOnly);
    if (!in.Ok())
        return 2;
    // Replacing the target would take the source itself away; a read-only target or a
    // directory is not to be replaced (nor a link, which ReplaceFile refuses).
    const dos::DosResult<std::uint16_t> attributes = dos::GetAttributes(target);
    const bool replaceable =
        attributes.Ok() ? !(attributes.Value() & (dos::attr::ReadOnly | dos::attr::Directory))
                        : attributes.Error() == dos::DosError::FileNotFound;
    const QString provisoire = NomProvisoire(target);
    const dos::DosResult<dos::FileHandle> out =
        dos::SameFile(source, target) || !replaceable || provisoire.isEmpty()
            ? dos::DosResult<dos::FileHandle>(dos::DosError::AccessDenied)
            : dos::CreateFile(provisoire);
    if (!out.Ok()) {
        leveSiEchec(dos::CloseFile(in.Value()));
        return 3;
    }

    std::int16_t result = CopierContenu(in.Value(), out.Value());
    const dos::DosStatus closedOut = dos::CloseFile(out.Value());
    const dos::DosStatus closedIn = dos::CloseFile(in.Value());
    // Only a copy known whole takes the target's place.
    if (result == 0 && closedOut.Ok() && !dos::ReplaceFile(provisoire, target).Ok())
        result = 3;
    if (result != 0 || !closedOut.Ok())
        (void)dos::DeleteFile(provisoire);
    leveSiEchec(closedOut);
    leveSiEchec(closedIn);
    return result;
}

void SupprimerProvisoires(const QString& directory)
{
    pourChaqueEntree(directory, [](const QString& name) {
        const QString bare = name.mid(name.lastIndexOf(QLatin1Char('\\')) + 1);
        if (bare.startsWith(kProvisoire) && SupprimerFichier(name) == 2)
            qCWarning(lcInstaller) << "cannot remove the stale copy" << name;
    });
}

QByteArray LireFichier(const QString& fileName)
{
    const dos::DosResult<dos::FileHandle> file = dos::OpenFile(fileName, dos::OpenMode::ReadOnly);
    if (!file.Ok())
        return {};
    QByteArray bytes;
    std::array<char, kTailleTampon> buffer;
    for (;;) {
        const dos::DosResult<std::size_t> r =
            dos::ReadFile(file.Value(), buffer.data(), buffer.size());
        if (!r.Ok()) {
            bytes.clear();
            break;
        }
        if (r.Value() == 0)
            break;
        bytes.append(buffer.data(), static_cast<qsizetype>(r.Value()));
    }
    leveSiEchec(dos::CloseFile(file.Value()));
    return bytes;
}

std::int16_t ControlerRepertoire(const QString& path)
{
    const dos::DosResult<dos::EntryInfo> entry = dos::InspectEntry(path);
    if (!entry.Ok())
        return 0;
    const dos::EntryInfo& info = entry.Value();
    // Tested before the ownership rule, which applies to real directories only.
    if (info.kind == dos::EntryKind::Link)
        return 1;
    if (info.kind == dos::EntryKind::Directory && (!info.ownedByUser || info.writableByOthers))
        return 2;
    return 0;
}
