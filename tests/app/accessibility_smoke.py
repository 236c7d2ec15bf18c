"""Drives the running program over the accessibility bus by names alone, and
with the mouse and keyboard of the X display where only a real display shows
the fault.

usage: accessibility_smoke.py PID DESIGN [keyboard]
Finds the welcome window, opens DESIGN through File > "Open..." (the open
panel's file name field and its "Open" button), waits for the editor window
(named after the file it edits: "Card" for Card.qmrf) and its page list. Then, as a user would:
- clicks "File" and "Insert" in the menu bar (X pointer events): each item
  reads the same enabled state and title with its menu open as closed, and
  the items of a document in front are enabled;
- inserts a text through Insert > "Text...": the window's accessible name
  takes the edited mark ("Card*");
- edits that text in place (an X double click, then Ctrl+A), formats it
  through the floating toolbar's "Bold" by its accessible action alone and
  ends the edit: edited again, the text reads bold;
- opens the graphics picker through Insert > "Graphic...", a window on the
  bus, and switches its source to "Photos" by the button's accessible action:
  the library's page goes;
- reads the page list's current page ("Front", then "Back" once pressed) as
  selected and checked;
- opens Settings: its pickers are named "Measurement Units" and "Default
  Font Selection" (not by their values), no control is left unnamed, and
  "Measurement Units" reads its choice as its text and its list's selected
  entry, before and after Down and Up;
- reads the zoom picker's choice the same way: "200%" chosen from its list,
  then "225%" after Zoom In, a zoom no entry of the list holds (none selected);
- reads Page Setup's "Paper Size" before and after Down;
- opens File > "Document Setup...": each arrow names its field ("Increment
  Width", ...), and no control is left unnamed;
and quits through "Quit Tallowby Quillory" without saving.
Before all that, designs are opened and closed as a user does (one opened
through File > "Open...", its menus opened, closed through File > "Close",
then another): the welcome window's application menu and each editor's File,
View and Insert menus, opened with the mouse, list their items over the bus
while open. A failed check is
reported and the later ones still run where they can; the exit status is 1
when any failed.

With "keyboard" (the program's library served), the keyboard alone, by the X
display's key events: the welcome window starts with "Choose a Design" focused; Tab to "Design from Scratch" and
Return; in "Design from Scratch" Tab through the search field and the category
list to the design grid, Right to choose a blank (the chosen cell reads "selected", every control of the
window is named; in "Choose a Design" Tab goes on to the chosen cell's
magnifier "Preview Item" and Shift+Tab back), Return: an editor window
opens. Then Ctrl+N for the welcome window again and "Choose a Design" the same
way; the program is left running for the caller to stop.
"""
import ctypes
import ctypes.util
import os
import shutil
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

pid = int(sys.argv[1])
design = sys.argv[2]
mode = sys.argv[3] if len(sys.argv) > 3 else "menus"
failures = []

# A loaded machine answers calls over the bus late: each call waits this long
# for its reply (the library's own wait is under a second), and a read whose
# reply still does not come is asked again.
REPLY_MS = 10000
READ_TRIES = 4
Atspi.set_timeout(REPLY_MS, 30000)


def timed_out(error):
    """Whether a bus error is a reply that did not come in time."""
    text = str(error).lower()
    return any(word in text for word in ("timeout", "timed out", "noreply", "no reply", "did not receive a reply"))


def bus_read(call, *args):
    """A read over the bus, asked again when its reply times out."""
    for attempt in range(READ_TRIES):
        try:
            return call(*args)
        except GLib.GError as error:
            if not timed_out(error) or attempt == READ_TRIES - 1:
                raise
    return None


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


