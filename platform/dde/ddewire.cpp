#include "platform/dde/ddewire.h"

#include "platform/files/trusted.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <unistd.h>

namespace platform::dde {

namespace {

QString SocketName(const QString& service, const QString& topic)
{
    const QByteArray key = (service.toUpper() + QLatin1Char('\n') + topic.toUpper()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tocalis-dde-") + QString::fromLatin1(hash.left(16));
}

QString XdgRuntimeDir()
{
    const QString xdg = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(xdg) ? PrivateDirectory(xdg) : QString();
}

QString SystemRuntimeDir()
{
    return PrivateDirectory(QStringLiteral("/run/user/%1").arg(::geteuid()));
}

// In the user's own cache, under a home that nobody else may write: nobody else can make it
// first, as anyone could a fixed name in /tmp.
QString HomeRuntimeDir()
{
    const QString cache = qEnvironmentVariable("XDG_CACHE_HOME");
    const QString base = QDir::isAbsolutePath(cache) ? QDir::cleanPath(cache)
                                                     : QDir::homePath() + QStringLiteral("/.cache");
    if (!QFileInfo::exists(base) && MakePrivateDirectory(base).isEmpty())
        return {};
    return MakePrivateDirectory(base + QStringLiteral("/tocalis-run"));
}

bool Fits(const QString& dir, const QString& name)
{
    return !dir.isEmpty() && QFile::encodeName(dir + u'/' + name).size() <= kMaxSocketPath;
}

}  // namespace

QString RuntimeDir()
{
    for (const auto candidate : {XdgRuntimeDir, SystemRuntimeDir, HomeRuntimeDir}) {
        if (const QString dir = candidate(); !dir.isEmpty())
            return dir;
    }
    return {};
}

QString SocketPath(const QString& service, const QString& topic)
{
    const QString name = SocketName(service, topic);
    for (const auto candidate : {XdgRuntimeDir, SystemRuntimeDir, HomeRuntimeDir}) {
        if (const QString dir = candidate(); Fits(dir, name))
            return dir + u'/' + name;
    }
    return {};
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
