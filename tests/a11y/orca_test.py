#!/usr/bin/python3
"""What the Orca screen reader says, read from its debug log: on start, after
Enter, after Backspace, after a click on a link, after a click on Back,
after Space on a link reached by Tab and after Space on the Next button
reached by Tab, it names the new page by its title and reads the page
whole, in order, its number in words and its links said as links; an error
box is read whole however it opened. Keys are typed and the mouse clicks as
a person would."""
import json
import os
import re
import shutil
import subprocess
import threading
import time
import tty
import unittest

from a11ysession import A11ySession, harness, said_in_order

# The text between the quotes; the voice Orca may name after it is left out.
SPEECH = re.compile(r"^\d\d:\d\d:\d\d\.\d+ - SPEECH OUTPUT: '(.*?)'(?:\s*(?:voice=.*|\{.*|\[.*|None))?$")

# Orca 43 says a role after a name: "Welcome panel", "Next push button".
# Orca 48 says no role for a pane, and then its description (which starts
# with the page number), after its name or, as the window or a link hands
# the focus on, without it; it calls a push button "button".
NEXT_BUTTON = re.compile(r"\bNext (?:push )?button\b")


def pane_spoken(title, page):
    """A page's pane as Orca says it when it takes the focus."""
    return re.compile(r"\b{0} panel\b|\b{0} (?={1})|^{1}".format(re.escape(title), r"Page %d of the tour\b" % page))


class DebugLog:
    """A terminal for Orca's debug log: Orca writes a file of its own without
    flushing it, but writes a terminal line by line."""

    def __init__(self):
        self._master, self._slave = os.openpty()
        tty.setraw(self._slave)
        self.path = os.ttyname(self._slave)
        self._text = []
        self._lock = threading.Lock()
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:  # every writer has closed it
                return
            if not data:
                return
            with self._lock:
                self._text.append(data)

    def lines(self):
        with self._lock:
            return b"".join(self._text).decode(errors="replace").splitlines()

    def close(self):
        os.close(self._slave)
        self._reader.join(timeout=5)
        os.close(self._master)