def find(root, match, depth=0, enter=lambda child: True):
    """The first object under root (depth first) for which match holds,
    looking only into the children `enter` lets in."""
    if root is None or depth > 40:
        return None
    try:
        if match(root):
            return root
        for i in range(root.childCount):
            child = root.getChildAtIndex(i)
            if child is None or not enter(child):
                continue
            found = find(child, match, depth + 1, enter)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def wait_for(what, look, seconds=30):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            found = look()
        except GLib.GError as error:
            # A reply that came too late: looked for again.
            if not timed_out(error):
                raise
            found = None
        if found is not None:
            return found
        time.sleep(0.2)
    print(f"not found within {seconds} s: {what}")
    app = application()
    if app is not None:
        print("windows: " + ", ".join(repr(app.getChildAtIndex(i).name) for i in range(app.childCount)))
    sys.exit(1)


def check(what, holds, seconds=5):
    """Records a failure unless holds() becomes true within the time given."""
    deadline = time.time() + seconds
    while True:
        try:
            if holds():
                return True
        except Exception:
            pass
        if time.time() >= deadline:
            print(f"FAILED: {what}")
            failures.append(what)
            return False
        time.sleep(0.1)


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


def has(obj, state):
    return bus_read(lambda: obj.getState().contains(state))


def run_action(actions, i):
    """Runs action `i` once. A reply that times out is no failure: the call
    was delivered and the program runs it (a modal loop it opens may hold the
    reply back); asked again it would run twice. What it does is checked
    after."""
    try:
        actions.doAction(i)
    except GLib.GError as error:
        if not timed_out(error):
            raise


def do_action(obj, names):
    """Runs the object's first accessible action among `names`."""
    actions = bus_read(obj.queryAction)
    for i in range(bus_read(lambda: actions.nActions)):
        if bus_read(actions.getName, i) in names:
            run_action(actions, i)
            return True
    return False


def press(obj):
    if not do_action(obj, ("click", "press", "Press", "activate")):
        run_action(bus_read(obj.queryAction), 0)


