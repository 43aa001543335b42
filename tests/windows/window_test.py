#!/usr/bin/env python3
"""The intro window of the Windows build under Wine, on a real X server with
openbox, held to what the Linux build does with the same sample pages.

    window_test.py BRVINTRO.EXE WINTOOL.EXE LINUX_BRVINTRO_PAGES SAMPLES

BRVINTRO.EXE has its DLLs beside it (scripts/windows-deploy). The Linux
tool draws the pages (render) and lays them out (dump --view): each page
the Windows window shows is told by the Linux picture it is nearest to, and
its height must be the Linux layout's. Runs in a Wine prefix of its own."""

import json
import re
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

INTRO = WINTOOL = PAGES_TOOL = SAMPLES = LINUX_INTRO = None

# A pixel differs when a channel differs by more than this: the text is
# smoothed differently by the two systems' font engines.
CHANNEL_SLACK = 48
# At most this share of the page's pixels may differ from the Linux picture
# of the same page. Measured: 2.3 % on page 1, all of it text: Wine's
# "MS Sans Serif" is drawn without the bold the Linux substitute gets, so
# every glyph's edge differs. The next page's picture differs by 6.6 %.
DIFFERING_SHARE = 0.04
# Where the check box is in the window description, at the normal height.
CHECK_BOX = (12, 514)
NEXT_BUTTON = (416, 520)
BACK_BUTTON = (338, 520)


def differing_share(a, b):
    if (a.width, a.height) != (b.width, b.height):
        return 1.0
    n = 0
    pa, pb = a.pixels, b.pixels
    for i in range(0, len(pa), 3):
        if (abs(pa[i] - pb[i]) > CHANNEL_SLACK or abs(pa[i + 1] - pb[i + 1]) > CHANNEL_SLACK
                or abs(pa[i + 2] - pb[i + 2]) > CHANNEL_SLACK):
            n += 1
    return n / (a.width * a.height)


class Linux:
    """The Linux build's pictures and layouts of the sample pages."""

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="brv-linux-pages-")
        self.pictures = {}
        self.views = {}

    def pages(self):
        """The page numbers the sample page file has a section for."""
        with open(os.path.join(SAMPLES, "BRVIntro.ini"), encoding="latin-1") as f:
            return sorted({int(m) for m in re.findall(r"^\[P(\d+)\]", f.read(), re.MULTILINE | re.IGNORECASE)})

    def view(self, page):
        if page not in self.views:
            out = subprocess.run([PAGES_TOOL, "dump", str(page), "--view"], cwd=SAMPLES, check=True,
                                 capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                                 timeout=120).stdout
            self.views[page] = json.loads(out)["view"]
        return self.views[page]

    def picture(self, page):
        if page not in self.pictures:
            path = os.path.join(self.dir, "page-%d.png" % page)
            subprocess.run([PAGES_TOOL, "render", str(page), path], cwd=SAMPLES, check=True,
                           capture_output=True, env=dict(os.environ, QT_QPA_PLATFORM="offscreen"),
                           timeout=120)
            self.pictures[page] = harness.Image(path)
        return self.pictures[page]


LINUX = None


