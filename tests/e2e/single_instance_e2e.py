"""One copy at a time, in a real X session: a second start brings the running
copy forward and ends at once; it never shows a window, reads its arguments or
writes settings."""

import os
import subprocess
import time

import harness

TITLE_ONE, TITLE_THREE = "Page One", "Page Three"
PAGE_FILE = """[P1]
Title={one}
L1=The first page
Next=2
[P2]
Title=Page Two
Back=1
Next=3
[P3]
Title={three}
Back=2
""".format(one=TITLE_ONE, three=TITLE_THREE)

SECOND_START_LIMIT = 1.0  # seconds; a second copy does a handful of system calls


def ids(text):
    """Window ids in an xprop line, as integers."""
    if "#" not in text:
        return []
    return [int(v, 16) for v in text.split("#", 1)[1].replace(",", " ").split()]


class SingleInstanceTest(harness.SessionTest):

    def setUp(self):
        super().setUp()
        if not os.access(harness.INTRO, os.X_OK):
            raise AssertionError("program not built: " + harness.INTRO)
        self.pages = os.path.join(self.x.dir, "pages")
        os.mkdir(self.pages)
        with open(os.path.join(self.pages, "BRVIntro.ini"), "w") as f:
            f.write(PAGE_FILE)

    # Helpers.

    def start(self, args=(), program=harness.INTRO):
        return self.x.start_intro(args, cwd=self.pages, program=program)

    def start_first(self, args=(), program=harness.INTRO):
        p = self.start(args, program)
        wid = p.window()
        self.assertTrue(p.running(), "the first copy ended")
        return p, int(wid)

    def second_start(self, args=(), program=harness.INTRO):
        """Runs a second copy to its end; returns (exit code, seconds)."""
        p = self.start(args, program)
        code = p.wait(timeout=10)
        seconds = time.monotonic() - p.started
        self.assertEqual(p.stderr(), "", "the second copy said something")
        self.assertEqual(self.x.visible_windows_of(p.pid), [])
        return code, seconds

    def client_list(self):
        return ids(self.x._run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False).decode())

    def stacking(self):
        return ids(self.x._run(["xprop", "-root", "_NET_CLIENT_LIST_STACKING"],
                               check=False).decode())

    def wm_state(self, wid):
        out = self.x.xprop(wid, "WM_STATE")
        for line in out.splitlines():
            if "window state:" in line:
                return line.split(":", 1)[1].strip()
        return None

    def settings_written(self):
        return os.listdir(self.x.config)

    def watch_client_list(self):
        """Every value the window manager's client list takes from now on."""
        spy = subprocess.Popen(["xprop", "-root", "-spy", "_NET_CLIENT_LIST"], env=self.x.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (spy.poll() is None and spy.kill(), spy.wait(), spy.stdout.close()))
        first = spy.stdout.readline()  # the value now: the spy is listening
        self.assertIn(b"#", first)
        return spy, first

    def stop_watching(self, spy):
        # A trailing change is reported within the window manager's next
        # round; a window that came and went between two reads is still a line.
        self.x._run(["xprop", "-root", "_NET_CLIENT_LIST"], check=False)
        spy.kill()
        return spy.stdout.read().splitlines()

    # Cases.

    def test_second_start_raises_the_first_and_shows_nothing(self):
        first, wa = self.start_first()
        # Another program file name is another program: it runs beside the
        # first and takes the focus and the top of the stack.
        renamed = os.path.join(self.x.dir, "BrvIntro")
        harness.copy_intro(renamed)
        other, wc = self.start_first(program=renamed)
        self.assertNotEqual(wa, wc)
        harness.wait_for(lambda: self.x.active_window() == wc, what="the renamed copy active")
        harness.wait_for(lambda: self.stacking().index(wc) > self.stacking().index(wa),
                         what="the renamed copy on top")

        before = self.client_list()
        spy, _ = self.watch_client_list()
        code, seconds = self.second_start()
        print("second start ended in %.3f s" % seconds)
        self.assertEqual(code, 0)
        self.assertLess(seconds, SECOND_START_LIMIT)
        harness.wait_for(lambda: self.x.active_window() == wa, what="the first copy active")
        harness.wait_for(lambda: self.stacking().index(wa) > self.stacking().index(wc),
                         what="the first copy above the renamed one")
        self.assertEqual(self.stop_watching(spy), [], "a window came or went")
        self.assertEqual(self.client_list(), before)
        self.assertTrue(first.running() and other.running())

    def test_second_start_restores_a_minimised_first(self):
        first, wa = self.start_first()
        self.x.xdotool("windowminimize", "--sync", wa)
        harness.wait_for(lambda: self.wm_state(wa) == "Iconic", what="the first copy minimised")
        code, _ = self.second_start()
        self.assertEqual(code, 0)
        harness.wait_for(lambda: self.wm_state(wa) == "Normal", what="the first copy restored")
        harness.wait_for(lambda: self.x.visible_window_of(first.pid) == str(wa),
                         what="the first copy visible again")
        self.assertTrue(first.running())

    def test_second_start_with_arguments_changes_nothing(self):
        first, wa = self.start_first()
        # A plain second start first, so both pictures show the window in the
        # state that a come-forward leaves it in.
        self.assertEqual(self.second_start()[0], 0)
        harness.wait_for(lambda: self.x.active_window() == wa, what="the first copy active")
        shot = self.x.screenshot(wa, "before.png")
        for args in (["3"], ["2", "BRVIntro.ini"], ["3", "missing.ini"], ["1", "2", "3"]):
            code, _ = self.second_start(args)
            self.assertEqual(code, 0, args)
        harness.wait_for(lambda: self.x.active_window() == wa, what="the first copy active")
        after = self.x.screenshot(wa, "after.png")
        self.x.keep(after, os.path.join(harness.BUILD, "e2e-shots", "single-instance"))
        self.assertEqual((after.width, after.height), (shot.width, shot.height))
        self.assertTrue(after.pixels == shot.pixels, "the first copy's window changed")
        self.assertEqual(self.settings_written(), [])
        self.assertTrue(first.running())

        # The pages themselves differ, so the picture would have shown a
        # change: a copy started on page 3 under its own name looks otherwise.
        renamed = os.path.join(self.x.dir, "BrvIntro")
        harness.copy_intro(renamed)
        _, wc = self.start_first(["3"], program=renamed)
        third = self.x.screenshot(wc, "third.png")
        self.assertFalse(third.pixels == shot.pixels, "page 3 looks like page 1")

    def test_twenty_copies_at_once_make_one_window(self):
        copies = [self.start() for _ in range(20)]
        harness.wait_for(lambda: sum(p.running() for p in copies) <= 1, timeout=30,
                         what="all but one copy to end")
        survivors = [p for p in copies if p.running()]
        self.assertEqual(len(survivors), 1)
        codes = [p.wait() for p in copies if p is not survivors[0]]
        self.assertEqual(codes, [0] * 19)
        wid = survivors[0].window()
        self.assertEqual(self.x.visible_windows_of(survivors[0].pid), [wid])
        windows = [w for p in copies for w in self.x.visible_windows_of(p.pid)]
        self.assertEqual(windows, [wid])
        # And it still answers.
        self.assertEqual(self.second_start()[0], 0)
        self.assertTrue(survivors[0].running())

    def test_starts_from_different_runtime_folders_make_one_window(self):
        # A launcher's start, one from a shell after su with a runtime folder
        # of its own, and one from cron with none: one copy for the user.
        other = os.path.join(self.x.dir, "other-runtime")
        os.mkdir(other, 0o700)
        envs = [{}, {"XDG_RUNTIME_DIR": other}, {"XDG_RUNTIME_DIR": ""}]
        copies = [self.x.start_intro((), cwd=self.pages, env=envs[i % 3]) for i in range(200)]
        harness.wait_for(lambda: sum(p.running() for p in copies) <= 1, timeout=120,
                         what="all but one of 200 copies to end")
        survivors = [p for p in copies if p.running()]
        self.assertEqual(len(survivors), 1)
        wid = survivors[0].window()
        windows = [w for p in copies for w in self.x.visible_windows_of(p.pid)]
        print("[ figures  ] %d window(s) from 200 starts in three environments" % len(windows))
        self.assertEqual(windows, [wid])
        self.assertEqual([p.wait() for p in copies if p is not survivors[0]], [0] * 199)
        for env in envs:
            with self.subTest(env=env):
                p = self.x.start_intro((), cwd=self.pages, env=env)
                self.assertEqual(p.wait(timeout=10), 0)
                self.assertEqual(p.stderr(), "")
        self.assertTrue(survivors[0].running())

    def test_after_the_first_is_killed_the_next_start_is_a_first_copy(self):
        first, _ = self.start_first()
        first.kill()
        second, wb = self.start_first()
        self.assertTrue(second.running())
        # Its socket replaced the dead copy's: a third start reaches it.
        self.x.xdotool("windowminimize", "--sync", wb)
        harness.wait_for(lambda: self.wm_state(wb) == "Iconic", what="minimised")
        self.assertEqual(self.second_start()[0], 0)
        harness.wait_for(lambda: self.wm_state(wb) == "Normal", what="restored by the third start")

    def test_program_file_name_decides_what_counts_as_running(self):
        first, _ = self.start_first()
        elsewhere = os.path.join(self.x.dir, "elsewhere")
        os.mkdir(elsewhere)
        same_name = os.path.join(elsewhere, os.path.basename(harness.INTRO))
        harness.copy_intro(same_name)
        code, _ = self.second_start(program=same_name)
        self.assertEqual(code, 0, "the same file name in another folder is the running copy")

        for name in ("BrvIntro", "brvintro.bin"):
            renamed = os.path.join(elsewhere, name)
            harness.copy_intro(renamed)
            other, _ = self.start_first(program=renamed)
            self.assertTrue(other.running(), name)
        self.assertTrue(first.running())


if __name__ == "__main__":
    harness.main()
