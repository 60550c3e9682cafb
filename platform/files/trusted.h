// Which directories and files we may run code from, and which directories are ours alone.
//
// Another local user must never be able to plant a program or library that we then run,
// nor take over a socket of ours. A path qualifies by what lies on its canonical form:
// every directory on it belongs to root or to us, and none is writable by another user
// (an ancestor others may write must be sticky, so that they cannot rename what we own
// inside it). The answers are canonical paths, to be used as they are, never the way that
// led to them.
#pragma once

#include <QString>

#include <functional>

namespace platform {

// The canonical form of `dir` when it is a directory we may run code from; empty if not.
QString TrustedDirectory(const QString& dir);

// The canonical form of `path` when it is a regular file of root's or ours that no other
// user may write, in a trusted directory; empty if not.
QString TrustedFile(const QString& path);

// The canonical form of `dir` when it is a directory of ours that nobody else may even
// enter (no group or other permission bits) and that we may read, write and enter, on a
// trusted path; empty if not.
QString PrivateDirectory(const QString& dir);

// Makes `dir` (its parent must exist and be trusted) as a directory of ours with mode 0700
// if it is missing, closes it to others if it is ours and open, and answers its canonical
// form when it is then private. A link, another owner's directory or a file there: empty.
QString MakePrivateDirectory(const QString& dir);

// The user's private runtime directory, in its canonical form: the first of
// $XDG_RUNTIME_DIR, /run/user/<uid> and $XDG_CACHE_HOME/tocalis-run (~/.cache/tocalis-run,
// made if needed) that PrivateDirectory accepts and `accept`, when given, takes. Never a
// fixed name in /tmp, which another user could make first. Empty when none is.
QString RuntimeDirectory(const std::function<bool(const QString&)>& accept = {});

// A link the user's own tools made (a dotfile manager, a menu installer) is the user's
// choice; one someone else could have planted or redirected is not. The canonical target
// of `link` when it is a symbolic link owned by the user or root, in a directory nobody
// else may write, leading (through links that pass the same test) to a place the user owns
// that nobody else may write, on a trusted path; empty otherwise, also when `link` is no
// link.
QString OwnLinkTarget(const QString& link);

}  // namespace platform
