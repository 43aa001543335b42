"""The README's run command without a display: it starts its own X server,
shows the intro on the sample tour, saves a picture of the intro window to
the path it prints, closes the intro and ends by itself with exit code 0."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

SETUP = os.path.join(harness.SOURCE, "scripts", "setup")
LIMIT = 300  # seconds; the intro is built already, so this is a bound only


class RunCommandTest(unittest.TestCase):

    def test_without_a_display_it_shows_the_intro_saves_its_window_and_ends(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["BRV_BUILD_DIR"] = harness.BUILD
        # A private user session: an intro of another run on this machine
        # would otherwise be the running copy, and this start would only
        # bring it forward.
        private = tempfile.mkdtemp(prefix="brv-run-")
        self.addCleanup(shutil.rmtree, private, True)
        for name in ("HOME", "XDG_RUNTIME_DIR", "XDG_CONFIG_HOME", "TMPDIR"):
            env[name] = os.path.join(private, name.lower())
            os.mkdir(env[name], 0o700)
        r = subprocess.run([SETUP, "run"], env=env, stdin=subprocess.DEVNULL,
                           capture_output=True, text=True, timeout=LIMIT)
        self.assertEqual(r.returncode, 0, r.stdout[-3000:] + r.stderr[-3000:])
        m = re.search(r"^setup: screenshot of the intro window: (.+)$", r.stdout, re.M)
        self.assertIsNotNone(m, r.stdout[-3000:])
        shot = harness.Image(m.group(1))
        # The window's client area, not the 1024 x 768 screen.
        self.assertEqual((shot.width, shot.height), (549, 540))
        # The sample tour's first page: its title's gradient letters.
        letters = sum(1 for red, green, blue in shot.region(0, 11, 549, 58)
                      if red == 255 and blue == 0 and (255 - green) % 17 == 0)
        self.assertGreater(letters, 300)


if __name__ == "__main__":
    harness.main()