class Display:
    """The X display's pointer and keyboard, through the XTest extension: the
    events a user's mouse and keys send, not calls into the program."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            print("cannot open the X display")
            sys.exit(1)

    def click(self, x, y, count=1):
        self.xtst.XTestFakeMotionEvent(self.display, -1, int(x), int(y), 0)
        self.x11.XFlush(self.display)
        time.sleep(0.1)
        for _ in range(count):
            self.xtst.XTestFakeButtonEvent(self.display, 1, 1, 0)
            self.xtst.XTestFakeButtonEvent(self.display, 1, 0, 0)
            self.x11.XFlush(self.display)
            time.sleep(0.05)

    def click_on(self, obj, count=1):
        x, y, w, h = obj.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        self.click(x + w // 2, y + h // 2, count)

    def key(self, name, *modifiers):
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(k.encode()))
                 for k in (*modifiers, name)]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XFlush(self.display)
        time.sleep(0.1)


MENU_ITEM_ROLES = ("menu item", "check menu item", "radio menu item")


def menu_items(entry):
    """(title, enabled) of each item of a menu-bar entry, as the bus reads them."""
    items = []

    def walk(obj, depth):
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if child is None:
                continue
            if child.getRoleName() in MENU_ITEM_ROLES:
                if child.name:
                    items.append((child.name, has(child, pyatspi.STATE_ENABLED)))
            elif depth < 2:
                walk(child, depth + 1)  # the popup between the entry and its items

    walk(entry, 0)
    return items


def menu_showing(entry):
    return any(has(entry.getChildAtIndex(i), pyatspi.STATE_SHOWING) for i in range(entry.childCount)
               if entry.getChildAtIndex(i) is not None)


# Designs opened and closed, then the menus read while open: the accessibility
# layer keeps one item per shared action, and a window gone with its menus
# must not leave the other windows' menus empty for a screen reader.
WELCOME_TITLE = "Tallowby Quillory v23"


def showing_frame(name):
    def look():
        found = frame(lambda n: n == name)()
        return found if found is not None and has(found, pyatspi.STATE_SHOWING) else None
    return look


def open_design_through_file_menu(window, path):
    """Opens `path` through `window`'s File > "Open..." and the open panel; the
    editor window, named after its file, once its pages are listed."""
    press(wait_for("File > Open...", lambda: find(window, named("menu item", "Open..."))))
    panel = wait_for("the open panel", frame(lambda n: n == "Open"))
    name_field = wait_for("the panel's file name field",
                          lambda: find(panel, lambda o: o.getRoleName() == "text"
                                       and has(o, pyatspi.STATE_EDITABLE) and has(o, pyatspi.STATE_SHOWING)))
    name_field.queryEditableText().setTextContents(path)
    time.sleep(0.3)
    press(wait_for("the panel's Open button", lambda: find(panel, named("push button", "Open"))))
    title = os.path.splitext(os.path.basename(path))[0]
    opened = wait_for(f"the editor window \"{title}\"", showing_frame(title))
    wait_for(f"{title}'s page list", lambda: find(opened, lambda o: o.name == "Pages" and o.childCount > 0))
    return opened


def close_through_file_menu(window, title):
    press(wait_for(f"{title}'s File > Close", lambda: find(window, named("menu item", "Close"))))
    check(f"\"{title}\" closes through File > Close", lambda: showing_frame(title)() is None, 10)


def menu_lists_items_while_open(window, where, title, expected):
    """Opens `title` in `window`'s menu bar with the mouse: while it is open,
    its items, `expected` among them, are listed over the bus."""
    bar = wait_for(f"{where}'s menu bar", lambda: find(window, lambda o: o.getRoleName() == "menu bar"))
    entry = wait_for(f"{where}'s \"{title}\"",
                     lambda: find(bar, lambda o: o.name == title and o.getRoleName() != "menu bar", 1))
    x.click_on(entry)
    if check(f"{where}: {title} opens on a click", lambda: menu_showing(entry)):
        time.sleep(0.3)
        listed = []

        def lists_expected():
            listed[:] = menu_items(entry)
            return set(expected) <= {name for (name, _) in listed}

        if not check(f"{where}: {title} lists {', '.join(expected)} while open", lists_expected):
            print(f"  {where}'s open {title} menu lists {listed}")
        x.key("Escape")
        check(f"{where}: {title} closes on Escape", lambda: not menu_showing(entry))


def menus_readable_after_designs_opened_and_closed(first, second):
    application_menu = ("About Tallowby Quillory", "Settings...", "Quit Tallowby Quillory")
    window_menus = (("File", ("Open...", "Close", "Save As...", "Print...")),
                    ("View", ("Zoom In", "Zoom Out", "Show Rulers")),
                    ("Insert", ("Text...", "Graphic...")))
    welcome_window = wait_for("the welcome window", showing_frame(WELCOME_TITLE))
    # Read in the first window, its menus' items are first made for its
    # menus; the second window's must still read once the first has gone.
    for design in (first, second):
        editor_window = open_design_through_file_menu(welcome_window, design)
        for title, expected in window_menus:
            menu_lists_items_while_open(editor_window, f"\"{editor_window.name}\"", title, expected)
        close_through_file_menu(editor_window, editor_window.name)
        welcome_window = wait_for("the welcome window, back once the design closed", showing_frame(WELCOME_TITLE), 10)
        menu_lists_items_while_open(welcome_window, "the welcome window", "Tallowby Quillory", application_menu)


x = Display()


def find_shown(root, match):
    """As find, over what is on screen only and without the menu bar's items:
    fewer calls over the bus."""
    return find(root, match, enter=lambda child: child.getRoleName() != "menu bar"
                and has(child, pyatspi.STATE_SHOWING))


def picker_choice(picker):
    """What the bus reads as a picker's choice: its text and the entries its
    list reads as selected."""
    try:
        text = picker.queryText().getText(0, -1)
    except Exception:
        text = None
    selected = []
    for i in range(picker.childCount):
        entries = picker.getChildAtIndex(i)
        if entries is None or entries.getRoleName() not in ("list", "menu", "table", "tree table"):
            continue
        selected += [entries.getChildAtIndex(j).name for j in range(entries.childCount)
                     if entries.getChildAtIndex(j) is not None and has(entries.getChildAtIndex(j), pyatspi.STATE_SELECTED)]
    return text, selected


def picker_reads(picker, where, name, shown, entry=True):
    """The picker is named `name` and reads `shown` as its text and, when it is
    one of its entries, as its list's one selected entry (none otherwise)."""
    read = []

    def reads():
        read[:] = [picker.name, *picker_choice(picker)]
        return read == [name, shown, [shown] if entry else []]

    if not check(f"{where}: \"{name}\" reads its choice \"{shown}\" over the bus", reads):
        print(f"  \"{name}\" reads name, text, selected entries {read}")


