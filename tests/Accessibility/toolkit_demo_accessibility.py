#!/usr/bin/python3
"""The toolkit demo as a screen reader sees it: its tree read over AT-SPI with pyatspi, its
buttons and rows operated through their actions, a text field typed into through the
editable-text interface, the date picker set through its value.

Run inside a private session bus (ctest starts it as `dbus-run-session -- python3 this demo`);
the script starts its own Xvfb and the demo on it. Exit 77 (skipped) without Xvfb or pyatspi.
"""

import os
import subprocess
import sys
import tempfile
import time
import unittest

# The accessibility bus's socket goes under the runtime directory (without one, under ~/.cache,
# shared by every session of the user, where an earlier run's socket may linger): a private one
# keeps this run on a bus of its own. Set before pyatspi starts; the session bus passes it on.
if __name__ == "__main__":
    import shutil
    RUNTIME = tempfile.mkdtemp(prefix="mirelda_a11y_runtime_")
    os.environ["XDG_RUNTIME_DIR"] = RUNTIME
    subprocess.run(["dbus-update-activation-environment", "XDG_RUNTIME_DIR=" + RUNTIME], check=False)

try:
    import pyatspi
except ImportError:
    print("pyatspi is not installed: skipped")
    sys.exit(77)

DEMO = None
TIMEOUT = 20


def wait_for(predicate, timeout=TIMEOUT):
    """Polls predicate (ignoring the errors of objects that went away) until it gives a true value."""
    deadline = time.monotonic() + timeout
    last_error = None
    while time.monotonic() < deadline:
        try:
            value = predicate()
            if value:
                return value
        except Exception as error:  # an object that died between two questions
            last_error = error
        time.sleep(0.1)
    if last_error:
        print("last error while waiting:", last_error)
    return None


def children(accessible):
    return [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]


def descendants(accessible):
    for child in children(accessible):
        if child is None:
            continue
        yield child
        yield from descendants(child)


def find(root, role, name=None):
    for accessible in descendants(root):
        if accessible.getRoleName() == role and (name is None or accessible.name == name):
            return accessible
    return None


def states(accessible):
    return {pyatspi.stateToString(s) for s in accessible.getState().getStates()}


def do_action(accessible, name):
    action = accessible.queryAction()
    for i in range(action.nActions):
        if action.getName(i) == name:
            return action.doAction(i)
    raise AssertionError(f"{accessible.name!r} has no action {name!r}")


def idle_cpu_seconds(process, what):
    """The CPU time the process takes over 5 s of nothing happening (after a second to settle)."""
    time.sleep(1)
    before = process.cpu_seconds()
    time.sleep(5)
    used = process.cpu_seconds() - before
    print(f"CPU time of the idle {what} with the bridge on, over 5 s: {used:.2f} s")
    return used


class DemoProcess:
    def __init__(self, demo_path):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x800x24", "-nolisten", "tcp"],
                                     pass_fds=[write_end], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.log = tempfile.NamedTemporaryFile("w+", prefix="toolkit_demo_", suffix=".log", delete=False)
        self.log.close()
        environment = dict(os.environ, DISPLAY=":" + number.decode().strip(), GDK_SCALE="1")
        environment.pop("WAYLAND_DISPLAY", None)
        self.environment = environment
        self.demo = subprocess.Popen([demo_path], env=environment, stdout=open(self.log.name, "w"), stderr=subprocess.STDOUT)

    def output(self):
        with open(self.log.name) as f:
            return f.read()

    def cpu_seconds(self):
        with open(f"/proc/{self.demo.pid}/stat") as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        for process in (self.demo, self.xvfb):
            process.kill()
            process.wait()
        os.unlink(self.log.name)


