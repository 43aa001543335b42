"""Headless desktops for the end-to-end tests: GNOME Shell (or plain mutter
when the shell cannot start), kwin, and Xvfb with openbox, xfwm4, fluxbox or i3
(at any screen size), each in a private
session (HOME, XDG folders, D-Bus), with a view of the windows as the
compositor itself sees them.

A desktop that cannot start on this machine raises Unavailable with the
reason, so the tests skip instead of failing."""

import glob
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time

import harness

WIDTH, HEIGHT = 1024, 768


class Unavailable(Exception):
    pass


def _wait(predicate, timeout, step=0.05):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            value = predicate()
        except (OSError, subprocess.SubprocessError, ValueError):
            value = None
        if value:
            return value
        time.sleep(step)
    return None


def _read(path):
    try:
        with open(path, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


_UNESCAPE = {"\\": "\\", "'": "'", '"': '"', "n": "\n", "t": "\t", "r": "\r"}


class Window:
    """One window as the compositor reports it."""

    def __init__(self, wm_class, title, frame, above, minimized, focus, stack, x11):
        self.wm_class, self.title, self.frame = wm_class, title, frame
        self.above, self.minimized, self.focus, self.stack, self.x11 = above, minimized, focus, stack, x11

    def __repr__(self):
        return "Window(%r, %r, frame=%s, above=%s, minimized=%s, focus=%s, stack=%s, x11=%s)" % (
            self.wm_class, self.title, self.frame, self.above, self.minimized, self.focus, self.stack, self.x11)


class Desktop:
    """A private session with one compositor; subclasses start it and read its windows."""

    name = "?"

    def __init__(self):
        self.dir = tempfile.mkdtemp(prefix="brv-desk-")
        os.chmod(self.dir, 0o755)
        self._procs = []
        self.env = {k: v for k, v in os.environ.items()
                    if k not in ("WAYLAND_DISPLAY", "DISPLAY", "XAUTHORITY", "QT_QPA_PLATFORM",
                                 "DBUS_SESSION_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "XDG_SESSION_TYPE",
                                 "XDG_CURRENT_DESKTOP", "DESKTOP_STARTUP_ID", "XDG_ACTIVATION_TOKEN")}
        self.env["LANGUAGE"] = "en"  # the window's own words, which the tests read, in English
        for sub, var in (("home", "HOME"), ("config", "XDG_CONFIG_HOME"), ("cache", "XDG_CACHE_HOME"),
                         ("runtime", "XDG_RUNTIME_DIR"), ("tmp", "TMPDIR")):
            path = os.path.join(self.dir, sub)
            os.mkdir(path, 0o700)
            self.env[var] = path

    def path(self, name):
        return os.path.join(self.dir, name)

    def start(self, name, argv, env=None, cwd=None):
        with open(self.path(name + ".out"), "wb") as out, open(self.path(name + ".err"), "wb") as err:
            p = subprocess.Popen(argv, env=env or self.env, cwd=cwd or self.dir, stdout=out, stderr=err,
                                 stdin=subprocess.DEVNULL)
        p.err_path = self.path(name + ".err")
        self._procs.append(p)
        return p

    def run(self, argv, timeout=20, check=False):
        r = subprocess.run(argv, env=self.env, capture_output=True, text=True, timeout=timeout)
        if check and r.returncode:
            raise RuntimeError("%s: %s" % (" ".join(argv), r.stderr.strip()[-300:]))
        return r.stdout

    def bus(self, var):
        out = self.run(["dbus-daemon", "--session", "--fork", "--print-address=1", "--print-pid=1"],
                       check=True).split("\n")
        self.env[var] = out[0].strip()
        self._procs.append(int(out[1]))

    def need(self, *tools):
        missing = [t for t in tools if shutil.which(t) is None]
        if missing:
            raise Unavailable("%s: not installed: %s" % (self.name, ", ".join(missing)))

    def close(self):
        for p in reversed(self._procs):
            pid = p if isinstance(p, int) else p.pid
            try:
                os.kill(pid, signal.SIGTERM)
            except ProcessLookupError:
                continue
            if not isinstance(p, int):
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        # A run may leave desktops out on purpose, saying why:
        # BRV_LEFT_OUT_DESKTOPS="gnome-shell kwin: a reason; fluxbox-monitors: another",
        # where NAME-monitors is that desktop with its screen split into monitors.
        here = {self.name} | ({self.name + "-monitors"} if getattr(self, "monitors", ()) else set())
        for entry in os.environ.get("BRV_LEFT_OUT_DESKTOPS", "").split(";"):
            names, _, why = entry.partition(":")
            if here & set(names.split()):
                raise Unavailable("%s: left out of this run:%s" % (self.name, why))
        try:
            self.up()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()

    # X11 windows, on every desktop here (an X display is always there).

    def xprop(self, *args):
        return self.run(["xprop"] + list(args), timeout=10)

    def xid(self, wm_class):
        for wid in re.findall(r"0x[0-9a-f]+", self.xprop("-root", "_NET_CLIENT_LIST")):
            if re.search(r'"%s"' % wm_class, self.xprop("-id", wid, "WM_CLASS"), re.I):
                return wid
        return None

    def client_size(self, wm_class):
        info = self.run(["xwininfo", "-id", self.xid(wm_class)], timeout=10)
        return tuple(int(re.search(k + r":\s+(\d+)", info).group(1)) for k in ("Width", "Height"))

    def opaque(self, wm_class):
        """No opacity set, or fully opaque."""
        out = self.xprop("-id", self.xid(wm_class), "_NET_WM_WINDOW_OPACITY")
        return "=" not in out or out.split("=")[1].strip() in ("4294967295", "0xffffffff")

    # The intro and another window.

    def start_intro(self, env=None, cwd=None):
        full = dict(self.env)
        full.update(env or {})
        return self.start("intro%d" % len(self._procs), [harness.INTRO], env=full, cwd=cwd or harness.SAMPLES)

    def run_intro(self, env=None, timeout=20):
        """A further start, to its end: (exit code, seconds it took, stderr)."""
        full = dict(self.env)
        full.update(env or {})
        t0 = time.monotonic()
        r = subprocess.run([harness.INTRO], env=full, cwd=harness.SAMPLES, capture_output=True, text=True,
                           timeout=timeout)
        return r.returncode, time.monotonic() - t0, r.stderr

    def start_peer(self):
        """Another ordinary X11 window, made active."""
        self.start("peer", ["xmessage", "-geometry", "300x200+40+40", "peer window"])
        peer = _wait(lambda: self.window("xmessage"), 10)
        if peer and not peer.focus:
            self.activate("xmessage")
        return _wait(lambda: (self.window("xmessage") or Window(*[None] * 8)).focus and self.window("xmessage"), 10)

    def window(self, wm_class):
        for w in self.windows():
            if (w.wm_class or "").lower() == wm_class:
                return w
        return None

    def settled(self, wm_class, timeout=15):
        """The window once the compositor has placed it (it may be listed first, then moved)."""
        if not _wait(lambda: self.window(wm_class), timeout):
            return None
        last = None
        for _ in range(40):
            time.sleep(0.1)
            w = self.window(wm_class)
            if w and last and w.frame == last.frame and w.focus == last.focus:
                return w
            last = w
        return last


class X11Desktop(Desktop):
    """Windows read from the EWMH properties of an X display."""

    def toplevel(self, wid):
        """The child of the root that holds the window: the manager's frame, or the window itself."""
        root = re.search(r"Window id: (0x[0-9a-f]+)", self.run(["xwininfo", "-root"], timeout=10)).group(1)
        while True:
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)",
                               self.run(["xwininfo", "-children", "-id", wid], timeout=10))
            if parent is None:
                return None  # gone meanwhile
            if int(parent.group(1), 16) in (0, int(root, 16)):
                return wid
            wid = parent.group(1)

    def stacking(self):
        """Client windows from the bottom up: _NET_CLIENT_LIST_STACKING, or where a
        manager keeps none (xfwm4), _NET_CLIENT_LIST ordered by the root's children."""
        stacking = re.findall(r"0x[0-9a-f]+", self.xprop("-root", "_NET_CLIENT_LIST_STACKING"))
        if stacking:
            return stacking
        clients = re.findall(r"0x[0-9a-f]+", self.xprop("-root", "_NET_CLIENT_LIST"))
        tree = self.run(["xwininfo", "-root", "-children"], timeout=10)
        top_down = [int(w, 16) for w in re.findall(r"(?m)^\s+(0x[0-9a-f]+)", tree)]
        height = {}
        for wid in clients:
            top = self.toplevel(wid)
            if top is not None and int(top, 16) in top_down:
                height[wid] = top_down.index(int(top, 16))
        return sorted(height, key=lambda wid: -height[wid])

    def windows(self):
        stacking = self.stacking()
        active = re.findall(r"0x[0-9a-f]+", self.xprop("-root", "_NET_ACTIVE_WINDOW"))
        active = int(active[0], 16) if active else 0
        res = []
        for i, wid in enumerate(stacking):
            props = self.xprop("-id", wid, "WM_CLASS", "_NET_WM_NAME", "_NET_FRAME_EXTENTS", "_NET_WM_STATE",
                               "WM_STATE")
            cls = re.search(r'WM_CLASS\(STRING\) = "[^"]*", "([^"]*)"', props)
            name = re.search(r'_NET_WM_NAME\(UTF8_STRING\) = "(.*)"', props)
            ext = re.search(r"_NET_FRAME_EXTENTS\(CARDINAL\) = (\d+), (\d+), (\d+), (\d+)", props)
            left, right, top, bottom = (int(v) for v in ext.groups()) if ext else (0, 0, 0, 0)
            info = self.run(["xwininfo", "-id", wid], timeout=10)
            found = [re.search(k + r":\s+(-?\d+)", info)
                     for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")]
            if not all(found):
                continue  # gone since the list was read, perhaps halfway through xwininfo
            x, y, w, h = (int(m.group(1)) for m in found)
            res.append(Window(cls.group(1) if cls else None, name.group(1) if name else None,
                              (x - left, y - top, w + left + right, h + top + bottom),
                              "_NET_WM_STATE_ABOVE" in props, "Iconic" in props, int(wid, 16) == active, i, True))
        return res

    def window_frame(self, wm_class):
        """(x, y, width, height) of the window the manager put around the client."""
        info = self.run(["xwininfo", "-id", self.toplevel(self.xid(wm_class))], timeout=10)
        return tuple(int(re.search(k + r":\s+(-?\d+)", info).group(1))
                     for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height"))

    def minimize(self, wm_class):
        self.run(["xdotool", "windowminimize", self.xid(wm_class)])

    def activate(self, wm_class):
        self.run(["xdotool", "windowactivate", self.xid(wm_class)])

    def wait_wm(self, timeout):
        return _wait(lambda: "window id" in self.xprop("-root", "_NET_SUPPORTING_WM_CHECK"), timeout)


class XvfbDesktop(X11Desktop):
    """A window manager in a private Xvfb."""

    tools = ()

    def __init__(self, size=(WIDTH, HEIGHT), monitors=()):
        """`monitors`: (name, x, y, width, height, primary) each, splitting the
        one screen into RandR monitors before the window manager starts."""
        super().__init__()
        self.size = size
        self.monitors = monitors

    def split_into_monitors(self):
        # Xvfb has one output; the primary monitor takes it over, so that the
        # output's own monitor, the whole screen, is not listed beside them.
        for name, x, y, w, h, primary in self.monitors:
            self.run(["xrandr", "--setmonitor", ("*" if primary else "") + name,
                      "%d/%dx%d/%d+%d+%d" % (w, w // 4, h, h // 4, x, y), "screen" if primary else "none"],
                     check=True)

    def up(self):
        self.need("Xvfb", "xprop", "xwininfo", "xdotool", "xmessage", *self.tools)
        if self.monitors:
            self.need("xrandr")
        display_file = self.path("display")
        with open(display_file, "w") as f:
            self._procs.append(subprocess.Popen(
                ["Xvfb", "-displayfd", str(f.fileno()), "-screen", "0", "%dx%dx24" % self.size,
                 "-nolisten", "tcp", "-noreset"], pass_fds=(f.fileno(),), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL))
        display = _wait(lambda: _read(display_file).strip(), 15)
        if not display:
            raise Unavailable("%s: Xvfb did not start" % self.name)
        self.env["DISPLAY"] = ":" + display.splitlines()[0]
        self.split_into_monitors()
        self.start_wm()
        if not self.wait_wm(15):
            raise Unavailable("%s did not start: %s" % (self.name, _read(self.path("wm.err")).strip()[-300:]))
        self.after_ready()

    def after_ready(self):
        # openbox names itself before it has settled, and a window mapped in
        # between is never shown: ready once it has taken on a new window.
        self.probe(lambda w: True, "took on")

    def probe(self, ready, what):
        """Maps probe windows until one is taken on and `ready(window)`."""
        for _ in range(5):
            probe = self.start("probe", ["xmessage", "probe"])
            done = _wait(lambda: (w := self.window("xmessage")) and ready(w), 3)
            probe.terminate()
            probe.wait(5)
            _wait(lambda: self.window("xmessage") is None, 5)
            if done:
                return
        raise Unavailable("%s %s no new window" % (self.name, what))


class Openbox(XvfbDesktop):
    name = "openbox"
    tools = ("openbox",)

    def start_wm(self):
        self.start("wm", ["openbox", "--sm-disable"])


class Xfwm4(XvfbDesktop):
    """Xfce's window manager, without its compositor (Xvfb has no GL)."""

    name = "xfwm4"
    tools = ("xfwm4", "dbus-daemon")

    def start_wm(self):
        self.bus("DBUS_SESSION_BUS_ADDRESS")
        self.start("wm", ["xfwm4", "--compositor=off", "--sm-client-disable"])

    def after_ready(self):
        # It names itself before it has settled, and a window mapped in
        # between may lose the focus: ready once it has focused a window.
        self.probe(lambda w: w.focus, "focused")


class Fluxbox(XvfbDesktop):
    """Offers _NET_REQUEST_FRAME_EXTENTS; 1.3.5 never answers it, 1.3.7 answers
    with a resize handle at the bottom that a fixed-size window never gets.
    Either tells the frame it draws once the window is mapped."""

    name = "fluxbox"
    tools = ("fluxbox",)

    def start_wm(self):
        self.start("wm", ["fluxbox"])


class I3(XvfbDesktop):
    """A tiling window manager: it floats the fixed-size window and never
    sets _NET_FRAME_EXTENTS."""

    name = "i3"
    tools = ("i3",)

    def start_wm(self):
        # The stock configuration without its bar and autostarts, which are
        # not installed here.
        with open("/etc/i3/config") as f:
            config = f.read()
        config = re.sub(r"(?m)^exec .*$", "", config)
        config = re.sub(r"(?s)\nbar \{.*?\n\}", "\n", config)
        with open(self.path("i3.config"), "w") as f:
            f.write(config)
        self.start("wm", ["i3", "-c", self.path("i3.config")])


class Mutter(X11Desktop):
    """mutter headless with Xwayland; X11 windows are read through EWMH."""

    name = "mutter"
    binary = "mutter"

    def up(self):
        self.need(self.binary, "Xwayland", "dbus-daemon", "xprop", "xwininfo", "xdotool", "xmessage", "gdbus")
        self.bus("DBUS_SESSION_BUS_ADDRESS")
        self.prepare()
        self.env["WAYLAND_DISPLAY"] = "wl-brv"
        self.start("compositor", [self.binary, "--headless", "--virtual-monitor", "%dx%d" % (WIDTH, HEIGHT),
                                  "--wayland", "--wayland-display=wl-brv"])
        log = self.path("compositor.err")
        m = _wait(lambda: re.search(r"Using public X11 display (:\d+)", _read(log)), 30)
        if not m:
            raise Unavailable("%s did not start: %s" % (self.name, _read(log).strip()[-300:]))
        self.env["DISPLAY"] = m.group(1)
        auth = _wait(lambda: glob.glob(self.env["XDG_RUNTIME_DIR"] + "/.mutter-Xwaylandauth.*"), 10)
        if auth:
            self.env["XAUTHORITY"] = auth[0]
        if not self.wait_wm(20):
            raise Unavailable("%s: Xwayland did not answer" % self.name)
        self.after_up()

    def prepare(self):
        pass

    def after_up(self):
        pass


class GnomeShell(Mutter):
    """GNOME Shell headless. A one-line extension turns on unsafe mode, so that the
    tests may ask the shell itself about its windows (org.gnome.Shell.Eval)."""

    name = "gnome-shell"
    binary = "gnome-shell"

    def prepare(self):
        self.need("gsettings")
        # The shell wants logind's bus; a private one stands in for it.
        self.bus("DBUS_SYSTEM_BUS_ADDRESS")
        ext = os.path.join(self.env["HOME"], ".local/share/gnome-shell/extensions/unsafe@brv-tests")
        os.makedirs(ext)
        with open(os.path.join(ext, "metadata.json"), "w") as f:
            json.dump({"uuid": "unsafe@brv-tests", "name": "test introspection", "description": "tests only",
                       "shell-version": ["43"]}, f)
        with open(os.path.join(ext, "extension.js"), "w") as f:
            f.write("function init() { return { enable() { global.context.unsafe_mode = true; }, "
                    "disable() {} }; }\n")
        self.run(["gsettings", "set", "org.gnome.shell", "enabled-extensions", "['unsafe@brv-tests']"], check=True)
        self.run(["gsettings", "set", "org.gnome.shell", "welcome-dialog-last-shown-version", "999"], check=True)

    def eval(self, js):
        out = self.run(["gdbus", "call", "--session", "--dest", "org.gnome.Shell", "--object-path",
                        "/org/gnome/Shell", "--method", "org.gnome.Shell.Eval", json.dumps(js)], timeout=20)
        m = re.match(r"\((true|false), (['\"])(.*)\2\)\s*$", out.strip(), re.S)
        if not m or m.group(1) != "true":
            raise RuntimeError("Eval failed: " + out.strip()[-300:])
        # gdbus prints the answer, the value as JSON, as a quoted GVariant string.
        text = re.sub(r"\\(u[0-9a-fA-F]{4}|.)", lambda e: _UNESCAPE.get(e.group(1)) or chr(int(e.group(1)[1:], 16)),
                      m.group(3))
        return json.loads(text) if text else None

    def after_up(self):
        if _wait(lambda: self.eval("1+1") == 2, 30) is None:
            raise Unavailable("gnome-shell: its Eval interface never answered")
        # It starts in the overview, where new windows are neither placed nor focused.
        self.eval("Main.overview.hide(); Main.messageTray.getSources().forEach(s => s.destroy()); 0")
        _wait(lambda: self.eval("Main.overview.visible || Main.overview.animationInProgress") is False, 10)

    WINDOWS_JS = (
        "JSON.stringify(global.display.sort_windows_by_stacking(global.display.list_all_windows())"
        ".map((w, i) => { const f = w.get_frame_rect(); return [w.get_wm_class(), w.get_title(), "
        "[f.x, f.y, f.width, f.height], w.is_above(), w.minimized, w.has_focus(), i, "
        "w.get_client_type() === 1]; }))")

    def windows(self):
        return [Window(*w) for w in json.loads(self.eval(self.WINDOWS_JS))]

    def _act(self, wm_class, what):
        self.eval("global.display.list_all_windows().filter(w => (w.get_wm_class() || '').toLowerCase() == %s)"
                  ".forEach(w => w.%s); 0" % (json.dumps(wm_class), what))

    def minimize(self, wm_class):
        self._act(wm_class, "minimize()")

    def activate(self, wm_class):
        self._act(wm_class, "activate(global.get_current_time())")


class KWin(Desktop):
    """kwin_wayland on a virtual output with Xwayland; windows through KWin scripts."""

    name = "kwin"

    def up(self):
        self.need("kwin_wayland", "Xwayland", "dbus-daemon", "gdbus", "xmessage", "xprop", "xwininfo")
        self.bus("DBUS_SESSION_BUS_ADDRESS")
        # The installed file carries a file capability that a container's bounding
        # set may lack, and then it cannot be run at all; a plain copy can.
        kwin = self.path("kwin_wayland")
        shutil.copy("/usr/bin/kwin_wayland", kwin)
        session = self.path("session.sh")
        ready = self.path("session.env")
        with open(session, "w") as f:
            f.write('#!/bin/sh\nenv > "%s.tmp" && mv "%s.tmp" "%s"\nexec sleep 100000\n' % (ready, ready, ready))
        os.chmod(session, 0o755)
        self.env["WAYLAND_DISPLAY"] = "wl-brv"
        env = dict(self.env, KWIN_WAYLAND_NO_PERMISSION_CHECKS="1", QT_LOGGING_RULES="kwin_scripting=true")
        try:
            self.start("compositor", [kwin, "--virtual", "--width", str(WIDTH), "--height", str(HEIGHT),
                                      "--xwayland", "--socket", "wl-brv", "--no-lockscreen",
                                      "--no-global-shortcuts", "--no-kactivities", "--exit-with-session", session],
                       env=env)
        except OSError as e:
            raise Unavailable("kwin cannot be run here: %s" % e)
        if not _wait(lambda: os.path.exists(ready), 30):
            raise Unavailable("kwin did not start: %s" % _read(self.path("compositor.err")).strip()[-300:])
        for line in _read(ready).splitlines():
            if line.startswith("DISPLAY="):
                self.env["DISPLAY"] = line.split("=", 1)[1]
        self._scripts = 0

    def script(self, body):
        """Runs a KWin script; what it prints with out() comes back as lines."""
        self._scripts += 1
        name = "brvtest%d" % self._scripts
        path = self.path(name + ".js")
        with open(path, "w") as f:
            f.write("function out(s) { print('BRV%d ' + s); }\n%s\nprint('BRV%d end');\n"
                    % (self._scripts, body, self._scripts))
        log = self.path("compositor.err")
        sid = re.search(r"\d+", self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path",
                                          "/Scripting", "--method", "org.kde.kwin.Scripting.loadScript", path,
                                          name])).group(0)
        self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/" + sid,
                  "--method", "org.kde.kwin.Script.run"])
        tag = "BRV%d " % self._scripts
        _wait(lambda: tag + "end" in _read(log), 5)
        self.run(["gdbus", "call", "--session", "--dest", "org.kde.KWin", "--object-path", "/Scripting",
                  "--method", "org.kde.kwin.Scripting.unloadScript", name])
        return [line.split(tag, 1)[1] for line in _read(log).splitlines() if tag in line]

    def windows(self):
        lines = self.script(
            "var l = workspace.clientList();\n"
            "for (var i = 0; i < l.length; ++i) { var c = l[i], g = c.frameGeometry;\n"
            "  out(JSON.stringify([c.resourceClass, c.caption, [g.x, g.y, g.width, g.height], c.keepAbove,\n"
            "    c.minimized, c.active, c.stackingOrder, c.windowId ? true : false])); }")
        return [Window(*json.loads(line)) for line in lines if line.startswith("[")]

    def _each(self, wm_class, what):
        self.script("var l = workspace.clientList();\n"
                    "for (var i = 0; i < l.length; ++i) if (String(l[i].resourceClass).toLowerCase() == %s) { %s }"
                    % (json.dumps(wm_class), what))

    def minimize(self, wm_class):
        self._each(wm_class, "l[i].minimized = true;")

    def activate(self, wm_class):
        self._each(wm_class, "workspace.activeClient = l[i];")


def gnome():
    """GNOME Shell, or plain mutter where the shell is not installed."""
    return GnomeShell() if shutil.which("gnome-shell") else Mutter()
