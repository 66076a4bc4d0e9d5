"""Tests of the real Calydor8, each run on a display of its own (desktop_session.sh).

Usage: desktop_program_test.py TestClass[.test_name] (the unittest names); CALYDOR8_PROGRAM
names the program.
"""
import os
import pathlib
import re
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desktop_driver import Desktop, program_windows, wait_for, window_geometry, visible_windows, xdotool  # noqa: E402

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


    def test_commands_not_built_say_so_in_a_box_and_nothing_else(self):
        cases = [
            # (a descriptor to name, keys, the box's text)
            ("plate.obj", None, "Open File is not available in this build."),
            (None, "ctrl+n", "New Script is not available in this build."),
            (None, "ctrl+r", "Run Script is not available in this build."),
        ]
        for named, keys, text in cases:
            files = {named: "TITLE 'plate'\n"} if named else {}
            with self.subTest(text=text), Desktop("-M", *files, files=files) as desktop:
                if not named:
                    desktop.frame_window()
                    desktop.keys_until([keys], lambda: visible_windows("^Calydor$"), "the box")
                self.assertEqual(desktop.message_text("Calydor"), [text])
                desktop.press_button(wait_for(lambda: visible_windows("^Calydor$"), "the box")[0])
                wait_for(lambda: not visible_windows("^Calydor$"), "the box closed")
                self.assertIsNone(desktop.process.poll())
                self.assertEqual(len(desktop.frames("Calydor8")), 1)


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


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1] + sys.argv[1:], verbosity=2)