class WindowTest(harness.SessionTest):
    prefix = None

    @classmethod
    def setUpClass(cls):
        # One prefix for all tests: making it takes most of a minute.
        cls.prefix = tempfile.mkdtemp(prefix="brv-wine-window-")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.prefix, ignore_errors=True)

    def setUp(self):
        super().setUp()
        self.wine_env = {"WINEPREFIX": self.prefix, "WINEDEBUG": "-all", "WINEDLLOVERRIDES": "mscoree,mshtml="}
        self.pages = os.path.join(self.x.dir, "pages")
        shutil.copytree(SAMPLES, self.pages)
        self.addCleanup(self.end_wine)  # before the X server goes

    def end_wine(self):
        env = dict(self.x.env, **self.wine_env)
        subprocess.run(["wineserver", "-k"], env=env, timeout=60, check=False)
        subprocess.run(["wineserver", "-w"], env=env, timeout=60, check=False)

    def wintool(self, verb):
        out = subprocess.run(["wine", WINTOOL, verb], env=dict(self.x.env, **self.wine_env), cwd=self.pages,
                             capture_output=True, text=True, timeout=120, check=True).stdout
        return out.strip()

    def focus(self, wid):
        """Gives the window the focus and waits until Windows has it there too:
        Wine hears of the X focus a little later, and drops input until then."""
        self.x.xdotool("windowactivate", "--sync", wid)
        harness.wait_for(lambda: self.wintool("foreground") == "1", 30, interval=0.3,
                         what="the intro window in the foreground")

    def key(self, wid, key):
        self.focus(wid)
        self.x.type_keys(key)

    def click(self, wid, x, y):
        self.focus(wid)
        self.x.click(wid, x, y)

    def start(self, *args):
        return self.x.start(["wine", INTRO] + list(args), cwd=self.pages, env=self.wine_env)

    def windows_of_intro(self):
        return self.x.xdotool("search", "--onlyvisible", "--class", "brvintro.exe", check=False).split()

    def window(self, program):
        """The intro window: the largest shown window of the program."""
        def shown():
            if not program.running():
                self.fail("ended with %s before showing a window: %s" % (
                    program.proc.returncode, program.stderr()[-2000:]))
            ids = self.windows_of_intro()
            return max(ids, key=lambda w: self.x.geometry(w)[3]) if ids else None

        return harness.wait_for(shown, 180, interval=0.2, what="the intro window")

    def page_of(self, wid, timeout=20, not_before=None):
        """(page, height) the window shows: the page of its height whose Linux
        picture is nearest to it, once that share is within the bound."""
        last = {}

        def nearest():
            height = self.x.geometry(wid)[3]
            shot = self.x.screenshot(wid, "shot.png")
            shares = {p: differing_share(shot, LINUX.picture(p)) for p in LINUX.pages()
                      if LINUX.view(p)["windowHeight"] == height}
            last.update(height=height, shares=shares)
            if not shares:
                return None
            page = min(shares, key=shares.get)
            if shares[page] > DIFFERING_SHARE or (page, height) == not_before:
                return None
            return page, height

        try:
            return harness.wait_for(nearest, timeout, interval=0.3, what="a page")
        except AssertionError:
            self.fail("no new page shown: height %s, differing shares %s" % (last.get("height"), last.get("shares")))

    def shows(self, wid, page, timeout=20):
        self.assertEqual(self.page_of(wid, timeout), (page, LINUX.view(page)["windowHeight"]))

    def test_page_one_looks_as_the_linux_build_draws_it_centred_by_its_frame(self):
        program = self.start()
        wid = self.window(program)
        self.shows(wid, 1, timeout=60)
        shot = self.x.screenshot(wid, "page-1.png")
        self.x.keep(shot, os.path.join(os.path.dirname(INTRO), "shots"))
        self.assertLessEqual(differing_share(shot, LINUX.picture(1)), DIFFERING_SHARE)
        # Centred by the frame as the system has it. Under Wine the X window
        # manager draws a frame of its own and openbox puts that frame where
        # the program asked for the system's: the window lands lower by at
        # most the system frame's top, never to the side.
        width, height, left, top, right, bottom = (int(v) for v in self.wintool("frame").split())
        client_x, client_y, client_w, client_h = self.x.geometry(wid)
        self.assertEqual((client_w, client_h), (LINUX.picture(1).width, LINUX.view(1)["windowHeight"]))
        self.assertLessEqual(abs(left - (width - (right - left)) // 2), 1)
        centred_top = (height - (bottom - top)) // 2
        self.assertLessEqual(centred_top - 1, top)
        self.assertLessEqual(top, centred_top + (bottom - top - client_h))
        self.key(wid, "Escape")
        self.assertEqual(program.wait(60), 0, program.stderr()[-2000:])

    def walk(self, wid, steps, on_wine):
        """(page, height) after the start and after each step."""
        seen = [self.page_of(wid, 60)]
        for kind, what in steps:
            if kind == "key":
                (self.key if on_wine else self.x.key)(wid, what)
            else:
                if not on_wine:
                    self.x.xdotool("windowactivate", "--sync", wid)
                (self.click if on_wine else self.x.click)(wid, *what)
            with self.subTest(on_wine=on_wine, after=(kind, what), seen=seen):
                seen.append(self.page_of(wid, not_before=seen[-1]))
        return seen

    def test_keys_buttons_and_link_give_the_linux_pages_and_heights(self):
        # Page 6 is the samples' one page of another height.
        self.assertNotEqual(LINUX.view(6)["windowHeight"], LINUX.view(5)["windowHeight"])
        link = next(line for line in LINUX.view(1)["lines"] if line["link"])
        # Every step leads to another page, so each is seen once it is drawn.
        walks = [
            ("6", [("key", "BackSpace"), ("key", "Return")]),
            ("1", [("key", "Return"), ("key", "BackSpace"),
                   ("click", (link["left"] + link["width"] // 2, link["top"] + link["height"] // 2)),
                   ("click", BACK_BUTTON), ("click", NEXT_BUTTON)]),
        ]
        for start, steps in walks:
            linux = self.x.start_intro([start], cwd=self.pages, program=LINUX_INTRO)
            linux_pages = self.walk(linux.window(60), steps, on_wine=False)
            linux.kill()
            program = self.start(start)
            windows_pages = self.walk(self.window(program), steps, on_wine=True)
            self.assertEqual(windows_pages, linux_pages, "from page %s" % start)
            if start == "6":
                self.assertEqual(linux_pages[0], (6, LINUX.view(6)["windowHeight"]))
            self.key(self.window(program), "Escape")
            self.assertEqual(program.wait(60), 0, program.stderr()[-2000:])
            self.end_wine()

    def test_a_second_start_restores_the_first_and_ends_with_0(self):
        program = self.start()
        wid = self.window(program)
        self.shows(wid, 1, timeout=60)
        self.assertEqual(self.wintool("apps"), "1")
        self.assertNotEqual(self.wintool("minimise"), "0")
        harness.wait_for(lambda: self.wintool("iconic") == "1", 20, interval=0.5, what="the window minimised")
        second = self.start()
        self.assertEqual(second.wait(120), 0, second.stderr()[-2000:])
        harness.wait_for(lambda: self.wintool("iconic") == "0", 20, interval=0.5, what="the window restored")
        self.shows(wid, 1)
        self.assertEqual(self.windows_of_intro(), [wid])
        self.assertEqual(self.wintool("apps"), "1")
        self.assertTrue(program.running())

    def test_a_click_on_the_check_box_is_read_by_a_host(self):
        self.assertEqual(self.wintool("setting"), "<none>")
        program = self.start()
        wid = self.window(program)
        self.shows(wid, 1, timeout=60)
        self.click(wid, *CHECK_BOX)
        harness.wait_for(lambda: self.wintool("setting") == "1", 20, interval=0.5, what="DontShowIntro=1")
        self.click(wid, *CHECK_BOX)
        harness.wait_for(lambda: self.wintool("setting") == "0", 20, interval=0.5, what="DontShowIntro=0")
        self.key(wid, "Escape")
        self.assertEqual(program.wait(60), 0, program.stderr()[-2000:])


if __name__ == "__main__":
    INTRO, WINTOOL, PAGES_TOOL, SAMPLES = (os.path.abspath(a) for a in sys.argv[1:5])
    # The Linux program of the same build as its tool.
    LINUX_INTRO = os.path.join(os.path.dirname(PAGES_TOOL), "..", "ui", "brvintro")
    del sys.argv[1:5]
    LINUX = Linux()
    harness.main()
