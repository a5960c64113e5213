#!/usr/bin/python3
"""Mirelda as a screen reader sees it: the root screen's rows, a list's rows and their states and
the editor's fields read over AT-SPI with pyatspi; rows and buttons operated through their actions,
the completion toggled and the due date set part by part, with the focus and state changes heard;
text typed through the editable-text interface into focused and unfocused fields and found in the
saved file after the window is closed.

Run inside a private session bus (ctest starts it as `dbus-run-session -- python3 this mirelda`);
the script starts its own Xvfb and the app on it, over a saved-events file plistlib wrote in a
temporary XDG_DATA_HOME. Exit 77 (skipped) without Xvfb or pyatspi.
"""

import ctypes
import datetime
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

# The accessibility bus's socket goes under the runtime directory (without one, under ~/.cache,
# shared by every session of the user): a private one keeps a run off the buses of runs beside it.
# The bus is started by the session bus on first use, so the session bus passes it on.
RUNTIME = tempfile.mkdtemp(prefix="mirelda_a11y_runtime_")
os.environ["XDG_RUNTIME_DIR"] = RUNTIME
subprocess.run(["dbus-update-activation-environment", "XDG_RUNTIME_DIR=" + RUNTIME], check=True)

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import toolkit_demo_accessibility as demo  # noqa: E402  (exits 77 itself without pyatspi)
from toolkit_demo_accessibility import children, descendants, do_action, find, states  # noqa: E402

import pyatspi  # noqa: E402

MIRELDA = None
TIMEOUT = 60  # the machine may be loaded: every wait is for a condition, with room to spare

NOW = datetime.datetime.now(datetime.timezone.utc).replace(hour=10, minute=0, second=0, microsecond=0)
SAVED_EVENTS = [
    {"title": "Old chore", "category": "Home", "dueDate": NOW - datetime.timedelta(days=30),
     "priority": 4.0, "isCompleted": True},
    {"title": "Late bill", "category": "Home", "dueDate": NOW - datetime.timedelta(days=20),
     "priority": 2.0, "isCompleted": False},
    {"title": "Dentist", "category": "Health", "dueDate": NOW + datetime.timedelta(days=20),
     "priority": 1.0, "isCompleted": False},
]


def wait_for(predicate, timeout=TIMEOUT):
    return demo.wait_for(predicate, timeout)


def value_text(accessible):
    """The value as the object shows it (what a screen reader says)."""
    from gi.repository import Atspi
    return Atspi.Value.get_text(accessible)


class Heard:
    """The events of the given kinds (as "kind", source name, detail1), heard while it is open."""

    def __init__(self, *kinds):
        from gi.repository import Atspi, GLib
        self.kinds = kinds
        self.events = []
        self.context = GLib.MainContext.default()
        self.listener = Atspi.EventListener.new(self.heard)
        for kind in kinds:
            self.listener.register(kind)

    def heard(self, event):
        try:
            self.events.append((event.type, event.source.name, event.detail1))
        except Exception:  # a source gone before its name was asked
            pass

    def wait_for(self, event, timeout=TIMEOUT):
        """Whether the event was heard (None in it: any value there)."""
        matches = lambda: any(all(want is None or want == got for want, got in zip(event, e)) for e in self.events)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline and not matches():
            self.context.iteration(False)
            time.sleep(0.01)
        return matches()

    def close(self):
        for kind in self.kinds:
            self.listener.deregister(kind)


