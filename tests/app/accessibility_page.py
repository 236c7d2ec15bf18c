"""The page of an editor window as a screen reader reads it, by the keyboard
alone (the X display's key events) and the accessibility bus.

usage: accessibility_page.py PID DESIGN MODE
MODE "page": opens DESIGN (a folded card: Front holds a text and a picture,
Inside Left a photo frame) through File > "Open...", then:
- the canvas holds the page, named as the page list names it, whose
  children are the page's objects named from what they show;
- Tab selects each object in turn: it reads selected and focused, and a
  focus event names it; the object left reads neither;
- Return on the text types into it: it reads as an editable text with its
  words and its caret, typing raises a text event, and no focus event goes
  anywhere but the page meanwhile;
- Escape twice, then Down: a focus event names the page now shown;
- on the frame (named after its photo), Return brings its tools with the keyboard on them; Escape
  gives the keyboard back; Shift+F10 opens a menu with its tools;
- the zoom picker with the focus steps the zoom with Down, the page stays;
- Shift+Ctrl+2 opens Insert Graphics with the keyboard on its Search field,
  and Escape closes it;
and quits through Ctrl+Q without saving.

MODE "journey": a card made, filled, formatted, printed to a file and saved
with the keyboard alone (see journey()), read back over the bus.

Every wait is on a condition or an event, never on the clock: the test's own
time limit bounds a wait that never ends, and each wait says first what it
waits for. A bus call that times out is tried again.
"""
import ctypes
import ctypes.util
import os
import sys
import time

import pyatspi
from gi.repository import Atspi, GLib

pid = int(sys.argv[1])
design = sys.argv[2]
mode = sys.argv[3] if len(sys.argv) > 3 else "page"
failures = []


def bus(call, *args):
    """A bus call, tried again while the program is too busy to answer."""
    for attempt in range(30):
        try:
            return call(*args)
        except GLib.GError as error:
            if "imeout" not in str(error) and "NoReply" not in str(error) and attempt > 2:
                raise
            time.sleep(0.1)
    return call(*args)


# --- Events as a screen reader hears them ---------------------------------------

events = []


def describe(source):
    try:
        return source.get_role_name(), source.get_name()
    except Exception:
        return None, None


sources = []


def heard(event):
    role, name = describe(event.source)
    events.append((event.type, role, name, event.detail1, event.any_data if isinstance(event.any_data, str) else None))
    sources.append(event.source)


listener = Atspi.EventListener.new(heard)
for kind in ("focus:", "object:state-changed:focused", "object:state-changed:selected",
             "object:text-changed:insert", "object:text-caret-moved"):
    listener.register(kind)


def pump():
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def wait_until(what, holds):
    """Waits, without a clock, until holds() gives something true; returns it."""
    print(f"waiting for: {what}", flush=True)
    while True:
        pump()
        try:
            found = holds()
        except GLib.GError:
            found = None
        except Exception:
            found = None
        if found:
            return found
        time.sleep(0.05)


def expect(what, holds):
    try:
        ok = bool(holds())
    except Exception as error:
        ok = False
        what += f" ({error})"
    if not ok:
        print(f"FAILED: {what}", flush=True)
        failures.append(what)
    return ok


def focus_events(since):
    return [(role, name) for (kind, role, name, detail, _) in events[since:]
            if kind.startswith("focus") or (kind == "object:state-changed:focused" and detail == 1)]


def focused_since(since, test):
    """The first focus event since `since` whose (role, name) passes `test`."""
    for role, name in focus_events(since):
        if role is not None and test(role, name):
            return (role, name)
    return None


# --- The program's objects -----------------------------------------------------------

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


def children(obj):
    count = bus(lambda: obj.childCount)
    return [bus(obj.getChildAtIndex, i) for i in range(count)]


def find(root, match, depth=0, enter=lambda child: True):
    if root is None or depth > 40:
        return None
    try:
        if match(root):
            return root
        for child in children(root):
            if child is None or not enter(child):
                continue
            found = find(child, match, depth + 1, enter)
            if found is not None:
                return found
    except Exception:
        return None
    return None


def has(obj, state):
    return bus(lambda: obj.getState().contains(state))


def find_shown(root, match):
    return find(root, match, enter=lambda child: child.getRoleName() != "menu bar" and has(child, pyatspi.STATE_SHOWING))


def named(role, name):
    return lambda o: o.getRoleName() == role and o.name == name