class OrcaTest(unittest.TestCase):
    def setUp(self):
        if shutil.which("orca") is None:
            self.fail("orca is not installed (scripts/setup installs it)")
        if subprocess.run(["pgrep", "-u", str(os.getuid()), "-x", "orca"], capture_output=True).returncode == 0:
            self.skipTest("another Orca runs for this user, and Orca allows only one")
        self.session = A11ySession()
        self.addCleanup(self.session.close)
        self.debug = DebugLog()
        self.addCleanup(self.debug.close)
        prefs = os.path.join(self.session.dir, "orca-prefs")
        os.mkdir(prefs, 0o700)
        # No speech server: what Orca says is read from its log, and no
        # server is left running.
        self.orca = self.session.start(["orca", "-u", prefs, "-e", "speech", "--debug-file", self.debug.path],
                                       env={"SPEECHD_CMD": "/bin/false"})
        self.heard = 0
        self.steps = []
        harness.wait_for(lambda: self.spoken() or not self.orca.running(), 30, 0.1, what="Orca to start")
        if not self.orca.running() and "Another screen reader" in open(self.orca.out_path).read():
            self.skipTest("another Orca started for this user meanwhile, and Orca allows only one")
        self.wait_to_hear("Screen reader on.", "Orca starts")

    def spoken(self):
        return [m.group(1) for m in map(SPEECH.match, self.debug.lines()) if m]

    def wait_to_hear(self, words, step, seconds=30, keys=()):
        """What Orca said from the last step on (typing keys first), until it said
        words (a text, or a pattern)."""
        if keys:
            self.session.type_keys(*keys)
        heard = words.search if isinstance(words, re.Pattern) else (lambda s: words in s)
        deadline = time.monotonic() + seconds
        while True:
            said = self.spoken()[self.heard:]
            if any(heard(s) for s in said) or time.monotonic() > deadline:
                break
            time.sleep(0.2)
        time.sleep(1)  # the rest of what the step makes it say
        said = self.spoken()[self.heard:]
        self.heard += len(said)
        self.steps.append((step, said))
        self.assertTrue(any(heard(s) for s in said),
                        "%s: Orca did not say %r within %d s; it said %r" % (step, words, seconds, said))
        return said

    def assert_page_read(self, said, page, title, step):
        """The page's pane (by its title, where Orca says it), then its
        number in words and every line in order, links said as links."""
        speech = " ".join(said)
        pane = pane_spoken(title, page)
        at = next((i for i, s in enumerate(said) if pane.search(s)), None)
        self.assertIsNotNone(at, "%s: %r" % (step, said))
        after = " ".join([said[at][pane.search(said[at]).start():]] + said[at + 1:])
        self.assertIn("Page %d of the tour" % page, after, step)
        self.assertIsNone(said_in_order(after, page), "%s: %r" % (step, said))
        self.assertNotIn("- %d -" % page, speech, step)

    def test_orca_reads_each_new_page_whole(self):
        try:
            intro = self.session.start_intro()
            intro.window()
            # The reading comes in one piece after the title: waiting for
            # the page's last words waits out the whole of it.
            said = self.wait_to_hear("right away.", "intro starts")
            self.assert_page_read(said, 1, "Welcome", "intro starts")
            said = self.wait_to_hear("its page.", "Enter", keys=("Return",))
            self.assert_page_read(said, 2, "Contents", "Enter")
            said = self.wait_to_hear("right away.", "Backspace", keys=("BackSpace",))
            self.assert_page_read(said, 1, "Welcome", "Backspace")
            x, y = json.loads(self.session.client("center", "link", "Show me the table of contents"))
            self.session.xdotool("mousemove", x, y, "click", 1)
            said = self.wait_to_hear("its page.", "click on the link")
            self.assert_page_read(said, 2, "Contents", "click on the link")
            x, y = json.loads(self.session.client("center", "push button", "Back"))
            self.session.xdotool("mousemove", x, y, "click", 1)
            said = self.wait_to_hear("right away.", "click on Back")
            self.assert_page_read(said, 1, "Welcome", "click on Back")
            # Links by keyboard: Tab reaches the link, Space follows it.
            said = self.wait_to_hear("Show me the table of contents", "Tab", keys=("Tab",))
            self.assertTrue(any("link" in s for s in said), said)
            said = self.wait_to_hear("its page.", "Space on the link", keys=("space",))
            self.assert_page_read(said, 2, "Contents", "Space on the link")
            # Buttons by keyboard: Tab goes on past the links to the buttons;
            # Space on Next shows the next page, which is read as well.
            for i in range(12):
                said = self.wait_to_hear("", "Tab %d" % (i + 1), keys=("Tab",))
                if any(NEXT_BUTTON.search(s) for s in said):
                    break
            self.assertTrue(any(NEXT_BUTTON.search(s) for s in said), said)
            said = self.wait_to_hear("where you stopped.", "Space on Next", keys=("space",))
            self.assert_page_read(said, 3, "What Brivant Does", "Space on Next")
        finally:
            # For the record: what Orca said at each step.
            with open(os.path.join(harness.BUILD, "orca-speech.txt"), "w") as f:
                for step, said in self.steps:
                    f.write("== %s\n%s\n" % (step, "".join("   %s\n" % s for s in said)))

    ERROR_TEXT = "There is no default printer currently selected."

    def said_once(self, said, step):
        self.assertEqual(sum(s.count(self.ERROR_TEXT) for s in said), 1, "%s: %r" % (step, said))

    def test_orca_reads_the_error_box_however_it_opens(self):
        """By a mouse click on Print, and by Orca's own click from flat review,
        where Orca misses the box becoming the active window; where-am-I on
        the box reads it too. Print has no default printer here."""
        try:
            intro = self.session.start_intro()
            intro.window()
            self.wait_to_hear(pane_spoken("Welcome", 1), "intro starts")

            x, y = json.loads(self.session.client("center", "push button", "Print"))
            self.session.xdotool("mousemove", x, y, "click", 1)
            self.said_once(self.wait_to_hear(self.ERROR_TEXT, "click on Print"), "click on Print")
            self.session.type_keys("KP_Enter")
            self.said_once(self.wait_to_hear(self.ERROR_TEXT, "where-am-I"), "where-am-I")
            self.session.type_keys("Return")
            self.wait_to_hear(pane_spoken("Welcome", 1), "OK")

            self.session.type_keys("KP_Subtract")
            self.wait_to_hear("flat review", "flat review on")
            self.session.type_keys("KP_Insert+KP_Home")
            self.wait_to_hear("Page 1 of the tour", "to the top")
            for i in range(12):  # line by line down to the bar's
                self.session.type_keys("KP_Page_Up")
                if any("Print Back Next Close" in s for s in self.wait_to_hear("", "line %d" % (i + 1))):
                    break
            self.session.type_keys("KP_Right")
            self.session.type_keys("KP_Right")
            self.wait_to_hear("Print", "to Print")
            self.session.type_keys("KP_Divide")
            self.said_once(self.wait_to_hear(self.ERROR_TEXT, "Orca's click on Print"), "Orca's click on Print")
            self.session.type_keys("KP_Enter")
            self.said_once(self.wait_to_hear(self.ERROR_TEXT, "where-am-I after Orca's click"), "where-am-I")
        finally:
            with open(os.path.join(harness.BUILD, "orca-error-box-speech.txt"), "w") as f:
                for step, said in self.steps:
                    f.write("== %s\n%s\n" % (step, "".join("   %s\n" % s for s in said)))


if __name__ == "__main__":
    unittest.main(verbosity=2)
