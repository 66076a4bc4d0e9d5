"""Drives the real Calydor8 on the display of a desktop session (desktop_session.sh).

Windows are found through the accessibility tree (pyatspi) or xdotool, never by fixed
sleeps; keys and pointer go through xdotool. There is no window manager: keyboard focus
follows the pointer, so the pointer is moved into a window before keys are sent.
"""
import atexit
import os
import pathlib
import shutil
import subprocess
import tempfile
import time

import pyatspi

# Every temporary folder of a test process goes into one, removed when the process ends.
tempfile.tempdir = tempfile.mkdtemp(prefix="calydor8-tests-")
atexit.register(shutil.rmtree, tempfile.tempdir, ignore_errors=True)

PROGRAM = os.environ.get("CALYDOR8_PROGRAM", "")
WAIT_SECONDS = 20


def wait_for(condition, what, seconds=WAIT_SECONDS):
    """The first true value of condition(), polled; AssertionError after the time."""
    end = time.monotonic() + seconds
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > end:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(0.05)


def xdotool(*words):
    return subprocess.run(["xdotool", *map(str, words)], check=True, capture_output=True, text=True).stdout


def window_geometry(window_id):
    """(x, y, width, height) of an X window, as xdotool reports it."""
    fields = {}
    for line in xdotool("getwindowgeometry", "--shell", window_id).splitlines():
        key, _, value = line.partition("=")
        fields[key] = int(value) if value.lstrip("-").isdigit() else value
    return fields["X"], fields["Y"], fields["WIDTH"], fields["HEIGHT"]


def visible_windows(name, by="--name"):
    """Ids of the visible X windows whose name (or class, by="--class") matches."""
    found = subprocess.run(["xdotool", "search", "--onlyvisible", by, name], capture_output=True, text=True)
    return [int(w) for w in found.stdout.split()]


def program_windows():
    """Ids of the visible top-level windows of Calydor8, titled or not, with their places."""
    return {w: window_geometry(w) for w in visible_windows("^Calydor8$", by="--class")}


def children(accessible):
    return [child for child in accessible if child is not None]


def sensitive(accessible):
    return accessible.getState().contains(pyatspi.STATE_SENSITIVE)


def showing(accessible):
    return accessible.getState().contains(pyatspi.STATE_SHOWING)


def accelerator(item):
    """The item's accelerator as GTK gives it ("<Primary><Shift>s"), empty for none."""
    try:
        action = item.queryAction()
    except NotImplementedError:
        return ""
    if action.nActions == 0:
        return ""
    return action.getKeyBinding(0).split(";")[-1]


def descendants(accessible, role):
    found = []
    for child in children(accessible):
        if child.getRole() == role:
            found.append(child)
        found.extend(descendants(child, role))
    return found


