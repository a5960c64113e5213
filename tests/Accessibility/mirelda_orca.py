#!/usr/bin/python3
"""Mirelda as Orca speaks it: the app driven by real keys under Xvfb, with Orca running in the
same private session, its speech going to speech-dispatcher's dummy output module, and what it
would have said read back from its debug file.

Run inside a private session bus (ctest starts it as `dbus-run-session -- python3 this mirelda`).
Exit 77 (skipped) where Xvfb, xdotool, Orca or speech-dispatcher is missing.
"""

import datetime
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

MIRELDA = None
TIMEOUT = 40  # every wait is for a condition; a loaded machine gets room to spare

DUE = datetime.datetime(2031, 3, 14, 10, 0, tzinfo=datetime.timezone.utc)
# Pay rent first, then more events than a screen shows (a screen reader counts them all).
FILLERS = 150
SAVED_EVENTS = [
    {"title": "Pay rent", "category": "Home", "dueDate": DUE, "priority": 1.0, "isCompleted": False},
] + [{"title": f"Errand {n}", "category": "Errands", "dueDate": DUE + datetime.timedelta(days=30 + n),
      "priority": 2.0, "isCompleted": False} for n in range(FILLERS)]

# Orca started as /usr/bin/orca starts it, but under another process name and without its check
# for other Orcas of the user: that script refuses to run beside one, and with --replace kills
# every other, the user's own screen reader and the runs of this test beside this one included.
# Its debug file is written a line at a time, to be read as it grows.
ORCA_LAUNCHER = """
import sys
debug_file, prefs = sys.argv[1:3]
sys.argv[1:] = []
from orca import debug
debug.debugLevel = debug.LEVEL_ALL
debug.eventDebugLevel = debug.LEVEL_OFF
debug.debugFile = open(debug_file, "w", buffering=1)
from orca import orca
manager = orca.getSettingsManager()
manager.activate(prefs, {})
sys.path.insert(0, manager.getPrefsDir())
sys.exit(orca.main())
"""

SPEECH = re.compile(r"SPEECH OUTPUT: '(.*)'\s*(?:\{.*\})?\s*$")
KEY = re.compile(r"PROCESS ATSPI_KEY_PRESSED_EVENT: '(.*)' \(\d+\)")


class Speech:
    """What Orca has said so far, read from its debug file, and waits for what it says next."""

    def __init__(self, path):
        self.path = path
        self.offset = 0
        self.partial = ""
        self.said = []
        self.keys = []
        self.mark = 0

    def read(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self.offset)
                data = f.read()
        except FileNotFoundError:
            return
        self.offset += len(data)
        lines = (self.partial + data.decode("utf-8", "replace")).split("\n")
        self.partial = lines.pop()
        for line in lines:
            match = SPEECH.search(line)
            if match:
                self.said.append(match.group(1))
            key = KEY.search(line)
            if key:
                self.keys.append(key.group(1))

    def since_mark(self):
        self.read()
        return self.said[self.mark:]

    def set_mark(self):
        self.read()
        self.mark = len(self.said)

    def wait_for_key(self, name, timeout=TIMEOUT):
        """Whether Orca has heard the key pressed (its keysym's name)."""
        deadline = time.monotonic() + timeout
        while name not in self.keys and time.monotonic() < deadline:
            self.read()
            time.sleep(0.05)
        return name in self.keys

    def wait_for(self, predicate, timeout=TIMEOUT):
        """The first utterance since the mark that satisfies predicate (None after the timeout)."""
        deadline = time.monotonic() + timeout
        while True:
            found = next((s for s in self.since_mark() if predicate(s)), None)
            if found is not None or time.monotonic() > deadline:
                return found
            time.sleep(0.05)