class ToolkitDemoOverAtSpi(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.process = DemoProcess(DEMO)
        desktop = pyatspi.Registry.getDesktop(0)
        cls.app = wait_for(lambda: next((a for a in children(desktop) if a and a.name == "toolkit_demo"), None))
        if not cls.app:
            cls.process.stop()
            raise AssertionError("the demo never appeared on the accessibility bus")

    @classmethod
    def tearDownClass(cls):
        cls.process.stop()
        if __name__ == "__main__":
            shutil.rmtree(RUNTIME, ignore_errors=True)

    def frame(self):
        return wait_for(lambda: find(self.app, "frame"))

    def wait_for_title(self, title):
        return wait_for(lambda: self.frame().name == title)

    def press_until_title(self, find_button, title):
        """Presses the button until the window takes the title: a navigation controller that is
        still sliding a screen in lets a press pass, as it does a click."""
        for _ in range(5):
            button = wait_for(find_button)
            self.assertTrue(button, f"a button that leads to {title}")
            do_action(button, "press")
            if wait_for(lambda: self.frame().name == title, timeout=2):
                return
        self.fail(f"the window never showed {title}")

    def go_back(self):
        self.press_until_title(lambda: next((b for b in descendants(self.frame()) if b.getRoleName() == "push button"
                                             and b.description == "back"), None), "Toolkit")

    def press_bar_button(self, name, title):
        self.press_until_title(lambda: find(find(self.frame(), "tool bar"), "push button", name), title)

    def test_1_root_screen(self):
        frame = self.frame()
        self.assertEqual(frame.name, "Toolkit")
        self.assertIn("active", states(frame))
        self.assertEqual(self.app.toolkitName, "Mirelda")
        bar = find(frame, "tool bar")
        self.assertEqual(bar.name, "Toolkit")
        self.assertEqual([b.name for b in children(bar) if b.getRoleName() == "push button"], ["Table"])
        buttons = [b.name for b in children(frame) if b.getRoleName() == "push button"]
        self.assertEqual(buttons, ["Push", "Controls"])
        for button in (find(frame, "push button", "Push"), find(bar, "push button", "Table")):
            self.assertTrue({"enabled", "sensitive", "showing"} <= states(button), button.name)
            self.assertGreater(button.queryComponent().getExtents(pyatspi.WINDOW_COORDS).width, 0)
        self.assertIn("focusable", states(find(frame, "push button", "Push")), "a Tab stop")

    def test_2_push_shows_the_second_screen(self):
        self.press_until_title(lambda: find(self.frame(), "push button", "Push"), "Second")
        self.assertTrue(wait_for(lambda: find(self.frame(), "label", "The second screen")))
        self.go_back()
        self.assertTrue(wait_for(lambda: find(self.frame(), "push button", "Push")))

    def test_3_table_rows_states_and_deletion(self):
        self.press_bar_button("Table", "Table")
        table = wait_for(lambda: find(self.frame(), "list"))
        self.assertTrue(table)
        shown = wait_for(lambda: [c for c in children(table)] if table.childCount >= 4 else None)
        names = [(c.getRoleName(), c.name) for c in shown[:4]]
        self.assertEqual(names, [("heading", "Section 1"), ("list item", "Row 1, In section 1"),
                                 ("list item", "Row 2, In section 1"), ("list item", "Row 3, In section 1")])
        row2 = shown[2]
        self.assertIn("selectable", states(row2))
        self.assertNotIn("selected", states(row2))
        do_action(row2, "activate")
        self.assertTrue(wait_for(lambda: "selected" in states(row2)), "the activated row is selected")

        # Edit, then a row's delete control asks for its Delete confirmation, which is announced
        # in its description and offers the Delete button.
        edit = wait_for(lambda: find(find(self.frame(), "tool bar"), "push button", "Edit"))
        do_action(edit, "press")
        self.assertTrue(wait_for(lambda: find(find(self.frame(), "tool bar"), "push button", "Done")))
        row1 = children(table)[1]
        toggle = wait_for(lambda: find(row1, "toggle button"))
        self.assertTrue(toggle, "the row's delete control")
        do_action(toggle, "toggle")
        delete = wait_for(lambda: find(row1, "push button", "Delete"))
        self.assertTrue(delete, "the Delete confirmation")
        self.assertEqual(row1.description, "Delete confirmation shown")
        do_action(delete, "press")
        self.assertTrue(wait_for(lambda: children(table)[1].name == "Row 2, In section 1"), "the row after takes its place")
        self.go_back()

    def test_4_text_fields_typed_through_editable_text(self):
        self.press_until_title(lambda: find(self.frame(), "push button", "Controls"), "Controls")
        first = wait_for(lambda: find(self.frame(), "text", "First") or find(self.frame(), "entry", "First"))
        second = find(self.frame(), first.getRoleName(), "Second")
        self.assertTrue(first and second)
        self.assertIn("editable", states(first))
        editable = first.queryEditableText()
        # The length is in bytes, as ATK has it; one that cuts a character keeps the whole ones.
        editable.insertText(0, "héllo!", len("héllo!".encode()) - 1)
        text = first.queryText()
        self.assertTrue(wait_for(lambda: "controls: first: héllo\n" in self.process.output()), self.process.output())
        self.assertEqual(text.getText(0, -1), "héllo")
        self.assertEqual(text.characterCount, 5)
        self.assertEqual(text.caretOffset, 5)
        editable.insertText(5, " world", -1)
        editable.deleteText(0, 1)
        self.assertEqual(first.queryText().getText(0, -1), "éllo world")
        self.assertTrue(first.queryText().setSelection(0, 0, 4))
        self.assertEqual(first.queryText().getSelection(0), (0, 4))
        self.assertTrue(wait_for(lambda: "controls: first: éllo world\n" in self.process.output()))
        editable.setTextContents("typed")
        self.assertEqual(first.queryText().getText(0, -1), "typed")
        self.assertEqual(second.queryText().getText(0, -1), "", "the other field is untouched")
        self.go_back()

    def test_5_date_picker_value_and_segments(self):
        self.press_until_title(lambda: find(self.frame(), "push button", "Controls"), "Controls")
        picker = wait_for(lambda: find(self.frame(), "date editor"))
        self.assertTrue(picker)
        value = picker.queryValue()
        start = value.currentValue
        self.assertTrue(value.minimumValue < start < value.maximumValue)
        value.currentValue = start + 86400
        self.assertTrue(wait_for(lambda: "controls: date: 2026-02-11 09:05\n" in self.process.output()), self.process.output())
        self.assertTrue(wait_for(lambda: picker.queryValue().currentValue == start + 86400))
        self.assertNotEqual(picker.name, "")

        # The segmented control is a group of radio buttons; pressing one picks it as a click does.
        group = find(self.frame(), "grouping")
        self.assertTrue(group, "the segmented control")
        segments = children(group)
        self.assertEqual([(s.getRoleName(), s.name) for s in segments], [("radio button", "Date"), ("radio button", "Priority")])
        checked = lambda: [s.name for s in children(group) if "checked" in states(s)]
        before = checked()
        do_action(segments[1], "press")
        self.assertTrue(wait_for(lambda: checked() == ["Priority"]), before)
        self.assertIn("controls: segment: 1 Priority\n", self.process.output())
        self.assertGreater(segments[1].queryComponent().getExtents(pyatspi.WINDOW_COORDS).x,
                           segments[0].queryComponent().getExtents(pyatspi.WINDOW_COORDS).x)
        self.go_back()

    def test_6_focus_follows_the_keyboard_and_is_announced(self):
        from gi.repository import Atspi, GLib
        events = []
        def heard(event):
            try:
                events.append((event.source.name, event.detail1))
            except Exception:  # a source gone before its name was asked
                pass
        listener = Atspi.EventListener.new(heard)
        listener.register("object:state-changed:focused")
        context = GLib.MainContext.default()

        def spin_until(predicate, seconds=TIMEOUT):
            deadline = time.monotonic() + seconds
            while time.monotonic() < deadline and not predicate():
                context.iteration(False)
                time.sleep(0.01)
            return predicate()

        # By its class: the window's title follows the screen it shows.
        window = wait_for(lambda: subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^toolkit_demo$"],
                                                 env=self.process.environment, capture_output=True,
                                                 text=True).stdout.split())
        self.assertTrue(window, "the demo's window")
        subprocess.run(["xdotool", "windowfocus", "--sync", window[0]], env=self.process.environment)
        try:
            buttons = {"Push", "Controls"}
            gained = lambda after: next((name for name, value in events[after:] if value == 1 and name in buttons), None)
            first = None
            for _ in range(4):  # Tab until a button of the root screen takes the focus
                subprocess.run(["xdotool", "key", "Tab"], env=self.process.environment)
                if spin_until(lambda: gained(0), 2):
                    first = gained(0)
                    break
            self.assertTrue(first, events)
            self.assertTrue(wait_for(lambda: "focused" in states(find(self.frame(), "push button", first))))
            mark = len(events)
            subprocess.run(["xdotool", "key", "Tab"], env=self.process.environment)
            self.assertTrue(spin_until(lambda: (first, 0) in events[mark:]), events)
            nxt = gained(mark)
            if nxt:  # the button leaving the focus says so before the one taking it
                self.assertLess(events.index((first, 0), mark), events.index((nxt, 1), mark), events)
        finally:
            listener.deregister("object:state-changed:focused")

    def test_7_idle_with_the_bridge_takes_no_cpu(self):
        self.assertLess(idle_cpu_seconds(self.process, "demo"), 0.1)


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: toolkit_demo_accessibility.py path/to/toolkit_demo")
    DEMO = sys.argv.pop(1)
    if subprocess.run(["which", "Xvfb"], stdout=subprocess.DEVNULL).returncode != 0:
        print("Xvfb is not installed: skipped")
        sys.exit(77)
    unittest.main(verbosity=2)
