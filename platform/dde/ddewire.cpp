/*
 * Derives the socket path for a service and topic, and packs and unpacks macros as length-prefixed
 * frames. The path is computed from the two names alone, so two programs meet without exchanging
 * anything as long as both compute it here. TakeMacro undoes EncodeMacro on a buffer that may hold
 * part of a frame or several.
 */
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
    // The newline keeps the pair apart: without it "AB" with "C" and "A" with "BC" would hash
    // alike.
    const QByteArray key = (service.toUpper() + QLatin1Char('\n') + topic.toUpper()).toUtf8();
    const QByteArray hash = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex();
    return QStringLiteral("tocalis-dde-") + QString::fromLatin1(hash.left(16));
}

bool Fits(const QString& dir, const QString& name)
{
    return !dir.isEmpty() && QFile::encodeName(dir + u'/' + name).size() <= kMaxSocketPath;
}

}  // namespace

QString RuntimeDir() { return RuntimeDirectory(); }

QString SocketPath(const QString& service, const QString& topic)
{
    const QString name = SocketName(service, topic);
    const QString dir = RuntimeDirectory([&name](const QString& d) { return Fits(d, name); });
    return dir.isEmpty() ? QString() : dir + u'/' + name;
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
    // Compared in 64 bits, prefix included: a length of 5 needs 9 bytes, and with 7 the buffer is
    // left untouched.
    if (static_cast<quint64>(buffer.size()) < 4 + static_cast<quint64>(length))
        return std::nullopt;
    QByteArray macro = buffer.mid(4, static_cast<qsizetype>(length));
    buffer.remove(0, 4 + static_cast<qsizetype>(length));
    return macro;
}

}  // namespace platform::dde
