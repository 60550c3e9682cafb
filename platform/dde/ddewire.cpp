#include "platform/dde/ddewire.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <sys/stat.h>
#include <unistd.h>

namespace platform::dde {

namespace {

// Our own directory, not reachable by others; made when missing.
bool EnsurePrivateDir(const QString& dir)
{
    const QByteArray path = QFile::encodeName(dir);
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return false;
    return true;
}

QString TmpRuntimeDir()
{
    const QString dir = QStringLiteral("/tmp/tocalis-%1").arg(::getuid());
    return EnsurePrivateDir(dir) ? dir : QString();
}

QString SocketName(const QString& service, const QString& topic)
{
    const QByteArray key = (service.toUpper() + QLatin1Char('\n') + topic.toUpper()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tocalis-dde-") + QString::fromLatin1(hash.left(16));
}

}  // namespace

QString RuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg) && QFileInfo(xdg).isDir())
        return QDir::cleanPath(xdg);
    return TmpRuntimeDir();
}

QString SocketPath(const QString& service, const QString& topic)
{
    const QString name = SocketName(service, topic);
    QString dir = RuntimeDir();
    if (!dir.isEmpty() && QFile::encodeName(dir + u'/' + name).size() > kMaxSocketPath)
        dir = TmpRuntimeDir();
    if (dir.isEmpty())
        return {};
    return dir + u'/' + name;
}

QByteArray EncodeMacro(const QByteArray& utf8)
{
    QByteArray frame(4, '\0');
    qToBigEndian<quint32>(static_cast<quint32>(utf8.size()), frame.data());
    return frame + utf8;
}

std::optional<QByteArray> TakeMacro(QByteArray& buffer, bool& corrupt)
{
    corrupt = false;
    if (buffer.size() < 4)
        return std::nullopt;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kMaxMacroBytes) {
        corrupt = true;
        return std::nullopt;
    }
    if (static_cast<quint64>(buffer.size()) < 4 + static_cast<quint64>(length))
        return std::nullopt;
    QByteArray macro = buffer.mid(4, static_cast<qsizetype>(length));
    buffer.remove(0, 4 + static_cast<qsizetype>(length));
    return macro;
}

}  // namespace platform::dde