def step_picker(picker, key):
    """Moves a picker's choice with an arrow key, the picker focused."""
    picker.queryComponent().grabFocus()
    check(f"\"{picker.name}\" takes the focus", lambda: has(picker, pyatspi.STATE_FOCUSED))
    x.key(key)


CONTROL_ROLES = ("push button", "toggle button", "combo box", "spin button", "check box", "radio button",
                 "slider", "scroll bar", "split pane")


def unnamed_controls(window):
    """The controls on screen in `window` that a screen reader would hear
    without a name (role and where they sit)."""
    found = []

    def walk(obj, depth, path):
        if depth > 40:
            return
        for i in range(obj.childCount):
            child = obj.getChildAtIndex(i)
            if child is None or child.getRoleName() == "menu bar" or not has(child, pyatspi.STATE_SHOWING):
                continue
            if child.getRoleName() in CONTROL_ROLES and not child.name:
                found.append(f"{child.getRoleName()} in {path}")
            walk(child, depth + 1, f"{path}/{child.name or child.getRoleName()}")

    walk(window, 0, window.name)
    return found


def all_named(window, where):
    unnamed = []

    def none_unnamed():
        unnamed[:] = unnamed_controls(window)
        return not unnamed

    if not check(f"every control of {where} is named on the bus", none_unnamed):
        print(f"  unnamed in {where}: {unnamed}")


def focused(window):
    return find_shown(window, lambda o: has(o, pyatspi.STATE_FOCUSED) and o.getRoleName() not in ("frame", "window"))


def focused_name(window):
    obj = focused(window)
    return obj.name if obj is not None else None


def tab_to(window, name, limit=14):
    """Presses Tab until the control named `name` has the focus; the names met."""
    met = []
    for _ in range(limit):
        now = focused_name(window)
        met.append(now)
        if now == name:
            return met
        x.key("Tab")
        # Each Tab is seen to move the focus before the next.
        deadline = time.time() + 3
        while time.time() < deadline and focused_name(window) == now:
            time.sleep(0.05)
    print(f"FAILED: Tab never reached \"{name}\" in {window.name!r}; the focus went {met}")
    failures.append(f"Tab reaches {name}")
    return met


NOT_EDITORS = ("Tallowby Quillory v23", "Design from Scratch", "Choose a Design")


def editor_windows():
    """The names of the editor windows on screen: every other window of ours."""
    app = application()
    names = []
    for i in range(app.childCount if app is not None else 0):
        child = app.getChildAtIndex(i)
        if child is not None and child.name and child.name not in NOT_EDITORS and has(child, pyatspi.STATE_SHOWING):
            names.append(child.name)
    return names


