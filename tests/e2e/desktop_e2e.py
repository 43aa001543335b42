"""The intro on the desktops people use, started as a user's session starts
it (WAYLAND_DISPLAY and DISPLAY both set, QT_QPA_PLATFORM unset), and seen
from the compositor's side: its size, centred by its frame, above another
active window, focused at first show, brought forward by a second start,
restored by a start after a minimise, a blank title bar. Natively on Wayland
it does what the compositor allows.

GNOME Shell (plain mutter where the shell is missing) and kwin run headless,
openbox, xfwm4, fluxbox and the tiling i3 in a private Xvfb, and openbox again at
125, 150 and 200 %; a desktop that cannot start here is skipped with the
reason. Links are followed by keyboard in a real X server too. Two monitors
in one Xvfb screen (RandR monitors, which Qt reads as screens with their
primary): the window is centred on the primary under openbox, xfwm4 and
fluxbox, wherever the primary lies, at its scale."""

import json
import os
import re
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import desktops  # noqa: E402
import harness  # noqa: E402

INTRO_SIZE = (549, 540)  # the sample's page 1 keeps the normal height
# A second start must end at once, whatever the compositor does.
SECOND_START_BOUND_S = 5


def wait(predicate, timeout=5.0, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(step)
    return predicate()


class DesktopBase:
    """One desktop, started for one test."""

    make_desktop = None

    def desktop(self):
        try:
            d = type(self).make_desktop()
            self.before_start(d)
            d.__enter__()
        except desktops.Unavailable as e:
            self.skipTest(str(e))
        self.addCleanup(d.close)
        return d

    def before_start(self, d):
        pass

    def launch_hint(self, d):
        """What the desktop's launcher hands a program it starts; nothing here."""
        return {}

    def assert_named_by_the_entry(self, d):
        pass

    def report(self, d, **figures):
        # The figures, for a person reading the test log.
        print("\n%s: %s" % (d.name, json.dumps(figures)), file=sys.stderr)

    def intro(self, d):
        return d.window("brvintro")

    def assert_centred(self, d, intro):
        fx, fy, fw, fh = intro.frame
        for axis, off in zip("xy", (fx - (desktops.WIDTH - fw) // 2, fy - (desktops.HEIGHT - fh) // 2)):
            self.assertLessEqual(abs(off), 1, "%s: frame %s is %d px off centre in %s" % (
                d.name, intro.frame, off, axis))

    def assert_kept_above(self, d, intro, first):
        self.assertTrue(intro.above, "%s: not kept above" % d.name)
        self.assertNotIn("brvintro:", desktops._read(first.err_path), d.name)

    def assert_focused_at_first_show(self, d):
        # The focus may follow the mapping by a moment on a busy machine.
        self.assertTrue(wait(lambda: self.intro(d).focus), "%s: not focused at first show" % d.name)

    def assert_in_front(self, d, what):
        intro = wait(lambda: (w := self.intro(d)) and w.focus and not w.minimized and w)
        self.assertTrue(intro, "%s: %s: not focused and shown: %r" % (d.name, what, self.intro(d)))
        peer = d.window("xmessage")
        self.assertGreater(intro.stack, peer.stack, "%s: %s: below the other window" % (d.name, what))

    def second_start(self, d, what):
        rc, took, err = d.run_intro(self.launch_hint(d), timeout=20)
        self.assertEqual(rc, 0, "%s: %s" % (what, err))
        self.assertLess(took, SECOND_START_BOUND_S, what)
        return took


class DesktopCase(DesktopBase):
    """The whole life of the intro in one session, step by step."""

    def test_as_a_session_starts_it(self):
        d = self.desktop()
        first = d.start_intro()
        # Transparent while it waits for its frame: a frame or two once the
        # manager has taken it on, never the old second.
        invisible_s = None
        if wait(lambda: d.xid("brvintro"), 15, step=0.005):
            managed = time.monotonic()
            wait(lambda: d.opaque("brvintro"), 5, step=0.005)
            invisible_s = round(time.monotonic() - managed, 3)
        intro = d.settled("brvintro")
        self.assertIsNotNone(intro, "%s: no intro window; stderr: %s" % (d.name, desktops._read(first.err_path)))
        self.assertTrue(intro.x11, "%s: not run through X11 although an X display is there" % d.name)
        fx, fy, fw, fh = intro.frame
        centre_offset = (fx - (desktops.WIDTH - fw) // 2, fy - (desktops.HEIGHT - fh) // 2)
        self.assertEqual(d.client_size("brvintro"), INTRO_SIZE)
        self.assert_centred(d, intro)
        self.assert_focused_at_first_show(d)
        self.assert_kept_above(d, intro, first)
        self.assertEqual((intro.title or "").strip(), "", "%s: title bar text %r" % (d.name, intro.title))
        # Task bars that show the icon name (IceWM) name the entry by it.
        names = d.xprop("-id", d.xid("brvintro"), "_NET_WM_ICON_NAME", "WM_ICON_NAME")
        for prop in ("_NET_WM_ICON_NAME(UTF8_STRING)", "WM_ICON_NAME(STRING)"):
            self.assertIn('%s = "Brivant Intro"' % prop, names, d.name)
        self.assertTrue(d.opaque("brvintro"), "%s: the window stayed transparent" % d.name)
        self.assertLess(invisible_s, 0.5, "%s: transparent for %s s after the manager took it" % (d.name, invisible_s))
        self.assert_named_by_the_entry(d)

        peer = d.start_peer()
        self.assertTrue(peer and peer.focus, "%s: the other window did not become active" % d.name)
        intro = self.intro(d)
        self.assertFalse(intro.focus)
        self.assertGreater(intro.stack, peer.stack, "%s: not above the active window" % d.name)

        took2 = self.second_start(d, "second start")
        self.assert_in_front(d, "after a second start")

        d.activate("xmessage")
        wait(lambda: d.window("xmessage").focus)
        d.minimize("brvintro")
        minimized = bool(wait(lambda: self.intro(d).minimized, 2))
        took3 = self.second_start(d, "start after a minimise")
        self.assert_in_front(d, "after a start after a minimise")
        self.assertTrue(first.poll() is None, "%s: the first copy ended" % d.name)
        self.report(d, frame=list(intro.frame), centre_offset=centre_offset, transparent_s=invisible_s,
                    minimized_by_desktop=minimized,
                    second_start_s=round(took2, 3), third_start_s=round(took3, 3))
        if not minimized:
            # The window offers no minimise (its title bar has a close box only), and
            # some window managers hold to that; then there is nothing to restore.
            print("%s: refused to minimise the intro window" % d.name, file=sys.stderr)


class NativeWaylandCase(DesktopBase):
    """The user's own QT_QPA_PLATFORM=wayland: what the compositor allows."""

    def desktop(self):
        d = super().desktop()
        if type(d) is desktops.Mutter:
            self.skipTest("mutter without the shell lists no native Wayland windows")
        return d

    def launch_hint(self, d):
        return {"QT_QPA_PLATFORM": "wayland"}

    def test_native_wayland_when_the_user_asks_for_it(self):
        d = self.desktop()
        first = d.start_intro({"QT_QPA_PLATFORM": "wayland", "QT_LOGGING_RULES": "brvintro.desktop.debug=true"})
        intro = d.settled("brvintro")
        self.assertIsNotNone(intro, "%s: no intro window" % d.name)
        self.assertFalse(intro.x11, "%s: the user's platform was not taken" % d.name)
        self.assertEqual((intro.title or "").strip(), "")
        self.assert_focused_at_first_show(d)
        self.assert_named_by_the_entry(d)
        d.start_peer()
        took = self.second_start(d, "second start")
        expected = self.native_activation_expected(d)
        if expected:
            self.assert_in_front(d, "after a second start")

        def messages():
            return [line for line in desktops._read(first.err_path).splitlines() if line.startswith("brvintro:")]

        # Told a second after the request, or later on a busy machine.
        told = "the desktop brought the window forward" if expected else "did not bring the window forward"
        self.assertTrue(wait(lambda: told in desktops._read(first.err_path), 10), "%s: %r never told" % (d.name, told))
        lines = messages()
        self.assertIn("brvintro: this desktop does not let the window stay above other windows", lines)
        refused = [line for line in lines if "did not bring the window forward" in line]
        self.assertEqual(len(refused), 0 if expected else 1, lines)
        self.assertTrue(first.poll() is None, "%s: the first copy ended" % d.name)
        self.report(d, platform="wayland", frame=list(intro.frame), focused_first=True,
                    above_offered=False, forward_by_second=expected, second_start_s=round(took, 3),
                    messages=lines)


class GnomeLaunch:
    """Starts as the shell's own launcher does: with a startup id that is also
    the activation token (a GLib launch context)."""

    TOKEN_JS = (
        "(() => { const Gio = imports.gi.Gio;"
        " const ctx = global.create_app_launch_context(global.display.get_current_time_roundtrip(), -1);"
        " const info = Gio.AppInfo.create_from_commandline('brvintro', 'brvintro',"
        " Gio.AppInfoCreateFlags.SUPPORTS_STARTUP_NOTIFICATION);"
        " return ctx.get_startup_notify_id(info, []); })()")

    APP_NAME_JS = (
        "(() => { const w = global.display.list_all_windows()"
        ".find(w => (w.get_wm_class() || '').toLowerCase() == 'brvintro');"
        " const app = w && imports.gi.Shell.WindowTracker.get_default().get_window_app(w);"
        " return app ? [app.get_id(), app.get_name()] : null; })()")

    def before_start(self, d):
        # The entry as the package installs it, found where a user's own entries are.
        if not isinstance(d, desktops.GnomeShell):
            return
        with open(os.path.join(desktops.harness.BUILD, "packaging", "brvintro.desktop")) as f:
            entry = f.read()
        entry = "\n".join("Exec=" + desktops.harness.INTRO if line.startswith("Exec=") else line
                          for line in entry.splitlines())
        apps = os.path.join(d.env["HOME"], ".local", "share", "applications")
        os.makedirs(apps)
        with open(os.path.join(apps, "brvintro.desktop"), "w") as f:
            f.write(entry + "\n")

    def assert_named_by_the_entry(self, d):
        # What the dash, the window list and Alt+Tab show for the window.
        if isinstance(d, desktops.GnomeShell):
            self.assertEqual(d.eval(self.APP_NAME_JS), ["brvintro.desktop", "Brivant Intro"])

    def launch_hint(self, d):
        hint = super().launch_hint(d)
        if isinstance(d, desktops.GnomeShell):
            token = d.eval(self.TOKEN_JS)
            hint.update(DESKTOP_STARTUP_ID=token, XDG_ACTIVATION_TOKEN=token)
        return hint

    def native_activation_expected(self, d):
        return isinstance(d, desktops.GnomeShell)


# Page 2 is taller than the default height; the heights and the pictures of
# the screen tell the pages apart from outside.
KEY_PAGES = """[P1]
Title=One
Back=0
Next=3
L1=Plain text
L2=@2,To the tall page
[P2]
Title=Two
Back=1
{tall}
L7=@3,To page three
[P3]
Title=Three
L1=Third
"""


class KeyboardTest(harness.SessionTest):
    """Links by keyboard in a real X server: Tab reaches a link and marks it,
    Space follows it, Backspace on it still means Back."""

    def test_tab_space_and_backspace_on_links(self):
        pages = os.path.join(self.x.dir, "pages")
        os.mkdir(pages)
        with open(os.path.join(pages, "BRVIntro.ini"), "w") as f:
            f.write(KEY_PAGES.format(tall="\n".join("L%d=Line %d\nB%d=pic.bmp" % (i, i, i) for i in range(1, 7))))
        harness.write_bmp(os.path.join(pages, "pic.bmp"), 40, 60, (200, 30, 30))
        p = self.x.start_intro(cwd=pages)
        wid = p.window()
        harness.wait_for(lambda: self.x.active_window() == int(wid), 10, what="the intro to take the focus")
        first = self.x.screenshot_when(wid, lambda s: not s.one_colour(), "first.png")
        height = lambda: self.x.geometry(wid)[3]
        self.assertEqual(height(), 540)

        # Keys go to the focused window, as a person types them.
        self.x.type_keys("Tab")
        marked = self.x.screenshot_when(wid, lambda s: s.pixels != first.pixels, "marked.png")
        self.assertNotEqual(marked.pixels, first.pixels, "no focus mark on the link")
        changed = [(x, y) for y in range(first.height) for x in range(first.width)
                   if marked.pixel(x, y) != first.pixel(x, y)]
        self.assertLess(max(y for _, y in changed) - min(y for _, y in changed), 25,
                        "the mark is more than the link's line")

        self.x.type_keys("space")
        harness.wait_for(lambda: height() > 540, 10, what="Space to follow the link to the tall page")
        self.x.type_keys("Tab", "BackSpace")  # the focused link leads to 3; Back is 1
        harness.wait_for(lambda: height() == 540, 10, what="Backspace to go back")
        back = self.x.screenshot_when(wid, lambda s: s.pixels == first.pixels, "back.png")
        self.assertEqual(back.pixels, first.pixels, "not page 1 as it first showed: %s" % self.x.keep(back))
        self.assertTrue(p.running())


class ScaleTest(unittest.TestCase):
    """At 100, 125, 150 and 200 % (Qt's scale factor, or Xft.dpi as a desktop's
    settings give it) the window grows with the scale and its frame is centred
    to the device pixel: the window manager's frame is in device pixels."""

    SCREEN = (2048, 1536)  # room for the window at 200 %
    CASES = (("100 %", 1, {"QT_SCALE_FACTOR": "1"}, None), ("125 %", 1.25, {"QT_SCALE_FACTOR": "1.25"}, None),
             ("150 %", 1.5, {"QT_SCALE_FACTOR": "1.5"}, None), ("200 %", 2, {"QT_SCALE_FACTOR": "2"}, None),
             ("Xft.dpi 192", 2, {}, "Xft.dpi:\t192\n"))

    def test_centred_to_the_pixel_at_every_scale(self):
        d = desktops.Openbox(size=self.SCREEN)
        try:
            d.__enter__()
        except desktops.Unavailable as e:
            self.skipTest(str(e))
        self.addCleanup(d.close)
        # Page 2 is taller: growing, the window keeps its corner to the pixel.
        pages = d.path("pages")
        os.mkdir(pages)
        with open(os.path.join(pages, "BRVIntro.ini"), "w") as f:
            f.write("[P1]\nTitle=One\n[P2]\nTitle=Two\n" + "\n".join(
                "L%d=Line %d\nB%d=pic.bmp" % (i, i, i) for i in range(1, 7)) + "\n")
        harness.write_bmp(os.path.join(pages, "pic.bmp"), 40, 60)
        offsets = {}
        for label, scale, env, resources in self.CASES:
            with self.subTest(scale=label):
                if resources:
                    d.run(["xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", resources],
                          check=True)
                p = d.start_intro(env, cwd=pages)
                intro = d.settled("brvintro")
                self.assertIsNotNone(intro, "%s: no window; stderr: %s" % (label, desktops._read(p.err_path)))
                w, h = d.client_size("brvintro")
                self.assertLessEqual(abs(w - 549 * scale), 1, "%s: client %dx%d" % (label, w, h))
                self.assertLessEqual(abs(h - 540 * scale), 1, "%s: client %dx%d" % (label, w, h))
                fx, fy, fw, fh = intro.frame
                offsets[label] = (fx - (self.SCREEN[0] - fw) // 2, fy - (self.SCREEN[1] - fh) // 2)
                self.assertEqual(offsets[label], (0, 0), "%s: frame %s off centre" % (label, intro.frame))
                self.assertTrue(d.opaque("brvintro"), label)
                d.run(["xdotool", "key", "Return"])
                self.assertTrue(wait(lambda: d.client_size("brvintro")[1] > h), "%s: page 2 is not taller" % label)
                self.assertEqual(d.window("brvintro").frame[:2], (fx, fy), "%s: the corner moved" % label)
                p.terminate()
                p.wait(10)
                # The next copy must not find this one's window.
                self.assertTrue(wait(lambda: d.window("brvintro") is None), label)
        print("\nopenbox at every scale, frame offset from centre: %s" % json.dumps(offsets), file=sys.stderr)


class MonitorsTest(unittest.TestCase):
    """Two monitors in one X screen (RandR monitors): the window is made on
    the primary one, at its scale, and its frame is centred there once and
    whole, wherever the primary lies and wherever the pointer is; on a
    primary too small for it, it starts at that monitor's corner."""

    # name: (screen size, monitors (name, x, y, width, height, primary),
    #        pointer or None, QT_SCREEN_SCALE_FACTORS or None, scale of the primary)
    LAYOUTS = {
        "primary right": ((2944, 1080), (("L", 0, 0, 1024, 768, False), ("R", 1024, 0, 1920, 1080, True)),
                          None, None, 1),
        "primary left": ((2944, 1080), (("L", 0, 0, 1920, 1080, True), ("R", 1920, 0, 1024, 768, False)),
                         None, None, 1),
        "primary below": ((1920, 1848), (("T", 0, 0, 1024, 768, False), ("B", 0, 768, 1920, 1080, True)),
                          None, None, 1),
        "primary above": ((1920, 2104), (("T", 0, 0, 1920, 1080, True), ("B", 0, 1080, 1280, 1024, False)),
                          None, None, 1),
        "pointer on the other": ((2944, 1080), (("L", 0, 0, 1024, 768, False), ("R", 1024, 0, 1920, 1080, True)),
                                 (512, 384), None, 1),
        "primary at 200 %": ((3584, 1440), (("L", 0, 0, 1024, 768, False), ("R", 1024, 0, 2560, 1440, True)),
                             None, "R=2;L=1", 2),
        "primary too small": ((1664, 768), (("L", 0, 0, 1024, 768, False), ("R", 1024, 0, 512, 480, True)),
                              None, None, 1),
    }
    MANAGERS = {"openbox": desktops.Openbox, "xfwm4": desktops.Xfwm4, "fluxbox": desktops.Fluxbox}
    # fluxbox frames the window only once it is mapped: the docked laptop alone.
    FLUXBOX_LAYOUTS = ("primary right",)

    def run_layout(self, manager, layout):
        size, monitors, pointer, factors, scale = self.LAYOUTS[layout]
        d = self.MANAGERS[manager](size=size, monitors=monitors)
        try:
            d.__enter__()
        except desktops.Unavailable as e:
            self.skipTest(str(e))
        self.addCleanup(d.close)
        if pointer:
            d.run(["xdotool", "mousemove", str(pointer[0]), str(pointer[1])], check=True)
        env = {"QT_LOGGING_RULES": "qt.qpa.screen=true"}
        if factors:
            env["QT_SCREEN_SCALE_FACTORS"] = factors
        p = d.start_intro(env)
        intro = d.settled("brvintro")
        self.assertIsNotNone(intro, "no window; stderr: %s" % desktops._read(p.err_path)[-2000:])
        # Qt saw the monitors as set, with the one primary.
        seen = re.findall(r'adding QXcbScreen\(0x[0-9a-f]+, name="(\w+)", geometry=(\d+)x(\d+)\+(\d+)\+(\d+),'
                          r'.*\(Primary: (true|false) \)', desktops._read(p.err_path))
        self.assertEqual(sorted((n, int(x), int(y), int(w), int(h), pr == "true") for n, w, h, x, y, pr in seen),
                         sorted(monitors), "the monitors as Qt saw them")
        w, h = d.client_size("brvintro")
        self.assertEqual((w, h), (549 * scale, 540 * scale), "made at the primary's scale")
        _, px, py, pw, ph, _ = next(m for m in monitors if m[5])
        fx, fy, fw, fh = intro.frame
        expected = (px + max(0, (pw - fw) // 2), py + max(0, (ph - fh) // 2))
        if manager == "xfwm4" and (fw > pw or fh > ph):
            # xfwm4 moves a window larger than its monitor by its own rule
            # (its frame at 5,5 from the corner, the same on a single screen):
            # it stays on the primary.
            self.assertTrue(px <= fx < px + pw and py <= fy < py + ph, "frame %s not on the primary %s" % (
                intro.frame, (px, py, pw, ph)))
        else:
            self.assertEqual((fx, fy), expected, "frame %s on the primary %s" % (intro.frame, (px, py, pw, ph)))
        self.assertTrue(d.opaque("brvintro"))
        return intro.frame

    def test_centred_on_the_primary_monitor(self):
        frames = {}
        for manager in self.MANAGERS:
            for layout in self.LAYOUTS:
                if manager == "fluxbox" and layout not in self.FLUXBOX_LAYOUTS:
                    continue
                with self.subTest(manager=manager, layout=layout):
                    frames["%s, %s" % (manager, layout)] = self.run_layout(manager, layout)
                    self.doCleanups()
        print("\nframes on two monitors: %s" % json.dumps(frames), file=sys.stderr)


class OpenboxTest(DesktopCase, unittest.TestCase):
    make_desktop = desktops.Openbox


class Xfwm4Test(DesktopCase, unittest.TestCase):
    make_desktop = desktops.Xfwm4


class FluxboxTest(DesktopBase, unittest.TestCase):
    """A manager that offers to tell the frame in advance and never does (1.3.5)
    or tells a guess (1.3.7): the window waits only briefly, then is centred by
    the frame told once it is mapped, and shows."""

    make_desktop = desktops.Fluxbox

    def test_centred_by_the_frame_told_after_mapping(self):
        d = self.desktop()
        first = d.start_intro()
        intro = d.settled("brvintro")
        self.assertIsNotNone(intro, "no intro window; stderr: %s" % desktops._read(first.err_path))
        self.assertNotEqual(intro.frame[2:], INTRO_SIZE, "fluxbox told no frame: %s" % (intro.frame,))
        self.assert_centred(d, intro)
        self.assertTrue(d.opaque("brvintro"), "the window stayed transparent")
        self.assert_kept_above(d, intro, first)
        self.report(d, frame=list(intro.frame))


class I3Test(DesktopCase, unittest.TestCase):
    """A tiling window manager: it floats the fixed-size window above the tiled
    ones, tells no frame, and offers no keep-above state."""

    make_desktop = desktops.I3

    def assert_centred(self, d, intro):
        # With no frame told, the window centres its client area; i3 puts the
        # corner of its own frame, drawn around it later, at that place.
        frame = d.window_frame("brvintro")
        self.assertEqual(frame[:2], ((desktops.WIDTH - 549) // 2, (desktops.HEIGHT - 540) // 2), frame)

    def assert_kept_above(self, d, intro, first):
        lines = desktops._read(first.err_path).splitlines()
        self.assertIn("brvintro: the window manager offers no keep-above state (_NET_WM_STATE_ABOVE); it stacks "
                      "the window by its own rules", lines)
        self.assertNotIn("brvintro: this desktop does not let the window stay above other windows", lines)


class GnomeTest(GnomeLaunch, DesktopCase, unittest.TestCase):
    make_desktop = staticmethod(desktops.gnome)


class KWinTest(DesktopCase, unittest.TestCase):
    make_desktop = desktops.KWin


class GnomeNativeTest(GnomeLaunch, NativeWaylandCase, unittest.TestCase):
    make_desktop = staticmethod(desktops.gnome)


class KWinNativeTest(NativeWaylandCase, unittest.TestCase):
    make_desktop = desktops.KWin

    def native_activation_expected(self, d):
        # Started from a plain shell there is no token to hand over.
        return False


if __name__ == "__main__":
    unittest.main(verbosity=2)
