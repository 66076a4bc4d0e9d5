"""Tests of the real Calydor8, each run on a display of its own (desktop_session.sh).

Usage: desktop_program_test.py TestClass[.test_name] (the unittest names); CALYDOR8_PROGRAM
names the program.
"""
import os
import pathlib
import re
import stat
import struct
import subprocess
import sys
import tempfile
import time
import unittest

import pyatspi
from gi.repository import GLib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_driver import Desktop, children, descendants, program_windows, sensitive, showing, wait_for, window_geometry, visible_windows, xdotool  # noqa: E402

MENUS = [
    ("File", [("New Script", "<Primary>n"), ("Open File", "<Primary>o"), ("Open Recent", ""),
              ("Save Script", "<Primary>s"), ("Save As", "<Primary><Shift>s"),
              ("Save Copy As", "<Primary><Shift>y"), ("Close", "<Primary>w"), ("", ""),
              ("Print Script...", ""), ("Print Preview", ""), ("Print Setup...", ""), ("", ""),
              ("Import", ""), ("View", "<Primary><Shift>v"), ("", ""), ("Exit", None)]),
    ("Controls", [("Domain Review", "<Primary>d"), ("Run Script", "<Primary>r"), ("Show Editor", "<Primary>e"),
                  ("Show Plots", "<Primary>l"), ("Stop Batch", "<Primary>b")]),
    ("View", [("Next Frame", ""), ("Back", ""), ("Restart", ""), ("Last Frame", ""), ("Select Frame", ""),
              ("", ""), ("Movie", ""), ("Export Movie", ""), ("Frame Delay", ""), ("Stop Movie", ""), ("", ""),
              ("View File", "<Primary><Shift>v")]),
    ("Stop", [("Stop Now!", ""), ("Stop Solver", ""), ("Finish Modes", ""), ("Finish Iteration", ""),
              ("Finish Grid", ""), ("Finish Stage", ""), ("Finish Timestep", ""), ("Pause", ""),
              ("Stop Batch", "")]),
    ("Edit", [("Select All", "<Primary>a"), ("Undo", "<Primary>z"), ("Redo", "<Primary><Shift>z"), ("", ""),
              ("Cut", "<Primary>x"), ("Copy", "<Primary>c"), ("Paste", "<Primary>v"), ("", ""),
              ("Find", "<Primary>f"), ("Font", "")]),
    ("Help", [("Help", "<Primary>h"), ("Preferences", "<Primary><Shift>p"), ("", ""), ("About Calydor", "")]),
]
INSENSITIVE_ITEMS = {"Print Script...", "Print Preview", "Print Setup...", "Next Frame", "Back", "Restart",
                     "Last Frame", "Select Frame", "Movie", "Export Movie", "Frame Delay", "Stop Movie"}
TOOLS_ENABLED = [True, True, False, False, False, False, False, False, False, True]


def exit_by_menu(desktop):
    """File > Exit through the File menu's mnemonics."""
    desktop.choose("alt+f", "File", "Exit", "x")


class StartUp(unittest.TestCase):
    def test_menus_items_and_tools_as_built(self):
        with Desktop() as desktop:
            self.assertEqual([f.name for f in desktop.frames() if f.name], ["Calydor8"])
            menus = desktop.menus()
            self.assertEqual([title for title, _, _ in menus], [title for title, _ in MENUS])
            for (title, enabled, items), (_, expected) in zip(menus, MENUS):
                with self.subTest(menu=title):
                    self.assertEqual(enabled, title not in ("Stop", "Edit"))
                    self.assertEqual([label for label, _, _ in items], [label for label, _ in expected])
                    for (label, item_enabled, keys), (_, expected_keys) in zip(items, expected):
                        if expected_keys is not None:
                            self.assertEqual(keys, expected_keys, label)
                        if title in ("File", "View") and label:
                            self.assertEqual(item_enabled, label not in INSENSITIVE_ITEMS, label)
            self.assertEqual(desktop.tools(), TOOLS_ENABLED)

    def test_a_missing_descriptor_is_an_error_box_and_the_program_stays(self):
        with Desktop("nope.pde") as desktop:
            texts = desktop.message_text("Error")
            self.assertIn(f"File {desktop.cwd}/nope.pde Does not exist!", texts)
            self.assertIsNone(desktop.process.poll())
            self.assertIn(f"ERROR: File {desktop.cwd}/nope.pde Does not exist!", desktop.process_log())

    def test_a_missing_descriptor_ends_start_up_with_switches_s_and_m(self):
        for switch in ("-S", "-M"):
            with self.subTest(switch=switch), Desktop(switch, "nope.pde") as desktop:
                if switch == "-M":
                    error = wait_for(lambda: visible_windows("^Error$"), "the error box")[0]
                    desktop.press_button(error)
                self.assertNotEqual(desktop.wait(), 0)
                self.assertIn("Does not exist!", desktop.process_log())


class Geometry(unittest.TestCase):
    CASES = [
        # (preferences text, expected x, y, width, height)
        (None, 30, 30, 1220, 954),
        ("[REMEMBERWINDOW] 1\n[WINDOW] 40 50 900 700\n", 40, 50, 900, 700),
        # A stored width is read as at least 200, so only a file without WINDOW leaves
        # a width that falls back to the screen's rule.
        ("[REMEMBERWINDOW] 1\n", 30, 30, 1220, 954),
        # (the toolkit then widens a frame of 200 to hold its menu bar: only the log is read)
        ("[REMEMBERWINDOW] 1\n[WINDOW] 40 50 100 700\n", 40, 50, 200, 700),
        ("[REMEMBERWINDOW] 0\n[WINDOW] 40 50 900 700\n", 30, 30, 1220, 954),
    ]

    def test_the_frame_opens_where_the_preferences_and_the_screen_say(self):
        for preferences, x, y, width, height in self.CASES:
            with self.subTest(preferences=preferences), Desktop() as desktop:
                if preferences:
                    desktop.user_folder.mkdir(parents=True)
                    (desktop.user_folder / "calydor8.ini").write_text(preferences)
                window = desktop.frame_window()
                self.assertIn(f"Create MAINWIN {width} x {height} @({x},{y}) (debug=Off)", desktop.process_log())
                if width > 200:
                    self.assertEqual(window_geometry(window), (x, y, width, height))

    def test_exit_stores_the_frames_place(self):
        with Desktop() as desktop:
            desktop.user_folder.mkdir(parents=True)
            (desktop.user_folder / "calydor8.ini").write_text("[REMEMBERWINDOW] 1\n[WINDOW] 40 50 900 700\n")
            window = desktop.frame_window()
            xdotool("windowmove", window, 60, 70)
            wait_for(lambda: window_geometry(window)[:2] == (60, 70), "the frame at its new place")
            exit_by_menu(desktop)
            self.assertEqual(desktop.wait(), 0)
            self.assertIn("[WINDOW] 60 70 900 700", desktop.preferences())


class AboutWindow(unittest.TestCase):
    def test_about_is_centred_over_the_frame_hidden_by_a_click_and_shown_again(self):
        with Desktop() as desktop:
            frame = desktop.frame_window()
            about = wait_for(lambda: [w for w in program_windows() if w != frame], "the About window")
            self.assertEqual(len(about), 1)
            # It keeps itself centred over the frame from its first paint on.
            wait_for(lambda: window_geometry(about[0]) == (400, 407, 480, 200), "the About window at (400, 407)")
            xdotool("mousemove", 640, 500)
            xdotool("click", 1)
            wait_for(lambda: about[0] not in program_windows(), "the About window hidden")
            desktop.choose("alt+h", "Help", "About Calydor", "a")
            wait_for(lambda: about[0] in program_windows(), "the About window shown again")

    def test_switch_m_starts_without_about(self):
        with Desktop("-M") as desktop:
            frame = desktop.frame_window()
            desktop.main_frame()
            self.assertEqual([w for w in program_windows() if w != frame], [])


class HelpPages(unittest.TestCase):
    def test_help_opens_the_program_folders_help_page(self):
        program_folder = pathlib.Path(os.environ["CALYDOR8_PROGRAM"]).parent
        with tempfile.TemporaryDirectory() as tools:
            record = pathlib.Path(tools) / "opened.txt"
            opener = pathlib.Path(tools) / "xdg-open"
            opener.write_text(f"#!/bin/sh\necho \"$1\" > {record}\n")
            opener.chmod(opener.stat().st_mode | stat.S_IEXEC)
            with Desktop("-M", env={"PATH": f"{tools}:{os.environ['PATH']}"}) as desktop:
                desktop.frame_window()
                desktop.keys_until(["ctrl+h"], record.exists, "the browser started")
                self.assertEqual(record.read_text().strip(), f"{program_folder}/Help/index.html")

    def test_without_a_browser_the_warning_says_where_the_pages_are(self):
        with tempfile.TemporaryDirectory() as empty:
            with Desktop("-M", env={"PATH": empty}) as desktop:
                desktop.frame_window()
                desktop.keys_until(["ctrl+h"], lambda: visible_windows("^Browser Error$"), "the warning")
                texts = desktop.message_text("Browser Error")
                self.assertIn("Calydor could not open your default browser.\nPlease direct your browser to "
                              "'Help/index.html'\n in the Calydor installation directory.", texts)


class Exit(unittest.TestCase):
    def test_file_exit_on_an_empty_notebook_ends_the_program(self):
        for switches, preferences_written in (((), True), (("-NI",), False)):
            with self.subTest(switches=switches), Desktop("-M", *switches) as desktop:
                desktop.frame_window()
                exit_by_menu(desktop)
                self.assertEqual(desktop.wait(), 0)
                self.assertIn("Final WMEM=", desktop.process_log())
                self.assertEqual(desktop.preferences() is not None, preferences_written)

    def test_file_exit_closes_an_unchanged_job_without_asking_and_ends_the_program(self):
        with Desktop("-M", "square_plate.pde", cwd=script_folder({"square_plate.pde": PLATE})) as desktop:
            wait_for(lambda: tab_names(desktop) == ["square_plate"], "the tab")
            exit_by_menu(desktop)
            self.assertEqual(desktop.wait(), 0)
            self.assertIn("Final WMEM=", desktop.process_log())


COMMENT, KEYWORD, STRING = (0, 100, 0), (205, 0, 0), (0, 0, 205)
# The items of each mask bit that the test reads: (menu, item) or a whole menu.
MASK_ITEMS = [
    (0x001, ("Controls", "Run Script")), (0x002, ("Stop", None)), (0x004, ("Controls", "Show Editor")),
    (0x008, ("Controls", "Show Plots")), (0x010, ("Edit", None)), (0x020, ("View", "Next Frame")),
    (0x040, ("File", "Print Script...")), (0x080, ("File", "Save Script")), (0x100, ("File", "Close")),
]


def mask_shown(desktop):
    """The button-state mask as the menus show it."""
    menus = {title: (enabled, {label: on for label, on, _ in items}) for title, enabled, items in desktop.menus()}
    mask = 0
    for bit, (title, label) in MASK_ITEMS:
        enabled, items = menus[title]
        if (enabled if label is None else items[label]):
            mask |= bit
    return mask