def open_by_keyboard(button, title, finish):
    """From the welcome window to an editor window, by the keyboard alone."""
    look = frame(lambda n: n == "Tallowby Quillory v23")
    welcome = wait_for("the welcome window on screen",
                       lambda: (lambda w: w if w is not None and has(w, pyatspi.STATE_SHOWING) else None)(look()))
    before = len(editor_windows())
    tab_to(welcome, button)
    x.key("Return")
    browser = wait_for(f"the \"{title}\" window", frame(lambda n: n == title))
    grid = wait_for(f"the design grid of \"{title}\"", lambda: find_shown(browser, lambda o: o.name == "Preview"
                                                                            and o.getRoleName() != "label"))
    tab_to(browser, "Preview")
    check(f"the design grid of \"{title}\" has the focus", lambda: has(grid, pyatspi.STATE_FOCUSED))
    done = wait_for(f"\"{title}\"'s Finish", lambda: find_shown(browser, lambda o: o.name == finish))
    # The first arrow chooses a design once the catalogue's cells are there.
    deadline = time.time() + 30
    while time.time() < deadline and not has(done, pyatspi.STATE_ENABLED):
        if grid.childCount > 0:
            x.key("Right")
        time.sleep(0.2)
    check(f"an arrow key chose a design in \"{title}\": Finish is enabled", lambda: has(done, pyatspi.STATE_ENABLED), 0)
    # The chosen cell reads "selected", and no other.
    check(f"the chosen cell of \"{title}\" reads selected on the bus",
          lambda: [grid.getChildAtIndex(i).name for i in range(grid.childCount)
                   if has(grid.getChildAtIndex(i), pyatspi.STATE_SELECTED)] != []
          and sum(1 for i in range(grid.childCount) if has(grid.getChildAtIndex(i), pyatspi.STATE_SELECTED)) == 1)
    all_named(browser, f"\"{title}\"")
    if title == "Choose a Design":
        # The chosen cell's magnifier: the stop after the grid, a named button.
        x.key("Tab")
        # (The grid's current cell reads "focused" whether or not the grid has
        # the focus: the magnifier is looked for, not the first focused object.)
        check(f"Tab from the grid of \"{title}\" reaches the magnifier \"Preview Item\"",
              lambda: has(find_shown(browser, named("push button", "Preview Item")), pyatspi.STATE_FOCUSED)
              and not has(grid, pyatspi.STATE_FOCUSED))
        x.key("Tab", "Shift_L")
        check(f"Shift+Tab from the magnifier is back on the grid of \"{title}\"",
              lambda: has(grid, pyatspi.STATE_FOCUSED))
    x.key("Return")
    check(f"Return in \"{title}\"'s grid opened the design in an editor window",
          lambda: len(editor_windows()) > before, 30)


if mode == "keyboard":
    check("the welcome window starts with its first button \"Choose a Design\" focused",
          lambda: focused_name(wait_for("the welcome window", showing_frame("Tallowby Quillory v23"))) == "Choose a Design",
          10)
    open_by_keyboard("Design from Scratch", "Design from Scratch", "Finish design creation")
    x.key("n", "Control_L")
    open_by_keyboard("Choose a Design", "Choose a Design", "Finish design selection")
    print(f"opened a blank and a design by the keyboard alone: {editor_windows()}" if not failures
          else "keyboard journey failed")
    if not failures:
        # Nothing was changed: the program quits at once, with both browsers used.
        x.key("q", "Control_L")
    for failure in failures:
        print(f"failed: {failure}")
    sys.exit(1 if failures else 0)


# Two more copies of the design, opened and closed before the rest.
first_design = os.path.join(os.path.dirname(design), "First.qmrf")
second_design = os.path.join(os.path.dirname(design), "Second.qmrf")
shutil.copyfile(design, first_design)
shutil.copyfile(design, second_design)
menus_readable_after_designs_opened_and_closed(first_design, second_design)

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

design_name = os.path.splitext(os.path.basename(design))[0]
editor = wait_for("the editor window, named after its file", frame(lambda n: n == design_name))
pages = wait_for("the editor's page list with the design's pages",
                 lambda: find(editor, lambda o: o.name == "Pages" and o.childCount > 0))