class Desktop:
    """One run of Calydor8 with HOME and the working folder in a temporary folder."""

    def __init__(self, *arguments, home=None, cwd=None, env=None, files=None):
        """files: {name: text} written into the working folder before the start."""
        self.scratch = pathlib.Path(tempfile.mkdtemp(prefix="calydor8-"))
        self.home = pathlib.Path(home) if home else self.scratch / "home"
        self.home.mkdir(parents=True, exist_ok=True)
        self.cwd = pathlib.Path(cwd) if cwd else self.scratch
        for name, text in (files or {}).items():
            (self.cwd / name).write_text(text)
        environment = dict(os.environ, HOME=str(self.home))
        environment.update(env or {})
        self.process = subprocess.Popen([PROGRAM, *arguments], cwd=self.cwd, env=environment,
                                        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                        stderr=subprocess.STDOUT, text=True)
        self.output = ""

    # ---- the program's files ----

    @property
    def user_folder(self):
        return self.home / "Calydor8user"

    def process_log(self):
        path = self.user_folder / "C8console_debug.txt"
        return path.read_text(errors="replace") if path.exists() else ""

    def preferences(self):
        path = self.user_folder / "calydor8.ini"
        return path.read_text(errors="replace") if path.exists() else None

    # ---- windows ----

    def application(self):
        """The program's node of the accessibility tree, once it has registered."""
        def find():
            for app in children(pyatspi.Registry.getDesktop(0)):
                try:
                    if app.get_process_id() == self.process.pid:
                        return app
                except Exception:
                    continue
            return None
        return wait_for(find, "the program in the accessibility tree")

    def frames(self, name=None):
        return [f for f in children(self.application())
                if f.getRole() in (pyatspi.ROLE_FRAME, pyatspi.ROLE_DIALOG)
                and (name is None or f.name == name)]

    def main_frame(self):
        return wait_for(lambda: next(iter(self.frames("Calydor8")), None), "the frame Calydor8")

    def frame_window(self):
        """The X window of the main frame."""
        return wait_for(lambda: next(iter(visible_windows("^Calydor8$")), None), "the visible frame Calydor8")

    def menus(self):
        """[(title, sensitive, [(label, sensitive, accelerator), ...]), ...] of the menu bar."""
        bar = wait_for(lambda: next(iter(descendants(self.main_frame(), pyatspi.ROLE_MENU_BAR)), None),
                       "the menu bar")
        found = []
        for menu in children(bar):
            items = [(item.name, sensitive(item), accelerator(item)) for item in children(menu)]
            found.append((menu.name, sensitive(menu), items))
        return found

    def tools(self):
        """Sensitivity of each tool of the toolbar, in order."""
        bar = wait_for(lambda: next(iter(descendants(self.main_frame(), pyatspi.ROLE_TOOL_BAR)), None),
                       "the toolbar")
        return [sensitive(button) for button in descendants(bar, pyatspi.ROLE_PUSH_BUTTON)]

    def keys_until(self, keys, condition, what):
        """Keys for the frame until condition() holds: a busy machine can lose keys that
        follow the pointer's move into the frame. Returns the condition's value."""
        for _ in range(4):
            self.keys(*keys)
            try:
                return wait_for(condition, what, seconds=4)
            except AssertionError:
                continue
        return wait_for(condition, what)

    def menu_item(self, menu_title, label):
        for title, _, _ in self.menus():
            if title == menu_title:
                bar = descendants(self.main_frame(), pyatspi.ROLE_MENU_BAR)[0]
                menu = next(m for m in children(bar) if m.name == menu_title)
                return next(i for i in children(menu) if i.name == label)
        raise AssertionError(f"no menu {menu_title!r}")

    def choose(self, menu_keys, menu_title, label, item_key):
        """A menu item chosen by its mnemonics: the menu's keys, then, once the item is on
        the screen (it has real extents only while its menu is open), the item's key.
        The menu's keys are sent again when a busy machine lost them."""
        item = self.menu_item(menu_title, label)
        def item_shown():
            extents = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return extents.width > 0 and extents.x >= 0 and extents.y >= 0 and showing(item)
        for _ in range(5):
            self.keys(menu_keys)
            try:
                wait_for(item_shown, f"the menu {menu_title!r} open", seconds=4)
                break
            except AssertionError:
                continue
        xdotool("key", item_key)

    def message_windows(self, title):
        """Visible X windows of message boxes with the title."""
        return visible_windows(f"^{title}$")

    def message_text(self, title):
        """The texts of the visible dialog with the title, from the accessibility tree."""
        def find():
            for frame in self.frames(title):
                if showing(frame):
                    labels = descendants(frame, pyatspi.ROLE_LABEL)
                    if labels:
                        return [label.name for label in labels]
            return None
        return wait_for(find, f"the dialog {title!r}")

    def press_button(self, window_id, key="Return"):
        """The key for a window's default button, the pointer moved into it first (focus
        follows the pointer), until the window goes: a busy machine can lose the key."""
        def gone():
            return window_id not in visible_windows(".*")
        for _ in range(4):
            x, y, width, height = window_geometry(window_id)
            xdotool("mousemove", x + width // 2, y + height // 2)
            xdotool("key", key)
            try:
                wait_for(gone, "the window gone", seconds=4)
                return
            except AssertionError:
                continue
        wait_for(gone, "the window gone")

    def keys(self, *keys):
        """Keys for the frame, the pointer a quarter in from its corner: clear of the
        About window, which sits in the middle."""
        window = self.frame_window()
        x, y, width, height = window_geometry(window)
        xdotool("mousemove", x + width // 4, y + height // 4)
        # A question asked from a job's thread takes the keyboard when it opens, as the
        # main thread's own questions do; keys meant for the frame give it back first.
        xdotool("windowfocus", window)
        for key in keys:
            xdotool("key", key)

    # ---- the end ----

    def wait(self, seconds=WAIT_SECONDS):
        """The exit status; the process is killed when it does not end in time."""
        try:
            self.output, _ = self.process.communicate(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.output, _ = self.process.communicate()
            raise AssertionError("the program did not end")
        return self.process.returncode

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.communicate()
        shutil.rmtree(self.scratch, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