class Session:
    """Xvfb, Orca and the app, in a scratch home with its own runtime and configuration folders."""

    def __init__(self):
        self.scratch = tempfile.mkdtemp(prefix="mirelda_orca_")
        runtime = os.path.join(self.scratch, "runtime")
        config = os.path.join(self.scratch, "config")
        os.makedirs(runtime, mode=0o700)
        os.makedirs(os.path.join(config, "speech-dispatcher"))
        # Speech goes to the dummy module: nothing sounds, and Orca logs every utterance.
        with open(os.path.join(config, "speech-dispatcher", "speechd.conf"), "w") as f:
            f.write('AddModule "dummy" "sd_dummy" ""\nDefaultModule dummy\nAudioOutputMethod "libao"\n')
        saved = os.path.join(self.scratch, "data", "mirelda", "SavedEvents.plist")
        os.makedirs(os.path.dirname(saved))
        with open(saved, "wb") as f:
            plistlib.dump(SAVED_EVENTS, f)
        self.environment = dict(os.environ, XDG_RUNTIME_DIR=runtime, XDG_CONFIG_HOME=config, HOME=self.scratch,
                                XDG_DATA_HOME=os.path.join(self.scratch, "data"), GSETTINGS_BACKEND="memory",
                                TZ="UTC", LANG="C.UTF-8", GDK_SCALE="1")
        for variable in ("LANGUAGE", "LC_ALL", "LC_MESSAGES", "LC_TIME"):
            self.environment.pop(variable, None)
        self.environment.pop("WAYLAND_DISPLAY", None)
        # The accessibility bus is started by the session bus: it takes the private runtime folder.
        subprocess.run(["dbus-update-activation-environment"] +
                       [f"{k}={self.environment[k]}" for k in ("XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "HOME", "GSETTINGS_BACKEND")],
                       check=True)
        self.processes = []
        try:
            self.start_processes()
        except BaseException:
            self.stop()
            raise

    def start_processes(self):
        read_end, write_end = os.pipe()
        self.start(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "800x800x24", "-nolisten", "tcp"],
                   pass_fds=[write_end])
        os.close(write_end)
        number = b""
        while not number.endswith(b"\n"):
            chunk = os.read(read_end, 16)
            if not chunk:
                raise RuntimeError("Xvfb did not start")
            number += chunk
        os.close(read_end)
        self.environment["DISPLAY"] = ":" + number.decode().strip()
        self.speech = Speech(os.path.join(self.scratch, "orca-debug.out"))
        self.orca_log = os.path.join(self.scratch, "orca.log")
        self.start([sys.executable, "-c", ORCA_LAUNCHER, self.speech.path, os.path.join(self.scratch, "orca-prefs")],
                   log=self.orca_log)
        if not self.speech.wait_for(lambda s: s == "Screen reader on."):
            raise RuntimeError("Orca did not start:\n" + self.log_of(self.orca_log) + self.log_of(self.speech.path))
        self.app_log = os.path.join(self.scratch, "app.log")
        # The app speaks American English whether or not the C library has that locale (ICU does).
        self.app = self.start([MIRELDA], log=self.app_log, env=dict(self.environment, LANG="en_US.UTF-8"))

    def start(self, command, log=None, env=None, **options):
        output = open(log, "w") if log else subprocess.DEVNULL
        process = subprocess.Popen(command, env=env or self.environment, stdout=output, stderr=subprocess.STDOUT, **options)
        if log:
            output.close()
        self.processes.append(process)
        return process

    @staticmethod
    def log_of(path):
        with open(path, errors="replace") as f:
            return f.read()[-4000:]

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], env=self.environment, check=True, capture_output=True)

    def window(self):
        deadline = time.monotonic() + TIMEOUT
        while time.monotonic() < deadline:
            found = subprocess.run(["xdotool", "search", "--onlyvisible", "--class", "^mirelda$"],
                                   env=self.environment, capture_output=True, text=True).stdout.split()
            if found:
                return found[0]
            time.sleep(0.1)
        raise RuntimeError("the app's window never showed:\n" + self.log_of(self.app_log))

    def stop(self):
        for process in reversed(self.processes):
            process.kill()
            process.wait()
        # MIRELDA_ORCA_KEEP=1 keeps Orca's debug file and the logs for a look.
        if os.environ.get("MIRELDA_ORCA_KEEP") == "1":
            print("kept", self.scratch)
        else:
            shutil.rmtree(self.scratch, ignore_errors=True)