shown, listed = editor.name, pages.childCount
all_named(editor, "the editor")


def current_pages():
    """The page list's tiles that read as the current page (selected and checked)."""
    tiles = []
    find(pages, lambda o: o.getRoleName() in ("push button", "toggle button") and has(o, pyatspi.STATE_SELECTED)
         and has(o, pyatspi.STATE_CHECKED) and tiles.append(o.name) is not None)
    return tiles


check("the page list's \"Front\" reads as the current page over the bus", lambda: current_pages() == ["Front"])
back = wait_for("the page list's \"Back\"", lambda: find(pages, named("push button", "Back")))
press(back)
if not check("the page list's \"Back\", pressed, reads as the current page", lambda: current_pages() == ["Back"]):
    print(f"  the current pages read {current_pages()}")
press(wait_for("the page list's \"Front\"", lambda: find(pages, named("push button", "Front"))))
check("the page list's \"Front\" reads as the current page again", lambda: current_pages() == ["Front"])
bar = wait_for("the editor's menu bar", lambda: find(editor, lambda o: o.getRoleName() == "menu bar"))


def entry_of(title):
    return wait_for(f"the menu bar's \"{title}\"",
                    lambda: find(bar, lambda o: o.name == title and o.getRoleName() != "menu bar", 1))


# Menus opened with the mouse read as they do closed: the editor in front stays
# the key window while its menu is open.
expected_enabled = {
    "File": ("Save As...", "Export as PDF...", "Document Setup...", "Print..."),
    "Insert": ("Text...", "Graphic...", "Get Picture from Camera..."),
}
for title, must in expected_enabled.items():
    entry = entry_of(title)
    check(f"{title}: with a document open, {', '.join(must)} are enabled with the menu closed",
          lambda: all(dict(menu_items(entry)).get(name) for name in must))
    closed = menu_items(entry)
    x.click_on(entry)
    if check(f"{title} opens on a click", lambda: menu_showing(entry)):
        time.sleep(0.3)  # the menus' refresh after a change of focus window
        opened = menu_items(entry)
        differ = [f"{name}: {'enabled' if on else 'disabled'} closed" for (name, on) in closed
                  if (name, on) not in opened]
        if differ:
            print(f"  open {title} menu reads {opened}")
        check(f"{title}'s items read the same open as closed ({'; '.join(differ)})", lambda: not differ, 0)
        x.key("Escape")
        check(f"{title} closes on Escape", lambda: not menu_showing(entry))

# The menu bar by keyboard alone: F10 opens the first menu, Alt with a
# menu's letter opens that menu.
for keys, title in ((("F10",), "Tallowby Quillory"), (("f", "Alt_L"), "File"), (("o", "Alt_L"), "Font")):
    entry = entry_of(title)
    x.key(*keys)
    if check(f"{'+'.join(reversed(keys))} opens the {title} menu", lambda: menu_showing(entry)):
        x.key("Escape")
        check(f"{title} closes on Escape", lambda: not menu_showing(entry))
    x.key("Escape")

# Settings: each picker is read by its name, its choice as its value.
press(wait_for("Settings...", lambda: find(editor, named("menu item", "Settings..."))))
settings = wait_for("the Settings window", showing_frame("Settings"))
pickers = {}


def read_pickers():
    pickers.clear()

    def walk(obj, depth):
        for i in range(obj.childCount if depth < 30 else 0):
            child = obj.getChildAtIndex(i)
            if child is None:
                continue
            if child.getRoleName() == "combo box":
                pickers[child.name] = True
            walk(child, depth + 1)

    walk(settings, 0)
    return pickers


check("Settings' pickers are named \"Measurement Units\" and \"Default Font Selection\" on the bus, not by their values",
      lambda: {"Measurement Units", "Default Font Selection"} <= set(read_pickers()))
if not {"Measurement Units", "Default Font Selection"} <= set(pickers):
    print(f"  Settings' pickers read {sorted(pickers)}")