def editor_pixels(desktop):
    """{colour: [rows]} of the three script colours in the editor's capture; the editor
    is the scroll pane of the job's tab page in the accessibility tree."""
    pane = wait_for(lambda: next(iter(descendants(desktop.main_frame(), pyatspi.ROLE_SCROLL_PANE)), None),
                    "the editor")
    box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    data = subprocess.run(["import", "-window", "root", "-crop", f"{box.width}x{box.height}+{box.x}+{box.y}",
                           "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    rows = {COMMENT: [], KEYWORD: [], STRING: []}
    for i in range(0, len(data) - 2, 3):
        colour = (data[i], data[i + 1], data[i + 2])
        if colour in rows:
            rows[colour].append(i // 3 // box.width)
    return rows


def tab_names(desktop):
    return [tab.name for tab in descendants(desktop.main_frame(), pyatspi.ROLE_PAGE_TAB)]


def script_folder(files):
    """A working folder holding the files (bytes or text)."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="calydor8-job-"))
    for name, content in files.items():
        (folder / name).write_bytes(content if isinstance(content, bytes) else content.encode())
    return folder


PLATE = (pathlib.Path(__file__).resolve().parents[2] / "examples" / "square_plate.pde").read_bytes()


class ScriptTabs(unittest.TestCase):
    def test_a_descriptor_opens_in_one_coloured_editor_tab(self):
        with Desktop("-M", "square_plate.pde", cwd=script_folder({"square_plate.pde": PLATE})) as desktop:
            wait_for(lambda: tab_names(desktop) == ["square_plate"], "the tab square_plate")
            self.assertEqual(wait_for(lambda: mask_shown(desktop) == 0x1D9 and 0x1D9, "mask 0x1D9"), 0x1D9)
            rows = wait_for(lambda: (lambda r: all(r.values()) and r)(editor_pixels(desktop)), "the colours")
            # The comment of lines 1 to 4 lies above TITLE and its string on line 5.
            self.assertLess(max(rows[COMMENT]), min(rows[KEYWORD]))
            self.assertLess(max(rows[COMMENT]), min(rows[STRING]))
            self.assertEqual(min(rows[COMMENT]) < min(rows[KEYWORD]), True)

    def test_a_descriptor_without_quotes_has_no_string_colour(self):
        with Desktop("-M", "bare.pde", cwd=script_folder({"bare.pde": "TITLE\n{ note }\n"})) as desktop:
            rows = wait_for(lambda: (lambda r: r[KEYWORD] and r[COMMENT] and r)(editor_pixels(desktop)),
                            "keyword and comment colours")
            self.assertEqual(rows[STRING], [])

    def test_a_text_file_opens_in_an_editor_only_tab(self):
        with Desktop("-M", "notes.txt", cwd=script_folder({"notes.txt": "plain notes\n"})) as desktop:
            wait_for(lambda: tab_names(desktop) == ["notes.txt"], "the tab notes.txt")
            self.assertEqual(wait_for(lambda: mask_shown(desktop) == 0x1D0 and 0x1D0, "mask 0x1D0"), 0x1D0)

    def test_save_writes_the_text_through_a_new_file_and_the_backup_holds_the_bytes_opened(self):
        original = b"{ plate \xb0 }\nTITLE 'plate'\n"
        for backup in (True, False):
            folder = script_folder({"square_plate.pde": original})
            script = folder / "square_plate.pde"
            script.chmod(0o640)
            inode = script.stat().st_ino
            home = folder / "home"
            (home / "Calydor8user").mkdir(parents=True)
            (home / "Calydor8user" / "calydor8.ini").write_text(f"[AUTOBACKUP] {int(backup)}\n")
            with self.subTest(backup=backup), Desktop("-M", "square_plate.pde", cwd=folder, home=home) as desktop:
                wait_for(lambda: tab_names(desktop) == ["square_plate"], "the tab")
                self.type_at_end(desktop, "!x\n")
                desktop.keys_until(["ctrl+s"], lambda: script.stat().st_ino != inode, "the script saved")
                self.assertEqual(script.read_bytes(), original + b"!x\n")
                self.assertEqual(script.stat().st_mode & 0o777, 0o640)
                bak = folder / "square_plate.pde.bak"
                self.assertEqual(bak.read_bytes() if bak.exists() else None, original if backup else None)

    def test_closing_a_changed_job_asks_and_cancel_keeps_it(self):
        question = "square_plate has been modified.\nDo you want to save the changes?"
        folder = script_folder({"square_plate.pde": PLATE})
        with Desktop("-M", "square_plate.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["square_plate"], "the tab")
            self.type_at_end(desktop, "x")
            desktop.keys_until(["ctrl+w"], lambda: visible_windows("^Calydor$"), "the question")
            self.assertIn(question, desktop.message_text("Calydor"))
            desktop.press_button(visible_windows("^Calydor$")[0], key="Escape")
            self.assertEqual(tab_names(desktop), ["square_plate"])
            # The refused close gave the job its commands back.
            self.assertEqual(wait_for(lambda: mask_shown(desktop) == 0x1D9 and 0x1D9, "mask 0x1D9"), 0x1D9)
            exit_by_menu(desktop)
            wait_for(lambda: visible_windows("^Calydor$"), "the question at exit")
            self.assertIn(question, desktop.message_text("Calydor"))
            desktop.press_button(visible_windows("^Calydor$")[0], key="Escape")
            notice = wait_for(lambda: visible_windows("^Notice$"), "the notice")[0]
            self.assertIn("Some Jobs need user attention before closing", self.alert_texts(desktop))
            desktop.press_button(notice)
            desktop.keys_until(["ctrl+w"], lambda: visible_windows("^Calydor$"), "the question")
            self.press_named_button(desktop, "Calydor", "No")
            wait_for(lambda: tab_names(desktop) == [], "the tab removed")
            self.assertEqual(PLATE, (folder / "square_plate.pde").read_bytes())

    def test_an_opened_comment_colours_the_rest_and_undo_takes_it_back(self):
        with Desktop("-M", "square_plate.pde", cwd=script_folder({"square_plate.pde": PLATE})) as desktop:
            wait_for(lambda: all(editor_pixels(desktop).values()), "the three colours")
            self.type_at(desktop, "ctrl+Home", "{ open ")
            wait_for(lambda: (lambda r: r[COMMENT] and not r[KEYWORD] and not r[STRING])(editor_pixels(desktop)),
                     "everything a comment")
            desktop.keys_until(["ctrl+z"], lambda: all(editor_pixels(desktop).values()), "the colours back")

    def test_a_save_that_cannot_write_says_so_and_keeps_the_text_changed(self):
        folder = script_folder({})
        (folder / "jobs").mkdir()
        (folder / "jobs" / "square_plate.pde").write_bytes(PLATE)
        with Desktop("-M", "jobs/square_plate.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["square_plate"], "the tab")
            self.type_at_end(desktop, "x")
            # A plain file where the script's folder was fails for every user.
            (folder / "jobs").rename(folder / "moved")
            (folder / "jobs").write_text("not a folder")
            desktop.keys_until(["ctrl+s"], lambda: visible_windows("^Error$"), "the error")
            self.assertIn("Calydor was unable to write the script file.", self.alert_texts(desktop))
            desktop.press_button(visible_windows("^Error$")[0])
            self.assertEqual((folder / "moved" / "square_plate.pde").read_bytes(), PLATE)
            desktop.keys_until(["ctrl+w"], lambda: visible_windows("^Calydor$"), "the save question")

    def test_the_edit_menu_copies_pastes_and_cuts_through_the_clipboard(self):
        folder = script_folder({"notes.txt": "hello\n"})
        notes = folder / "notes.txt"

        def clipboard():
            return subprocess.run(["xclip", "-o", "-selection", "clipboard"], capture_output=True, text=True).stdout

        def saved(text):
            inode = notes.stat().st_ino
            desktop.keys_until(["ctrl+s"], lambda: notes.stat().st_ino != inode, "the file saved")
            self.assertEqual(notes.read_text(), text)

        with Desktop("-M", "notes.txt", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["notes.txt"], "the tab")
            self.type_at_end(desktop, "")
            desktop.choose("alt+e", "Edit", "Select All", "a")
            desktop.choose("alt+e", "Edit", "Copy", "c")
            wait_for(lambda: clipboard() == "hello\n", "the selection on the clipboard")
            subprocess.run(["xclip", "-i", "-selection", "clipboard"], input="pasted", text=True, check=True)
            xdotool("key", "ctrl+End")
            desktop.choose("alt+e", "Edit", "Paste", "p")
            saved("hello\npasted")
            desktop.choose("alt+e", "Edit", "Select All", "a")
            desktop.choose("alt+e", "Edit", "Cut", "t")
            saved("")
            self.assertEqual(clipboard(), "hello\npasted")

    def test_a_right_click_on_a_tab_label_offers_close_and_beside_the_tabs_nothing(self):
        def close_items():
            return [item for window in children(desktop.application()) if window.getRole() == pyatspi.ROLE_WINDOW
                    for item in descendants(window, pyatspi.ROLE_MENU_ITEM) if item.name == "Close" and showing(item)]

        with Desktop("-M", "square_plate.pde", cwd=script_folder({"square_plate.pde": PLATE})) as desktop:
            wait_for(lambda: tab_names(desktop) == ["square_plate"], "the tab")
            tab = descendants(desktop.main_frame(), pyatspi.ROLE_PAGE_TAB)[0].queryComponent()
            box = tab.getExtents(pyatspi.DESKTOP_COORDS)
            xdotool("mousemove", box.x + box.width + 200, box.y + box.height // 2)
            xdotool("click", "3")
            time.sleep(1)
            self.assertEqual(close_items(), [])
            xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
            xdotool("click", "3")
            wait_for(close_items, "the tab's menu")
            xdotool("key", "Down", "Return")
            # An unchanged idle job asks nothing: its thread closes and the tab goes.
            wait_for(lambda: tab_names(desktop) == [], "the tab closed")
            self.assertIn("START JOB square_plate", desktop.process_log())

    @staticmethod
    def alert_texts(desktop):
        """The labels of the program's message boxes (the toolkit's alerts)."""
        return [label.name for alert in children(desktop.application()) if alert.getRole() == pyatspi.ROLE_ALERT
                for label in descendants(alert, pyatspi.ROLE_LABEL)]

    @staticmethod
    def press_named_button(desktop, title, label):
        """The button of the visible dialog with the title, pressed through its action."""
        def find():
            for frame in desktop.frames(title):
                for button in descendants(frame, pyatspi.ROLE_PUSH_BUTTON):
                    if button.name == label:
                        return button
            return None
        wait_for(find, f"the button {label!r}").queryAction().doAction(0)

    @classmethod
    def type_at_end(cls, desktop, text):
        """Text typed at the end of the editor's text, the pointer over the editor."""
        cls.type_at(desktop, "ctrl+End", text)

    @staticmethod
    def type_at(desktop, place_key, text):
        """The key that moves the caret, then the text, the pointer over the editor."""
        pane = descendants(desktop.main_frame(), pyatspi.ROLE_SCROLL_PANE)[0]
        box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
        xdotool("key", place_key)
        for key in text:
            xdotool("key", {"\n": "Return", "!": "exclam", " ": "space", "{": "braceleft"}.get(key, key))


PREFERENCES = "Calydor Preferences Dialog"
UNSAVED_QUESTION = "There are unsaved changes.\n Do you want to apply them?"
FLAG_BOXES = [("   Consolidate Calydor output into subdirectory", "CONSOLIDATE_OUTPUT"),
              ("   Remember last window size and position", "REMEMBERWINDOW"),
              ("   Auto-load initial mesh file when possible", "AUTOLOADMESH"),
              ("   Auto-save final RESTART transfer file", "AUTOTRANSFER"),
              ("   Auto-save a backup copy of the initial PDE script", "AUTOBACKUP")]
FONT_BOX, COLOUR_BOX = "   Use custom editor font", "   Use custom editor colors"
BATCH_PROGRAM = pathlib.Path(os.environ.get("CALYDOR8_PROGRAM", "")).parents[1] / "batch" / "Calydor8n"


def click_at(accessible):
    """A left click in the middle of the accessible's extents."""
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
    xdotool("click", 1)


def checked(accessible):
    return accessible.getState().contains(pyatspi.STATE_CHECKED)


def chapter(preferences, keyword):
    """The values of a chapter of the preferences text, None when it is not there."""
    found = re.search(rf"^\[{keyword}\] ?(.*)$", preferences or "", re.M)
    return found.group(1) if found else None


def editor_top_rows(desktop, colour, height=100):
    """The rows of the editor's top band that hold pixels of the colour: the band of the
    first lines, clear of a dialog in the middle of the screen."""
    pane = wait_for(lambda: next(iter(descendants(desktop.main_frame(), pyatspi.ROLE_SCROLL_PANE)), None),
                    "the editor")
    box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    data = subprocess.run(["import", "-window", "root", "-crop", f"{box.width}x{height}+{box.x}+{box.y}",
                           "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return sorted({i // 3 // box.width for i in range(0, len(data) - 2, 3) if tuple(data[i:i + 3]) == colour})


def text_height(rows):
    return rows[-1] - rows[0] + 1 if rows else 0


class Preferences(unittest.TestCase):
    """The preferences dialog, opened through its menu items: Ctrl+Shift+P is Print
    Preview's too, so the menu is opened by a click on its title and the item clicked."""

    def open_dialog(self, desktop, menu="Help", label="Preferences"):
        item = desktop.menu_item(menu, label)
        bar = descendants(desktop.main_frame(), pyatspi.ROLE_MENU_BAR)[0]
        title = next(m for m in children(bar) if m.name == menu)

        def item_shown():
            box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            return box.width > 0 and box.x >= 0 and box.y >= 0 and showing(item)

        def dialog():
            return next((f for f in desktop.frames(PREFERENCES) if showing(f)), None)

        for _ in range(5):
            if not item_shown():
                click_at(title)
            try:
                wait_for(item_shown, f"the menu {menu!r} open", seconds=4)
                click_at(item)
                return wait_for(dialog, "the preferences dialog", seconds=6)
            except AssertionError:
                continue
        return wait_for(dialog, "the preferences dialog")

    @staticmethod
    def tab(dialog, name):
        return next(t for t in descendants(dialog, pyatspi.ROLE_PAGE_TAB) if t.name == name)

    def selected_tab(self, dialog):
        return next(t.name for t in descendants(dialog, pyatspi.ROLE_PAGE_TAB)
                    if t.getState().contains(pyatspi.STATE_SELECTED))

    def show_tab(self, dialog, name):
        tab = self.tab(dialog, name)
        for _ in range(4):
            click_at(tab)
            try:
                return wait_for(lambda: self.selected_tab(dialog) == name, f"the tab {name!r}", seconds=4)
            except AssertionError:
                continue
        wait_for(lambda: self.selected_tab(dialog) == name, f"the tab {name!r}")

    def field(self, dialog, tab_name):
        """The first text field of a tab: the thread count, or the font's description."""
        return descendants(self.tab(dialog, tab_name), pyatspi.ROLE_TEXT)[0]

    @staticmethod
    def text_of(accessible):
        return accessible.queryText().getText(0, -1)

    def boxes(self, dialog):
        return {box.name: box for box in descendants(dialog, pyatspi.ROLE_CHECK_BOX)}

    def toggle(self, dialog, name):
        box = self.boxes(dialog)[name]
        was = checked(box)
        for _ in range(4):
            click_at(box)
            try:
                return wait_for(lambda: checked(box) != was, f"{name!r} toggled", seconds=4)
            except AssertionError:
                continue

    def type_threads(self, dialog, text):
        field = self.field(dialog, "General Settings")
        for _ in range(4):
            click_at(field)
            xdotool("key", "ctrl+a", "BackSpace")
            if text:
                xdotool("type", text)
            try:
                return wait_for(lambda: self.text_of(field) == text, f"the thread field {text!r}", seconds=4)
            except AssertionError:
                continue

    def press(self, desktop, window_title, label):
        """The button of a window, clicked at its extents: a button pressed through the
        accessibility bus that opens a modal window would hold the bus until it closes."""
        def find():
            for frame in desktop.frames(window_title):
                for button in descendants(frame, pyatspi.ROLE_PUSH_BUTTON):
                    if button.name == label and showing(button):
                        return button
            return None
        click_at(wait_for(find, f"the button {label!r}"))

    def wait_closed(self, desktop):
        wait_for(lambda: not any(showing(f) for f in desktop.frames(PREFERENCES)), "the dialog closed")

    def test_the_general_tab_shows_the_stored_settings_and_cancel_is_the_default(self):
        cases = [
            # (preferences file, thread field, order, ticked flag boxes)
            (None, "4", "Cubic (3)", [True] * 5),
            ("[THREADS] 6\n[DEFAULTORDER] 1\n[CONSOLIDATE_OUTPUT] 0\n[AUTOTRANSFER] 0\n", "6", "Linear (1)",
             [False, True, True, False, True]),
        ]
        for preferences, threads, order, flags in cases:
            with self.subTest(preferences=preferences), Desktop("-M") as desktop:
                if preferences:
                    desktop.user_folder.mkdir(parents=True)
                    (desktop.user_folder / "calydor8.ini").write_text(preferences)
                desktop.frame_window()
                dialog = self.open_dialog(desktop)
                self.assertEqual(self.selected_tab(dialog), "General Settings")
                self.assertEqual(self.text_of(self.field(dialog, "General Settings")), threads)
                self.assertEqual(descendants(dialog, pyatspi.ROLE_COMBO_BOX)[0].name, order)
                boxes = self.boxes(dialog)
                self.assertEqual([checked(boxes[label]) for label, _ in FLAG_BOXES], flags)
                defaults = [b.name for b in descendants(dialog, pyatspi.ROLE_PUSH_BUTTON)
                            if b.getState().contains(pyatspi.STATE_IS_DEFAULT)]
                self.assertEqual(defaults, ["Cancel"])
                self.press(desktop, PREFERENCES, "Cancel")
                self.wait_closed(desktop)
                exit_by_menu(desktop)
                self.assertEqual(desktop.wait(), 0)
                # The boxes showed the flags the program writes back.
                written = desktop.preferences()
                self.assertEqual([chapter(written, keyword) for _, keyword in FLAG_BOXES],
                                 [str(int(flag)) for flag in flags])

    def test_the_thread_field_on_apply_and_close(self):
        cases = [
            # (text typed or None, Apply pressed, THREADS in the file after, Close asks)
            (None, False, None, False),
            ("7", False, None, True),       # answered No: nothing is applied
            ("4x", True, "4", False),       # Apply keeps 4; its leading digits are no change
            ("30", True, "24", True),
            ("0", True, "1", True),
            ("abc", True, "1", True),
        ]
        with Desktop("-M") as desktop:
            desktop.frame_window()
            stored = "4"
            for typed, apply, threads, asks in cases:
                with self.subTest(typed=typed, apply=apply):
                    dialog = self.open_dialog(desktop)
                    self.assertEqual(self.text_of(self.field(dialog, "General Settings")), stored)
                    if typed is not None:
                        self.type_threads(dialog, typed)
                    if apply:
                        self.press(desktop, PREFERENCES, "Apply")
                        wait_for(lambda: chapter(desktop.preferences(), "THREADS") == threads, f"THREADS {threads}")
                        self.assertTrue(showing(dialog))
                    self.press(desktop, PREFERENCES, "Close")
                    if asks:
                        self.assertIn(UNSAVED_QUESTION, desktop.message_text("Calydor"))
                        self.press(desktop, "Calydor", "NO")
                    self.wait_closed(desktop)
                    self.assertEqual(visible_windows("^Calydor$"), [])
                    self.assertEqual(chapter(desktop.preferences(), "THREADS"), threads)
                    stored = threads or stored

    def test_the_remembered_tab(self):
        with Desktop("-M") as desktop:
            desktop.frame_window()
            dialog = self.open_dialog(desktop)
            self.show_tab(dialog, "Font Settings")
            self.press(desktop, PREFERENCES, "Close")
            self.wait_closed(desktop)
            dialog = self.open_dialog(desktop)
            self.assertEqual(self.selected_tab(dialog), "Font Settings")
            self.show_tab(dialog, "General Settings")
            self.press(desktop, PREFERENCES, "Cancel")
            self.wait_closed(desktop)
            dialog = self.open_dialog(desktop)
            self.assertEqual(self.selected_tab(dialog), "Font Settings")

    def test_clearing_the_custom_colours_restyles_the_open_editor_at_once(self):
        custom_keyword, default_keyword = (0, 128, 255), (205, 0, 0)
        folder = script_folder({"plate.pde": "TITLE 'plate'\n"})
        home = folder / "home"
        (home / "Calydor8user").mkdir(parents=True)
        (home / "Calydor8user" / "calydor8.ini").write_text(
            "[EDITCOLORS]\n 0 0 0\n 0 128 255\n 0 0 205\n 0 100 0\n 191 191 191\n")
        with Desktop("-M", "plate.pde", cwd=folder, home=home) as desktop:
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab")
            wait_for(lambda: editor_top_rows(desktop, custom_keyword), "the keyword in the stored colour")
            self.assertEqual(editor_top_rows(desktop, default_keyword), [])
            dialog = self.open_dialog(desktop)
            self.show_tab(dialog, "Font Settings")
            self.assertTrue(checked(self.boxes(dialog)[COLOUR_BOX]))
            self.toggle(dialog, COLOUR_BOX)
            self.press(desktop, PREFERENCES, "Apply")
            wait_for(lambda: "[EDITCOLORS]" not in desktop.preferences(), "EDITCOLORS gone from the file")
            wait_for(lambda: editor_top_rows(desktop, default_keyword), "the keyword in red3")
            self.assertEqual(editor_top_rows(desktop, custom_keyword), [])
            self.assertTrue(showing(dialog))

    def test_a_chosen_font_is_applied_stored_and_used_by_the_next_start(self):
        keyword = (205, 0, 0)
        folder = script_folder({"plate.pde": "TITLE 'plate'\n"})
        home = folder / "home"
        with Desktop("-M", "plate.pde", cwd=folder, home=home) as desktop:
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab")
            plain_height = text_height(wait_for(lambda: editor_top_rows(desktop, keyword), "the keyword"))
            dialog = self.open_dialog(desktop, "Edit", "Font")
            self.assertEqual(self.selected_tab(dialog), "Font Settings")
            description = self.field(dialog, "Font Settings")
            system_font = self.text_of(description)
            self.assertRegex(system_font, r"^\S.* 10$")
            # Ticking the box asks for a font at once; Cancel there keeps the box and the font.
            self.toggle(dialog, FONT_BOX)
            wait_for(lambda: desktop.frames("Select a new Editor Font"), "the chooser")
            self.press(desktop, "Select a new Editor Font", "Cancel")
            wait_for(lambda: not desktop.frames("Select a new Editor Font"), "the chooser closed")
            self.assertTrue(checked(self.boxes(dialog)[FONT_BOX]))
            self.assertEqual(self.text_of(description), system_font)
            # "Set" and a face and size chosen in the toolkit's chooser.
            font_set = next(b for b in descendants(self.tab(dialog, "Font Settings"), pyatspi.ROLE_PUSH_BUTTON)
                            if b.name == "Set")
            click_at(font_set)
            chooser = wait_for(lambda: next(iter(desktop.frames("Select a new Editor Font")), None), "the chooser")
            self.choose_font(chooser, "DejaVu Serif Bold", 16)
            self.press(desktop, "Select a new Editor Font", "Select")
            wait_for(lambda: self.text_of(description) == "DejaVu Serif Bold 16", "the new description")
            self.press(desktop, PREFERENCES, "Apply")
            wait_for(lambda: chapter(desktop.preferences(), "EDITFONT") == '16 700 0 "DejaVu Serif"', "EDITFONT")
            wait_for(lambda: text_height(editor_top_rows(desktop, keyword)) > plain_height, "the larger font")
            large_height = text_height(editor_top_rows(desktop, keyword))
            self.press(desktop, PREFERENCES, "Close")
            self.wait_closed(desktop)
            exit_by_menu(desktop)
            self.assertEqual(desktop.wait(), 0)
        stored = home / "Calydor8user" / "calydor8.ini"
        self.assertEqual(chapter(stored.read_text(), "EDITFONT"), '16 700 0 "DejaVu Serif"')

        # The batch program reads the file and writes it back as it was.
        written, inode = stored.read_bytes(), stored.stat().st_ino
        subprocess.run([str(BATCH_PROGRAM), "absent.pde"], cwd=folder, env=dict(os.environ, HOME=str(home)),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
        self.assertNotEqual(stored.stat().st_ino, inode)
        self.assertEqual(stored.read_bytes(), written)

        # The next start uses the font; a new run opens on "General Settings"; clearing the
        # box brings the 10-point system font back into the description, the file and the editor.
        with Desktop("-M", "plate.pde", cwd=folder, home=home) as desktop:
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab")
            wait_for(lambda: text_height(editor_top_rows(desktop, keyword)) == large_height, "the stored font")
            dialog = self.open_dialog(desktop)
            self.assertEqual(self.selected_tab(dialog), "General Settings")
            self.show_tab(dialog, "Font Settings")
            description = self.field(dialog, "Font Settings")
            self.assertEqual(self.text_of(description), "DejaVu Serif Bold 16")
            self.toggle(dialog, FONT_BOX)
            self.assertEqual(self.text_of(description), system_font)
            self.press(desktop, PREFERENCES, "Apply")
            wait_for(lambda: chapter(desktop.preferences(), "EDITFONT") is None, "EDITFONT gone")
            wait_for(lambda: text_height(editor_top_rows(desktop, keyword)) == plain_height, "the system font")

    @staticmethod
    def choose_font(chooser, face, size):
        """A face picked from the toolkit's font chooser by its search, and a size."""
        search = next(t for t in descendants(chooser, pyatspi.ROLE_TEXT) if t.name == "Search")
        search.queryEditableText().setTextContents(face)
        def face_cell():
            # The list refills as the search goes in: a row can go while it is read.
            try:
                for cell in descendants(chooser, pyatspi.ROLE_TABLE_CELL):
                    box = cell.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                    if cell.name == face and showing(cell) and box.x >= 0 and box.y >= 0 and box.width > 0:
                        return cell
            except Exception:
                pass
            return None
        cell = wait_for(face_cell, f"the face {face!r} in the list")
        for _ in range(4):
            click_at(cell)
            try:
                wait_for(lambda: cell.getState().contains(pyatspi.STATE_SELECTED), "the face selected", seconds=4)
                break
            except AssertionError:
                continue
        descendants(chooser, pyatspi.ROLE_SPIN_BUTTON)[0].queryValue().currentValue = float(size)


# ---- the file commands ----

# The script that File > New Script writes, line by line.
NEW_SCRIPT_LINES = [
    "{ Fill in the following sections (removing comment marks ! if necessary),",
    "  and delete those that are unused.}",
    "TITLE 'New Problem'     { the problem identification }",
    "COORDINATES cartesian2  { coordinate system, 1D,2D,3D, etc }",
    "VARIABLES        { system variables }",
    "  u              { choose your own names }",
    "! SELECT         { method controls }",
    "! DEFINITIONS    { parameter definitions }",
    "! INITIAL VALUES",
    "EQUATIONS        { PDE's, one for each variable }",
    "  div(grad(u))=0 { one possibility }",
    "! CONSTRAINTS    { Integral constraints }",
    "BOUNDARIES       { The domain definition }",
    "  REGION 1       { For each material region }",
    "    START(0,0)   { Walk the domain boundary }",
    "    LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE",
    "! TIME 0 TO 1    { if time dependent }",
    "MONITORS         { show progress }",
    "PLOTS            { save result displays }",
    "  CONTOUR(u)",
    "END",
]


def file_chooser(desktop, title):
    """The program's shown GTK file chooser with the title."""
    def find():
        for window in children(desktop.application()):
            if window.getRole() == pyatspi.ROLE_FILE_CHOOSER and window.name == title and showing(window):
                return window
        return None
    return wait_for(find, f"the chooser {title!r}")


def editable_text(window):
    def find():
        return next((t for t in descendants(window, pyatspi.ROLE_TEXT)
                     if t.getState().contains(pyatspi.STATE_EDITABLE) and showing(t)), None)
    return wait_for(find, "an editable text")


def shown_button(desktop, label):
    """A shown push button of any of the program's windows."""
    def find():
        for window in children(desktop.application()):
            for button in descendants(window, pyatspi.ROLE_PUSH_BUTTON):
                if button.name == label and showing(button):
                    return button
        return None
    return wait_for(find, f"the button {label!r}")


def answer_chooser(desktop, title, path, button):
    """The chooser's text set to the path (the save chooser's name; the open chooser's
    location, which Ctrl+L shows), then its button pressed through its action (a click
    of the pointer at the button was not taken on this display). No path is typed: a
    chooser just mapped can lose the keys."""
    chooser = file_chooser(desktop, title)
    if button == "Open":
        box = chooser.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
        wait_for(lambda: (xdotool("key", "ctrl+l"), editable_text(chooser))[1], "the location text")
    text = editable_text(chooser)
    text.queryEditableText().setTextContents(str(path))
    wait_for(lambda: text.queryText().getText(0, -1) == str(path), "the path in the chooser")
    press = next(b for b in descendants(chooser, pyatspi.ROLE_PUSH_BUTTON) if b.name == button)
    others = {w.name for w in children(desktop.application()) if showing(w)} - {title}

    def answered():
        shown = {w.name for w in children(desktop.application()) if showing(w)}
        return title not in shown or bool(shown - others - {title})
    # The chooser takes the button only once it has read the text: pressed again while
    # it neither went nor showed another window.
    for _ in range(5):
        press.queryAction().doAction(0)
        try:
            wait_for(answered, "the chooser answered", seconds=2)
            return
        except AssertionError:
            continue
    wait_for(answered, "the chooser answered")


def box_labels(desktop, title):
    """The labels of the shown message box whose window has the title (a toolkit alert
    is named by its kind in the accessibility tree, its window by its caption)."""
    wait_for(lambda: visible_windows(f"^{re.escape(title)}$"), f"the box {title!r}")

    def find():
        for window in children(desktop.application()):
            if window.getRole() in (pyatspi.ROLE_ALERT, pyatspi.ROLE_DIALOG) and showing(window):
                labels = [label.name for label in descendants(window, pyatspi.ROLE_LABEL) if label.name]
                if labels:
                    return labels
        return None
    return wait_for(find, f"the labels of {title!r}")


def selected_tab(desktop):
    tabs = descendants(desktop.main_frame(), pyatspi.ROLE_PAGE_TAB)
    return next((t.name for t in tabs if t.getState().contains(pyatspi.STATE_SELECTED)), None)


def stored_folder(desktop):
    """DIR of the preferences file the program wrote at exit."""
    found = re.search(r'^\[DIR\] "?(.*?)"?$', desktop.preferences() or "", re.M)
    return found.group(1) if found else None


def dxf_group(code, value):
    return f"{code:3d}\n{value}\n"


def dxf_drawing(layers, entities):
    """A drawing as CAD programs write it: header, layer table, entities."""
    table = dxf_group(0, "SECTION") + dxf_group(2, "TABLES") + dxf_group(0, "TABLE") + dxf_group(2, "LAYER")
    table += dxf_group(70, len(layers) + 1) + dxf_group(0, "LAYER") + dxf_group(2, "0") + dxf_group(70, 0)
    for layer in layers:
        table += dxf_group(0, "LAYER") + dxf_group(2, layer) + dxf_group(70, 0) + dxf_group(62, 7)
    table += dxf_group(0, "ENDTAB") + dxf_group(0, "ENDSEC")
    return (dxf_group(0, "SECTION") + dxf_group(2, "HEADER") + dxf_group(9, "$ACADVER") + dxf_group(1, "AC1009")
            + dxf_group(0, "ENDSEC") + table + dxf_group(0, "SECTION") + dxf_group(2, "ENTITIES") + entities
            + dxf_group(0, "ENDSEC") + dxf_group(0, "EOF"))


def dxf_line(layer, x0, y0, x1, y1):
    return "".join(dxf_group(c, v) for c, v in ((0, "LINE"), (8, layer), (10, x0), (20, y0), (30, 0.0), (11, x1),
                                                   (21, y1), (31, 0.0)))


def dxf_text(layer, x, y, words):
    return "".join(dxf_group(c, v) for c, v in ((0, "TEXT"), (8, layer), (10, x), (20, y), (30, 0.0), (40, 0.3),
                                                   (1, words)))


# A 2 by 1 plate of four lines on layer 'plate', with the layer-0 texts of a Poisson
# problem above it and its plot below it.
PLATE_DRAWING = dxf_drawing(["plate"], dxf_text("0", 0, 9, "TITLE 'plate'") + dxf_text("0", 0, 8.5, "VARIABLES u")
                            + dxf_text("0", 0, 8, "EQUATIONS") + dxf_text("0", 0, 7.5, "div(grad(u)) + 1 = 0")
                            + dxf_line("plate", 0, 0, 2, 0) + dxf_line("plate", 2, 0, 2, 1)
                            + dxf_line("plate", 2, 1, 0, 1) + dxf_line("plate", 0, 1, 0, 0)
                            + dxf_text("plate", -0.2, 0.5, "VALUE(u) = 0") + dxf_text("0", 0, -1, "PLOTS")
                            + dxf_text("0", 0, -1.5, "CONTOUR(u)"))
# A second point without its y: the converter reports an error and writes what it read.
BROKEN_DRAWING = dxf_drawing(["A"], dxf_line("A", 0, 0, 1, 0) + dxf_group(0, "LWPOLYLINE") + dxf_group(8, "A")
                             + dxf_group(10, 1.0) + dxf_group(30, 2.0))
# A unit cube of one object and three named groups of faces (a run of faces ends with
# the names in force, so each group names its object again), and the starter script a
# user finds beside it.
CUBE_MODEL = ("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n"
              "o Box\ng top\nf 5 6 7 8\no Box\ng bottom\nf 1 4 3 2\n"
              "o Box\ng sides\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n")
CUBE_SCRIPT = ("Title \"Import OBJ mesh 'cube.obj'\"\n\n"
               "Coordinates Cartesian3\n\n"
               "Variables U\n\n"
               "Materials\n  'Box' : k = 1\n  'Default' : k = 0.1\n\n"
               "Boundary Conditions\n  'top' : value(u) = 1\n  'bottom' : value(u) = 2\n  'sides' : value(u) = 3\n"
               "  'Default' : nobc(u)\n\n"
               "Equations\n  u: div(k*grad(u))=0\n\n"
               "Boundaries\n  Import OBJ 'cube.obj'\n\n"
               "Plots\n  grid(x,y,z)\n  contour(u) on x=0\n\n"
               "End\n")


def batch_program():
    return pathlib.Path(os.environ["CALYDOR8_PROGRAM"]).parents[1] / "batch" / "Calydor8n"


def close_and_parse(desktop, folder, script):
    """Closes the tab in front, then parses its script with the batch program (-P)."""
    desktop.choose("alt+f", "File", "Close", "c")
    wait_for(lambda: tab_names(desktop) == [], "the tab closed")
    return subprocess.run([str(batch_program()), "-P", script], cwd=folder, stdin=subprocess.DEVNULL,
                          capture_output=True, text=True, env=dict(os.environ, HOME=str(desktop.home)))


def answer_merge_distance(desktop):
    """The number entry of the merge distance, taken as suggested."""
    desktop.press_button(wait_for(lambda: visible_windows("^Input$"), "the merge distance")[0])


def choose_import(desktop, label, key):
    """File > Import > label, through the mnemonics: the item's key once it is shown."""
    desktop.choose("alt+f", "File", "Import", "i")

    def item():
        for window in children(desktop.application()):
            for entry in descendants(window, pyatspi.ROLE_MENU_ITEM):
                if entry.name == label and showing(entry):
                    return entry
        return None
    wait_for(item, f"the item {label!r}")
    xdotool("key", key)


def chooser_filter(desktop):
    """The filter the open chooser shows."""
    chooser = file_chooser(desktop, "Choose a file")
    return wait_for(lambda: next((c.name for c in descendants(chooser, pyatspi.ROLE_COMBO_BOX) if showing(c)), None),
                    "the chooser's filter")


def open_by_chooser(desktop, path):
    """File > Open File with the path chosen."""
    desktop.choose("alt+f", "File", "Open File", "o")
    answer_chooser(desktop, "Choose a file", path, "Open")


def type_in_front(desktop, text):
    """Text typed at the end of the editor of the tab in front."""
    pane = wait_for(lambda: next((p for p in descendants(desktop.main_frame(), pyatspi.ROLE_SCROLL_PANE)
                                  if showing(p)), None), "the editor in front")
    box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
    xdotool("key", "ctrl+End")
    for key in text:
        xdotool("key", key)


class FileCommands(unittest.TestCase):
    def test_new_script_writes_the_template_and_opens_it_and_an_unwritable_name_is_an_error(self):
        folder = script_folder({})
        (folder / "jobs").mkdir()
        (folder / "jobs" / "lost.pde").write_text("old")
        with Desktop("-M", cwd=folder) as desktop:
            desktop.frame_window()
            desktop.choose("alt+f", "File", "New Script", "n")
            answer_chooser(desktop, "Create New File", folder / "jobs" / "lost.pde", "Save")
            # While the chooser asks whether to replace the file, its folder becomes a
            # plain file: the creation then fails for every user.
            replace = shown_button(desktop, "Replace")
            (folder / "jobs").rename(folder / "moved")
            (folder / "jobs").write_text("not a folder")
            replace.queryAction().doAction(0)
            self.assertEqual(box_labels(desktop, "File Creation Failed."), ["Error"])
            desktop.press_button(visible_windows(r"^File Creation Failed\.$")[0])
            self.assertEqual(tab_names(desktop), [])
            self.assertEqual((folder / "moved" / "lost.pde").read_text(), "old")

            desktop.keys_until(["ctrl+n"], lambda: file_chooser(desktop, "Create New File"), "the chooser")
            answer_chooser(desktop, "Create New File", folder / "fresh.pde", "Save")
            wait_for(lambda: tab_names(desktop) == ["fresh"], "the tab fresh")
            self.assertEqual((folder / "fresh.pde").read_text(), "".join(line + "\n" for line in NEW_SCRIPT_LINES))
            exit_by_menu(desktop)
            self.assertEqual(desktop.wait(), 0)
            self.assertEqual(stored_folder(desktop), f"{folder}/")


    def test_open_gives_a_tab_per_file_in_order_and_a_file_open_again_only_comes_to_the_front(self):
        folder = script_folder({"one.pde": "TITLE 'one'\n", "two.pde": "TITLE 'two'\n",
                                "three.pde": "TITLE 'three'\n", "notes.txt": "n\n", "cube.obj": "o Box\n"})
        with Desktop("-M", cwd=folder) as desktop:
            desktop.frame_window()
            for count, name in enumerate(("one.pde", "two.pde", "three.pde"), 1):
                open_by_chooser(desktop, folder / name)
                wait_for(lambda: len(tab_names(desktop)) == count, f"tab {count}")
            self.assertEqual(tab_names(desktop), ["one", "two", "three"])
            open_by_chooser(desktop, folder / "two.pde")
            wait_for(lambda: selected_tab(desktop) == "two", "the tab two in front")
            self.assertEqual(tab_names(desktop), ["one", "two", "three"])
            open_by_chooser(desktop, folder / "notes.txt")
            wait_for(lambda: tab_names(desktop)[-1:] == ["notes.txt"], "the tab notes.txt")
            self.assertEqual(wait_for(lambda: mask_shown(desktop) == 0x1D0 and 0x1D0, "mask 0x1D0"), 0x1D0)
            # The mode chooses the filter only: a model chosen in the script filter
            # gets its starter script.
            open_by_chooser(desktop, folder / "cube.obj")
            wait_for(lambda: tab_names(desktop)[-1:] == ["cube"], "the tab cube")
            self.assertIn("Import OBJ 'cube.obj'", (folder / "cube.pde").read_text())

    def test_save_as_moves_the_text_to_a_new_job_and_save_copy_as_changes_nothing_else(self):
        folder = script_folder({"a.pde": "TITLE 'a'\n", "notes.txt": "n\n"})
        other = folder / "other"
        other.mkdir()
        (folder / "jobs").mkdir()
        (folder / "jobs" / "kept.txt").write_text("kept")
        with Desktop("-M", "a.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["a"], "the tab a")
            type_in_front(desktop, "x")
            desktop.choose("alt+f", "File", "Save As", "a")
            answer_chooser(desktop, "Save to what File?", other / "b.pde", "Save")
            wait_for(lambda: visible_windows("^Calydor$"), "the old job's question")
            self.assertIn("a has been modified.\nDo you want to save the changes?", desktop.message_text("Calydor"))
            ScriptTabs.press_named_button(desktop, "Calydor", "No")
            wait_for(lambda: tab_names(desktop) == ["b"], "the old tab closed")
            self.assertEqual((other / "b.pde").read_text(), "TITLE 'a'\nx")
            self.assertEqual((folder / "a.pde").read_text(), "TITLE 'a'\n")

            # An editor-only job stays beside its new one.
            open_by_chooser(desktop, folder / "notes.txt")
            wait_for(lambda: tab_names(desktop) == ["b", "notes.txt"], "the tab notes.txt")
            type_in_front(desktop, "y")
            desktop.choose("alt+f", "File", "Save As", "a")
            answer_chooser(desktop, "Save to what File?", other / "notes2.txt", "Save")
            wait_for(lambda: tab_names(desktop) == ["b", "notes.txt", "notes2.txt"], "the tab notes2.txt")
            self.assertEqual((other / "notes2.txt").read_text(), "n\ny")

            # A copy opens nothing and leaves the job's text changed and DIR as it was.
            type_in_front(desktop, "z")
            desktop.choose("alt+f", "File", "Save Copy As", "y")
            answer_chooser(desktop, "Save to what File?", folder / "copy.txt", "Save")
            wait_for(lambda: (folder / "copy.txt").exists(), "the copy")
            self.assertEqual((folder / "copy.txt").read_text(), "n\nyz")
            self.assertEqual(tab_names(desktop), ["b", "notes.txt", "notes2.txt"])
            # A copy that cannot be written: the folder becomes a plain file while the
            # chooser asks whether to replace the file in it.
            desktop.choose("alt+f", "File", "Save Copy As", "y")
            answer_chooser(desktop, "Save to what File?", folder / "jobs" / "kept.txt", "Save")
            replace = shown_button(desktop, "Replace")
            (folder / "jobs").rename(folder / "moved")
            (folder / "jobs").write_text("not a folder")
            replace.queryAction().doAction(0)
            self.assertEqual(box_labels(desktop, "Error"), ["Calydor was unable to write the file."])
            desktop.press_button(visible_windows("^Error$")[0])
            self.assertEqual((folder / "moved" / "kept.txt").read_text(), "kept")

            exit_by_menu(desktop)
            wait_for(lambda: visible_windows("^Calydor$"), "the question for the changed copy's job")
            self.assertIn(f"{other}/notes2.txt has been modified.\nDo you want to save the changes?",
                          desktop.message_text("Calydor"))
            ScriptTabs.press_named_button(desktop, "Calydor", "No")
            self.assertEqual(desktop.wait(), 0)
            self.assertEqual(stored_folder(desktop), f"{other}/")

    def test_no_command_writes_a_file_that_another_tab_holds(self):
        folder = script_folder({"a.pde": "TITLE 'a'\n", "b.pde": "TITLE 'b'\n"})
        with Desktop("-M", "b.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["b"], "the tab b")
            type_in_front(desktop, "y")
            open_by_chooser(desktop, folder / "a.pde")
            wait_for(lambda: tab_names(desktop) == ["b", "a"], "the tab a")
            for menu_key, title in (("a", "Save to what File?"), ("n", "Create New File")):
                with self.subTest(command=title):
                    desktop.choose("alt+f", "File", "Save As" if menu_key == "a" else "New Script", menu_key)
                    answer_chooser(desktop, title, folder / "b.pde", "Save")
                    shown_button(desktop, "Replace").queryAction().doAction(0)
                    wait_for(lambda: visible_windows("^Calydor$"), "the refusal")
                    self.assertEqual(desktop.message_text("Calydor"), [f"{folder}/b.pde is open in tab b."])
                    desktop.press_button(visible_windows("^Calydor$")[0])
                    self.assertEqual((folder / "b.pde").read_text(), "TITLE 'b'\n")
                    self.assertEqual(tab_names(desktop), ["b", "a"])
            # b's editor still holds its change: closing it asks.
            tab = descendants(desktop.main_frame(), pyatspi.ROLE_PAGE_TAB)[0].queryComponent()
            box = tab.getExtents(pyatspi.DESKTOP_COORDS)
            xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
            xdotool("click", "1")
            wait_for(lambda: selected_tab(desktop) == "b", "the tab b in front")
            desktop.choose("alt+f", "File", "Close", "c")
            wait_for(lambda: visible_windows("^Calydor$"), "the question")
            self.assertIn("b has been modified.\nDo you want to save the changes?", desktop.message_text("Calydor"))
            desktop.press_button(visible_windows("^Calydor$")[0], key="Escape")
            # Save As of b onto its own file is a plain save: no second tab on the file.
            desktop.choose("alt+f", "File", "Save As", "a")
            answer_chooser(desktop, "Save to what File?", folder / "b.pde", "Save")
            shown_button(desktop, "Replace").queryAction().doAction(0)
            wait_for(lambda: (folder / "b.pde").read_text() == "TITLE 'b'\ny", "b saved")
            self.assertEqual(tab_names(desktop), ["b", "a"])


    def test_import_dxf_writes_the_script_beside_the_drawing_and_opens_it(self):
        folder = script_folder({"plate.dxf": PLATE_DRAWING, "broken.dxf": BROKEN_DRAWING})
        with Desktop("-M", cwd=folder) as desktop:
            desktop.frame_window()
            # Each import puts its own kind first in the chooser's filter.
            choose_import(desktop, "OBJ 3d", "o")
            self.assertEqual(chooser_filter(desktop), "OBJ(*.obj)")
            shown_button(desktop, "Cancel").queryAction().doAction(0)
            wait_for(lambda: not visible_windows("^Choose a file$"), "the chooser closed")
            choose_import(desktop, "DXF 2d", "d")
            self.assertEqual(chooser_filter(desktop), "DXF(*.dxf)")
            answer_chooser(desktop, "Choose a file", folder / "plate.dxf", "Open")
            answer_merge_distance(desktop)
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab plate")
            log = (desktop.user_folder / "Calydor8_debug.txt").read_text()
            self.assertIn(f"DXF File {folder}/plate.dxfPATH=<{folder}/> PDENAME=<plate> EXT=<.dxf>", log)

            # The batch program parses the script once its job has closed; with the
            # script there, the question comes first.
            parsed = close_and_parse(desktop, folder, "plate.pde")
            self.assertEqual(parsed.returncode, 0, parsed.stdout)
            script = (folder / "plate.pde").read_bytes()
            choose_import(desktop, "DXF 2d", "d")
            answer_chooser(desktop, "Choose a file", folder / "plate.dxf", "Open")
            wait_for(lambda: visible_windows("^Calydor$"), "the question")
            self.assertEqual(desktop.message_text("Calydor"), ["Target PDE file exists.  Overwrite?"])
            ScriptTabs.press_named_button(desktop, "Calydor", "NO")
            wait_for(lambda: not visible_windows("^Calydor$"), "the question answered")
            self.assertEqual(tab_names(desktop), [])
            self.assertEqual((folder / "plate.pde").read_bytes(), script)

            # A drawing the converter reports errors for: its script opens all the same.
            open_by_chooser(desktop, folder / "broken.dxf")
            desktop.press_button(wait_for(lambda: visible_windows("^DXF ERROR$"), "the converter's warning")[0])
            answer_merge_distance(desktop)
            wait_for(lambda: visible_windows("^Calydor$"), "the failure")
            self.assertEqual(desktop.message_text("Calydor"), ["DXF Conversion Failed!"])
            desktop.press_button(visible_windows("^Calydor$")[0])
            wait_for(lambda: tab_names(desktop) == ["broken"], "the tab broken")

    def test_import_obj_writes_the_starter_script_beside_the_model_and_opens_it(self):
        folder = script_folder({"cube.obj": CUBE_MODEL, "unnamed.obj": "v 0 0 0\ng\n"})
        (folder / "jobs").mkdir()
        (folder / "jobs" / "lost.obj").write_text(CUBE_MODEL)
        (folder / "jobs" / "lost.pde").write_text("TITLE 'lost'\n")
        with Desktop("-M", cwd=folder) as desktop:
            desktop.frame_window()
            choose_import(desktop, "OBJ 3d", "o")
            answer_chooser(desktop, "Choose a file", folder / "cube.obj", "Open")
            wait_for(lambda: tab_names(desktop) == ["cube"], "the tab cube")
            self.assertEqual((folder / "cube.pde").read_text(), CUBE_SCRIPT)
            log = (desktop.user_folder / "Calydor8_debug.txt").read_text()
            self.assertIn(f"OBJ File {folder}/cube.objPATH=<{folder}/> PDENAME=<cube> EXT=<.obj>", log)
            # The batch program parses the starter script, which reads the model.
            parsed = close_and_parse(desktop, folder, "cube.pde")
            self.assertEqual(parsed.returncode, 0, parsed.stdout)
            self.assertNotIn("Error reading OBJ file", parsed.stdout)

            # A model whose names cannot be read (a group line without its name).
            choose_import(desktop, "OBJ 3d", "o")
            answer_chooser(desktop, "Choose a file", folder / "unnamed.obj", "Open")
            self.assertEqual(desktop.message_text("Calydor"), ["Open file failed!"])
            desktop.press_button(visible_windows("^Calydor$")[0])
            self.assertFalse((folder / "unnamed.pde").exists())
            self.assertEqual(tab_names(desktop), [])

            # A script that cannot be written: while the overwrite question waits, the
            # model's folder becomes a plain file.
            choose_import(desktop, "OBJ 3d", "o")
            answer_chooser(desktop, "Choose a file", folder / "jobs" / "lost.obj", "Open")
            self.assertEqual(desktop.message_text("Calydor"), ["Target PDE file exists.  Overwrite?"])
            (folder / "jobs").rename(folder / "moved")
            (folder / "jobs").write_text("not a folder")
            ScriptTabs.press_named_button(desktop, "Calydor", "YES")
            wait_for(lambda: desktop.message_text("Calydor") == ["Automatic OBJ script generator failed!"],
                     "the generator's failure")
            desktop.press_button(visible_windows("^Calydor$")[0])
            self.assertEqual(tab_names(desktop), [])
            self.assertEqual((folder / "moved" / "lost.pde").read_text(), "TITLE 'lost'\n")

    def test_a_drawing_or_model_named_at_start_up_or_chosen_in_open_recent_converts_as_dropped(self):
        cases = [
            # (switches and name, files, the tab, a text of the script)
            (["-D", "plate"], {"plate.dxf": PLATE_DRAWING}, "plate", "REGION 1 'plate'"),
            (["cube.obj"], {"cube.obj": CUBE_MODEL}, "cube", "Import OBJ 'cube.obj'"),
        ]
        for arguments, files, tab, text in cases:
            folder = script_folder(files)
            with self.subTest(arguments=arguments), Desktop("-M", *arguments, cwd=folder) as desktop:
                if tab == "plate":
                    answer_merge_distance(desktop)
                wait_for(lambda: tab_names(desktop) == [tab], f"the tab {tab}")
                self.assertIn(text, (folder / f"{tab}.pde").read_text())
        other = script_folder({"part.dxf": PLATE_DRAWING})
        home = other / "home"
        (home / "Calydor8user").mkdir(parents=True)
        (home / "Calydor8user" / "calydor8.ini").write_text(f'[RECENTFILES] 1\n"{other}/part.dxf"\n')
        with Desktop("-M", home=home, cwd=other) as desktop:
            desktop.frame_window()
            desktop.choose("alt+f", "File", "Open Recent", "r")

            def entry():
                for window in children(desktop.application()):
                    for item in descendants(window, pyatspi.ROLE_MENU_ITEM):
                        if item.name == f"{other}/part.dxf" and showing(item):
                            return item
                return None
            wait_for(entry, "the recent drawing").queryAction().doAction(0)
            answer_merge_distance(desktop)
            wait_for(lambda: tab_names(desktop) == ["part"], "the tab part")
            self.assertIn("REGION 1 'plate'", (other / "part.pde").read_text())


DISK = (pathlib.Path(__file__).resolve().parents[2] / "examples" / "disk_cooling.pde").read_text()
# The same disk cooled for longer, so that a run is still going when its menu opens.
LONG_DISK = DISK.replace("TIME 0 TO 5\n", "TIME 0 TO 200\n")
TWO_REGIONS = ("TITLE 'two'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nBOUNDARIES\n"
               "  REGION 'outer'\n    START(0,0) VALUE(u) = 0 LINE TO (2,0) TO (2,1) TO (0,1) TO CLOSE\n"
               "  REGION 'inner'\n    START(0.5,0.25) LINE TO (1,0.25) TO (1,0.75) TO (0.5,0.75) TO CLOSE\nEND\n")
YELLOW = (255, 255, 0)
RED = (255, 0, 0)


def screen_colours(box):
    """[(x, y, colour)] of the screen inside an accessibility extents box."""
    data = subprocess.run(["import", "-window", "root", "-crop", f"{box.width}x{box.height}+{box.x}+{box.y}",
                           "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
    return [((i // 3) % box.width, (i // 3) // box.width, (data[i], data[i + 1], data[i + 2]))
            for i in range(0, len(data) - 2, 3)]


class Box:
    def __init__(self, x, y, width, height):
        self.x, self.y, self.width, self.height = x, y, width, height


def tab_has(desktop, colour):
    """Whether the first tab shows the colour: its extents cover the label, and its
    image lies left of them within a tab's height."""
    tab = descendants(desktop.main_frame(), pyatspi.ROLE_PAGE_TAB)[0]
    box = tab.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    image = Box(max(box.x - box.height, 0), box.y, box.width + box.height, box.height)
    return any(c == colour for _, _, c in screen_colours(image))


def job_log(folder, name):
    path = folder / f"{name}_output" / f"{name}_log.txt"
    return path.read_text(errors="replace") if path.exists() else ""


def job_debug(folder, name):
    path = folder / f"{name}_output" / f"{name}_debug.txt"
    return path.read_text(errors="replace") if path.exists() else ""


def wait_mask(desktop, mask, seconds=20):
    return wait_for(lambda: mask_shown(desktop) == mask and mask, f"mask {mask:#x}", seconds=seconds)


def open_menu(desktop, title):
    """The menu bar's menu opened by a click on its title; {label: item}."""
    bar = wait_for(lambda: next(iter(descendants(desktop.main_frame(), pyatspi.ROLE_MENU_BAR)), None), "the bar")
    menu = next(m for m in children(bar) if m.name == title)
    box = menu.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    items = {item.name: item for item in children(menu)}
    first = next(iter(items.values()))

    def opened():
        extents = first.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.width > 0 and extents.y > box.y and showing(first)
    for _ in range(4):
        xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
        xdotool("click", 1)
        try:
            wait_for(opened, f"the menu {title!r} open", seconds=4)
            return items
        except AssertionError:
            continue
    wait_for(opened, f"the menu {title!r} open")
    return items


def click_item(item):
    box = item.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
    xdotool("click", 1)


def dialog_button(desktop, title, label):
    """The button of the visible dialog with the title, pressed through its action."""
    ScriptTabs.press_named_button(desktop, title, label)


class ScriptRuns(unittest.TestCase):
    def test_run_script_shows_the_running_plot_page_and_after_the_run_the_idle_one(self):
        folder = script_folder({"disk_cooling.pde": DISK})
        with Desktop("-M", "disk_cooling.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["disk_cooling"], "the tab")
            self.assertFalse(tab_has(desktop, YELLOW))
            desktop.keys_until(["ctrl+r"], lambda: mask_shown(desktop) == 0x186, "the running plot page")
            wait_for(lambda: tab_has(desktop, YELLOW), "the bolt on the tab")
            wait_for(lambda: "--DONE--" in job_log(folder, "disk_cooling"), "the end of the run", seconds=120)
            wait_mask(desktop, 0x185)
            wait_for(lambda: not tab_has(desktop, YELLOW), "the pencil sheet back")
            self.assertEqual(visible_windows("^Error$"), [])

    def test_unsaved_edits_are_saved_before_the_run_and_a_failed_save_starts_nothing(self):
        folder = script_folder({})
        (folder / "jobs").mkdir()
        (folder / "jobs" / "disk_cooling.pde").write_text(DISK)
        with Desktop("-M", "jobs/disk_cooling.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["disk_cooling"], "the tab")
            ScriptTabs.type_at_end(desktop, "!x\n")
            desktop.keys_until(["ctrl+r"], lambda: job_log(folder / "jobs", "disk_cooling"), "the run started")
            wait_for(lambda: "--DONE--" in job_log(folder / "jobs", "disk_cooling"), "the run", seconds=120)
            self.assertEqual((folder / "jobs" / "disk_cooling.pde").read_text(), DISK + "!x\n")
            wait_mask(desktop, 0x185)
            desktop.keys_until(["ctrl+e"], lambda: mask_shown(desktop) == 0x1D9, "the editor")
            ScriptTabs.type_at_end(desktop, "y")
            # A plain file where the script's folder was fails for every user.
            (folder / "jobs").rename(folder / "moved")
            (folder / "jobs").write_text("not a folder")
            desktop.keys_until(["ctrl+r"], lambda: visible_windows("^Error$"), "the error")
            self.assertIn("Calydor was not able to automatically save the script file.\nRun aborted.Please save "
                          "the script to a new name.", ScriptTabs.alert_texts(desktop) + desktop.message_text("Error"))
            desktop.press_button(visible_windows("^Error$")[0])
            self.assertEqual(mask_shown(desktop), 0x1D9)
            self.assertEqual(job_log(folder / "moved", "disk_cooling").count("--DONE--"), 1)

    def test_a_parse_error_selects_its_text_in_red_and_leaves_the_job_idle(self):
        script = ("TITLE 'bad'\nVARIABLES u\nEQUATIONS\n  bogus + div(grad(u)) = 0\nBOUNDARIES\n  REGION 1\n"
                  "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO CLOSE\nEND\n")
        folder = script_folder({"bad.pde": script})
        with Desktop("-M", "bad.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["bad"], "the tab")
            pane = descendants(desktop.main_frame(), pyatspi.ROLE_SCROLL_PANE)[0]

            def red():
                box = pane.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                return [(x, y) for x, y, c in screen_colours(box) if c == RED]
            self.assertEqual(red(), [])
            desktop.keys_until(["ctrl+r"], lambda: visible_windows("^Error$"), "the error")
            self.assertIn("Undefined Name: BOGUS\n\n\n(see highlighted item)", desktop.message_text("Error"))
            self.assertIn("***** Line 4 ERROR: Undefined Name: BOGUS", job_log(folder, "bad"))
            # The five characters of line 4 lie on a red background: a band of one line's
            # height, below the first three lines.
            rows = sorted({y for _, y in red()})
            self.assertTrue(rows, "no red behind the selection")
            line_height = rows[-1] - rows[0] + 1
            self.assertGreaterEqual(rows[0], 3 * line_height - 2)
            desktop.press_button(visible_windows("^Error$")[0])
            wait_mask(desktop, 0x1D9)

    def test_the_stop_menu_of_a_time_run_and_stop_now(self):
        folder = script_folder({"disk_cooling.pde": LONG_DISK})
        with Desktop("-M", "disk_cooling.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["disk_cooling"], "the tab")
            desktop.keys_until(["ctrl+r"], lambda: mask_shown(desktop) == 0x186, "the running plot page")
            items = open_menu(desktop, "Stop")
            states = wait_for(lambda: (lambda s: s if s["Stop Now!"] else None)(
                {label: sensitive_of(item) for label, item in items.items()}), "the items' states")
            self.assertEqual(states, {"Stop Now!": True, "Stop Solver": True, "Finish Modes": False,
                                      "Finish Iteration": True, "Finish Grid": False, "Finish Stage": False,
                                      "Finish Timestep": True, "Pause": True, "Stop Batch": False})
            click_item(items["Stop Now!"])
            self.assertIn("Halt disk_cooling?", desktop.message_text("Interrupt"))
            dialog_button(desktop, "Interrupt", "YES")
            acknowledge_stop(desktop)
            wait_for(lambda: " User Interrupt" in job_log(folder, "disk_cooling"), "the interrupt")
            wait_mask(desktop, 0x1D9)
            self.assertNotIn("--DONE--", job_log(folder, "disk_cooling"))

    def test_finish_timestep_stops_the_run_without_a_question(self):
        folder = script_folder({"disk_cooling.pde": LONG_DISK})
        with Desktop("-M", "disk_cooling.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["disk_cooling"], "the tab")
            desktop.keys_until(["ctrl+r"], lambda: mask_shown(desktop) == 0x186, "the running plot page")
            items = open_menu(desktop, "Stop")
            wait_for(lambda: sensitive_of(items["Finish Timestep"]), "Finish Timestep sensitive")
            click_item(items["Finish Timestep"])
            wait_for(lambda: " User Interrupt" in job_log(folder, "disk_cooling"), "the run stopped", seconds=60)
            wait_mask(desktop, 0x185)
            self.assertEqual(visible_windows("^Interrupt$"), [])

    def test_pause_then_continue_runs_on_and_pause_then_edit_stops(self):
        question = "Pause:  disk_cooling\n\nDo you want to Continue running\nor stop and return to the Editor?"
        for answer in ("Continue", "Edit"):
            folder = script_folder({"disk_cooling.pde": LONG_DISK})
            with self.subTest(answer=answer), Desktop("-M", "disk_cooling.pde", cwd=folder) as desktop:
                wait_for(lambda: tab_names(desktop) == ["disk_cooling"], "the tab")
                desktop.keys_until(["ctrl+r"], lambda: mask_shown(desktop) == 0x186, "the running plot page")
                items = open_menu(desktop, "Stop")
                wait_for(lambda: sensitive_of(items["Pause"]), "Pause sensitive")
                click_item(items["Pause"])
                self.assertIn(question, desktop.message_text("Pause"))
                dialog_button(desktop, "Pause", answer)
                if answer == "Continue":
                    wait_for(lambda: "--DONE--" in job_log(folder, "disk_cooling"), "the end", seconds=180)
                else:
                    acknowledge_stop(desktop)
                    wait_mask(desktop, 0x1D9)
                    self.assertNotIn("--DONE--", job_log(folder, "disk_cooling"))

    def test_ask_user_shows_its_prompt_and_value_and_the_run_takes_the_typed_number(self):
        script = ("TITLE 'asked'\nVARIABLES u\nDEFINITIONS\n  k = ASK USER('k', 2)\nEQUATIONS\n"
                  "  div(grad(u)) + k = 0\nBOUNDARIES\n  REGION 1\n"
                  "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                  "PLOTS\n  SUMMARY PRINT REPORT(k) AS \"k\"\nEND\n")
        folder = script_folder({"asked.pde": script})
        with Desktop("-M", "asked.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["asked"], "the tab")
            desktop.keys_until(["ctrl+r"], lambda: desktop.frames("Enter a numeric value"), "the number entry")
            entry = wait_for(lambda: next(iter(descendants(desktop.frames("Enter a numeric value")[0],
                                                           pyatspi.ROLE_TEXT)), None), "the entry's text")
            self.assertEqual(entry.queryText().getText(0, -1), "2")
            self.assertIn("k", desktop.message_text("Enter a numeric value"))
            box = entry.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
            xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
            xdotool("key", "ctrl+a", "5", "Return")
            wait_for(lambda: "--DONE--" in job_log(folder, "asked"), "the end of the run", seconds=120)
            self.assertEqual(visible_windows("^Error$"), [])
            self.assertIn(" k=  5.000000", (folder / "asked_output" / "asked.p01").read_text())

    def test_switches_r_and_x_run_close_and_exit_without_a_question(self):
        folder = script_folder({"square_plate.pde": PLATE})
        with Desktop("-R", "-X", "-M", "square_plate.pde", cwd=folder) as desktop:
            self.assertEqual(desktop.wait(seconds=120), 0)
            self.assertIn("--DONE--", job_log(folder, "square_plate"))
            self.assertIn("Final WMEM=", desktop.process_log())

    def test_domain_review_asks_at_each_region_and_the_run_goes_on_without_a_stored_mesh(self):
        folder = script_folder({"two.pde": TWO_REGIONS})
        with Desktop("-M", "two.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["two"], "the tab")
            # Ctrl+D with the pointer over the editor: the editor leaves the key to the menu.
            ScriptTabs.type_at_end(desktop, "")
            xdotool("key", "ctrl+d")
            asked = []
            while True:
                def next_question():
                    for frame in desktop.frames("two"):
                        texts = [label.name for label in descendants(frame, pyatspi.ROLE_LABEL)]
                        if showing(frame) and texts and (not asked or texts != asked[-1]):
                            return texts
                    return "--DONE--" in job_log(folder, "two")
                question = wait_for(next_question, "the next question or the end", seconds=120)
                if question is True:
                    break
                asked.append(question)
                dialog_button(desktop, "two", "Continue")
            regions = [texts for texts in asked if any(t.startswith("Region ") for t in texts)]
            self.assertEqual(len(regions), 2, asked)
            wait_for(lambda: "--DONE--" in job_log(folder, "two"), "the end of the run", seconds=120)
            self.assertIn("NO AUTOREAD", job_debug(folder, "two"))

    def test_exit_during_a_question_of_the_job_waits_for_its_answer_and_ends(self):
        folder = script_folder({"two.pde": TWO_REGIONS})
        with Desktop("-M", "two.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["two"], "the tab")
            desktop.choose("alt+c", "Controls", "Domain Review", "d")
            wait_for(lambda: desktop.frames("two"), "the job's question")
            exit_by_menu(desktop)
            wait_for(lambda: desktop.frames("Calydor"), "the interrupt question")
            self.assertIn("Do you want to interrupt\n two?", desktop.message_text("Calydor"))
            dialog_button(desktop, "Calydor", "YES")
            # The exit waits with the event loop running: the job's own question can
            # still be answered, and the job then closes.
            end = time.monotonic() + 60
            while desktop.process.poll() is None and time.monotonic() < end:
                if any(showing(frame) for frame in desktop.frames("two")):
                    dialog_button(desktop, "two", "Continue")
                time.sleep(0.2)
            self.assertEqual(desktop.wait(), 0)



STEADY = ("TITLE 'steady'\nVARIABLES u\nEQUATIONS\n  div(grad(u)) + 1 = 0\nBOUNDARIES\n  REGION 1\n"
          "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n")


class ScriptLists(unittest.TestCase):
    """BATCH lists: each script runs as a child job in a tab of its own."""

    def test_each_script_runs_in_its_own_tab_and_a_bad_one_does_not_stop_the_list(self):
        folder = script_folder({"list.pde": "BATCH 'a' 'b' 'c' 'd'\nEND\n", "a.pde": STEADY,
                                "b.pde": STEADY, "c.pde": "TITLE 'c'\nSELECT\n  NOSUCH\nEND\n",
                                "d.pde": STEADY})
        # A plain file where b's output folder would go: b's job cannot open its debug file.
        (folder / "b_output").write_text("in the way")
        with Desktop("-M", "list.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["list"], "the tab")
            seen = set()
            errors = []

            def answer_b():
                # b's job could not be made: its warning is answered, and the list goes on.
                for frame in desktop.frames("Error"):
                    if showing(frame):
                        errors.append([label.name for label in descendants(frame, pyatspi.ROLE_LABEL)])
                        dialog_button(desktop, "Error", "OK")
                        wait_for(lambda: not desktop.frames("Error"), "the warning answered")
            self.run_list_answering(desktop, seen, answer_b)
            # Only b's warning showed: c's parse error closed its tab without a word.
            self.assertEqual(len(errors), 1, errors)
            self.assertTrue(any(text.startswith(f"Failed to open file {folder}/b_output/") for text in errors[0]),
                            errors)
            self.assertIn("Batch Done.", desktop.message_text("Calydor"))
            self.assertTrue({"a", "d"} <= seen, seen)
            self.assertEqual(desktop.frames("Interrupt"), [])
            self.close_list(desktop)
            debug = job_debug(folder, "list")
            for name in ("a", "b", "c", "d"):
                self.assertIn(f"Batch_Run {folder}/{name}.pde\nAFTER Batch_Run {folder}/{name}.pde\n", debug)
            self.assertIn("***** Line 3 ERROR: ", job_log(folder, "list"))
            self.assertEqual(job_log(folder, "list").count("--DONE--"), 2)

    @staticmethod
    def close_list(desktop):
        """"Batch Done." answered, the children's tabs gone, and the program ended: the
        list's debug file is then complete."""
        dialog_button(desktop, "Calydor", "OK")
        wait_for(lambda: tab_names(desktop) == ["list"], "the children's tabs gone")
        exit_by_menu(desktop)
        assert desktop.wait(seconds=60) == 0

    def run_list_answering(self, desktop, seen, answer):
        def done():
            try:
                seen.update(tab_names(desktop))
                answer()
            except Exception:
                pass   # a tab or a window went while the tree was read: the next poll sees the rest
            return desktop.frames("Calydor")
        desktop.keys_until(["ctrl+r"], lambda: len(tab_names(desktop)) > 1 or desktop.frames("Calydor")
                           or desktop.frames("Error"), "the first child")
        wait_for(done, "Batch Done.", seconds=120)

    def test_stop_batch_during_the_first_script_starts_no_second(self):
        folder = script_folder({"list.pde": "BATCH 'slow' 'a'\nEND\n", "slow.pde": LONG_DISK, "a.pde": STEADY})
        with Desktop("-M", "list.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["list"], "the tab")
            desktop.keys_until(["ctrl+r"], lambda: tab_names(desktop) == ["list", "slow"], "the first child")
            desktop.choose("alt+c", "Controls", "Stop Batch", "b")
            # The first child runs to its end; the list then starts nothing else.
            wait_for(lambda: desktop.frames("Calydor"), "Batch Done.", seconds=180)
            self.assertIn("--DONE--", job_log(folder, "list"))
            self.close_list(desktop)
            debug = job_debug(folder, "list")
            self.assertIn(f"AFTER Batch_Run {folder}/slow.pde", debug)
            self.assertNotIn(f"Batch_Run {folder}/a.pde", debug)



class EditorFind(unittest.TestCase):
    def test_find_and_replace_tell_what_they_found(self):
        folder = script_folder({"notes.txt": "a a a"})
        with Desktop("-M", "notes.txt", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["notes.txt"], "the tab")
            ScriptTabs.type_at(desktop, "ctrl+Home", "")
            title = "Find and Replace <notes>"
            xdotool("key", "ctrl+f")
            dialog = wait_for(lambda: next(iter(desktop.frames(title)), None), "the find dialog")
            find_box, replace_box = descendants(dialog, pyatspi.ROLE_TEXT)[:2]
            for text, box_text, button, message in (("ZZZ", "", "Find Next", "No More Matches."),
                                                    ("a", "aa", "Replace All", "3 Matches replaced.")):
                find_box.queryEditableText().setTextContents(text)
                replace_box.queryEditableText().setTextContents(box_text)
                # A click, not the button's action: the message's modal loop would hold the
                # action's answer until the message is gone. Without a window manager the
                # dialog is raised by hand after the first message.
                for window in visible_windows(f"^{re.escape(title)}$"):
                    xdotool("windowraise", window)
                click_item(next(b for b in descendants(dialog, pyatspi.ROLE_PUSH_BUTTON) if b.name == button))
                alert = wait_for(lambda: next((a for a in children(desktop.application())
                                               if a.getRole() == pyatspi.ROLE_ALERT and showing(a)), None),
                                 f"the message of {button}")
                self.assertIn(message, [label.name for label in descendants(alert, pyatspi.ROLE_LABEL)])
                click_item(descendants(alert, pyatspi.ROLE_PUSH_BUTTON)[0])
                wait_for(lambda: not showing(alert), "the message answered")
            dialog_button(desktop, title, "Close")
            desktop.keys_until(["ctrl+s"], lambda: (folder / "notes.txt").read_text() == "aa aa aa", "the save")


def acknowledge_stop(desktop):
    """The run's own "Program Stopped by User!" message, answered with OK."""
    wait_for(lambda: any("Program Stopped by User!" in text for frame in desktop.frames("Interrupt")
                         for text in [label.name for label in descendants(frame, pyatspi.ROLE_LABEL)]),
             "the stop message", seconds=60)
    dialog_button(desktop, "Interrupt", "OK")


def sensitive_of(item):
    return item.getState().contains(pyatspi.STATE_SENSITIVE)


# The square plate at ORDER 1 refines three times to meet its ERRLIM.
REFINING_PLATE = ("TITLE 'plate'\nSELECT\n  ERRLIM = 1e-4\n  ORDER = 1\nVARIABLES u\nEQUATIONS\n"
                  "  div(grad(u)) + 4 = 0\nBOUNDARIES\n  REGION 1\n"
                  "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\nEND\n")
CHART_CAPTIONS = ["Nodes/Cells", "log Convergence", "log Error", "log Timestep"]
BLUE, BLACK = (0, 0, 255), (0, 0, 0)
GRAY40, RED2, LIGHTSALMON = (102, 102, 102), (238, 0, 0), (255, 160, 122)


def named(accessible, name):
    """The first node below the accessible with the name, or None."""
    for child in children(accessible):
        if child.name == name:
            return child
        found = named(child, name)
        if found is not None:
            return found
    return None


def extents(accessible):
    box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return Box(box.x, box.y, box.width, box.height)


def colours_in(box):
    return {c for _, _, c in screen_colours(box)}


def gauge_fraction(desktop):
    """The shown gauge's value as a fraction of its range, or None."""
    for bar in descendants(desktop.main_frame(), pyatspi.ROLE_PROGRESS_BAR):
        if showing(bar):
            value = bar.queryValue()
            if value.maximumValue > value.minimumValue:
                return (value.currentValue - value.minimumValue) / (value.maximumValue - value.minimumValue)
    return None


class StatusPanel(unittest.TestCase):
    def test_a_refining_run_paints_the_pad_the_state_picture_and_the_charts(self):
        folder = script_folder({"plate.pde": REFINING_PLATE})
        with Desktop("-R", "-M", "plate.pde", cwd=folder) as desktop:
            wait_for(lambda: "--DONE--" in job_log(folder, "plate"), "the end of the run", seconds=120)
            frame = desktop.main_frame()
            charts = wait_for(lambda: {c: named(frame, c) for c in CHART_CAPTIONS}
                              if named(frame, "log Error") is not None else None, "the charts")
            time.sleep(1.5)   # the side panel's refresh after the run's last reports
            self.assertFalse(charts["log Timestep"] is not None and showing(charts["log Timestep"]),
                             "the time-step chart is hidden in a steady run")
            nodes = extents(charts["Nodes/Cells"])
            tab = extents(descendants(frame, pyatspi.ROLE_PAGE_TAB)[0])
            top = tab.y + tab.height
            first_row = Box(nodes.x, top, nodes.width, 24)
            later_rows = Box(nodes.x, top + 26, nodes.width, 60)
            self.assertIn(BLUE, colours_in(first_row))
            later = colours_in(later_rows)
            self.assertIn(BLACK, later)
            self.assertNotIn(BLUE, later)
            self.assertIn(YELLOW, colours_in(Box(nodes.x, top, nodes.width, nodes.y - top)), "the state bolts")
            node_colours = colours_in(nodes)
            self.assertIn(GRAY40, node_colours)
            self.assertIn(RED2, node_colours)
            self.assertIn(LIGHTSALMON, colours_in(extents(charts["log Error"])))

    def test_a_click_shows_the_charts_help_beside_it_and_a_second_hides_it(self):
        folder = script_folder({"plate.pde": REFINING_PLATE})
        with Desktop("-R", "-M", "plate.pde", cwd=folder) as desktop:
            wait_for(lambda: "--DONE--" in job_log(folder, "plate"), "the end of the run", seconds=120)
            chart = wait_for(lambda: named(desktop.main_frame(), "Nodes/Cells"), "the nodes chart")
            nodes = extents(chart)
            beside = Box(nodes.x + nodes.width + 5, nodes.y + 25, 200, 40)
            click = lambda: xdotool("mousemove", nodes.x + nodes.width // 2, nodes.y + nodes.height * 2 // 3,
                                    "click", "1")
            self.assertNotIn(GRAY40, colours_in(beside))
            click()
            wait_for(lambda: GRAY40 in colours_in(beside), "the help's node line beside the chart")
            click()
            wait_for(lambda: GRAY40 not in colours_in(beside), "the help hidden")

    def test_a_time_run_moves_the_gauge_and_shows_the_time_step_chart(self):
        folder = script_folder({"disk_cooling.pde": LONG_DISK})
        with Desktop("-R", "-M", "disk_cooling.pde", cwd=folder) as desktop:
            first = wait_for(lambda: gauge_fraction(desktop), "a gauge read", seconds=60)
            wait_for(lambda: (gauge_fraction(desktop) or first) != first, "a second, different gauge read", seconds=60)
            chart = wait_for(lambda: named(desktop.main_frame(), "log Timestep"), "the time-step chart")
            wait_for(lambda: showing(chart), "the time-step chart shown")

    def test_each_batch_child_waits_out_its_delay_on_the_gauge(self):
        folder = script_folder({"list.pde": "BATCH 'one'\nDELAY = 2\nEND\n", "one.pde": REFINING_PLATE})
        with Desktop("-R", "-M", "list.pde", cwd=folder) as desktop:
            wait_for(lambda: named(desktop.main_frame(), "Delay"), "the gauge's Delay caption", seconds=60)
            reads = set()
            def counted():
                try:
                    fraction = gauge_fraction(desktop)
                except GLib.GError:
                    return False   # a window went while the tree was read: read again
                if fraction is not None:
                    reads.add(round(fraction * 2))
                return {1, 2} <= reads
            wait_for(counted, "the two steps of the delay", seconds=20)


FIVE_PANES = """TITLE 'five'
SELECT
  %s
VARIABLES u
EQUATIONS
  div(grad(u)) + 4 = 0
BOUNDARIES
  REGION 1
    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
MONITORS
  CONTOUR(u) AS 'mon u'
  ELEVATION(u) FROM (0,0.5) TO (1,0.5) AS 'mon cut'
PLOTS
  CONTOUR(u) AS 'plot u'
  SURFACE(u) AS 'plot surface'
  ELEVATION(u) FROM (0,0.5) TO (1,0.5) AS 'plot cut'
END
"""
PLOT_CAPTIONS = ["plot u", "plot surface", "plot cut"]
PANE_MENU = ["Maximize", "Restore", "Print", "Preview", "Export", "Rotate", "Zoom In (Z)", "Zoom Out (M)",
             "Cancel Zoom (0)", "Show Command List"]


def f32(value):
    return struct.unpack("f", struct.pack("f", value))[0]


def pane_grid(k, width, height):
    """(columns, pane width, pane height, column pitch, row pitch) of k panes in W x H:
    the column count whose 4:3 panes cover the most, in single precision."""
    best, kept = 0.0, (0, 0.0)
    for c in range(1, k + 1):
        r = (k - 1) // c + 1
        uw = f32(f32(f32(width / c) - 5) * 0.25)
        uh = f32(f32(f32(height / r) - 9) / 3)
        u = uw if uw < uh else uh
        score = f32(f32(f32(u * 12) * abs(int(u))) * k)
        if score > best:
            best, kept = score, (c, u)
    c, u = kept
    w, h = int(f32(4 * u)), int(f32(3 * u))
    return c, w, h, w + 5, 4 + h + 5


def captions_shown(desktop):
    """{caption: extents} of the plot panes and small panes shown now (the charts and
    the progress gauge have captions too)."""
    return {a.name: extents(a) for a in descendants(desktop.main_frame(), pyatspi.ROLE_PANEL)
            if a.name and showing(a) and a.parent is not None and a.parent.getRole() == pyatspi.ROLE_PANEL
            and a.name not in CHART_CAPTIONS and not descendants(a.parent, pyatspi.ROLE_PROGRESS_BAR)}


def plot_panel_box(desktop, caption):
    """The plot panel's extents: the window that holds the pane with the caption."""
    pane = named(desktop.main_frame(), caption)
    return extents(pane.parent.parent)


def double_click(box):
    xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
    xdotool("click", "--repeat", 2, "--delay", 60, 1)


def popup_items(desktop):
    """{label: item} of the pane menu shown now, or None."""
    for window in children(desktop.application()):
        for menu in descendants(window, pyatspi.ROLE_MENU) + ([window] if window.getRole() == pyatspi.ROLE_MENU else []):
            items = {item.name: item for item in children(menu) if item.getRole() == pyatspi.ROLE_MENU_ITEM}
            if "Show Command List" in items and showing(next(iter(items.values()))):
                return items
    return None


def right_click(box):
    xdotool("mousemove", box.x + box.width // 3, box.y + box.height // 2)
    xdotool("click", 3)


class PlotPanel(unittest.TestCase):
    def run_five(self, desktop, folder):
        wait_for(lambda: "--DONE--" in job_log(folder, "five"), "the end of the run", seconds=120)
        return wait_for(lambda: set(captions_shown(desktop)) >= set(PLOT_CAPTIONS) and captions_shown(desktop),
                        "the plots' panes")

    def assert_grid(self, desktop):
        panel = plot_panel_box(desktop, "plot u")
        columns, width, height, column_pitch, row_pitch = pane_grid(3, panel.width, panel.height)
        shown = captions_shown(desktop)
        for j, caption in enumerate(PLOT_CAPTIONS):
            box = shown[caption]
            x = 5 + (j % columns) * column_pitch
            y = 9 + (j // columns) * row_pitch
            for got, want in ((box.x - panel.x, x), (box.y - panel.y, y), (box.width, width), (box.height, height)):
                self.assertLessEqual(abs(got - want), 2, f"{caption}: {vars(box)} in {vars(panel)}")
        return panel

    def test_the_plots_panes_are_captioned_and_laid_out_in_the_grid_of_the_panels_size(self):
        folder = script_folder({"five.pde": FIVE_PANES % "PAUSEPLOTS = OFF"})
        with Desktop("-R", "-M", "five.pde", cwd=folder) as desktop:
            shown = self.run_five(desktop, folder)
            self.assertEqual(set(shown), set(PLOT_CAPTIONS) | {"Mesh"})
            for caption in ("mon u", "mon cut", "BigPane"):
                self.assertIsNotNone(named(desktop.main_frame(), caption), caption)
            before = self.assert_grid(desktop)
            xdotool("windowsize", desktop.frame_window(), 900, 650)
            wait_for(lambda: plot_panel_box(desktop, "plot u").width < before.width - 100, "the smaller panel")
            time.sleep(0.5)
            self.assert_grid(desktop)

    def test_the_monitors_panes_show_while_the_run_solves_and_the_plots_panes_after(self):
        folder = script_folder({"five.pde": FIVE_PANES % "DEBUG(INIT)"})
        with Desktop("-R", "-M", "five.pde", cwd=folder) as desktop:
            wait_for(lambda: "Initial VALUE Monitors" in " ".join(desktop.message_text("PAUSE")), "the monitors' pause",
                     seconds=120)
            wait_for(lambda: set(captions_shown(desktop)) == {"mon u", "mon cut", "Mesh"}, "the monitors' panes")
            ScriptTabs.press_named_button(desktop, "PAUSE", "Continue")
            wait_for(lambda: "Initial VALUE Plots" in " ".join(desktop.message_text("PAUSE")), "the plots' pause")
            wait_for(lambda: set(captions_shown(desktop)) == set(PLOT_CAPTIONS) | {"Mesh"}, "the plots' panes")
            ScriptTabs.press_named_button(desktop, "PAUSE", "Continue")
            self.run_five(desktop, folder)
            self.assertEqual(set(captions_shown(desktop)), set(PLOT_CAPTIONS) | {"Mesh"})

    def test_a_double_click_explodes_a_pane_and_the_mesh_pane_takes_the_place_of_another(self):
        folder = script_folder({"five.pde": FIVE_PANES % "PAUSEPLOTS = OFF"})
        with Desktop("-R", "-M", "five.pde", cwd=folder) as desktop:
            shown = self.run_five(desktop, folder)
            panel = plot_panel_box(desktop, "plot u")
            w0, h0 = panel.width - 10, panel.height - 4
            big = (4 * h0 // 3, h0) if 3 * w0 > 4 * h0 else (w0, 3 * w0 // 4)
            double_click(shown["plot surface"])
            exploded = wait_for(lambda: captions_shown(desktop) if set(captions_shown(desktop)) == {"plot surface", "Mesh"}
                                else None, "the big pane alone")
            box = exploded["plot surface"]
            self.assertEqual((box.x - panel.x, box.y - panel.y), (5, 9))
            self.assertLessEqual(abs(box.width - big[0]) + abs(box.height - big[1]), 2, vars(box))
            double_click(box)
            wait_for(lambda: set(captions_shown(desktop)) == set(PLOT_CAPTIONS) | {"Mesh"}, "the grid again")
            double_click(captions_shown(desktop)["plot cut"])
            wait_for(lambda: set(captions_shown(desktop)) == {"plot cut", "Mesh"}, "pane 3 exploded")
            double_click(captions_shown(desktop)["Mesh"])
            def mesh_enlarged():
                meshes = [a for a in descendants(desktop.main_frame(), pyatspi.ROLE_PANEL)
                          if a.name == "Mesh" and showing(a) and extents(a).width > 400]
                return meshes and "plot cut" not in captions_shown(desktop)
            wait_for(mesh_enlarged, "the Mesh pane enlarged")

    def test_the_pane_menu_offers_what_the_panel_allows(self):
        folder = script_folder({"five.pde": FIVE_PANES % "PAUSEPLOTS = OFF"})
        with Desktop("-R", "-M", "five.pde", cwd=folder) as desktop:
            shown = self.run_five(desktop, folder)
            right_click(shown["plot u"])
            items = wait_for(lambda: popup_items(desktop), "the pane menu")
            self.assertEqual(list(items), PANE_MENU)
            insensitive = {label for label, item in items.items() if not sensitive(item)}
            self.assertEqual(insensitive, {"Restore", "Rotate"})
            click_item(items["Show Command List"])
            self.assertEqual(desktop.message_text(""), [
                "GL Window Keyboard Commands :\n-----------------------------\nL: Rotate Left   R: Rotate Right\n"
                "U: Rotate Up     D: Rotate Down\nArrow Keys  : Pan L/R/Up/Down\nShift-Mouse : Pan L/R/Up/Down\n"
                "Space bar : start/stop spinning\n< : Slower spin rate\n> : Faster spin rate"])
            ScriptTabs.press_named_button(desktop, "", "OK")
            wait_for(lambda: not desktop.frames(""), "the commands gone")

            double_click(shown["plot u"])
            big = wait_for(lambda: captions_shown(desktop).get("plot u") if len(captions_shown(desktop)) == 2 else None,
                           "the big pane")
            right_click(big)
            items = wait_for(lambda: popup_items(desktop), "the big pane's menu")
            insensitive = {label for label, item in items.items() if not sensitive(item)}
            self.assertEqual(insensitive, {"Maximize", "Rotate"})

    def test_an_eigenvalue_run_captions_its_plots_with_their_modes(self):
        drum = (pathlib.Path(__file__).resolve().parents[2] / "examples" / "drum_modes.pde").read_bytes()
        folder = script_folder({"drum_modes.pde": drum})
        with Desktop("-R", "-M", "drum_modes.pde", cwd=folder) as desktop:
            wait_for(lambda: "--DONE--" in job_log(folder, "drum_modes"), "the end of the run", seconds=120)
            shown = wait_for(lambda: set(captions_shown(desktop)) - {"Mesh"}, "the plots' panes")
            self.assertIn("Eigenvalues", shown)
            modes = {}
            for caption in shown - {"Eigenvalues"}:
                title, _, mode = caption.rpartition(" #")
                self.assertTrue(title and mode.isdigit(), caption)
                modes.setdefault(title, set()).add(int(mode))
            self.assertTrue(modes)
            for title, numbers in modes.items():
                self.assertEqual(numbers, {1, 2, 3, 4}, title)

    def test_no_menu_opens_while_the_run_draws_its_plots(self):
        folder = script_folder({"five.pde": FIVE_PANES % "PAUSEPLOTS = ON"})
        with Desktop("-R", "-M", "five.pde", cwd=folder) as desktop:
            wait_for(lambda: desktop.frames("Calydor 8.00"),
                     "the Pause question", seconds=120)
            pane = wait_for(lambda: captions_shown(desktop).get("plot u"), "the plots' panes")
            right_click(pane)
            time.sleep(2)
            self.assertIsNone(popup_items(desktop), "the plot lock is held at the pause")
            ScriptTabs.press_named_button(desktop, "Calydor 8.00", "OK")
            wait_for(lambda: "--DONE--" in job_log(folder, "five"), "the end of the run", seconds=120)
            right_click(captions_shown(desktop)["plot u"])
            wait_for(lambda: popup_items(desktop), "the menu once the run is done")


PAINTED_SQUARE = """TITLE 'bowl'
SELECT
  PAUSEPLOTS = OFF
VARIABLES u
EQUATIONS
  div(grad(u)) = 8
BOUNDARIES
  REGION 1
    START(0,0) VALUE(u) = x^2 + 3*y^2 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
PLOTS
  CONTOUR(u) PAINTED AS 'bowl u'
END
"""


def pane_surfaces(desktop, caption):
    """The extents of a plot pane's drawing surfaces, largest first: the data surface,
    then the legend column."""
    pane = named(desktop.main_frame(), caption).parent
    boxes = [extents(a) for a in children(pane) if a.getRole() == pyatspi.ROLE_PANEL and showing(a)]
    return sorted(boxes, key=lambda b: -b.width * b.height)


def painted_box(pixels):
    """(x0, y0, x1, y1) of the saturated (band) colours of a capture."""
    band = [(x, y) for x, y, c in pixels if max(c) - min(c) > 60]
    if not band:
        return None
    xs, ys = [x for x, _ in band], [y for _, y in band]
    return min(xs), min(ys), max(xs), max(ys)


def hue(colour):
    import colorsys
    return colorsys.rgb_to_hsv(*(c / 255 for c in colour))[0]


GL_SQUARE = PAINTED_SQUARE.replace("CONTOUR(u) PAINTED AS 'bowl u'", "GLSURFACE(u) AS 'bowl u'")


def canvas_box(desktop, caption):
    """The extents of the largest showing window of a plot pane: its data slot, the
    OpenGL canvas of an OpenGL plot."""
    pane = named(desktop.main_frame(), caption).parent
    boxes = [extents(a) for a in children(pane) if showing(a)]
    return max(boxes, key=lambda b: b.width * b.height)


def ink(pixels):
    """The pixels of a capture in saturated colours: the surface, not its grey box (a
    line's ink grows with the zoom, a surface's with its square)."""
    return sum(1 for _, _, c in pixels if max(c) - min(c) > 60)


# The unit cube with u = z: the GLCONTOUR of u colours the box's faces by height.
GL_BOX = """TITLE 'bowl'
COORDINATES cartesian3
SELECT
  PAUSEPLOTS = OFF
  REGRID = OFF
VARIABLES u
EQUATIONS
  div(grad(u)) = 0
EXTRUSION
  SURFACE 'bottom' z = 0
  LAYER 'all'
  SURFACE 'top' z = 1
BOUNDARIES
  SURFACE 'bottom' VALUE(u) = 0
  SURFACE 'top' VALUE(u) = 1
  REGION 'box'
    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
PLOTS
  GLCONTOUR(u) AS 'bowl u'
END
"""


def z_order(pixels):
    """How well the hue of the saturated pixels follows their height in the capture: the
    rank correlation of hue and height, over rows (1 when every row up the picture is of
    a hue further along one way)."""
    rows = {}
    for _, y, c in pixels:
        if max(c) - min(c) > 60:
            rows.setdefault(y, []).append(hue(c))
    ys = sorted(rows)
    means = [sorted(rows[y])[len(rows[y]) // 2] for y in ys]
    n = len(means)
    if n < 10:
        return 0
    ranked = sorted(range(n), key=lambda i: means[i])
    rank = [0] * n
    for r, i in enumerate(ranked):
        rank[i] = r
    d2 = sum((rank[i] - i) ** 2 for i in range(n))
    return abs(1 - 6 * d2 / (n * (n * n - 1)))


class GlCanvas(unittest.TestCase):
    def start(self, desktop, folder):
        wait_for(lambda: "--DONE--" in job_log(folder, "bowl"), "the end of the run", seconds=120)
        wait_for(lambda: captions_shown(desktop).get("bowl u"), "the plot's pane")
        def painted():
            box = canvas_box(desktop, "bowl u")
            pixels = screen_colours(box)
            return (box, pixels) if painted_box(pixels) else None
        box, _ = wait_for(painted, "the surface on the canvas")
        time.sleep(0.5)
        return box

    def settled(self, box, before):
        """The capture once it differs from before and holds still."""
        def changed():
            now = screen_colours(box)
            if now == before:
                return None
            time.sleep(0.2)
            return now if screen_colours(box) == now else None
        return wait_for(changed, "the repainted canvas")

    def test_keys_over_the_canvas_zoom_restore_shift_and_spin(self):
        folder = script_folder({"bowl.pde": GL_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            box = self.start(desktop, folder)
            first = screen_colours(box)
            self.assertGreater(len({c for _, _, c in first if max(c) - min(c) > 60}), 10, "the level colours")
            xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
            xdotool("click", 1)
            # Zoomed out three steps of 1.1 the picture's area is 1.1^6 smaller (zoomed in,
            # the canvas's edges would cut it).
            for _ in range(3):
                xdotool("key", "m")
            smaller = self.settled(box, first)
            self.assertAlmostEqual(ink(first) / ink(smaller), 1.1 ** 6, delta=0.1 * 1.1 ** 6)
            for _ in range(3):
                xdotool("key", "z")
            self.settled(box, smaller)
            xdotool("key", "0")
            wait_for(lambda: screen_colours(box) == first, "the first picture again")
            xdotool("key", "Up")
            up = self.settled(box, first)
            def mean_y(pixels):
                ys = [y for _, y, c in pixels if c != (255, 255, 255)]
                return sum(ys) / len(ys)
            self.assertLess(mean_y(up), mean_y(first) - 3, "Up moves the picture up")
            xdotool("key", "shift+0")
            wait_for(lambda: screen_colours(box) == first, "the shift taken back")
            xdotool("key", "space")
            a = screen_colours(box)
            time.sleep(0.5)
            self.assertNotEqual(screen_colours(box), a, "a spinning picture turns")
            xdotool("key", "space")
            time.sleep(0.3)
            still = screen_colours(box)
            time.sleep(0.5)
            self.assertEqual(screen_colours(box), still, "Space stops the spin")


    def test_the_mouse_turns_shifts_and_zooms_and_the_pane_menu_opens_over_the_canvas(self):
        folder = script_folder({"bowl.pde": GL_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            box = self.start(desktop, folder)
            first = screen_colours(box)
            x, y = box.x + box.width // 2, box.y + box.height // 2
            xdotool("mousemove", x, y)
            xdotool("mousedown", 1)
            xdotool("mousemove", x + 30, y)
            xdotool("mouseup", 1)
            turned = self.settled(box, first)
            self.assertNotEqual(painted_box(turned), painted_box(first), "a drag turns the picture")
            xdotool("key", "shift+0")   # resets only the shift: the turn stays
            time.sleep(0.3)
            self.assertEqual(screen_colours(box), turned)
            xdotool("click", 5)   # a wheel step back
            smaller = self.settled(box, turned)
            self.assertAlmostEqual(ink(turned) / ink(smaller), 1.1 ** 2, delta=0.1 * 1.1 ** 2)
            right_click(box)
            items = wait_for(lambda: popup_items(desktop), "the pane menu")
            self.assertIn("Export", items)
            xdotool("key", "Escape")
            wait_for(lambda: popup_items(desktop) is None, "the menu closed")
            xdotool("mousemove", x, y)
            xdotool("click", 1)
            xdotool("key", "z")
            self.settled(box, smaller)   # the canvas paints again after the menu


    def test_a_3d_contour_shows_its_levels_in_the_order_of_z_and_turns_itself(self):
        folder = script_folder({"bowl.pde": GL_BOX})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            box = self.start(desktop, folder)
            first = screen_colours(box)
            self.assertGreater(len({c for _, _, c in first if max(c) - min(c) > 60}), 10, "the level colours")
            self.assertGreater(z_order(first), 0.9, "the colours follow z up the picture")
            x, y = box.x + box.width // 2, box.y + box.height // 2
            xdotool("mousemove", x, y)
            xdotool("mousedown", 1)
            xdotool("mousemove", x + 40, y)
            xdotool("mouseup", 1)
            turned = self.settled(box, first)
            self.assertGreater(z_order(turned), 0.9, "turned about z, the colours keep their order")
            right_click(box)
            items = wait_for(lambda: popup_items(desktop), "the pane menu")
            self.assertFalse(sensitive(items["Rotate"]), "the canvas turns the scene itself")
            xdotool("key", "Escape")
            wait_for(lambda: popup_items(desktop) is None, "the menu closed")


class PlotReplay(unittest.TestCase):
    def start(self, desktop, folder):
        wait_for(lambda: "--DONE--" in job_log(folder, "bowl"), "the end of the run", seconds=120)
        wait_for(lambda: captions_shown(desktop).get("bowl u"), "the plot's pane")
        def painted():
            data = pane_surfaces(desktop, "bowl u")[0]
            pixels = screen_colours(data)
            return (data, pixels) if painted_box(pixels) else None
        return wait_for(painted, "the painted contour")

    def test_a_painted_contour_shows_its_bands_in_value_order_and_its_legend(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            data, pixels = self.start(desktop, folder)
            colour = {(x, y): c for x, y, c in pixels}
            x0, y0, x1, y1 = painted_box(pixels)
            hues = []
            # u = x^2 + 3y^2 grows along this order of unit points of the plot.
            for u, v in ((0.2, 0.2), (0.8, 0.2), (0.2, 0.8), (0.8, 0.8)):
                x, y = int(x0 + u * (x1 - x0)), int(y1 - v * (y1 - y0))
                here = colour[(x, y)]
                near = {colour[(x + dx, y + dy)] for dx in (-1, 0, 1) for dy in (-1, 0, 1)}
                self.assertEqual(near, {here}, f"a band interior at ({u}, {v}) holds one colour")
                self.assertGreater(max(here) - min(here), 60, f"({u}, {v}) is a band colour: {here}")
                hues.append(hue(here))
            self.assertEqual(len(set(hues)), 4, hues)
            self.assertIn(hues, (sorted(hues), sorted(hues, reverse=True)), "band colours follow the values")
            legend = pane_surfaces(desktop, "bowl u")[1]
            self.assertIn((0, 0, 0), colours_in(legend), "black legend text")

    def test_zoom_keys_zoom_about_the_pointer_and_zero_restores_the_plot(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            data, first = self.start(desktop, folder)
            time.sleep(0.5)
            first = screen_colours(data)
            xdotool("mousemove", data.x + data.width // 2, data.y + data.height // 2)
            xdotool("click", 1)
            for _ in range(3):
                xdotool("key", "z")
            zoomed = wait_for(lambda: (lambda p: p if p != first else None)(screen_colours(data)), "the zoomed plot")
            box = painted_box(zoomed)
            self.assertTrue(box[2] - box[0] > 0.9 * (painted_box(first)[2] - painted_box(first)[0]))
            xdotool("key", "0")
            wait_for(lambda: screen_colours(data) == first, "the whole plot again")

    def test_the_mesh_pane_shows_the_painted_mesh_under_the_black_domain_outline(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            wait_for(lambda: "--DONE--" in job_log(folder, "bowl"), "the end of the run", seconds=120)
            def drawn():
                surfaces = pane_surfaces(desktop, "Mesh")
                colours = colours_in(surfaces[0]) if surfaces else set()
                painted = {c for c in colours if max(c) - min(c) > 60}
                return (colours, painted) if (0, 0, 0) in colours and painted else None
            colours, painted = wait_for(drawn, "the mesh in the Mesh pane")
            # One region: all its cells in the one colour of the scale.
            self.assertEqual(len(painted), 1, painted)

    def test_a_periodic_side_without_its_image_shows_the_domain_while_its_question_waits(self):
        lost = PAINTED_SQUARE.replace("TO (0,1) TO CLOSE", "TO (0,1) PERIODIC(x+2,y) LINE TO CLOSE")
        folder = script_folder({"lost.pde": lost})
        with Desktop("-R", "-M", "lost.pde", cwd=folder) as desktop:
            def question():
                for frame in desktop.frames():
                    texts = [label.name for label in descendants(frame, pyatspi.ROLE_LABEL)]
                    if showing(frame) and any("No Matching Periodic point" in t for t in texts):
                        return frame, texts
                return None
            frame, texts = wait_for(question, "the question about the lost periodic point", seconds=120)
            def outlined():
                surfaces = pane_surfaces(desktop, "Mesh")
                return surfaces and (0, 0, 0) in colours_in(surfaces[0])
            wait_for(outlined, "the domain in the Mesh pane while the question waits")
            self.assertEqual(frame.name, "lost")
            self.assertEqual([b.name for b in descendants(frame, pyatspi.ROLE_PUSH_BUTTON) if showing(b)],
                             ["Continue", "Edit"])

    def mesh_pane_ink(self, text, job):
        """The pixels of the Mesh pane that are neither white nor the region's paint,
        once the run is done: the more cells, the more edges."""
        folder = script_folder({job + ".pde": text})
        with Desktop("-R", "-M", job + ".pde", cwd=folder) as desktop:
            wait_for(lambda: "--DONE--" in job_log(folder, job), "the end of the run", seconds=120)
            def drawn():
                surfaces = pane_surfaces(desktop, "Mesh")
                pixels = screen_colours(surfaces[0]) if surfaces else []
                painted = [c for _, _, c in pixels if max(c) - min(c) > 60]
                return pixels if painted and any(c == (0, 0, 0) for _, _, c in pixels) else None
            time.sleep(1)
            pixels = wait_for(drawn, "the mesh in the Mesh pane")
            return job_log(folder, job), sum(1 for _, _, c in pixels if c != (255, 255, 255) and max(c) - min(c) <= 60)

    def test_the_mesh_pane_is_drawn_again_after_each_refinement(self):
        peak = PAINTED_SQUARE.replace("PAUSEPLOTS = OFF", "PAUSEPLOTS = OFF\n  ORDER = 1\n  ERRLIM = 1e-3").replace(
            "div(grad(u)) = 8", "div(grad(u)) = -exp(-200*((x-0.5)^2+(y-0.5)^2))").replace(
            "VALUE(u) = x^2 + 3*y^2", "VALUE(u) = 0")
        single = peak.replace("ERRLIM = 1e-3", "ERRLIM = 1e-3\n  REGRID = OFF")
        refined_log, refined = self.mesh_pane_ink(peak, "peak")
        _, first = self.mesh_pane_ink(single, "flat")
        self.assertIn("GRID 3", refined_log, "the run regrids at least twice")
        # The pane ends on the last grid, whose cells crowd about the peak.
        self.assertGreater(refined, 1.3 * first, (refined, first))



BOWL_GRAPHICS = PAINTED_SQUARE.replace("PAINTED AS", "PAINTED PNG JPG EPS SVG AS")


def png_size(path):
    """(width, height) of a PNG file, from its header."""
    data = path.read_bytes()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", data[16:24])


def png_colours(path):
    """The set of RGB colours of an 8-bit RGB or RGBA PNG file, decoded here."""
    import zlib
    data = path.read_bytes()
    at, chunks, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks.append(body)
        at += 12 + length
    width, height, depth, colour_type = header[:4]
    assert depth == 8 and colour_type in (2, 6), header
    step = 3 if colour_type == 2 else 4
    raw = zlib.decompress(b"".join(chunks))
    stride = width * step
    previous, colours, at = bytearray(stride), set(), 0
    for _ in range(height):
        kind, row = raw[at], bytearray(raw[at + 1:at + 1 + stride])
        at += 1 + stride
        for i in range(stride):
            a = row[i - step] if i >= step else 0
            b = previous[i]
            c = previous[i - step] if i >= step else 0
            if kind == 1:
                row[i] = (row[i] + a) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + b) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        colours.update(bytes(row[i:i + 3]) for i in range(0, stride, step))
        previous = row
    return {tuple(c) for c in colours}


def run_tool(*words):
    return subprocess.run(list(words), capture_output=True, text=True)


def page_text(path):
    """The text ghostscript's txtwrite reads from a PostScript or PDF file."""
    done = run_tool("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=txtwrite", "-sOutputFile=-", str(path))
    assert done.returncode == 0, done.stderr
    return done.stdout


def pdf_pages(path):
    """[(width, height)] of the pages of a PDF, as ghostscript measures them."""
    done = run_tool("gs", "-q", "-dNODISPLAY", "-dNOSAFER", "-dNOPAUSE", "-dBATCH", f"-sFile={path}", "-c",
                    "File (r) file runpdfbegin 1 1 pdfpagecount { pdfgetpage /MediaBox pget pop == } for quit")
    assert done.returncode == 0, done.stderr
    boxes = re.findall(r"\[([-\d. ]+)\]", done.stdout)
    return [(float(b[2]) - float(b[0]), float(b[3]) - float(b[1])) for b in (box.split() for box in boxes)]


def pane_menu_command(desktop, caption, label):
    """The pane menu of the pane with the caption opened by a right click, the item clicked."""
    pane = wait_for(lambda: captions_shown(desktop).get(caption), "the pane")
    right_click(pane)
    items = wait_for(lambda: popup_items(desktop), "the pane menu")
    click_item(items[label])


def print_to_file(desktop, button="Print"):
    """In the shown print dialog: the "Print to File" row chosen by a click at its extents,
    then the button pressed."""
    def row():
        for frame in desktop.frames("Print"):
            for cell in descendants(frame, pyatspi.ROLE_TABLE_CELL):
                if cell.name == "Print to File" and showing(cell):
                    return cell
        return None
    cell = wait_for(row, "the Print to File row")
    click_item(cell)
    ScriptTabs.press_named_button(desktop, "Print", button)


def export_dialog_state(desktop):
    """(checked radio labels, size label, slider value) of the shown "Graphic Export" dialog."""
    frame = wait_for(lambda: next((f for f in desktop.frames("Graphic Export") if showing(f)), None),
                     "the dialog Graphic Export")
    def state():
        checked = [b.name for b in descendants(frame, pyatspi.ROLE_RADIO_BUTTON)
                   if b.getState().contains(pyatspi.STATE_CHECKED)]
        labels = [label.name for label in descendants(frame, pyatspi.ROLE_LABEL) if " x " in label.name]
        sliders = descendants(frame, pyatspi.ROLE_SLIDER)
        if len(checked) == 2 and labels and sliders:
            return checked, labels[0], int(sliders[0].queryValue().currentValue)
        return None
    return wait_for(state, "the dialog's choices")


class GraphicExport(unittest.TestCase):
    def start(self, desktop, folder):
        wait_for(lambda: "--DONE--" in job_log(folder, "bowl"), "the end of the run", seconds=120)
        return wait_for(lambda: captions_shown(desktop).get("bowl u"), "the plot's pane")

    def test_a_desktop_run_writes_each_graphic_its_plot_asks_for(self):
        folder = script_folder({"bowl.pde": BOWL_GRAPHICS})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            self.start(desktop, folder)
            window = extents(named(desktop.main_frame(), "bowl u").parent)
            out = folder / "bowl_output"
            wait_for(lambda: all((out / f"bowl_01{e}").exists() for e in (".png", ".jpg", ".eps", ".svg")),
                     "the four graphics")
            width, height = png_size(out / "bowl_01.png")
            self.assertEqual(width, 2048)
            self.assertLessEqual(abs(height - 2048 * window.height / window.width), 2048 * 2 / window.width + 1)
            jpeg = run_tool("identify", "-format", "%w %h", str(out / "bowl_01.jpg")).stdout.split()
            self.assertEqual(jpeg, [str(width), str(height)])
            self.assertNotIn("PNG and JPEG graphics", job_log(folder, "bowl"))
            data = pane_surfaces(desktop, "bowl u")[0]
            bands = {c for _, _, c in screen_colours(data) if max(c) - min(c) > 60}
            self.assertTrue(bands)
            self.assertLessEqual(bands, png_colours(out / "bowl_01.png"), "the screen's band colours are in the PNG")

            eps = out / "bowl_01.eps"
            self.assertEqual(run_tool("gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=nullpage",
                                      str(eps)).returncode, 0)
            self.assertIn("4.000", page_text(eps), "the legend's top value, max(x^2 + 3y^2)")
            svg = out / "bowl_01.svg"
            self.assertEqual(run_tool("xmllint", "--noout", str(svg)).returncode, 0)
            png = folder / "svg.png"
            self.assertEqual(run_tool("rsvg-convert", "-o", str(png), str(svg)).returncode, 0)
            self.assertTrue(png.exists())

    def test_a_page_too_narrow_is_refused_as_the_batch_program_refuses_it(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE.replace("PAINTED AS", "PAINTED EPS(1) AS")})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            wait_for(lambda: "EPS: page width below 512" in job_log(folder, "bowl"), "the refusal", seconds=120)
            # The same descriptor in a folder of its own: the desktop's job holds its files.
            alone = script_folder({"bowl.pde": (folder / "bowl.pde").read_bytes()})
            batch = subprocess.run([batch_program(), "bowl.pde"], cwd=alone, stdin=subprocess.DEVNULL,
                                   capture_output=True, text=True, env=dict(os.environ, HOME=str(desktop.home)))
            self.assertIn("EPS: page width below 512", batch.stdout)
            self.assertFalse(list(folder.glob("**/*.eps")) + list(alone.glob("**/*.eps")))

    def test_the_pane_menus_export_offers_the_settings_and_writes_the_chosen_file(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            self.start(desktop, folder)
            window = extents(named(desktop.main_frame(), "bowl u").parent)
            pane_menu_command(desktop, "bowl u", "Export")
            self.assertEqual(export_dialog_state(desktop), (["PNG", "Thin"], "2048 x 1536", 32))
            ScriptTabs.press_named_button(desktop, "Graphic Export", "OK")
            name = editable_text(file_chooser(desktop, "Create Graphic Export File"))
            # The job's name and plot number; the toolkit's chooser shows the wildcard's extension.
            wait_for(lambda: name.queryText().getText(0, -1) == "bowl_01.png", "the default name")
            # The chosen name loses the extension that ends it, and the export adds it again.
            chosen = folder / "bowl_output" / "plots"
            chosen.mkdir()
            answer_chooser(desktop, "Create Graphic Export File", chosen / "x.png", "Save")
            written = chosen / "x.png"
            wait_for(written.exists, "the exported file")
            width, height = png_size(written)
            self.assertEqual(width, 2048)
            self.assertLessEqual(abs(height - 2048 * window.height / window.width), 2048 * 2 / window.width + 1)
            self.assertEqual(sorted(p.name for p in chosen.iterdir()), ["x.png"])

    def test_the_export_dialogs_choices_outlive_cancel_and_a_width_of_0_is_refused(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            self.start(desktop, folder)

            def dialog():
                return next(f for f in desktop.frames("Graphic Export") if showing(f))

            def slide_to(value, label):
                slider = descendants(dialog(), pyatspi.ROLE_SLIDER)[0]
                slider.queryValue().currentValue = value
                wait_for(lambda: export_dialog_state(desktop)[1] == label, f"the label {label!r}")

            pane_menu_command(desktop, "bowl u", "Export")
            export_dialog_state(desktop)
            svg = next(b for b in descendants(dialog(), pyatspi.ROLE_RADIO_BUTTON) if b.name == "SVG")
            svg.queryAction().doAction(0)
            wait_for(lambda: export_dialog_state(desktop)[0] == ["SVG", "Thin"], "SVG chosen")
            slide_to(1, "  64 x 48")
            slide_to(40, "2560 x 1920")
            ScriptTabs.press_named_button(desktop, "Graphic Export", "Cancel")
            wait_for(lambda: not [f for f in desktop.frames("Graphic Export") if showing(f)], "the dialog gone")

            pane_menu_command(desktop, "bowl u", "Export")
            self.assertEqual(export_dialog_state(desktop), (["SVG", "Thin"], "2560 x 1920", 40))
            slide_to(0, "   0 x 0")
            ScriptTabs.press_named_button(desktop, "Graphic Export", "OK")
            self.assertEqual(box_labels(desktop, "Graphic Export"), ["Graphic export width must be at least 64 pixels."])
            self.assertFalse([w for w in children(desktop.application())
                              if w.getRole() == pyatspi.ROLE_FILE_CHOOSER and showing(w)], "no file is asked for")

    def test_a_pane_prints_one_landscape_page_and_cancel_prints_nothing(self):
        folder = script_folder({"bowl.pde": LONG_SCRIPT})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            self.start(desktop, folder)
            # The script's print commands are offered while its editor shows.
            desktop.keys_until(["ctrl+e"], lambda: sensitive(desktop.menu_item("File", "Print Preview")),
                               "the editor shown")
            script_pages = preview_pages(desktop)
            desktop.keys_until(["ctrl+l"], lambda: captions_shown(desktop).get("bowl u"), "the plots shown")
            pane_menu_command(desktop, "bowl u", "Print")
            ScriptTabs.press_named_button(desktop, "Print", "Cancel")
            wait_for(lambda: not [f for f in desktop.frames("Print") if showing(f)], "the print dialog gone")
            time.sleep(1)
            self.assertFalse((folder / "output.pdf").exists())
            self.assertFalse([f for f in desktop.frames() if showing(f) and f.name not in ("Calydor8", "")])

            pane_menu_command(desktop, "bowl u", "Print")
            print_to_file(desktop)
            pdf = folder / "output.pdf"
            wait_for(lambda: pdf.exists() and pdf.read_bytes().rstrip().endswith(b"%%EOF"), "the printed file")
            pages = pdf_pages(pdf)
            self.assertEqual(len(pages), 1)
            self.assertGreater(pages[0][0], pages[0][1], "landscape")
            # txtwrite spaces out the legend's glyphs: the words are compared without blanks.
            text = re.sub(r"\s+", "", page_text(pdf))
            for seen in ("bowl", "4.000", "0.000", "Grid#1"):
                self.assertIn(seen, text)
            desktop.keys_until(["ctrl+e"], lambda: sensitive(desktop.menu_item("File", "Print Preview")),
                               "the editor shown")
            self.assertEqual(preview_pages(desktop), script_pages, "script pages stay portrait")

    def test_a_panes_preview_shows_a_landscape_page(self):
        folder = script_folder({"bowl.pde": PAINTED_SQUARE})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            self.start(desktop, folder)
            pane_menu_command(desktop, "bowl u", "Preview")
            frame = wait_for(lambda: next((f for f in desktop.frames("Print Preview") if showing(f)), None),
                             "the preview frame")
            main = extents(desktop.main_frame())
            box = extents(frame)
            self.assertLessEqual(abs(box.x - main.x) + abs(box.y - main.y), 60, (vars(box), vars(main)))
            self.assertLessEqual(abs(box.width - main.width) + abs(box.height - main.height), 60)
            wait_for(lambda: any(a.name == "/ 1" for a in descendants(frame, pyatspi.ROLE_LABEL)), "one page")
            canvas = extents(next(p for p in descendants(frame, pyatspi.ROLE_SCROLL_PANE) if showing(p)))

            def page_shown():
                pixels = screen_colours(canvas)
                white = [(x, y) for x, y, c in pixels if c == (255, 255, 255)]
                bands = [(x, y) for x, y, c in pixels if max(c) - min(c) > 60]
                return (pixels, white, bands) if white and bands else None
            pixels, white, bands = wait_for(page_shown, "the page drawn")
            x0, x1 = min(x for x, _ in white), max(x for x, _ in white)
            y0, y1 = min(y for _, y in white), max(y for _, y in white)
            self.assertGreater(x1 - x0, y1 - y0, "a landscape page")
            width = x1 - x0
            # The painted bands fill the data picture; the legend's colour keys are small.
            left = [x for x, _ in bands if x <= x0 + 0.66 * width + 2]
            self.assertGreater(len(left), 0.8 * len(bands), "the picture in the left 64 %")
            self.assertGreater(max(left) - min(left), 0.4 * width, "the picture spans its part")
            legend = [x for x, y, c in pixels if c == (0, 0, 0) and x > x0 + 0.68 * width and y0 < y < y1]
            self.assertTrue(legend, "the legend's text beside it")



def preview_pages(desktop):
    """The page count of File > Print Preview's frame ("/ n" beside the page number); the
    frame is closed again."""
    click_item(open_menu(desktop, "File")["Print Preview"])
    frame = wait_for(lambda: next((f for f in desktop.frames("Print Preview") if showing(f)), None), "the preview")
    label = wait_for(lambda: next((a.name for a in descendants(frame, pyatspi.ROLE_LABEL)
                                   if re.fullmatch(r"/ \d+", a.name or "")), None), "the page count")
    ScriptTabs.press_named_button(desktop, "Print Preview", "Close")
    wait_for(lambda: not [f for f in desktop.frames("Print Preview") if showing(f)], "the preview closed")
    return int(label[2:])


def inked_box(pdf, page):
    """(x0, y0, x1, y1) in points of what is drawn on a page of a PDF, rendered at 72 dpi."""
    done = subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=pgmraw", "-r72",
                           f"-dFirstPage={page}", f"-dLastPage={page}", "-sOutputFile=-", str(pdf)],
                          capture_output=True, check=True).stdout
    fields, at = [], 0
    while len(fields) < 4:   # P5, width, height, maximum; comment lines between them
        end = done.index(b"\n", at)
        if done[at:at + 1] != b"#":
            fields += done[at:end].split()
        at = end + 1
    width, height = int(fields[1]), int(fields[2])
    pixels = done[at:at + width * height]
    rows = [y for y in range(height) if min(pixels[y * width:(y + 1) * width]) < 128]
    columns = [x for x in range(width) if min(pixels[x::width]) < 128]
    return (columns[0], rows[0], columns[-1], rows[-1], width, height) if rows else None


LONG_SCRIPT = "".join(f"! line {n:04d} of the long script\n" for n in range(1, 401)) + PAINTED_SQUARE


class ScriptPrinting(unittest.TestCase):
    def test_the_preview_counts_the_scripts_pages(self):
        cases = {"square_plate.pde": PLATE, "long.pde": LONG_SCRIPT, "empty.pde": b""}
        folder = script_folder(cases)
        for name in cases:
            with Desktop("-M", name, cwd=folder) as desktop:
                wait_for(lambda: tab_names(desktop), "the tab")
                pages = preview_pages(desktop)
                if name == "square_plate.pde":
                    self.assertEqual(pages, 1)
                elif name == "long.pde":
                    self.assertGreater(pages, 1)
                else:
                    self.assertEqual(pages, 0, "an empty script has no pages")

    def test_a_printed_script_holds_every_line_once_in_order_inside_its_margins(self):
        folder = script_folder({"long.pde": LONG_SCRIPT})
        with Desktop("-M", "long.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop), "the tab")
            pages = preview_pages(desktop)
            click_item(open_menu(desktop, "File")["Print Script..."])
            print_to_file(desktop)
            pdf = folder / "output.pdf"
            wait_for(lambda: pdf.exists() and pdf.read_bytes().rstrip().endswith(b"%%EOF"), "the printed file")
            self.assertEqual(len(pdf_pages(pdf)), pages)
            found = [int(n) for n in re.findall(r"line\s*(\d{4})", page_text(pdf))]
            self.assertEqual(found, list(range(1, 401)))
            margin = 15 / 25.4 * 72
            for page in range(1, pages + 1):
                x0, y0, x1, y1, width, height = inked_box(pdf, page)
                self.assertGreaterEqual(min(x0, y0), margin - 2, page)
                self.assertLessEqual(x1, width - margin + 2, page)
                self.assertLessEqual(y1, height - margin + 2, page)

    def test_page_setup_cancel_keeps_the_settings_and_landscape_applies_to_the_next_preview(self):
        folder = script_folder({"long.pde": LONG_SCRIPT})
        with Desktop("-M", "long.pde", cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop), "the tab")
            portrait = preview_pages(desktop)

            def page_setup(choice, button):
                click_item(open_menu(desktop, "File")["Print Setup..."])
                frame = wait_for(lambda: next((f for f in desktop.frames("Page Setup") if showing(f)), None),
                                 "the dialog Page Setup")
                if choice:
                    radio = next(b for b in descendants(frame, pyatspi.ROLE_RADIO_BUTTON) if b.name == choice)
                    radio.queryAction().doAction(0)
                    wait_for(lambda: radio.getState().contains(pyatspi.STATE_CHECKED), f"{choice} chosen")
                ScriptTabs.press_named_button(desktop, "Page Setup", button)
                wait_for(lambda: not [f for f in desktop.frames("Page Setup") if showing(f)], "the dialog gone")

            page_setup("Landscape", "Cancel")
            self.assertEqual(preview_pages(desktop), portrait)
            page_setup("Landscape", "Apply")
            self.assertGreater(preview_pages(desktop), portrait, "a landscape page holds fewer lines")




STAGED_PLATE = ("TITLE 'plate'\nSELECT\n  STAGES = 3\n  ERRLIM = 1e-3\n  ORDER = 1\nVARIABLES u\nDEFINITIONS\n"
                "  k = STAGE\nEQUATIONS\n  div(grad(u)) + 4*k = 0\nBOUNDARIES\n  REGION 1\n"
                "    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE\n"
                "PLOTS\n  CONTOUR(u)\n  CONTOUR(k*u)\nSUMMARY\n  REPORT(k)\nEND\n")


def staged_plot_file():
    """The plot file of a three-stage run of the batch program, in a folder of its own."""
    folder = script_folder({"plate.pde": STAGED_PLATE})
    home = folder / "home"
    home.mkdir()
    subprocess.run([str(batch_program()), "plate.pde"], cwd=folder, env=dict(os.environ, HOME=str(home)),
                   stdin=subprocess.DEVNULL, capture_output=True, timeout=120, check=True)
    return folder, folder / "plate_output" / "plate.pg8"


def pane_capture(box):
    return subprocess.run(["import", "-window", "root", "-crop", f"{box.width}x{box.height}+{box.x}+{box.y}",
                           "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout


def plot_file_groups(data):
    """(header bytes, [(group value bytes without the record count, [record bytes])],
    tail) of a plot file of this machine's byte order, split as the run writes it."""
    at = 0

    def take(n):
        nonlocal at
        at += n
        return data[at - n:at]

    def ushort():
        return struct.unpack("<H", take(2))[0]

    for _ in range(2):
        take(ushort())
    take(8)
    take(2 * ushort())
    header, groups = data[:at], []
    while at + 4 <= len(data) and struct.unpack("<i", data[at:at + 4])[0] > 0:
        values = take(36)
        records = ushort()
        values += take(2 + 2 * struct.unpack("<H", data[at:at + 2])[0])
        kept = []
        for _ in range(records):
            start = at
            take(8)
            take(ushort())
            take(2 * ushort())
            for _ in range(4):
                take(8)
                while True:
                    word = struct.unpack("<I", take(4))[0]
                    op, count = word & 0xFFFF, word >> 16
                    if count == 0xFFFF:
                        count = struct.unpack("<I", take(4))[0]
                    if op == 0:
                        break
                    take(4 * count)
            kept.append(data[start:at])
        take(2)
        groups.append((values, kept))
    return header, groups, data[at:]


def plot_file_bytes(header, groups, tail):
    out = bytearray(header)
    for values, records in groups:
        out += values[:36] + struct.pack("<H", len(records)) + values[36:] + b"".join(records) + b"\0\0"
    return bytes(out + tail)


def small_plot_file(banner="Calydor 8.00"):
    """A plot file of two groups of one empty plot each, in this machine's byte order."""
    def s16(v):
        return struct.pack("<H", v)

    def text(t):
        return s16(len(t)) + t.encode()

    out = text(banner) + text("plate") + s16(1) + s16(0) + s16(1) + s16(0) + s16(0)
    for g in (1, 2):
        out += struct.pack("<iiddii", 100, 50, 1e-3, 0.5 * g, g, 0) + s16(0) + s16(1) + s16(1) + s16(0)
        out += s16(1) + s16(1) + s16(0) + s16(1) + text("plot") + s16(1) + s16(1)
        for k in range(4):
            out += struct.pack("<IiI", 0x0001002A, 4 + k, 0)
        out += s16(0)
    return out


class PlotViewer(unittest.TestCase):
    """View jobs of stored plot files, moved through the View menu's keys."""

    @staticmethod
    def plot_panes(desktop):
        return {name: box for name, box in captions_shown(desktop).items() if name != "Mesh"}

    @staticmethod
    def no_more_data(desktop, keys):
        desktop.keys(keys)
        self_text = desktop.message_text("Calydor")
        desktop.press_button(wait_for(lambda: visible_windows("^Calydor$"), "the box")[0])
        wait_for(lambda: not visible_windows("^Calydor$"), "the box closed")
        return self_text

    def test_a_staged_file_opens_in_a_view_tab_and_steps_through_its_groups(self):
        folder, plot_file = staged_plot_file()
        with Desktop("-M", str(plot_file), cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab plate")
            self.assertEqual(wait_for(lambda: mask_shown(desktop) == 0x120 and 0x120, "mask 0x120"), 0x120)
            panes = wait_for(lambda: (lambda p: set(p) == {"u", "k*u", "SUMMARY"} and p)(self.plot_panes(desktop)),
                             "the group's three panes")
            box = panes["u"]
            time.sleep(0.5)
            shots = [pane_capture(box)]
            for stage in (2, 3):
                desktop.keys("ctrl+shift+n")
                shots.append(wait_for(lambda: (lambda s: s not in shots and s)(pane_capture(box)),
                                      f"stage {stage} drawn"))
            self.assertEqual(self.no_more_data(desktop, "ctrl+shift+n"), ["No More Plot Data"])
            desktop.keys("ctrl+shift+r")
            wait_for(lambda: pane_capture(box) == shots[0], "the first group again")
            self.assertEqual(self.no_more_data(desktop, "ctrl+shift+b"), ["No More Plot Data"])
            desktop.keys("ctrl+shift+l")
            wait_for(lambda: pane_capture(box) == shots[2], "the last group")
            desktop.keys("ctrl+shift+f")
            selector = wait_for(lambda: next(iter(desktop.frames("Plot Group Selector")), None), "the selector")
            items = wait_for(lambda: [c for c in descendants(selector, pyatspi.ROLE_TABLE_CELL) if c.name],
                             "the selector's lines")
            self.assertEqual([re.sub(r"^\(\d+\)", "(c)", item.name) for item in items],
                             ["(c)Stage 1", "(c)Stage 2", "(c)Stage 3"])
            self.assertIn("Double-click to Select Time", [label.name for label in descendants(selector, pyatspi.ROLE_LABEL)])
            area = extents(items[1])
            xdotool("mousemove", area.x + area.width // 2, area.y + area.height // 2)
            xdotool("click", "--repeat", "2", "1")
            wait_for(lambda: not desktop.frames("Plot Group Selector"), "the selector closed")
            wait_for(lambda: pane_capture(box) == shots[1], "the second group chosen")
            self.assertIn("SelectGroup 1", desktop.process_log())
            # The movie from the first group with a delay of 100 ms ends at the last one
            # without a word.
            desktop.keys("ctrl+shift+d")
            entry = wait_for(lambda: next(iter(desktop.frames("Movie Frame Delay")), None), "the delay entry")
            text = wait_for(lambda: editable_text(entry), "the delay text")
            self.assertEqual(text.queryText().getText(0, -1), "500")
            text.queryEditableText().setTextContents("100ms")
            ScriptTabs.press_named_button(desktop, "Movie Frame Delay", "OK")
            wait_for(lambda: not desktop.frames("Movie Frame Delay"), "the delay entry closed")
            desktop.keys("ctrl+shift+r")
            wait_for(lambda: pane_capture(box) == shots[0], "the first group for the movie")
            desktop.keys("ctrl+shift+m")
            wait_for(lambda: pane_capture(box) == shots[2], "the movie at the last group", seconds=10)
            time.sleep(1)
            self.assertEqual(visible_windows("^Calydor$"), [])

    @staticmethod
    def mesh_pane_colours(desktop):
        surfaces = pane_surfaces(desktop, "Mesh")
        return colours_in(surfaces[0]) if surfaces else set()

    def test_the_mesh_pane_shows_the_initial_mesh_stored_beside_the_file(self):
        folder, plot_file = staged_plot_file()
        stored = plot_file.with_name("plate_initialmesh.xfr")
        self.assertTrue(stored.is_file())
        with Desktop("-M", str(plot_file), cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab plate")
            def drawn():
                colours = self.mesh_pane_colours(desktop)
                cells = {c for c in colours if max(c) - min(c) > 60}
                return (colours, cells) if (0, 0, 0) in colours and cells else None
            _, cells = wait_for(drawn, "the stored mesh in the Mesh pane")
            # One region: every cell outlined in the one colour of the scale.
            self.assertEqual(len(cells), 1, cells)
        # Without the stored mesh the pane holds its note alone, no cell colour.
        stored.unlink()
        with Desktop("-M", str(plot_file), cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["plate"], "the tab plate")
            def noted():
                colours = self.mesh_pane_colours(desktop)
                return colours if len(colours) > 1 else None
            colours = wait_for(noted, "the note in the Mesh pane")
            time.sleep(0.5)
            colours = self.mesh_pane_colours(desktop)
            self.assertEqual({c for c in colours if max(c) - min(c) > 60}, set())
            self.assertNotIn("PDEThread Catches INT", desktop.process_log())

    def test_with_a_pane_exploded_the_moves_go_to_the_groups_that_hold_its_plot(self):
        folder, plot_file = staged_plot_file()
        header, groups, tail = plot_file_groups(plot_file.read_bytes())
        self.assertEqual(len(groups), 3)
        values, records = groups[1]
        groups[1] = (values, [records[0], records[2]])   # the second plot left out of group 2
        plot_file.write_bytes(plot_file_bytes(header, groups, tail))
        with Desktop("-M", str(plot_file), cwd=folder) as desktop:
            panes = wait_for(lambda: (lambda p: set(p) == {"u", "k*u", "SUMMARY"} and p)(self.plot_panes(desktop)),
                             "the group's three panes")
            double_click(panes["k*u"])
            big = wait_for(lambda: (lambda p: set(p) == {"k*u"} and p)(self.plot_panes(desktop)), "k*u exploded")["k*u"]
            time.sleep(0.5)
            first = pane_capture(big)
            desktop.keys("ctrl+shift+n")
            wait_for(lambda: pane_capture(big) != first, "group 3 in the big pane")
            time.sleep(0.5)   # the view thread's drawing has settled
            third = pane_capture(big)
            # Group 2 does not hold the plot: the next move from group 3 finds nothing.
            self.assertEqual(self.no_more_data(desktop, "ctrl+shift+n"), ["No More Plot Data"])
            # The place of the box is painted again once it has gone.
            wait_for(lambda: pane_capture(big) == third, "group 3 still in the big pane")
            desktop.keys("ctrl+shift+f")
            selector = wait_for(lambda: next(iter(desktop.frames("Plot Group Selector")), None), "the selector")
            items = wait_for(lambda: [c for c in descendants(selector, pyatspi.ROLE_TABLE_CELL) if c.name],
                             "the selector's lines")
            area = extents(items[1])
            xdotool("mousemove", area.x + area.width // 2, area.y + area.height // 2)
            xdotool("click", "--repeat", "2", "1")
            wait_for(lambda: set(self.plot_panes(desktop)) == {"u", "SUMMARY"}, "group 2 whole, the pane imploded")

    def test_export_movie_writes_every_group_of_the_exploded_pane(self):
        folder, plot_file = staged_plot_file()
        movie = folder / "movie"
        movie.mkdir()
        with Desktop("-M", str(plot_file), cwd=folder) as desktop:
            panes = wait_for(lambda: (lambda p: set(p) == {"u", "k*u", "SUMMARY"} and p)(self.plot_panes(desktop)),
                             "the group's three panes")
            # Without an exploded pane: the warning, and the viewer stays where it was.
            desktop.keys("ctrl+shift+e")
            self.assertEqual(desktop.message_text("Calydor"), ["Explode a single plot pane\nbefore exporting a movie."])
            desktop.press_button(wait_for(lambda: visible_windows("^Calydor$"), "the box")[0])
            wait_for(lambda: not visible_windows("^Calydor$"), "the box closed")
            double_click(panes["u"])
            wait_for(lambda: set(self.plot_panes(desktop)) == {"u"}, "u exploded")
            # A cancelled chooser leaves no export behind: the next frame writes nothing.
            desktop.keys("ctrl+shift+e")
            ScriptTabs.press_named_button(desktop, "Graphic Export", "OK")
            answer_chooser(desktop, "Create Graphic Export File", movie / "cancelled.png", "Cancel")
            desktop.keys("ctrl+shift+n")
            time.sleep(1)
            self.assertEqual(list(movie.iterdir()), [])
            self.assertEqual(list(folder.glob("*.png")), [])
            desktop.keys("ctrl+shift+r")
            time.sleep(0.5)
            # The export: the frame on view, then the movie's frames, one file each.
            desktop.keys("ctrl+shift+e")
            ScriptTabs.press_named_button(desktop, "Graphic Export", "OK")
            answer_chooser(desktop, "Create Graphic Export File", movie / "m.png", "Save")
            def whole_frames():
                frames = sorted(movie.iterdir())
                return len(frames) == 3 and all(f.read_bytes().endswith(b"IEND\xaeB`\x82") for f in frames) and frames
            written = wait_for(whole_frames, "three whole frames", seconds=30)
            self.assertEqual(len({p.name for p in written}), 3, written)
            for frame in written:
                self.assertTrue(frame.name.startswith("m") and frame.suffix == ".png", frame)
                self.assertEqual(png_size(frame)[0], 2048)
            self.assertEqual(len({f.read_bytes() for f in written}), 3, "each group's own picture")
            self.assertEqual(visible_windows("^Calydor$"), [])

    def test_files_it_cannot_show_are_refused_and_damage_keeps_the_groups_before_it(self):
        staged_folder, staged = staged_plot_file()
        whole = staged.read_bytes()
        _, groups, _ = plot_file_groups(whole)
        cut = len(whole) - len(b"".join(groups[2][1][1:])) - 20   # inside the last group's records
        cases = [
            # (file name, bytes, box title, box text, tab left)
            ("old.pg7", small_plot_file("Calydor 7.00"), "Error",
             "Calydor version 8 cannot display graphic files from other versions.\nUse Calydor version 7 to view "
             "this file.\n", []),
            ("tag.pg8", small_plot_file("Calydor 7.00"), "Error",
             "Internal version tag (7) does not match file extension (8).", []),
            ("empty.pg8", b"", "Calydor", "Empty Plot File", []),
            ("plate.pg8", whole[:cut], "Calydor", None, ["plate"]),
        ]
        for name, data, title, message, tabs in cases:
            folder = script_folder({name: data})
            with self.subTest(name=name), Desktop("-M", name, cwd=folder) as desktop:
                shown = " ".join(desktop.message_text(title))
                if message is None:
                    self.assertRegex(shown, rf"^Damaged plot file {re.escape(str(folder / name))} at byte \d+\.$")
                else:
                    self.assertEqual(shown.strip(), message.strip())
                desktop.press_button(wait_for(lambda: visible_windows(f"^{title}$"), "the box")[0])
                wait_for(lambda: not visible_windows(f"^{title}$"), "the box closed")
                wait_for(lambda: tab_names(desktop) == tabs, f"the tabs {tabs}")
                if tabs:
                    wait_for(lambda: set(self.plot_panes(desktop)) == {"u", "k*u", "SUMMARY"}, "the first group")

    def test_a_time_runs_plot_file_steps_through_its_groups(self):
        folder = script_folder({"disk_cooling.pde": DISK})
        home = folder / "home"
        home.mkdir()
        subprocess.run([str(batch_program()), "disk_cooling.pde"], cwd=folder, env=dict(os.environ, HOME=str(home)),
                       stdin=subprocess.DEVNULL, capture_output=True, timeout=240, check=True)
        plot_file = folder / "disk_cooling_output" / "disk_cooling.pg8"
        with Desktop("-M", str(plot_file), cwd=folder) as desktop:
            wait_for(lambda: tab_names(desktop) == ["disk_cooling"], "the tab")
            panes = wait_for(lambda: self.plot_panes(desktop), "the first group's panes")
            desktop.keys("ctrl+shift+f")
            selector = wait_for(lambda: next(iter(desktop.frames("Plot Group Selector")), None), "the selector")
            lines = [c.name for c in wait_for(lambda: [c for c in descendants(selector, pyatspi.ROLE_TABLE_CELL)
                                                       if c.name], "the selector's lines")]
            self.assertGreater(len(lines), 2)
            for line in lines:
                self.assertRegex(line, r"^\(\d+\) *-?[0-9.]+(e[-+]\d+)?$")
            box = panes[sorted(panes)[0]]
            first = pane_capture(box)
            cells = [c for c in descendants(selector, pyatspi.ROLE_TABLE_CELL) if c.name]
            area = extents(cells[1])
            xdotool("mousemove", area.x + area.width // 2, area.y + area.height // 2)
            xdotool("click", "--repeat", "2", "1")
            wait_for(lambda: not desktop.frames("Plot Group Selector"), "the selector closed")
            self.assertIn("SelectGroup 1", desktop.process_log())
            wait_for(lambda: pane_capture(box) != first, "the second group drawn")
            desktop.keys("ctrl+shift+n")
            wait_for(lambda: pane_capture(box) not in (first,), "the third group drawn")


BOWL = """TITLE 'bowl'
VARIABLES u
EQUATIONS
  u - (x^2 + 3*y^2) = 0
BOUNDARIES
  REGION 1
    START(0,0) LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
%s
END
"""
WARM = """TITLE 'warm'
VARIABLES u
INITIAL VALUES
  u = 0
EQUATIONS
  div(grad(u)) + 10*sin(10*t) = dt(u)
BOUNDARIES
  REGION 1
    START(0,0) VALUE(u) = 0 LINE TO (1,0) TO (1,1) TO (0,1) TO CLOSE
TIME 0 TO 10000
MONITORS
  FOR CYCLE = 10
    SURFACE(u) AS 'mon surface'
END
"""
BOWL_PLOTS = "PLOTS\n  SURFACE(u) AS 'bowl surface'\n  CONTOUR(u) AS 'bowl contour'"


def frame_button(desktop, label):
    """The showing push button of the main frame with the label, or None."""
    for button in descendants(desktop.main_frame(), pyatspi.ROLE_PUSH_BUTTON):
        if button.name == label and showing(button):
            return button
    return None


class Rotation(unittest.TestCase):
    def open_menu(self, desktop, box):
        right_click(box)
        return wait_for(lambda: popup_items(desktop), "the pane menu")

    def rotate(self, desktop, box):
        items = self.open_menu(desktop, box)
        self.assertTrue(sensitive(items["Rotate"]))
        click_item(items["Rotate"])
        return wait_for(lambda: captions_shown(desktop).get("View") if "Mesh" not in captions_shown(desktop)
                        else None, "the View pane in place of the Mesh pane")

    @staticmethod
    def sliders(desktop):
        """The azimuth and the polar slider, shown."""
        found = [s for s in descendants(desktop.main_frame(), pyatspi.ROLE_SLIDER) if showing(s)]
        return found if len(found) == 2 else None

    def test_the_sliders_turn_the_surface_live_or_on_redraw(self):
        folder = script_folder({"bowl.pde": BOWL % BOWL_PLOTS})
        with Desktop("-R", "-M", "bowl.pde", cwd=folder) as desktop:
            wait_for(lambda: "--DONE--" in job_log(folder, "bowl"), "the end of the run", seconds=120)
            shown = wait_for(lambda: captions_shown(desktop) if {"bowl surface", "bowl contour"} <= set(
                captions_shown(desktop)) else None, "the plots' panes")
            items = self.open_menu(desktop, shown["bowl contour"])
            self.assertFalse(sensitive(items["Rotate"]))
            xdotool("key", "Escape")
            wait_for(lambda: popup_items(desktop) is None, "the menu closed")

            surface = shown["bowl surface"]
            view = self.rotate(desktop, surface)
            azimuth, polar = wait_for(lambda: self.sliders(desktop), "the sliders")
            self.assertEqual((int(polar.queryValue().currentValue), int(azimuth.queryValue().currentValue)),
                             (59, -112))
            self.assertIsNotNone(named(desktop.main_frame(), "Azi"))
            self.assertIsNotNone(named(desktop.main_frame(), "Pol"))
            redraw = wait_for(lambda: frame_button(desktop, "Redraw"), "Redraw")
            self.assertFalse(sensitive(redraw))
            self.assertIsNotNone(frame_button(desktop, "Close"))
            live = wait_for(lambda: frame_button(desktop, "switch to Static Redraw"), "the live button")

            # Live: each step turns the tripod and the surface.
            tripods, surfaces = [pane_capture(view)], [pane_capture(surface)]
            for step in (-100, -90):
                azimuth.queryValue().currentValue = step
                tripods.append(wait_for(lambda: (lambda s: s not in tripods and s)(pane_capture(view)),
                                        f"the tripod at {step}"))
                surfaces.append(wait_for(lambda: (lambda s: s not in surfaces and s)(pane_capture(surface)),
                                         f"the surface at {step}"))

            # The arrow keys step the slider under the pointer, each step a turn.
            box = extents(azimuth)
            xdotool("mousemove", box.x + box.width // 2, box.y + box.height // 2)
            azimuth.queryComponent().grabFocus()
            xdotool("key", "Right")
            wait_for(lambda: int(azimuth.queryValue().currentValue) != -90, "the slider stepped by the key")
            tripods.append(wait_for(lambda: (lambda s: s not in tripods and s)(pane_capture(view)), "the keyed tripod"))
            surfaces.append(wait_for(lambda: (lambda s: s not in surfaces and s)(pane_capture(surface)),
                                     "the keyed surface"))

            # Static: a step turns only the tripod; Redraw then turns the surface once.
            live.queryAction().doAction(0)
            wait_for(lambda: frame_button(desktop, "switch to Live Redraw"), "the static label")
            wait_for(lambda: sensitive(frame_button(desktop, "Redraw")), "Redraw enabled")
            azimuth.queryValue().currentValue = -60
            tripods.append(wait_for(lambda: (lambda s: s not in tripods and s)(pane_capture(view)), "the tripod"))
            time.sleep(1)
            self.assertEqual(pane_capture(surface), surfaces[-1], "static redraw leaves the surface")
            frame_button(desktop, "Redraw").queryAction().doAction(0)
            wait_for(lambda: (lambda s: s not in surfaces and s)(pane_capture(surface)), "the surface redrawn")

            frame_button(desktop, "switch to Live Redraw").queryAction().doAction(0)
            wait_for(lambda: frame_button(desktop, "switch to Static Redraw"), "the live label again")
            self.assertFalse(sensitive(frame_button(desktop, "Redraw")))

            frame_button(desktop, "Close").queryAction().doAction(0)
            wait_for(lambda: "Mesh" in captions_shown(desktop) and "View" not in captions_shown(desktop),
                     "the Mesh pane back")
            self.assertTrue(sensitive(self.open_menu(desktop, surface)["Rotate"]), "the lock is free again")
            xdotool("key", "Escape")
            wait_for(lambda: popup_items(desktop) is None, "the menu closed")

            # Run Script closes open controls before the run.
            self.rotate(desktop, surface)
            first_log = job_log(folder, "bowl")
            desktop.choose("alt+c", "Controls", "Run Script", "r")
            # The windows are asked only once the run has ended: a busy job keeps them slow.
            wait_for(lambda: (lambda log: log != first_log and "--DONE--" in log)(job_log(folder, "bowl")),
                     "the second run's end", seconds=120)
            wait_for(lambda: "Mesh" in captions_shown(desktop) and "View" not in captions_shown(desktop),
                     "the controls closed by Run Script")

    def test_open_controls_hold_the_runs_next_monitor_pass_until_close(self):
        folder = script_folder({"warm.pde": WARM})
        with Desktop("-R", "-M", "warm.pde", cwd=folder) as desktop:
            pane = wait_for(lambda: captions_shown(desktop).get("mon surface"), "the monitor's pane", seconds=120)
            # The menu opens only between monitor passes, while the run's plot lock is free.
            end = time.monotonic() + 60
            items = None
            while items is None and time.monotonic() < end:
                right_click(pane)
                try:
                    items = wait_for(lambda: popup_items(desktop), "the pane menu", seconds=3)
                except AssertionError:
                    items = None
            self.assertIsNotNone(items, "no pane menu between the passes")
            click_item(items["Rotate"])
            wait_for(lambda: "View" in captions_shown(desktop), "the View pane")
            wait_for(lambda: (lambda g: g is not None and showing(g))(named(desktop.main_frame(), "Wait for Plot Action")),
                     "the run waiting for the plot lock", seconds=60)
            held = job_log(folder, "warm")
            time.sleep(2)
            self.assertEqual(job_log(folder, "warm"), held, "the run goes on under the open controls")
            self.assertNotIn("--DONE--", held)
            azimuth = wait_for(lambda: self.sliders(desktop), "the sliders")[0]
            before = pane_capture(pane)
            azimuth.queryValue().currentValue = 30
            wait_for(lambda: pane_capture(pane) != before, "the monitor turned while the run waits")
            self.assertEqual(job_log(folder, "warm"), held)
            frame_button(desktop, "Close").queryAction().doAction(0)
            # The log alone: the running job keeps the windows busy.
            wait_for(lambda: len(job_log(folder, "warm")) > len(held), "the run going on after Close", seconds=30)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
