// Program Manager's groups and items as freedesktop menu entries:
//   $XDG_DATA_HOME/desktop-directories/tocalis-<group>.directory     the group's title
//   $XDG_CONFIG_HOME/menus/applications-merged/tocalis-<group>.menu  the submenu
//   $XDG_DATA_HOME/applications/tocalis-<group>_<item>.desktop       one per item
// <group> and <item> are slugs ([a-z0-9-] only), so no name can lead outside those
// directories, and "_" cannot occur in a group slug, so a group's items are found by prefix.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace progman {

struct MenuDirs {
    QString applications;  // desktop entries
    QString directories;   // directory entries
    QString menus;         // merged menu files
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

// Titles lose their control characters and bidirectional marks. A command line, default
// directory or path holding a control character is refused.
class MenuStore {
public:
    MenuStore(MenuDirs dirs, PathTranslator translate, ViewerFinder helpViewer);

    bool CreateGroup(const QString& name);
    bool ShowGroup(const QString& name);  // makes an existing group current
    // True when the group is gone, also when it was never there.
    bool DeleteGroup(const QString& name);
    // Adds to the current group (the last one created or shown). `defaultDir`, a DOS path,
    // overrides the working directory, the command's folder otherwise.
    bool AddItem(const QString& commandLine, const QString& title, const QString& defaultDir);

    QString CurrentGroup() const { return current_; }

private:
    QString DirectoryFile(const QString& slug) const;
    QString MenuFile(const QString& slug) const;
    bool WriteMenu(const QString& slug) const;

    MenuDirs dirs_;
    PathTranslator translate_;
    ViewerFinder helpViewer_;
    QString current_;  // slug of the current group
};

}  // namespace progman