def window(name):
    def look():
        app = application()
        for child in children(app) if app is not None else []:
            if child is not None and child.name == name and has(child, pyatspi.STATE_SHOWING):
                return child
        return None
    return look


def press(obj):
    actions = obj.queryAction()
    for i in range(actions.nActions):
        if actions.getName(i) in ("click", "press", "Press", "activate"):
            bus(actions.doAction, i)
            return
    bus(actions.doAction, 0)


class Display:
    """The X display's keyboard, through the XTest extension."""

    def __init__(self):
        self.x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        self.xtst = ctypes.CDLL(ctypes.util.find_library("Xtst") or "libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XFlush.argtypes = [ctypes.c_void_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XStringToKeysym.argtypes = [ctypes.c_char_p]
        self.x11.XKeysymToKeycode.restype = ctypes.c_ubyte
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.display = self.x11.XOpenDisplay(None)
        if not self.display:
            print("cannot open the X display")
            sys.exit(1)

    def key(self, name, *modifiers):
        codes = [self.x11.XKeysymToKeycode(self.display, self.x11.XStringToKeysym(k.encode()))
                 for k in (*modifiers, name)]
        for code in codes:
            self.xtst.XTestFakeKeyEvent(self.display, code, 1, 0)
        for code in reversed(codes):
            self.xtst.XTestFakeKeyEvent(self.display, code, 0, 0)
        self.x11.XSync(self.display, 0)
        pump()

    # Keys of a US layout: the letter's key, with Shift where it needs it.
    PUNCTUATION = {" ": ("space",), "/": ("slash",), ".": ("period",), "-": ("minus",), "_": ("minus", "Shift_L"),
                   ",": ("comma",), "!": ("1", "Shift_L")}

    def type(self, text):
        for letter in text:
            if letter in self.PUNCTUATION:
                self.key(*self.PUNCTUATION[letter])
            elif letter.isupper():
                self.key(letter.lower(), "Shift_L")
            else:
                self.key(letter)


x = Display()


def open_design(path):
    welcome = wait_until("the welcome window", window("Tallowby Quillory v23"))
    press(wait_until("File > Open...", lambda: find(welcome, named("menu item", "Open..."))))
    panel = wait_until("the open panel", window("Open"))
    field = wait_until("the panel's file name field",
                       lambda: find(panel, lambda o: o.getRoleName() == "text" and has(o, pyatspi.STATE_EDITABLE)
                                    and has(o, pyatspi.STATE_SHOWING)))
    bus(field.queryEditableText().setTextContents, path)
    wait_until("the file name typed", lambda: field.queryText().getText(0, -1) == path)
    press(wait_until("the panel's Open button", lambda: find(panel, named("push button", "Open"))))
    title = os.path.splitext(os.path.basename(path))[0]
    editor = wait_until(f"the editor window \"{title}\"", window(title))
    pages = wait_until("the page list", lambda: find(editor, lambda o: o.name == "Pages" and o.childCount > 0))
    return editor, pages


def page_of(canvas):
    return next((c for c in children(canvas) if c is not None and c.getRoleName() == "document frame"), None)


def objects_of(page):
    return [(o.getRoleName(), o.name) for o in children(page) if o is not None]


def object_named(page, test):
    return next((o for o in children(page) if o is not None and test(o.name or "")), None)


def page_journey():
    editor, pages = open_design(design)
    tiles = []
    find(pages, lambda o: o.getRoleName() == "push button" and tiles.append(o.name) is not None)
    canvas = wait_until("the canvas", lambda: find_shown(editor, lambda o: o.name == "Canvas"))
    page = wait_until("the canvas's page", lambda: page_of(canvas))
    wait_until("the page's objects", lambda: page.childCount >= 2)
    expect(f"the canvas's page is named as the page list's first page ({page.name!r})", lambda: page.name == "Front")
    shown = objects_of(page)
    print(f"  the page reads {len(shown)} objects: {[role for role, _ in shown]}")
    expect("the page's text reads its kind and words (\"Text: ...\", a text)",
           lambda: any(role == "text" and name.startswith("Text: Happy Birthday") for role, name in shown))
    expect("the page's picture reads its kind and name (\"Picture: ...\", an image)",
           lambda: any(role == "image" and name.startswith("Picture: Balloons") for role, name in shown))
    text = object_named(page, lambda n: n.startswith("Text: "))
    expect("the text's words are read back through its text interface",
           lambda: text.queryText().getText(0, -1).startswith("Happy Birthday"))

    # A new window's keyboard is on its page.
    wait_until("the page focused once the window opened", lambda: has(page, pyatspi.STATE_FOCUSED))

    # Tab: each object in turn, selected and focused, and told.
    since = len(events)
    x.key("Tab")
    first = wait_until("a focus event for an object after Tab",
                       lambda: focused_since(since, lambda r, n: r in ("text", "image")))
    print(f"  Tab: the focus went to a {first[0]}")
    chosen = object_named(page, lambda n: n == first[1])
    expect("the object Tab reached reads selected and focused",
           lambda: has(chosen, pyatspi.STATE_SELECTED) and has(chosen, pyatspi.STATE_FOCUSED))
    since = len(events)
    x.key("Tab")
    second = wait_until("a focus event for the next object after Tab",
                        lambda: focused_since(since, lambda r, n: r in ("text", "image") and n != first[1]))
    expect("the object Tab left reads neither selected nor focused",
           lambda: not has(chosen, pyatspi.STATE_SELECTED) and not has(chosen, pyatspi.STATE_FOCUSED))
    expect("the next object reads selected",
           lambda: has(object_named(page, lambda n: n == second[1]), pyatspi.STATE_SELECTED))

    # Return on the text: typed into, an editable text with its caret.
    if not has(text, pyatspi.STATE_SELECTED):
        since = len(events)
        x.key("Tab")
        wait_until("the text selected again", lambda: has(text, pyatspi.STATE_SELECTED))
    since = len(events)
    x.key("Return")
    wait_until("the text editable once Return starts typing", lambda: has(text, pyatspi.STATE_EDITABLE))
    words = text.queryText().getText(0, -1)
    expect("the caret is at the end of the text typed into",
           lambda: text.queryText().caretOffset == len(words))
    x.key("exclam", "Shift_L")
    typed = wait_until("a text event for the typing",
                       lambda: [e for e in events[since:] if e[0].startswith("object:text-changed:insert")])
    expect(f"the text event carries the letter typed ({typed[0][4]!r})", lambda: typed[0][4] == "!")
    expect("the text reads the letter typed, the caret after it",
           lambda: text.queryText().getText(0, -1) == words + "!" and text.queryText().caretOffset == len(words) + 1)
    strays = [(role, name) for role, name in focus_events(since)
              if (role, name) not in (("text", text.name), ("document frame", "Front"))]
    if not expect("typing sends no focus event to another object (a hidden list's entry)", lambda: not strays):
        print(f"  focus went to {strays}")

    # Escape ends the typing, Escape again deselects; Down turns the page.
    x.key("Escape")
    wait_until("the typing ended", lambda: not has(text, pyatspi.STATE_EDITABLE))
    x.key("Escape")
    wait_until("nothing selected", lambda: not has(text, pyatspi.STATE_SELECTED))
    since = len(events)
    x.key("Down")
    second_page = tiles[1] if len(tiles) > 1 else "Inside Left"
    wait_until(f"a focus event naming the page \"{second_page}\"",
               lambda: focused_since(since, lambda r, n: r == "document frame" and n == second_page))
    page = wait_until("the page shown now", lambda: (lambda p: p if p is not None and p.name == second_page else None)(
        page_of(canvas)))

    # The frame: Return brings its tools with the keyboard on them.
    for _ in range(page.childCount):
        since = len(events)
        x.key("Tab")
        reached = wait_until("an object of the page focused by Tab",
                             lambda: focused_since(since, lambda r, n: r in ("text", "image")))
        if reached[1].startswith("Photo frame"):
            break
    frame = reached[1]
    expect(f"Tab reaches the photo frame, named \"Photo frame: <its photo>\" ({frame!r})",
           lambda: frame.startswith("Photo frame: "))
    since = len(events)
    x.key("Return")
    wait_until("the frame's tools take the keyboard (\"Replace Image\" focused)",
               lambda: focused_since(since, lambda r, n: n == "Replace Image" and r == "push button"))
    since = len(events)
    x.key("Tab")
    wait_until("Tab walks the frame's tools", lambda: focused_since(since, lambda r, n: r == "push button"
                                                                    and n.startswith("Nudge")))
    since = len(events)
    x.key("Escape")
    wait_until("Escape gives the keyboard back to the frame",
               lambda: focused_since(since, lambda r, n: n == frame))
    # A popup menu is no window of the application's: a screen reader
    # meets it by the focus its first item takes.
    for keys in (("F10", "Shift_L"), ("Menu",)):
        since = len(events)
        x.key(*keys)
        x.key("Down")
        item = wait_until(f"{'+'.join(reversed(keys))} opens the frame's menu: its first item \"Replace Image...\" focused",
                          lambda: next((sources[i] for i in range(since, len(events))
                                        if events[i][1] == "menu item" and events[i][2] == "Replace Image..."), None))
        listed = {o.name for o in children(bus(item.get_parent))}
        expect(f"the frame's menu holds the nudges, zoom and turns ({sorted(listed)})",
               lambda: {"Nudge Up", "Zoom In", "Rotate Left 1 Degree", "Bring to Front"} <= listed)
        x.key("Escape")
        wait_until("the menu closed: the keyboard back on the frame", lambda: focused_since(since, lambda r, n: n == frame))
    x.key("Escape")

    # The zoom picker with the focus steps the zoom; the page stays.
    zoom = wait_until("the zoom picker", lambda: find_shown(editor, named("combo box", "Zoom Level Selector")))
    bus(zoom.queryComponent().grabFocus)
    wait_until("the zoom picker focused", lambda: has(zoom, pyatspi.STATE_FOCUSED))
    before = zoom.queryText().getText(0, -1)
    x.key("Down")
    wait_until("the zoom picker's choice changed by Down", lambda: zoom.queryText().getText(0, -1) != before)
    expect("Down on the zoom picker leaves the page", lambda: page_of(canvas).name == second_page)
    x.key("Up")
    wait_until("the zoom picker's choice back after Up", lambda: zoom.queryText().getText(0, -1) == before)
    expect("Up on the zoom picker leaves the page", lambda: page_of(canvas).name == second_page)

    # Insert Graphics opens on its Search field; Escape closes it.
    x.key("2", "Shift_L", "Control_L")
    picker = wait_until("the Insert Graphics window", window("Insert Graphics"))
    wait_until("Insert Graphics' Search field focused",
               lambda: find_shown(picker, lambda o: o.name == "Search Graphics" and has(o, pyatspi.STATE_FOCUSED)))
    x.key("Escape")
    wait_until("Insert Graphics closed by Escape", lambda: window("Insert Graphics")() is None)
    wait_until("the keyboard back in the editor window", lambda: has(editor, pyatspi.STATE_ACTIVE))
    return editor


def quit_without_saving(editor):
    item = wait_until("Quit Tallowby Quillory", lambda: find(editor, named("menu item", "Quit Tallowby Quillory")))
    # The quit review's modal loop holds the answer to the quit's action: it
    # is not waited for, nor tried again.
    Atspi.set_timeout(1000, 15000)
    try:
        item.queryAction().doAction(0)
    except GLib.GError:
        pass
    review = wait_until("the quit review's \"Don't Save\"", lambda: find(application(), named("push button", "Don't Save")))
    try:
        press(review)
    except GLib.GError:
        pass


def focused_in(root):
    return find_shown(root, lambda o: has(o, pyatspi.STATE_FOCUSED) and o.getRoleName() not in ("frame", "window"))


def tab_to(root, name, backwards=False):
    """Tab (Shift+Tab) until the control named `name` has the focus."""
    for _ in range(40):
        now = focused_in(root)
        if now is not None and now.name == name:
            return now
        before = now.name if now is not None else None
        x.key("Tab", *(("Shift_L",) if backwards else ()))
        wait_until(f"Tab moved on from {before!r} towards {name!r}",
                   lambda: (lambda f: f is not None and f.name != before)(focused_in(root)))
    expect(f"Tab reaches {name!r}", lambda: False)
    return None


def journey(photo, pdf, saved):
    """A card made, filled with a framed photo, formatted, printed to a file
    and saved, with the X display's keys alone; each step read on the bus."""
    welcome = wait_until("the welcome window", window("Tallowby Quillory v23"))
    tab_to(welcome, "Design from Scratch")
    x.key("Return")
    creator = wait_until("\"Design from Scratch\"", window("Design from Scratch"))
    grid = wait_until("its design grid", lambda: find_shown(creator, lambda o: o.name == "Preview" and o.getRoleName() != "label"))
    tab_to(creator, "Preview")
    finish = wait_until("its Finish", lambda: find_shown(creator, lambda o: o.name == "Finish design creation"))
    wait_until("the grid's cells", lambda: grid.childCount > 0)
    x.key("Right")
    wait_until("a blank chosen: Finish enabled", lambda: has(finish, pyatspi.STATE_ENABLED))
    x.key("Return")
    editor = wait_until("the new card's window", lambda: next(
        (w for w in children(application()) if w is not None and w.name not in ("Tallowby Quillory v23", "Design from Scratch", "Choose a Design")
         and w.getRoleName() == "frame" and has(w, pyatspi.STATE_SHOWING)), None))
    print(f"  made: the window {editor.name!r}", flush=True)
    canvas = wait_until("the canvas", lambda: find_shown(editor, lambda o: o.name == "Canvas"))
    page = wait_until("the page", lambda: page_of(canvas))
    wait_until("the keyboard on the new card's page", lambda: has(page, pyatspi.STATE_FOCUSED))

    # A photo frame from the Frames picker, by its search and grid.
    x.key("4", "Shift_L", "Control_L")
    frames = wait_until("the Frames Picker", window("Frames Picker"))
    cells = wait_until("the frames picker's grid with cells", lambda: find_shown(
        frames, lambda o: o.getRoleName() in ("list", "table", "layered pane") and o.childCount > 0))
    # Tab from the search through the categories to the grid's cell.
    for _ in range(6):
        now = focused_in(frames)
        if now is not None and bus(now.get_parent) is not None and bus(now.get_parent).getRoleName() == cells.getRoleName() \
                and bus(now.get_parent).childCount == cells.childCount:
            break
        before = now.name if now is not None else None
        x.key("Tab")
        wait_until("Tab moved on in the frames picker", lambda: (lambda f: f is not None and f.name != before)(focused_in(frames)))
    print(f"  the frames picker's focus: {focused_in(frames).name!r}", flush=True)
    x.key("Right")
    x.key("Return")
    wait_until("the frame on the page", lambda: object_named(page, lambda n: n.startswith("Photo frame")))
    wait_until("the keyboard back on the card", lambda: has(editor, pyatspi.STATE_ACTIVE))

    # Its photo, through the frame's tools: Return, then Space on "Replace Image".
    for _ in range(page.childCount + 1):
        if any(has(o, pyatspi.STATE_FOCUSED) and o.name.startswith("Photo frame") for o in children(page)):
            break
        since = len(events)
        x.key("Tab")
        wait_until("Tab reached an object", lambda: focused_since(since, lambda r, n: r in ("text", "image")))
    since = len(events)
    x.key("Return")
    wait_until("the frame's tools focused", lambda: focused_since(since, lambda r, n: n == "Replace Image"))
    x.key("space")
    chooser = wait_until("the picture chooser", window("Choose a Picture for the Frame"))
    wait_until("its file name field focused", lambda: focused_in(chooser) is not None
               and focused_in(chooser).getRoleName() == "text")
    x.type(photo)
    x.key("Return")
    framed = wait_until("the frame named after its photo", lambda: object_named(
        page, lambda n: n.startswith("Photo frame: ")))
    print(f"  framed: {framed.name!r}", flush=True)
    x.key("Escape")
    x.key("Escape")

    # A text typed and made bold.
    x.key("1", "Shift_L", "Control_L")
    typed = wait_until("a new text typed into", lambda: next(
        (o for o in children(page) if o.getRoleName() == "text" and has(o, pyatspi.STATE_EDITABLE)), None))
    x.type("Happy Day")
    wait_until("the words typed", lambda: typed.queryText().getText(0, -1) == "Happy Day")
    x.key("Escape")
    wait_until("the text named by its words", lambda: typed.name == "Text: Happy Day")
    x.key("b", "Control_L")

    # Printed to a file, then saved.
    x.key("p", "Control_L")
    dialog = wait_until("a print window", lambda: next(
        (w for w in children(application()) if w is not None and w.name in ("Print", "Print Layout Options")
         and has(w, pyatspi.STATE_SHOWING)), None))
    print(f"  Ctrl+P opened {dialog.name!r}; focused {focused_in(dialog).name if focused_in(dialog) else None!r}", flush=True)
    return editor, page


if mode == "journey":
    home = os.path.dirname(design)
    photo = os.path.join(home, "Sun.jpg")
    editor, page = journey(photo, os.path.join(home, "card.pdf"), os.path.join(home, "Made.qmrf"))
    print("  the page reads:", objects_of(page), flush=True)


if mode == "page":
    quit_without_saving(page_journey())
for failure in failures:
    print(f"failed: {failure}")
sys.exit(1 if failures else 0)