class MireldaWithOrca(unittest.TestCase):
    """One session through the app by keys, in order: each step starts where the one before left it."""

    @classmethod
    def setUpClass(cls):
        cls.session = Session()
        cls.speech = cls.session.speech

    @classmethod
    def tearDownClass(cls):
        cls.session.stop()

    def says(self, keys, predicate, what):
        """Presses the keys and waits until Orca says something that satisfies predicate."""
        self.speech.set_mark()
        for key in keys:
            self.session.xdotool("key", "--delay", "60", key)
        heard = self.speech.wait_for(predicate)
        self.assertIsNotNone(heard, f"{what}; Orca said {self.speech.since_mark()}")
        return heard

    def test_1_the_window_is_announced_when_it_shows(self):
        window = self.session.window()
        self.session.xdotool("windowfocus", "--sync", window)
        heard = self.speech.wait_for(lambda s: "Mirelda" in s)
        self.assertIsNotNone(heard, f"the window's title; Orca said {self.speech.since_mark()}")

    def test_2_the_editor_opening_announces_its_focused_field_by_its_label_and_its_text(self):
        # The list says how many events it has, those out of sight counted too.
        self.says(["Return"], lambda s: f"List with {FILLERS + 1} items" in s, "the list screen's count of events")
        heard = self.says(["Return"], lambda s: "entry" in s, "the title field")
        self.assertIn("Event Details dialog", self.speech.since_mark(), "the editor is a dialog named by its title")
        self.assertIn("Pay rent", heard, "the field's text")
        self.assertIn("Title", heard, "the field's label")
        self.assertNotIn("What is to be done", heard, "the placeholder is no name")

    def test_3_typed_characters_are_echoed_and_left_speaks_the_character_passed(self):
        self.session.xdotool("key", "End")
        self.assertTrue(self.speech.wait_for_key("End"))
        self.says(["x"], lambda s: s.strip() == "x", "x echoed")
        self.says(["y"], lambda s: s.strip() == "y", "y echoed")
        self.says(["Left"], lambda s: s.strip() == "y", "the character Left passed")
        self.says(["Left"], lambda s: s.strip() == "x", "the character Left passed")
        self.says(["BackSpace"], lambda s: s.strip() == "t", "the character Backspace deleted")

    def test_4_a_fields_text_is_read_when_it_is_focused(self):
        self.says(["Tab"], lambda s: "Category" in s and "Home" in s, "the category field, labelled, with its text")

    def test_5_the_due_dates_month_is_spoken_as_shown(self):
        # Tab goes on to the completion button, then the date picker's month.
        self.says(["Tab"], lambda s: "Completed" in s, "the completion button")
        self.says(["Tab"], lambda s: "radio button" in s, "the priority's chosen level")
        self.says(["Right"], lambda s: "Normal" in s, "the next level, chosen by Right")
        heard = self.says(["Tab"], lambda s: "Mar" in s, "the month as the picker shows it")
        self.assertNotRegex(heard, r"\b3\b", "the month's number is not what the screen shows")
        self.says(["Down"], lambda s: s.strip() == "Feb", "the month stepped down, as shown")

    def test_6_the_calendars_day_is_spoken_as_the_arrows_and_page_keys_move_it(self):
        # Space opens the calendar on the due day, 14 February 2031 since the month went down.
        self.says(["space"], lambda s: "February 14, 2031" in s, "the selected day as the calendar opens")
        self.says(["Right"], lambda s: "Saturday, February 15, 2031" in s, "the next day, by Right")
        self.says(["Up"], lambda s: "Saturday, February 8, 2031" in s, "the week before, by Up")
        self.assertFalse([s for s in self.speech.since_mark() if "February 2, 2031" in s], "the day alone, not its week")
        self.says(["Next"], lambda s: "Saturday, March 8, 2031" in s, "the next month's day, by Page Down")
        # Escape closes it: the focus is back on the picker's month.
        self.says(["Escape"], lambda s: "Mar" in s, "the month part again")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit("usage: mirelda_orca.py path/to/mirelda")
    MIRELDA = os.path.abspath(sys.argv.pop(1))
    for tool in ("Xvfb", "xdotool", "orca", "speech-dispatcher"):
        if shutil.which(tool) is None:
            print(f"{tool} is not installed: skipped")
            sys.exit(77)
    if subprocess.run([sys.executable, "-c", "import orca.orca"], capture_output=True).returncode != 0:
        print("Orca's modules do not load in this Python: skipped")
        sys.exit(77)
    unittest.main(verbosity=2, failfast=True)
