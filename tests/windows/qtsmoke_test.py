#!/usr/bin/env python3
"""The Windows build of Qt under Wine: a Qt window, with its DLLs beside it,
starts on a real X server, gets the Windows platform plugin, paints itself,
takes a key and ends with 0.

    qtsmoke_test.py PATH/qtsmoke.exe

Runs in a Wine prefix of its own, which it makes (a few seconds) and ends."""

import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

TITLE = "Brivant Qt smoke"
BACKGROUND = (40, 120, 200)
PROGRAM = None


def near(pixel, colour, slack=8):
    return all(abs(a - b) <= slack for a, b in zip(pixel, colour))


class QtSmokeTest(harness.SessionTest):
    def setUp(self):
        super().setUp()
        self.wine_env = {"WINEPREFIX": os.path.join(self.x.dir, "wineprefix"), "WINEDEBUG": "-all",
                         "WINEDLLOVERRIDES": "mscoree,mshtml="}
        # Before the X server goes (cleanups run last first).
        self.addCleanup(self.end_wine)

    def end_wine(self):
        env = dict(self.x.env, **self.wine_env)
        subprocess.run(["wineserver", "-k"], env=env, timeout=60, check=False)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60, check=False)

    def test_window_shows_paints_and_closes(self):
        program = self.x.start(["wine", PROGRAM], cwd=os.path.dirname(PROGRAM), env=self.wine_env)

        def shown():
            found = self.x.xdotool("search", "--onlyvisible", "--name", "^%s$" % TITLE, check=False)
            if not found and not program.running():
                self.fail("ended with %s before showing a window: %s" % (
                    program.proc.returncode, program.stderr()[-2000:]))
            return found

        # The first start makes the prefix, which under load takes a while.
        wid = harness.wait_for(shown, 120, interval=0.2, what="the window %r" % TITLE).split()[0]

        def background_share(image):
            return sum(near(p, BACKGROUND) for p in image.region(0, 0, image.width, image.height)) / (
                image.width * image.height)

        shot = self.x.screenshot_when(wid, lambda image: background_share(image) > 0.5, "qtsmoke.png", 30)
        self.x.keep(shot, os.path.join(os.path.dirname(PROGRAM), "shots"))
        self.assertGreater(background_share(shot), 0.5, "the window is not filled with its colour")
        # The label's white text is drawn over it.
        text = sum(near(p, (255, 255, 255), 40) for p in shot.region(0, 0, shot.width, shot.height))
        self.assertGreater(text, 20, "the window's label is not drawn")

        self.x.key(wid, "Escape")
        self.assertEqual(program.wait(60), 0, program.stderr()[-2000:])
        with open(program.out_path, errors="replace") as out:
            self.assertIn("platform windows", out.read())


if __name__ == "__main__":
    PROGRAM = os.path.abspath(sys.argv.pop(1))
    harness.main()
