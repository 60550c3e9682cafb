// Where a DDE conversation's socket lives and how its messages travel.
//
// One local socket per service and topic, in the user's runtime directory. On the wire a
// macro is a 4-byte big-endian length and that many bytes of UTF-8 text; the server answers
// each macro with one byte: 1 carried out, 0 not. An empty frame right after a macro
// withdraws it: the client gave up waiting for its answer.
#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QIODevice;

namespace platform::dde {

inline constexpr char kAckDone = 1;
inline constexpr char kAckFailed = 0;
// No macro is longer; a bigger length means a confused or hostile peer.
inline constexpr quint32 kMaxMacroBytes = 64 * 1024;
// sun_path holds 108 bytes with the terminating zero.
inline constexpr int kMaxSocketPath = 107;

// The private directory that holds the sockets: the user's runtime directory
// (RuntimeDirectory in trusted.h). A directory another user owns or others may enter is
// passed over. Empty when none is usable.
QString RuntimeDir();

// The socket of `service` and `topic` (matched without regard to case, as DDE names were)
// in the first usable directory whose path leaves room for the socket's name, or empty when there
// is none: then no conversation can be had at all.
QString SocketPath(const QString& service, const QString& topic);

// The frame of one macro.
QByteArray EncodeMacro(const QByteArray& utf8);

// Takes one whole frame off the front of `buffer`; nullopt while incomplete. A length past
// kMaxMacroBytes sets `corrupt`.
std::optional<QByteArray> TakeMacro(QByteArray& buffer, bool& corrupt);

}  // namespace platform::dde