all_named(settings, "Settings")
units = wait_for("Settings' \"Measurement Units\"",
                 lambda: find_shown(settings, named("combo box", "Measurement Units")))
picker_reads(units, "Settings", "Measurement Units", "Inches")
step_picker(units, "Down")
picker_reads(units, "Settings after Down", "Measurement Units", "Centimeters")
step_picker(units, "Up")
picker_reads(units, "Settings after Up", "Measurement Units", "Inches")
press(wait_for("Settings' Done", lambda: find(settings, named("push button", "Done"))))
check("Settings closes on Done", lambda: showing_frame("Settings")() is None)

# Document Setup: each arrow says which field it steps.
press(wait_for("File > Document Setup...", lambda: find(bar, named("menu item", "Document Setup..."))))
dimensions = wait_for("the Dimensions sheet", lambda: find_shown(editor, lambda o: o.name == "Dimensions"
                                                                  and o.getRoleName() in ("dialog", "window", "frame"))
                      or frame(lambda n: n == "Dimensions")())
for arrow in ("Increment Width", "Decrement Width", "Increment Height", "Decrement Height"):
    check(f"Dimensions' arrow \"{arrow}\" is on the bus",
          lambda: find(dimensions, lambda o: o.name == arrow and o.getRoleName() in CONTROL_ROLES) is not None)
all_named(dimensions, "Dimensions")
press(wait_for("Dimensions' Cancel", lambda: find(dimensions, named("push button", "Cancel"))))
check("Dimensions closes on Cancel", lambda: find_shown(editor, lambda o: o.name == "Dimensions"
                                                        and o.getRoleName() in ("dialog", "window", "frame")) is None
      and frame(lambda n: n == "Dimensions")() is None)

# The zoom picker reads the zoom shown: a chosen entry, then a zoom between
# the entries that Zoom In brings (225%), no entry selected.
zoom = wait_for("the editor's \"Zoom Level Selector\"",
                lambda: find_shown(editor, named("combo box", "Zoom Level Selector")))
check("the zoom picker reads a percentage as its text over the bus",
      lambda: (picker_choice(zoom)[0] or "").endswith("%"))
do_action(zoom, ("Press", "press", "ShowMenu", "showMenu"))
entry_200 = wait_for("the zoom picker's open list with \"200%\"",
                     lambda: find(zoom, lambda o: o.name == "200%" and has(o, pyatspi.STATE_SHOWING)), 10)
x.click_on(entry_200)
picker_reads(zoom, "the editor after 200% is chosen", "Zoom Level Selector", "200%")
press(wait_for("the bottom bar's Zoom In",
               lambda: find_shown(editor, lambda o: o.name == "Zoom In" and o.getRoleName() not in MENU_ITEM_ROLES)))
picker_reads(zoom, "the editor after Zoom In from 200%", "Zoom Level Selector", "225%", entry=False)

# Page Setup: the paper size as the picker's choice, before and after a change.
press(wait_for("File > Page Setup...", lambda: find(bar, named("menu item", "Page Setup..."))))
page_setup = wait_for("the Page Setup window", lambda: find_shown(editor, lambda o: o.name == "Page Setup"
                                                                   and o.getRoleName() in ("dialog", "window", "frame"))
                      or showing_frame("Page Setup")())
paper = wait_for("Page Setup's \"Paper Size\"", lambda: find_shown(page_setup, named("combo box", "Paper Size")))
paper_before = [None]


def paper_shown():
    paper_before[0] = picker_choice(paper)[0]
    return bool(paper_before[0])


check("Page Setup's \"Paper Size\" reads a paper as its text over the bus", paper_shown)
if paper_before[0]:
    picker_reads(paper, "Page Setup", "Paper Size", paper_before[0])
    step_picker(paper, "Down")
    check("Page Setup's \"Paper Size\" reads another paper after Down",
          lambda: picker_choice(paper)[0] not in (None, "", paper_before[0]))
    picker_reads(paper, "Page Setup after Down", "Paper Size", picker_choice(paper)[0] or "")
