// Program Manager's groups and items as freedesktop menu entries:
//   $XDG_DATA_HOME/desktop-directories/tocalis-<group>.directory     the group's title
//   $XDG_CONFIG_HOME/menus/applications-merged/tocalis-<group>.menu  the submenu
//   $XDG_DATA_HOME/applications/tocalis-<group>_<item>.desktop       one per item
//   $XDG_DATA_HOME/icons/hicolor/<n>x<n>/apps/<icon>.png             the items' pictures
// <group> and <item> are slugs ([a-z0-9-] only), so no name can lead outside those
// directories, and "_" cannot occur in a group slug, so a group's items are found by prefix.
// Every desktop's menu reader merges applications-merged whatever its XDG_MENU_PREFIX; none
// reads <prefix>applications-merged, where an earlier PROGMAN wrote: a submenu of ours found
// there is taken away, as the uninstall takes it from every such directory.
#pragma once

#include "platform/progman/menufiles.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace progman {

struct MenuDirs {
    QString dataHome;    // entries, directory entries, icons
    QString configHome;  // menu files
};

// From XDG_DATA_HOME and XDG_CONFIG_HOME, with their defaults under the home directory.
MenuDirs DefaultMenuDirs();

// A DOS path ("C:\TOCALIS\TOCALIS.EXE") as a Linux path, through the drive table as its
// file holds it now; empty when it names no drive.
using PathTranslator = std::function<QString(const QString&)>;
QString TranslateDosPath(const QString& dosPath);

// [a-z0-9-], at most 48 characters; names that lose anything to that get a short hash of
// the name (case folded) so that different names keep different files.
QString Slug(const QString& name);

// A string value of a desktop entry: control characters become blanks, "\" is escaped and a
// leading blank kept as "\s".
QString EscapeValue(const QString& text);

// The Exec value for `argv`: every argument quoted, with the characters that quoting
// requires escaped and "%" doubled, then escaped as a string value.
QString ExecValue(const QStringList& argv);

// The help viewer that items for help files run, asked for each item; empty when none.
using ViewerFinder = std::function<QString()>;

// The PNG picture of a theme icon we carry ("tocalis", "tocalis-winhelp") at size x size;
// empty when there is none.
using IconSource = std::function<QByteArray(const QString& icon, int size)>;
inline constexpr int kIconSizes[] = {32, 64, 128};

// The class of the windows `program` shows (X11 WM_CLASS), for StartupWMClass, so that a
// dock ties a running window to its entry: Qt's, from the program's file name (the
// platform's programs and TOCALIS set no other).
QString WindowClass(const QString& program);

// The icon an item shows: the viewer's for a help file, the program's own for TOCALIS,
// the theme's generic program picture for anything else, and where ours cannot be put in
// the user's theme.
QString ItemIcon(const QString& program);

// Titles lose their control characters and bidirectional marks. A command line, default
// directory or path holding a control character, or a path that is not UTF-8, is refused.
class MenuStore {
public:
    MenuStore(MenuDirs dirs, PathTranslator translate, ViewerFinder helpViewer,
              IconSource icons = {});

    bool CreateGroup(const QString& name);
    bool ShowGroup(const QString& name);  // makes an existing group current
    // True when the group is gone, also when it was never there; the icons that no entry
    // of ours shows any more go with it.
    bool DeleteGroup(const QString& name);
    // Adds to the current group (the last one created or shown). `defaultDir`, a DOS path,
    // overrides the working directory, the command's folder otherwise.
    bool AddItem(const QString& commandLine, const QString& title, const QString& defaultDir);

    QString CurrentGroup() const { return current_; }

private:
    bool HasGroup(const QString& slug) const;
    // Takes the group's menu file out of every menus directory but applications-merged
    // (`all`: out of that one too); true when none is left.
    bool RemoveMenus(const QString& slug, bool all) const;
    bool WriteMenu(const QString& slug) const;
    bool InstallIcon(const QString& icon) const;
    bool RemoveUnusedIcons() const;

    MenuDirs dirs_;
    MenuTree data_;
    MenuTree config_;
    PathTranslator translate_;
    ViewerFinder helpViewer_;
    IconSource icons_;
    QString current_;  // slug of the current group
};

}  // namespace progman
