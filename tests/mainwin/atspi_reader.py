#!/usr/bin/python3
"""What a screen reader sees of TOCALIS, through the real accessibility bus (pyatspi).

  atspi_reader.py tree
      The application's tree as JSON lines: role, name, description, key bindings, states,
      and for a table its rows, columns, headings and cells.
  atspi_reader.py watch SECONDS
      Listens to every object and window event for SECONDS, printing one JSON line an event
      as it comes (a line "ready" first, once listening), then the tree.
"""
import json
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "TOCALIS.EXE"


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP:
            return app
    return None


def keys(acc):
    try:
        action = acc.queryAction()
    except NotImplementedError:
        return []
    return [[action.getName(i), action.getKeyBinding(i)] for i in range(action.nActions)]


def describe(acc, path):
    states = acc.getState()
    item = {"path": path, "role": acc.getRoleName(), "name": acc.name,
            "description": acc.description, "keys": keys(acc),
            "showing": states.contains(pyatspi.STATE_SHOWING),
            "children": acc.childCount}
    if acc.getRoleName() == "table":
        table = acc.queryTable()
        item["rows"] = table.nRows
        item["columns"] = table.nColumns
        item["headings"] = [table.getColumnHeader(c).name if table.getColumnHeader(c) else None
                            for c in range(table.nColumns)]
        item["cells"] = [[table.getAccessibleAt(r, c).name for c in range(table.nColumns)]
                         for r in range(min(table.nRows, 50))]
    return item


def walk(acc, path, out, depth=0):
    if acc is None or depth > 12:
        return
    out.append(describe(acc, path))
    if acc.getRoleName() == "table":
        return
    for i in range(acc.childCount):
        walk(acc.getChildAtIndex(i), path + [i], out, depth + 1)


def tree():
    app = application()
    if app is None:
        return []
    out = []
    walk(app, [], out)
    return out


def main():
    if sys.argv[1] == "tree":
        for item in tree():
            print(json.dumps(item, ensure_ascii=False))
        return 0
    seconds = float(sys.argv[2])
    start = time.monotonic()

    def seen(event):
        try:
            source = event.source
            role, name, desc = source.getRoleName(), source.name, source.description
        except Exception:  # the source went away
            role, name, desc = "", "", ""
        print(json.dumps({"t": time.monotonic() - start, "type": event.type, "role": role,
                          "name": name, "description": desc, "detail1": event.detail1},
                         ensure_ascii=False), flush=True)

    pyatspi.Registry.registerEventListener(seen, "object", "window")

    def ready():
        print("ready", flush=True)
        return False

    def stop():
        pyatspi.Registry.stop()
        return False

    GLib.timeout_add(200, ready)
    GLib.timeout_add(int(seconds * 1000), stop)
    pyatspi.Registry.start()
    print("tree", flush=True)
    for item in tree():
        print(json.dumps(item, ensure_ascii=False), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
