#!/usr/bin/python3
# Reads the application menu as a desktop's own menu reader does and prints one line per
# entry: the titles of the menus that hold it, joined by "/", a tab, its desktop file id.
# The readers are Debian's: GNOME's gnome-menus (GMenu), Xfce's garcon, LXDE's menu-cache,
# KDE's kbuildsycoca5. The menu is the one of XDG_MENU_PREFIX, read from the XDG
# directories of the environment.
#   menureaders.py gnome|xfce|lxde|kde
import os
import subprocess
import sys
import tempfile

prefix = os.environ.get("XDG_MENU_PREFIX", "")
menu = prefix + "applications.menu"


def gnome():
    import gi
    gi.require_version("GMenu", "3.0")
    from gi.repository import GMenu
    tree = GMenu.Tree.new(menu, GMenu.TreeFlags.NONE)
    tree.load_sync()

    def walk(directory, path):
        it = directory.iter()
        while True:
            kind = it.next()
            if kind == GMenu.TreeItemType.INVALID:
                return
            if kind == GMenu.TreeItemType.DIRECTORY:
                sub = it.get_directory()
                walk(sub, path + [sub.get_name()])
            elif kind == GMenu.TreeItemType.ENTRY:
                print("/".join(path) + "\t" + it.get_entry().get_desktop_file_id())

    walk(tree.get_root_directory(), [])


def xfce():
    import gi
    gi.require_version("Garcon", "1.0")
    from gi.repository import Garcon
    root = Garcon.Menu.new_applications()  # $XDG_MENU_PREFIX applications.menu
    root.load(None)

    def walk(m, path):
        for element in m.get_elements():
            if isinstance(element, Garcon.Menu):
                walk(element, path + [element.get_name()])
            elif isinstance(element, Garcon.MenuItem):
                print("/".join(path) + "\t" + element.get_desktop_id())

    walk(root, [])


def lxde():
    # menu-cache-gen puts XDG_MENU_PREFIX before the name itself.
    # The cache's text form (version 1.1): the version, the menu file, a count and that many
    # files it was made from, then the root menu. A menu is "+id" and five lines (title,
    # comment, icon, directory file, flags), then its items, then an empty line; an entry
    # is "-id" and nine lines.
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "menu.cache")
        subprocess.run(["/usr/lib/menu-cache/menu-cache-gen", "-i", "applications.menu", "-o", out],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(out, encoding="utf-8") as f:
            lines = f.read().split("\n")
    i = 3 + int(lines[2])
    path = []
    while i < len(lines):
        line = lines[i]
        if line.startswith("+"):
            path.append(lines[i + 1])
            i += 6
        elif line.startswith("-"):
            print("/".join(path[1:]) + "\t" + line[1:])
            i += 10
        else:
            if path:
                path.pop()
            i += 1


def kde():
    result = subprocess.run(["kbuildsycoca5", "--noincremental", "--menutest"],
                            check=True, capture_output=True, text=True)
    for line in result.stdout.splitlines():
        fields = line.split("\t")
        if len(fields) >= 2:
            print(fields[0].rstrip("/") + "\t" + fields[1])


{"gnome": gnome, "xfce": xfce, "lxde": lxde, "kde": kde}[sys.argv[1]]()