press(wait_for("Page Setup's Cancel", lambda: find_shown(page_setup, named("push button", "Cancel"))))
check("Page Setup closes on Cancel", lambda: showing_frame("Page Setup")() is None
      and find_shown(editor, lambda o: o.name == "Page Setup" and o.getRoleName() in ("dialog", "window", "frame"))
      is None)

# An edit: the window's accessible name is its title, edited mark included.
press(wait_for("Insert > Text...", lambda: find(bar, named("menu item", "Text..."))))
check(f"the edited window is named \"{shown}*\" on the bus",
      lambda: frame(lambda n: n == shown + "*")() is not None)

# The text edited in place (an X double click on the new text, at the middle
# of the canvas, then Ctrl+A) is formatted by "Bold"'s accessible Toggle
# alone: edited again, the text reads bold.
canvas = wait_for("the canvas", lambda: find(editor, lambda o: o.name == "Canvas"))
left, top, _, _ = canvas.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)


def bold_button():
    return find(editor, lambda o: o.name == "Bold" and o.getRoleName() not in MENU_ITEM_ROLES
                and has(o, pyatspi.STATE_SHOWING))


def edit_text():
    x.click_on(canvas, 2)
    return wait_for("the floating text toolbar's Bold", bold_button, 10)


def end_edit():
    x.click(left + 15, top + 15)  # beside the page
    check("the text toolbar goes when the edit ends", lambda: bold_button() is None)


bold = edit_text()
x.key("a", "Control_L")
if not do_action(bold, ("Toggle", "toggle")):
    failures.append("Bold has a Toggle action")
check("Bold by its accessible Toggle is checked", lambda: has(bold, pyatspi.STATE_CHECKED))
end_edit()
bold = edit_text()
check("the text edited again reads bold: Bold's Toggle formatted it", lambda: has(bold, pyatspi.STATE_CHECKED))
end_edit()

# The graphics picker: a window on the bus, its sources switched by a screen
# reader's "Toggle" alone.
press(wait_for("Insert > Graphic...", lambda: find(bar, named("menu item", "Graphic..."))))
picker = wait_for("the graphics picker", frame(lambda n: n == "Insert Graphics"))
wait_for("the picker's Insert button", lambda: find(picker, named("push button", "Insert selected file")))
check(f"the graphics picker is announced as a window (not {picker.getRoleName()!r})",
      lambda: picker.getRoleName() in ("frame", "dialog", "window"), 0)
library = wait_for("the picker's Library page", lambda: find(picker, lambda o: o.name == "Categories"))
photos = wait_for("the picker's Photos source", lambda: find(picker, lambda o: o.name == "Photos"
                                                             and o.getRoleName() != "label"))
if not do_action(photos, ("Toggle", "toggle")):
    failures.append("the Photos source has a Toggle action")
check("Photos by its accessible Toggle is checked and the Library page goes",
      lambda: has(photos, pyatspi.STATE_CHECKED) and not has(library, pyatspi.STATE_SHOWING))

print(f"opened \"{shown}\" ({listed} pages listed); menus, edited mark, text toolbar and picker checked")
quit_item = wait_for("Quit Tallowby Quillory", lambda: find(editor, named("menu item", "Quit Tallowby Quillory")))
# The edited document brings the quit review, whose modal loop holds the
# answer to the quit's action: it is not waited for.
Atspi.set_timeout(1000, 15000)
try:
    press(quit_item)
except GLib.GError:
    pass
review = wait_for("the quit review's \"Don't Save\"",
                  lambda: find(application(), named("push button", "Don't Save")))
press(review)
for failure in failures:
    print(f"failed: {failure}")
sys.exit(1 if failures else 0)
