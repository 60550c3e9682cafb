// The files PROGMAN keeps below the user's XDG directories, reached without following a
// link someone else could have planted. The base directory ($XDG_DATA_HOME,
// $XDG_CONFIG_HOME) is the user's own choice and a link up to it is followed, as a drive
// root is; below it every directory is opened in turn with O_NOFOLLOW, and a link is
// followed only when it is the user's own (OwnLinkTarget in trusted.h: a dotfile manager's
// ~/.local/share/applications, xdg-desktop-menu's gnome-applications-merged), so any other
// link on the way (or another user's directory, or one anybody may write) stops the
// operation instead of leading it elsewhere. Files are
// replaced in one rename, so a link in a file's place is replaced itself, never written
// through, and its target is left alone.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace progman {

class MenuTree {
public:
    explicit MenuTree(QString base) : base_(std::move(base)) {}

    const QString& Base() const { return base_; }

    // `bytes` as the regular file `leaf` in `dirs` below the base, the directories made
    // as needed (the base too, private to the user, when it is missing). Temporary files a
    // killed PROGMAN left there (".tocalis*.tmp*") go first.
    bool Write(const QStringList& dirs, const QString& leaf, const QByteArray& bytes) const;

    // True when `leaf` is no longer there, also when it never was. A link of that name is
    // removed itself; a directory of that name is not removed.
    bool Remove(const QStringList& dirs, const QString& leaf) const;

    // Whether `dirs` is missing or can be looked into without following a link: what is
    // not true of a directory that we cannot tell holds nothing of ours.
    bool Seen(const QStringList& dirs) const;

    // Whether both lead to the same directory.
    bool SameDirectory(const QStringList& dirs1, const QStringList& dirs2) const;

    // Whether `leaf` is a regular file (a link is not).
    bool IsFile(const QStringList& dirs, const QString& leaf) const;

    // The regular files (`directories`: the directories, and the user's own links to one)
    // of `dirs` whose names start with
    // `prefix` and end with `suffix`, sorted; empty when the directory cannot be reached.
    QStringList List(const QStringList& dirs, const QString& prefix, const QString& suffix,
                     bool directories = false) const;

    // The whole regular file, or an empty array.
    QByteArray Read(const QStringList& dirs, const QString& leaf) const;

private:
    QString base_;
};

}  // namespace progman
