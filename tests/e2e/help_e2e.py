"""brvintro --help and --version: printed and done with exit code 0, without a
display and while a copy runs, touching nothing; as one word among others they
are ordinary start pages and the intro starts. Qt's own options are ordinary
words too."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

# Page 1 of the file named on the command line is tall, page 1 of the default
# file short: the window's height tells which file and page were shown.
SHORT = "[P1]\nTitle=Short\nL1=C,The default page file\nBack=0\n"
TALL = "[P1]\nTitle=Tall\nBack=0\n" + "".join(
    "L%d=Line %d\nB%d=pic.bmp\n" % (i, i, i) for i in range(1, 6))
DEFAULT_HEIGHT = 540


def project_version():
    with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
        m = re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", f.read())
    assert m, "no project version in CMakeLists.txt"
    return m.group(1)




class HelpWithoutDisplay(unittest.TestCase):
    """No display, no Qt: a program that started the window system would fail
    here, and one that took the instance lock or read the settings would leave
    a trace in the private folders."""

    def setUp(self):
        if not os.access(harness.INTRO, os.X_OK):
            raise AssertionError("program not built: " + harness.INTRO)
        self.dir = tempfile.mkdtemp(prefix="brv-help-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.runtime = os.path.join(self.dir, "runtime")
        self.config = os.path.join(self.dir, "config")
        for d in (self.runtime, self.config):
            os.mkdir(d, 0o700)
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
        # TMPDIR too: a copy of another run holding /tmp's marker folder is not ours.
        self.env.update(HOME=self.dir, XDG_RUNTIME_DIR=self.runtime, XDG_CONFIG_HOME=self.config,
                        TMPDIR=self.runtime)

    def run_intro(self, *args):
        return subprocess.run([harness.INTRO] + list(args), cwd=self.dir, env=self.env,
                              capture_output=True, timeout=30)

    def test_help_and_version_print_and_exit_0(self):
        cases = [
            ("--help", lambda out: out.startswith(b"usage: brvintro [PAGE [PAGEFILE]]\n")
             and b"--version" in out and b"BRVIntro.ini" in out),
            ("--version", lambda out: out == ("brvintro %s\n" % project_version()).encode()),
        ]
        for word, good in cases:
            with self.subTest(word=word):
                r = self.run_intro(word)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertTrue(good(r.stdout), r.stdout)
                self.assertEqual(r.stderr, b"")
                self.assertEqual(os.listdir(self.runtime), [])  # no instance lock taken
                self.assertEqual(os.listdir(self.config), [])

    def test_other_words_start_the_intro(self):
        # Without a display the intro cannot start: these are not help words.
        for args in (["--HELP"], ["-h"], ["--help", "x"], ["--version", "--help"]):
            with self.subTest(args=args):
                r = self.run_intro(*args)
                self.assertNotEqual(r.returncode, 0, r.stdout)
                self.assertNotIn(b"usage: brvintro", r.stdout)


class HelpInSession(harness.SessionTest):

    def setUp(self):
        super().setUp()
        self.pages = os.path.join(self.x.dir, "pages")
        os.mkdir(self.pages)
        with open(os.path.join(self.pages, "BRVIntro.ini"), "w") as f:
            f.write(SHORT)
        with open(os.path.join(self.pages, "tall.ini"), "w") as f:
            f.write(TALL)
        harness.write_bmp(os.path.join(self.pages, "pic.bmp"), 40, 100)

    def intro_size(self, args, env=None):
        p = self.x.start_intro(args, cwd=self.pages, env=env)
        wid = p.window()
        harness.wait_for(lambda: self.x.frame_extents(wid) != (0, 0, 0, 0), 5, what="frame")
        self.x.screenshot_when(wid, lambda s: not s.one_colour())
        size = self.x.geometry(wid)[2:]
        self.x.key(wid, "Escape")
        self.assertEqual(p.wait(10), 0)
        return size

    def intro_shot(self, args, name="shot.png"):
        """The window's size and a screenshot of it once it has painted."""
        p = self.x.start_intro(args, cwd=self.pages)
        wid = p.window()
        harness.wait_for(lambda: self.x.frame_extents(wid) != (0, 0, 0, 0), 5, what="frame")
        shots = [self.x.screenshot(wid, name)]

        def settled():
            # Two equal shots of a window that has not painted yet are one
            # flat colour: that is not settled.
            shots.append(self.x.screenshot(wid, name))
            return shots[-1].pixels == shots[-2].pixels and not shots[-1].one_colour()
        harness.wait_for(settled, 15, interval=0.1, what="the window to settle")
        size = self.x.geometry(wid)[2:]
        self.x.key(wid, "Escape")
        self.assertEqual(p.wait(10), 0)
        return size, shots[-1]

    def intro_height(self, args):
        return self.intro_size(args)[1]

    def test_help_words_with_a_second_word_are_start_pages(self):
        # Not a number: page 1, with the page file from the second word.
        for args in (["--help", "tall.ini"], ["--version", "tall.ini"]):
            with self.subTest(args=args):
                self.assertGreater(self.intro_height(args), DEFAULT_HEIGHT + 60)
        # Alone but not exactly a help word: page 1 of the default file.
        for args in (["--HELP"], ["-h"]):
            with self.subTest(args=args):
                self.assertEqual(self.intro_height(args), DEFAULT_HEIGHT)

    def test_toolkit_options_are_start_pages_and_page_files(self):
        # Each start must look exactly like the same start with its first word
        # replaced by another word that is no number. Qt would abort on the
        # first four (no such platform or display), take styled.ini as its
        # style sheet, or mirror the window.
        with open(os.path.join(self.pages, "styled.ini"), "w") as f:
            f.write("QWidget { background: rgb(255, 0, 255); }\n/*\n" + TALL + "*/\n")
        cases = [
            ["-platform", "nonexistent"],
            ["-display", ":99"],
            ["-platform", "tall.ini"],
            ["-display", "tall.ini"],
            ["-stylesheet", "styled.ini"],
            ["-reverse", "tall.ini"],
            ["-reverse"],
        ]
        for args in cases:
            with self.subTest(args=args):
                size, shot = self.intro_shot(args, "option.png")
                plain_size, plain = self.intro_shot(["x"] + args[1:], "plain.png")
                self.assertEqual(size, plain_size)
                if shot.pixels != plain.pixels:
                    self.fail("the window looks different: %s against %s" % (
                        self.x.keep(shot), self.x.keep(plain)))
        # The style sheet's page file was read as one.
        self.assertGreater(self.intro_height(["x", "styled.ini"]), DEFAULT_HEIGHT + 60)

    def test_toolkit_environment_still_applies(self):
        width, _ = self.intro_size([])
        scaled, _ = self.intro_size([], env={"QT_SCALE_FACTOR": "1.5"})
        self.assertAlmostEqual(scaled, width * 1.5, delta=2)

    def test_help_while_a_copy_runs(self):
        running = self.x.start_intro([], cwd=self.pages)
        wid = running.window()
        for word in ("--help", "--version"):
            with self.subTest(word=word):
                r = subprocess.run([harness.INTRO, word], cwd=self.pages, env=self.x.env,
                                   capture_output=True, timeout=30)
                self.assertEqual(r.returncode, 0)
                self.assertTrue(r.stdout.startswith(b"usage: brvintro" if word == "--help" else b"brvintro "))
        self.assertTrue(running.running())
        self.assertEqual(self.x.visible_windows_of(running.pid), [wid])
        self.x.key(wid, "Escape")
        self.assertEqual(running.wait(10), 0)


if __name__ == "__main__":
    harness.main()