def request_close(display, window):
    """Asks the window to close as a window manager's close button does (WM_DELETE_WINDOW)."""
    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                    ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    x11 = ctypes.CDLL("libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XInternAtom.restype = ctypes.c_ulong
    x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    connection = x11.XOpenDisplay(display.encode())
    if not connection:
        return False
    event = Event()
    event.xclient.type = 33  # ClientMessage
    event.xclient.window = window
    event.xclient.message_type = x11.XInternAtom(connection, b"WM_PROTOCOLS", 0)
    event.xclient.format = 32
    event.xclient.data[0] = x11.XInternAtom(connection, b"WM_DELETE_WINDOW", 0)
    sent = x11.XSendEvent(connection, window, 0, 0, ctypes.byref(event))
    x11.XFlush(connection)
    x11.XCloseDisplay(connection)
    return sent != 0


class MireldaOverAtSpi(unittest.TestCase):
    """One session through the app, in order: each step starts where the one before left it."""

    @classmethod
    def setUpClass(cls):
        cls.scratch = tempfile.mkdtemp(prefix="mirelda_a11y_")
        cls.saved = os.path.join(cls.scratch, "data", "mirelda", "SavedEvents.plist")
        os.makedirs(os.path.dirname(cls.saved))
        with open(cls.saved, "wb") as f:
            plistlib.dump(SAVED_EVENTS, f)
        os.environ.update(XDG_DATA_HOME=os.path.join(cls.scratch, "data"), HOME=cls.scratch, TZ="UTC", LANG="en_US.UTF-8")
        cls.process = demo.DemoProcess(MIRELDA)
        desktop = pyatspi.Registry.getDesktop(0)
        cls.app = wait_for(lambda: next((a for a in children(desktop) if a and a.name == "mirelda"), None))
        if not cls.app:
            cls.tearDownClass()
            raise AssertionError("Mirelda never appeared on the accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.process.stop()
        shutil.rmtree(cls.scratch, ignore_errors=True)
        shutil.rmtree(RUNTIME, ignore_errors=True)

    def window_id(self):
        """The app's X window, found by its class (its title follows the screen)."""
        found = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^mirelda$"],
                                                env=self.process.environment, capture_output=True, text=True).stdout.split())
        self.assertTrue(found, "the app's window")
        return int(found[0])

    def frame(self):
        return wait_for(lambda: find(self.app, "frame"))

    def bar_button(self, name):
        """The navigation bar's button of that name (a screen sliding away may still show its bar)."""
        return next((b for bar in descendants(self.frame()) if bar.getRoleName() == "tool bar"
                     for b in children(bar) if b.getRoleName() == "push button" and b.name == name), None)

    def list_items(self):
        return [c for c in children(find(self.frame(), "list")) if c.getRoleName() == "list item"]

    def act_until_title(self, find_target, action, title):
        """Acts until the window takes the title: a screen still sliding in lets an action pass,
        as it does a click."""
        for _ in range(5):
            target = wait_for(find_target)
            self.assertTrue(target, f"something that leads to {title}")
            do_action(target, action)
            if wait_for(lambda: self.frame().name == title, timeout=TIMEOUT / 5):
                return
        self.fail(f"the window never showed {title}; it shows {self.frame().name!r}")

    def row_named(self, title):
        return next((r for r in self.list_items() if r.name.startswith(title + ",")), None)

    def test_1_root_screen_lists_all_events_then_the_categories(self):
        frame = self.frame()
        self.assertEqual(frame.name, "Mirelda")
        self.assertEqual(self.app.toolkitName, "Mirelda")
        self.assertTrue(wait_for(lambda: len(self.list_items()) == 3), [r.name for r in self.list_items()])
        rows = self.list_items()
        self.assertEqual([r.name for r in rows], ["All Events", "Health", "Home"])
        for row in rows:
            self.assertEqual(row.description, "opens a screen", row.name)
            self.assertIn("activate", [row.queryAction().getName(i) for i in range(row.queryAction().nActions)])

    def test_1b_the_accounts_screen_names_its_fields_and_reads_the_password_as_bullets(self):
        self.act_until_title(lambda: self.bar_button("Accounts"), "click", "Accounts")
        entries = wait_for(lambda: [e for e in descendants(self.frame()) if e.getRoleName() in ("entry", "password text")])
        self.assertEqual([(e.getRoleName(), e.name) for e in entries],
                         [("entry", "Server"), ("entry", "User Name"), ("password text", "Password")])
        password = entries[2]
        password.queryEditableText().setTextContents("hunter2")
        self.assertTrue(wait_for(lambda: password.queryText().getText(0, -1) == "\u25cf" * 7),
                        password.queryText().getText(0, -1))
        self.assertTrue(find(self.frame(), "push button", "Add Account"))
        # Back to the root for the steps after.
        self.act_until_title(lambda: self.bar_button("Mirelda"), "click", "Mirelda")
        self.assertTrue(wait_for(lambda: len(self.list_items()) == 3))

    def test_2_a_rows_action_pushes_the_list_with_its_rows_and_states(self):
        self.act_until_title(lambda: next((r for r in self.list_items() if r.name == "All Events"), None),
                             "activate", "All Events")
        self.assertTrue(wait_for(lambda: len(self.list_items()) == 3))
        self.assertTrue(find(self.frame(), "push button", "Mirelda"), "Back, named by the previous title")
        # The pushed screen ends its slide at the window's left edge (the next steps act on it).
        self.assertTrue(wait_for(lambda: find(self.frame(), "list").queryComponent().getExtents(pyatspi.WINDOW_COORDS).x == 0))
        roles = lambda: [c.getRoleName() for c in children(find(self.frame(), "list"))]
        self.assertTrue(wait_for(lambda: roles() == ["heading", "list item"] * 3), f"a day's header before each event: {roles()}")
        rows = self.list_items()
        # Each row is named by its labels' texts: the title, then the time.
        labels = [[label.name for label in children(row) if label.getRoleName() == "label"] for row in rows]
        self.assertEqual([texts[0] for texts in labels], ["Old chore", "Late bill", "Dentist"])
        for row, texts in zip(rows, labels):
            self.assertEqual(row.name, ", ".join(texts))
            self.assertRegex(texts[1], r"\d:\d\d")
        old, late, dentist = rows
        # The list makes its rows as they are asked for, and tells its selection: the highlighted row.
        lst = find(self.frame(), "list")
        self.assertIn("manages descendants", states(lst))
        self.assertEqual(lst.childCount, 6)
        selection = lst.querySelection()
        self.assertEqual(selection.nSelectedChildren, 1)
        chosen = selection.getSelectedChild(0)
        self.assertIn(chosen.name, [r.name for r in rows])
        self.assertIn("selected", states(chosen))
        # What the mark and the colour show is said in words too.
        self.assertEqual(old.description, "completed, overdue")
        self.assertIn("checked", states(old))
        self.assertEqual(late.description, "overdue")
        self.assertNotIn("checked", states(late))
        self.assertEqual(dentist.description, "")
        self.assertNotIn("checked", states(dentist))

    def test_3_the_editor_shows_the_events_fields_and_saves_a_typed_title(self):
        self.act_until_title(lambda: self.row_named("Late bill"), "activate", "Event Details")
        frame = self.frame()
        fields = wait_for(lambda: [e for e in descendants(self.frame()) if e.getRoleName() == "entry"])
        self.assertEqual([f.queryText().getText(0, -1) for f in fields], ["Late bill", "Home"])
        for field in fields:
            self.assertIn("editable", states(field))
        # The editor is a modal dialog named by its title, holding the form.
        dialog = find(frame, "dialog")
        self.assertTrue(dialog, [(c.getRoleName(), c.name) for c in children(frame)])
        self.assertEqual(dialog.name, "Event Details")
        self.assertIn("modal", states(dialog))
        labels = [c.name for c in children(dialog) if c.getRoleName() == "label"]
        self.assertEqual(labels, ["Title", "Category", "Status", "Priority", "Due"])
        # The priority: three radio buttons, the event's level checked.
        levels = [e for e in descendants(frame)
                  if e.getRoleName() == "radio button" and e.name in ("High", "Normal", "Low")]
        self.assertEqual([e.name for e in levels], ["High", "Normal", "Low"])
        self.assertEqual(sum("checked" in states(e) for e in levels), 1)
        for level in levels:
            # Each a focusable member of the group of all three, as GTK's radio buttons are.
            self.assertIn("focusable", states(level))
            members = [r for r in level.getRelationSet() if r.getRelationType() == pyatspi.RELATION_MEMBER_OF]
            self.assertEqual([[m.getTarget(i).name for i in range(m.getNTargets())] for m in members], [["High", "Normal", "Low"]])
        self.assertTrue(find(frame, "date editor").name, "the due date said in words")
        self.assertTrue(wait_for(lambda: self.bar_button("Cancel")))

        # Each field is named by the label above it, its placeholder saying what goes in.
        self.assertEqual([(f.name, f.description) for f in fields], [("Title", "What is to be done"), ("Category", "None")])
        label = find(frame, "label", "Title")
        self.assertEqual([r.getTarget(0) for r in fields[0].getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABELLED_BY], [label])
        self.assertEqual([r.getTarget(0) for r in label.getRelationSet() if r.getRelationType() == pyatspi.RELATION_LABEL_FOR], [fields[0]])
        title = fields[0]
        self.assertIn("focused", states(title), "the editor opens with the title's field focused")
        # Read as a screen reader reads it: by line, word and character, and where each is drawn.
        text = title.queryText()
        self.assertEqual(text.getTextAtOffset(3, pyatspi.TEXT_BOUNDARY_LINE_START), ("Late bill", 0, 9))
        self.assertEqual(text.getTextAtOffset(6, pyatspi.TEXT_BOUNDARY_WORD_START), ("bill", 5, 9))
        self.assertEqual(text.getTextBeforeOffset(6, pyatspi.TEXT_BOUNDARY_WORD_START), ("Late ", 0, 5))
        self.assertEqual(text.getTextAfterOffset(1, pyatspi.TEXT_BOUNDARY_CHAR), ("t", 2, 3))
        box = title.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        first = text.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)
        second = text.getCharacterExtents(1, pyatspi.DESKTOP_COORDS)
        self.assertTrue(box.x <= first[0] < second[0] < box.x + box.width and first[2] > 0 and first[3] > 0, (box, first, second))
        self.assertTrue(box.y <= first[1] and first[1] + first[3] <= box.y + box.height, (box, first))
        self.assertEqual(text.getOffsetAtPoint(second[0] + second[2] // 2, second[1] + second[3] // 2, pyatspi.DESKTOP_COORDS), 1)
        self.assertEqual(text.getOffsetAtPoint(box.x - 5, box.y - 5, pyatspi.DESKTOP_COORDS), -1)
        word = text.getRangeExtents(5, 9, pyatspi.DESKTOP_COORDS)
        self.assertTrue(word[0] > second[0] and word[2] > second[2], (word, second))
        # A label's text reads the same way (a screen reader's review of the screen).
        label = find(frame, "label", "Category").queryText()
        self.assertEqual(label.getTextAtOffset(0, pyatspi.TEXT_BOUNDARY_WORD_START), ("Category", 0, 8))
        self.assertGreater(label.getCharacterExtents(0, pyatspi.DESKTOP_COORDS)[2], 0)
        title.queryEditableText().insertText(len("Late bill"), " paid", -1)
        self.assertTrue(wait_for(lambda: title.queryText().getText(0, -1) == "Late bill paid"))

        heard = Heard("object:state-changed:checked", "object:state-changed:focused", "object:property-change:accessible-value",
                      "object:text-selection-changed")
        try:
            # A selection made in the field is heard as one.
            self.assertTrue(title.queryText().setSelection(0, 0, 4))
            self.assertTrue(heard.wait_for(("object:text-selection-changed", "Title", None)), heard.events)
            self.assertTrue(title.queryText().setCaretOffset(len("Late bill paid")))
            # The completion button is a check box: toggled, it says so.
            toggle = find(frame, "toggle button", "Completed")
            self.assertTrue(toggle, [(c.getRoleName(), c.name) for c in descendants(frame)])
            self.assertNotIn("checked", states(toggle))
            # Its action is "click" as GTK names it, with its own name kept beside it.
            action = toggle.queryAction()
            self.assertEqual([action.getName(i) for i in range(action.nActions)], ["click", "toggle"])
            cancel = self.bar_button("Cancel").queryAction()
            self.assertEqual([cancel.getName(i) for i in range(cancel.nActions)], ["click", "press"])
            do_action(toggle, "click")
            self.assertTrue(heard.wait_for(("object:state-changed:checked", "Completed", 1)), heard.events)
            self.assertIn("checked", states(toggle))

            # The due date part by part: each part a spin button with its value, set or stepped.
            picker = find(frame, "date editor")
            due = NOW - datetime.timedelta(days=20)
            parts = {p.name: p for p in children(picker)}
            self.assertEqual([(p.getRoleName(), p.name) for p in children(picker)],
                             [("spin button", name) for name in ["Month", "Day", "Year", "Hour", "Minute", "AM/PM"]])
            self.assertEqual([parts[n].queryValue().currentValue for n in ["Month", "Day", "Year", "Hour", "Minute", "AM/PM"]],
                             [due.month, due.day, due.year, 10, 0, 0])
            self.assertEqual(value_text(parts["Month"]), due.strftime("%b"))
            for name, value in [("Day", 1), ("Hour", 15), ("Minute", 30)]:
                parts[name].queryValue().currentValue = value
                self.assertTrue(wait_for(lambda: parts[name].queryValue().currentValue == value), name)
            do_action(parts["Minute"], "increment")
            self.assertTrue(wait_for(lambda: parts["Minute"].queryValue().currentValue == 31))
            self.assertTrue(heard.wait_for(("object:property-change:accessible-value", "Minute", None)), heard.events)
            self.assertEqual(value_text(parts["AM/PM"]), "PM")
            self.assertTrue(wait_for(lambda: picker.name == f"{due.strftime('%b')} 1, {due.year}, 3:31\u202fPM"), picker.name)
            # Focusing a part focuses it, and that is heard.
            self.assertTrue(parts["Hour"].queryComponent().grabFocus())
            self.assertTrue(heard.wait_for(("object:state-changed:focused", "Hour", 1)), heard.events)
            self.assertTrue(heard.wait_for(("object:state-changed:focused", fields[0].name, 0)), heard.events)
            # Tab goes on to the next part, and the focus with it.
            environment = self.process.environment
            subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window_id())], env=environment)
            subprocess.run(["xdotool", "key", "Tab"], env=environment)
            self.assertTrue(heard.wait_for(("object:state-changed:focused", "Minute", 1)), heard.events)
            self.assertTrue(heard.wait_for(("object:state-changed:focused", "Hour", 0)), heard.events)
            # Space opens the calendar: its days a table of six weeks, the picked day focused.
            subprocess.run(["xdotool", "key", "space"], env=environment)
            calendar = wait_for(lambda: find(self.frame(), "calendar"))
            self.assertTrue(calendar, [(c.getRoleName(), c.name) for c in descendants(self.frame())])
            day = due.replace(day=1)
            self.assertEqual(calendar.name, day.strftime("%B %Y"))
            table = calendar.queryTable()
            self.assertEqual((table.nRows, table.nColumns), (6, 7))
            spoken = f"{day.strftime('%A, %B')} 1, {day.year}"
            self.assertTrue(heard.wait_for(("object:state-changed:focused", spoken, 1)), heard.events)
            first = next(i for i, c in enumerate(children(calendar)) if c.name == spoken)
            cell = table.getAccessibleAt(first // 7, first % 7)
            self.assertEqual(cell.name, spoken)
            self.assertEqual(cell.getRoleName(), "table cell")
            self.assertTrue({"focused", "selected"} <= states(cell), states(cell))
            subprocess.run(["xdotool", "key", "Escape"], env=environment)
            self.assertTrue(wait_for(lambda: not find(self.frame(), "calendar")), "Escape closes it")
            self.assertTrue(heard.wait_for(("object:state-changed:focused", "Minute", 1)), heard.events)
        finally:
            heard.close()
        self.act_until_title(lambda: self.bar_button("Save"), "press", "All Events")
        self.assertTrue(wait_for(lambda: self.row_named("Late bill paid")), [r.name for r in self.list_items()])

    def test_4_edit_and_add_open_an_empty_editor_whose_typed_fields_are_saved(self):
        # Out of editing mode the rows' delete controls are not drawn: not showing, and not pressed.
        deletes = lambda: [b for row in self.list_items() for b in children(row)
                           if b.getRoleName() == "toggle button" and b.name == "Delete\u2026"]
        self.assertTrue(wait_for(lambda: len(deletes()) == 3), [[(c.getRoleName(), c.name) for c in children(r)] for r in self.list_items()])
        for control in deletes():
            self.assertNotIn("showing", states(control))
            do_action(control, "toggle")
        time.sleep(0.5)  # an action is run after its answer: give a wrong one time to show
        self.assertEqual([r.description for r in self.list_items() if "confirmation" in r.description], [], "pressing one does nothing")
        self.assertFalse(any("checked" in states(c) for c in deletes()))
        self.act_until_title(lambda: self.bar_button("Edit"), "press", "All Events")
        self.assertTrue(wait_for(lambda: self.bar_button("Done")), "Edit turns into Done")
        self.assertTrue(wait_for(lambda: all("showing" in states(c) for c in deletes())), "drawn in editing mode")
        # A row's confirmation is heard as it comes, and put away again.
        heard = Heard("object:property-change:accessible-description")
        try:
            row = self.list_items()[0].name
            do_action(deletes()[0], "toggle")
            self.assertTrue(heard.wait_for(("object:property-change:accessible-description", row, None)), heard.events)
            self.assertTrue(wait_for(lambda: "checked" in states(deletes()[0])))
            do_action(deletes()[0], "toggle")
            self.assertTrue(wait_for(lambda: "checked" not in states(deletes()[0])))
        finally:
            heard.close()
        self.act_until_title(lambda: self.bar_button("Add"), "press", "New Event")
        fields = wait_for(lambda: [e for e in descendants(self.frame()) if e.getRoleName() == "entry"])
        self.assertEqual([f.queryText().getText(0, -1) for f in fields], ["", ""])
        title, category = fields
        # The title is focused (its action) before it is typed into, as a screen reader user does;
        # the category is typed into without the focus, which stays on the title.
        do_action(title, "activate")
        self.assertTrue(wait_for(lambda: "focused" in states(title)))
        title.queryEditableText().setTextContents("Buy paint")
        category.queryEditableText().setTextContents("Gardn")
        category.queryEditableText().insertText(4, "e", -1)
        self.assertTrue(wait_for(lambda: [f.queryText().getText(0, -1) for f in fields] == ["Buy paint", "Garden"]))
        self.assertIn("focused", states(title))
        self.assertNotIn("focused", states(category))
        self.assertIn("enabled", states(self.bar_button("Save")))
        self.act_until_title(lambda: self.bar_button("Save"), "press", "All Events")
        self.assertTrue(wait_for(lambda: self.row_named("Buy paint")), [r.name for r in self.list_items()])

    def test_4b_the_rows_menu_is_a_menu_of_menu_items(self):
        # The Menu key opens the highlighted row's menu (the added event's): a menu whose items
        # are menu items, the first focused as the keys opened it; Escape closes it.
        environment = self.process.environment
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window_id())], env=environment)
        subprocess.run(["xdotool", "key", "Menu"], env=environment)
        menu = wait_for(lambda: find(self.frame(), "menu"))
        self.assertTrue(menu, [(c.getRoleName(), c.name) for c in descendants(self.frame())])
        items = children(menu)
        self.assertEqual([(i.getRoleName(), i.name) for i in items],
                         [("menu item", n) for n in ["Open", "Mark Completed", "Delete", "Undo New Event"]])
        self.assertTrue(wait_for(lambda: "focused" in states(items[0])))
        subprocess.run(["xdotool", "key", "Escape"], env=environment)
        self.assertTrue(wait_for(lambda: not find(self.frame(), "menu")), "Escape closes the menu")

    def test_4c_the_shortcuts_sheet_is_an_alert_whose_rows_read(self):
        # F1 shows the keyboard's shortcuts: an alert named by its title, each key and what it
        # does a text of its own, and its Close button; Escape takes it away.
        environment = self.process.environment
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.window_id())], env=environment)
        subprocess.run(["xdotool", "key", "F1"], env=environment)
        sheet = wait_for(lambda: find(self.frame(), "alert", "Keyboard Shortcuts"))
        self.assertTrue(sheet, [(c.getRoleName(), c.name) for c in descendants(self.frame())])
        texts = [c.name for c in descendants(sheet)]
        for text in ["Ctrl+F", "Find in the list (or just type)", "F1, Ctrl+?", "These shortcuts"]:
            self.assertIn(text, texts)
        self.assertTrue(find(sheet, "push button", "Close"))
        subprocess.run(["xdotool", "key", "Escape"], env=environment)
        self.assertTrue(wait_for(lambda: not find(self.frame(), "alert")), "Escape closes the sheet")

    def test_5_idle_with_the_bridge_takes_no_cpu(self):
        # The list shows, nothing moves: with the bridge on and a tool connected the app sleeps.
        self.assertEqual(self.frame().name, "All Events")
        self.assertLess(demo.idle_cpu_seconds(self.process, "app"), 0.1)

    def test_6_closing_the_window_saves_what_was_typed(self):
        self.assertTrue(request_close(self.process.environment["DISPLAY"], self.window_id()))
        try:
            status = self.process.demo.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            self.fail("still running after its window was closed; log:\n" + self.process.output())
        self.assertEqual(status, 0, self.process.output())
        with open(self.saved, "rb") as f:
            events = {e["title"]: e for e in plistlib.load(f)}
        self.assertEqual(sorted(events), ["Buy paint", "Dentist", "Late bill paid", "Old chore"])
        self.assertEqual(events["Late bill paid"]["category"], "Home")
        self.assertEqual(events["Late bill paid"]["isCompleted"], True)
        due = NOW - datetime.timedelta(days=20)
        self.assertEqual(events["Late bill paid"]["dueDate"].replace(tzinfo=datetime.timezone.utc),
                         due.replace(day=1, hour=15, minute=31))
        self.assertEqual(events["Buy paint"]["category"], "Garden")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: mirelda_accessibility.py path/to/mirelda")
    MIRELDA = sys.argv.pop(1)
    if shutil.which("Xvfb") is None:
        print("Xvfb is not installed: skipped")
        sys.exit(77)
    unittest.main(verbosity=2)
