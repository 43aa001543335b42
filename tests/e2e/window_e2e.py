"""The real intro window in a real X server with a window manager: it starts on
its start page, centred with that page's height and kept above; Enter, Next
and Backspace change the page; Escape, Alt+F4 and the close box end it with
exit code 0. Without a window manager it centres by its own size, and under
one that drops its first map request it still comes up. Its own words follow
the system's language."""

import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

# Page 1 is short (the default height), page 2 tall (its own height), page 3
# short again; the heights tell the pages apart from outside.
PAGES = """[P1]
Title=One
L1=C,First page
Back=0

[P2]
Title=Two
{tall}

[P3]
Title=Three
L1=@1,Back to the start
Next=0
"""


def tall_lines():
    # Six pictures of 60 px make page 2 need more than the default height,
    # yet fit on the screen.
    return "\n".join("L%d=Line %d\nB%d=pic.bmp" % (i, i, i) for i in range(1, 7))




def assert_centred_by_frame(test, x, wid):
    cx, cy, w, h = x.geometry(wid)
    left, right, top, bottom = x.frame_extents(wid)
    outer_w, outer_h = w + left + right, h + top + bottom
    want = (max(0, (x.screen_width - outer_w) // 2), max(0, (x.screen_height - outer_h) // 2))
    test.assertEqual((cx - left, cy - top), want, "frame at %s, frame extents %s" % (
        (cx - left, cy - top), (left, right, top, bottom)))


class WindowTest(harness.SessionTest):
    def setUp(self):
        super().setUp()
        self.pages = os.path.join(self.x.dir, "pages")
        os.mkdir(self.pages)
        with open(os.path.join(self.pages, "BRVIntro.ini"), "w") as f:
            f.write(PAGES.format(tall=tall_lines()))
        harness.write_bmp(os.path.join(self.pages, "pic.bmp"), 40, 60, (200, 30, 30))

    def start(self, *args, env=None):
        p = self.x.start_intro(args, cwd=self.pages, env=env)
        wid = p.window()
        # Let the window manager finish placing it.
        harness.wait_for(lambda: self.x.frame_extents(wid) != (0, 0, 0, 0), 5, what="frame")
        # Shown is not yet painted: the tests compare and read screenshots.
        self.x.screenshot_when(wid, lambda s: not s.one_colour(), "first.png")
        return p, wid

    def assert_centred(self, wid):
        assert_centred_by_frame(self, self.x, wid)

    def test_start_page_placement_and_state(self):
        p, wid = self.start()
        x, y, w, h = self.x.geometry(wid)
        self.assertEqual(w, 549)
        self.assertEqual(h, 540)  # page 1 needs less than the default
        self.assert_centred(wid)
        state = self.x.xprop(wid, "_NET_WM_STATE")
        self.assertIn("_NET_WM_STATE_ABOVE", state)
        hints = self.x.xprop(wid, "WM_NORMAL_HINTS")
        self.assertIn("minimum size: 549 by 540", hints)
        self.assertIn("maximum size: 549 by 540", hints)
        shot = self.x.screenshot(wid, "start.png")
        self.x.keep(shot)
        # The paper texture is light grey; the bottom bar holds the dark faces.
        r, g, b = shot.pixel(3, 300)
        self.assertGreaterEqual(min(r, g, b), 190)

    def test_an_x11_start_loads_no_wayland_library(self):
        # Only a second start under Wayland needs the Wayland module.
        p, wid = self.start()
        with open("/proc/%d/maps" % p.pid) as f:
            libraries = {line.split()[-1] for line in f if "/" in line}
        self.assertTrue(any("libbrvwindow" in lib for lib in libraries), libraries)
        self.assertEqual([lib for lib in libraries if "wayland" in os.path.basename(lib)], [])

    def test_title_bar_is_blank_and_the_desktop_entry_names_the_window(self):
        p, wid = self.start()
        self.assertEqual(self.x.xprop(wid, "_NET_WM_NAME").strip(), '_NET_WM_NAME(UTF8_STRING) = " "')
        self.assertIn("_NET_WM_WINDOW_TYPE_NORMAL", self.x.xprop(wid, "_NET_WM_WINDOW_TYPE"))
        wm_class = self.x.xprop(wid, "WM_CLASS").split("=", 1)[1].strip()
        instance, cls = (v.strip().strip('"') for v in wm_class.split(","))
        with open(os.path.join(harness.BUILD, "packaging", "brvintro.desktop")) as f:  # as installed
            entry = dict(line.split("=", 1) for line in f.read().splitlines() if "=" in line)
        # Task bars name the window by the entry whose StartupWMClass is its class.
        self.assertEqual(entry["Name"], "Brivant Intro")
        self.assertEqual(entry["StartupWMClass"], cls)
        self.assertEqual(instance, "brvintro")
        self.assertEqual(entry["Icon"], "brvintro")
        # The window's own icon, for switchers that do not read the entry: 16 and 32 pixels.
        icons = re.findall(r"Icon \((\d+) x (\d+)\)", self.x.xprop(wid, "_NET_WM_ICON"))
        self.assertEqual(sorted(icons), [("16", "16"), ("32", "32")])

    def test_tall_start_page_is_centred_with_its_own_height(self):
        p, wid = self.start("2")
        x, y, w, h = self.x.geometry(wid)
        self.assertGreater(h, 600)
        self.assert_centred(wid)

    def test_keys_and_next_change_the_page_and_grow_downward(self):
        p, wid = self.start()
        x0, y0, _, h0 = self.x.geometry(wid)
        self.x.key(wid, "Return")  # Next: page 2, tall
        harness.wait_for(lambda: self.x.geometry(wid)[3] > h0, 5, what="taller window")
        x1, y1, _, h1 = self.x.geometry(wid)
        self.assertEqual((x1, y1), (x0, y0))  # grows downward, top-left stays
        # Click Next (client x 383..452, in the bottom bar).
        self.x.click(wid, 383 + 30, h1 - 39 + 18)
        harness.wait_for(lambda: self.x.geometry(wid)[3] == 540, 5, what="page 3")
        self.assertEqual(self.x.geometry(wid)[:2], (x0, y0))
        self.x.key(wid, "BackSpace")  # Back from page 3 to page 2
        harness.wait_for(lambda: self.x.geometry(wid)[3] == h1, 5, what="page 2 again")
        self.x.key(wid, "ctrl+h")  # types 8: Back again, to page 1
        harness.wait_for(lambda: self.x.geometry(wid)[3] == 540, 5, what="page 1 again")
        self.x.key(wid, "ctrl+m")  # types 13: Next
        harness.wait_for(lambda: self.x.geometry(wid)[3] == h1, 5, what="page 2 by ctrl+m")
        self.assertTrue(p.running())

    def test_return_pending_enter_on_disabled_next(self):
        # Started on page 3, whose Next is 0 (button disabled): Enter still
        # runs Next, which shows page 1 because the return is pending.
        p, wid = self.start("3")
        shot3 = self.x.screenshot(wid, "page3.png")
        self.x.key(wid, "Return")
        harness.wait_for(lambda: self.x.screenshot(wid, "after.png").pixels != shot3.pixels, 5,
                         what="page 1")
        self.x.key(wid, "Return")  # now page 1's own Next: page 2, tall
        harness.wait_for(lambda: self.x.geometry(wid)[3] > 600, 5, what="page 2")

    def test_escape_ends_with_code_0(self):
        p, wid = self.start()
        self.x.key(wid, "Escape")
        self.assertEqual(p.wait(10), 0)
        # Opening and closing writes no settings.
        self.assertFalse(os.path.exists(self.x.settings_file))

    def test_alt_f4_ends_with_code_0(self):
        p, wid = self.start()
        # Alt+F4 is the window manager's key: on a busy machine it can reach
        # openbox before openbox has taken the activation, and then closes
        # nothing. A person presses it again; so does the test, a few times.
        for attempt in range(3):
            self.x.xdotool("windowactivate", "--sync", wid)
            self.x.type_keys("alt+F4")
            try:
                self.assertEqual(p.wait(4), 0)
                return
            except subprocess.TimeoutExpired:
                print("Alt+F4 closed nothing (try %d, active window %s, ours %s)"
                      % (attempt + 1, self.x.active_window(), wid), file=sys.stderr)
        self.fail("Alt+F4 did not end the intro")

    def test_close_box_ends_with_code_0(self):
        p, wid = self.start()
        x, y, w, h = self.x.geometry(wid)
        left, right, top, bottom = self.x.frame_extents(wid)
        # openbox draws the close box at the right end of the title bar.
        self.x.xdotool("mousemove", x + w - 8, y - top // 2)
        self.x.xdotool("click", 1)
        self.assertEqual(p.wait(10), 0)

    def test_the_check_box_writes_the_shared_settings_folder(self):
        # A relative XDG_CONFIG_HOME is ignored, as if unset: the setting goes
        # to $HOME/.config, never to a folder beside the page file.
        home_config = os.path.join(self.x.home, ".config", "Brivant.ini")
        cases = [
            ("absolute", self.x.config, self.x.settings_file),
            ("relative", "conf", home_config),
            ("relative with dots", "./conf", home_config),
        ]
        for name, xdg, written in cases:
            with self.subTest(case=name):
                p, wid = self.start(env={"XDG_CONFIG_HOME": xdg})
                height = self.x.geometry(wid)[3]
                # Page 1 shows the check box at the left of the bottom bar.
                self.x.click(wid, 12, height - 39 + 12)
                harness.wait_for(lambda: os.path.exists(written), 10, what=written)
                with open(written) as f:
                    self.assertIn("DontShowIntro=1", f.read())
                self.assertFalse(os.path.exists(os.path.join(self.pages, "conf")))
                self.x.key(wid, "Escape")
                self.assertEqual(p.wait(10), 0)
                os.remove(written)


class LanguageTest(harness.SessionTest):
    """The window's own words follow the system's language as the user sets it
    (LANGUAGE before LC_ALL before LANG): the bottom bar changes, the page
    does not; English and the C locale look alike."""

    LOCALES = (
        ("C", {"LANG": "C"}),
        ("en_US", {"LANG": "en_US.UTF-8"}),
        ("de_DE", {"LANG": "de_DE.UTF-8"}),
        ("de_AT", {"LANG": "de_AT.UTF-8"}),
        ("fr_FR", {"LANG": "fr_FR.UTF-8"}),
        ("LANGUAGE fr before de", {"LANG": "de_DE.UTF-8", "LANGUAGE": "fr:de"}),
        ("LC_ALL de over LANG fr", {"LANG": "fr_FR.UTF-8", "LC_ALL": "de_DE.UTF-8"}),
    )
    # Each shows what the first of these shows.
    ALIKE = {"en_US": "C", "de_AT": "de_DE", "LANGUAGE fr before de": "fr_FR", "LC_ALL de over LANG fr": "de_DE"}

    def shot(self, env):
        full = {"LANG": "", "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": ""}
        full.update(env)
        p = self.x.start_intro(env=full)
        wid = p.window()
        shot = self.x.screenshot_when(wid, lambda s: not s.one_colour(), "lang.png")
        # The bar is painted with the page; wait until it stops changing.
        for _ in range(20):
            again = self.x.screenshot(wid, "lang.png")
            if again.pixels == shot.pixels:
                break
            shot = again
        p.kill()
        p.wait()
        return shot

    def test_the_bottom_bar_speaks_the_systems_language(self):
        shots = {name: self.shot(env) for name, env in self.LOCALES}
        bar = lambda s: list(s.region(0, s.height - 39, s.width, s.height))
        page = lambda s: list(s.region(0, 0, s.width, s.height - 39))
        for name, _ in self.LOCALES:
            with self.subTest(locale=name):
                self.assertEqual(page(shots[name]), page(shots["C"]), "the page changed")
                if name in self.ALIKE:
                    self.assertEqual(shots[name].pixels, shots[self.ALIKE[name]].pixels)
                elif name != "C":
                    self.assertNotEqual(bar(shots[name]), bar(shots["C"]), "still in English")
        self.assertNotEqual(bar(shots["de_DE"]), bar(shots["fr_FR"]))


class NoWindowManagerTest(harness.unittest.TestCase):
    def test_centred_by_its_own_size_without_a_window_manager(self):
        with harness.XSession(window_manager=False) as x:
            p = x.start_intro()
            wid = p.window()
            x.screenshot_when(wid, lambda s: not s.one_colour())
            self.assertEqual(x.frame_extents(wid), (0, 0, 0, 0))
            assert_centred_by_frame(self, x, wid)
            self.assertEqual(x.geometry(wid)[:2], ((1024 - 549) // 2, (768 - 540) // 2))


class DroppedMapTest(harness.unittest.TestCase):
    """A window manager that drops the window's first map request, as openbox
    does while it settles: the intro asks again and comes up."""

    def test_shown_although_the_first_map_request_was_dropped(self):
        with harness.XSession(window_manager=False) as x:
            wm = x.start([os.path.join(harness.BUILD, "tests", "e2e", "droppingwm")])
            said = lambda: harness._read(wm.out_path)  # noqa: E731
            harness.wait_for(lambda: "ready" in said(), 10, what="the window manager")
            p = x.start_intro()
            wid = p.window(timeout=10)
            requests = said().split()
            self.assertEqual(requests[1:3], ["dropped", hex(int(wid))], requests)
            self.assertIn("mapped", requests)
            shot = x.screenshot_when(wid, lambda s: not s.one_colour())
            self.assertFalse(shot.one_colour(), "the window did not paint")
            # It offers no keep-above state; nothing else is said.
            self.assertEqual([l for l in p.stderr().splitlines() if "_NET_WM_STATE_ABOVE" not in l], [])


if __name__ == "__main__":
    harness.main()
