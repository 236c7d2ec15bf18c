"""Drives the running program over the accessibility bus by names alone.

usage: accessibility_smoke.py PID DESIGN
Finds the welcome window, opens DESIGN through File > "Open..." (the open
panel's file name field and its "Open" button), waits for the editor window
("Untitled": editor windows are named in the order they open) and its page
list, opens the graphics picker through Insert > "Graphic..." and finds its
Insert button, and quits through "Quit Tallowby Quillory".
"""
import sys
import time

import pyatspi

pid = int(sys.argv[1])
design = sys.argv[2]


def application():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        try:
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            pass
    return None


def find(root, match, depth=0):
    """The first object under root (depth first) for which match holds."""
    if root is None or depth > 40:
        return None
    try:
        if match(root):
            return root
        for i in range(root.childCount):
            found = find(root.getChildAtIndex(i), match, depth + 1)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def wait_for(what, look, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        found = look()
        if found is not None:
            return found
        time.sleep(0.2)
    print(f"not found within {seconds} s: {what}")
    app = application()
    if app is not None:
        print("windows: " + ", ".join(repr(app.getChildAtIndex(i).name) for i in range(app.childCount)))
    sys.exit(1)


def named(role, name):
    return lambda o: o.getRoleName() == role and o.name == name


def frame(name_test):
    def look():
        app = application()
        if app is None:
            return None
        for i in range(app.childCount):
            child = app.getChildAtIndex(i)
            if child is not None and name_test(child.name or ""):
                return child
        return None
    return look


def press(obj):
    actions = obj.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) in ("click", "press", "Press", "activate"):
            actions.doAction(i)
            return
    actions.doAction(0)


welcome = wait_for("the welcome window", frame(lambda n: n == "Tallowby Quillory v23"))
open_item = wait_for("File > Open...", lambda: find(welcome, named("menu item", "Open...")))
press(open_item)

panel = wait_for("the open panel", frame(lambda n: n == "Open"))
field = wait_for("the panel's file name field",
                 lambda: find(panel, lambda o: o.getRoleName() == "text"
                              and o.getState().contains(pyatspi.STATE_EDITABLE)
                              and o.getState().contains(pyatspi.STATE_SHOWING)))
field.queryEditableText().setTextContents(design)
time.sleep(0.3)
button = wait_for("the panel's Open button", lambda: find(panel, named("push button", "Open")))
press(button)

editor = wait_for("the editor window", frame(lambda n: n.startswith("Untitled")))
pages = wait_for("the editor's page list with the design's pages",
                 lambda: find(editor, lambda o: o.name == "Pages" and o.childCount > 0))
shown, listed = editor.name, pages.childCount
press(wait_for("Insert > Graphic...", lambda: find(editor, named("menu item", "Graphic..."))))
picker = wait_for("the graphics picker", frame(lambda n: n == "Insert Graphics"))
wait_for("the picker's Insert button", lambda: find(picker, named("push button", "Insert selected file")))
quit_item = wait_for("Quit Tallowby Quillory", lambda: find(editor, named("menu item", "Quit Tallowby Quillory")))
press(quit_item)
print(f"opened the design in \"{shown}\" ({listed} pages listed), the graphics picker beside it, and quit")
