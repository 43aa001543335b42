"""Shared pieces of the end-to-end tests: a real X server with a window
manager, private home and settings folders, the programs under test, and
helpers to find, drive and look at their windows.

Standard library only; the X tools come from Debian packages (xvfb, openbox,
xdotool, x11-utils, imagemagick)."""

import os
import re
import select
import shutil
import signal
import subprocess
import tempfile
import time
import unittest

BUILD = os.environ.get("BRV_BUILD") or os.path.join(
    os.path.dirname(__file__), "..", "..", "build")
SOURCE = os.environ.get("BRV_SOURCE") or os.path.join(os.path.dirname(__file__), "..", "..")
INTRO = os.path.join(BUILD, "ui", "brvintro")
# The window: a module the program loads from beside itself.
WINDOW_MODULE = os.path.join(BUILD, "ui", "libbrvwindow.so")
PAGES_TOOL = os.path.join(BUILD, "cli", "brvintro-pages")
SAMPLES = os.path.join(SOURCE, "samples")

REQUIRED_TOOLS = ["Xvfb", "openbox", "xdotool", "xprop", "xwininfo", "xmessage", "import", "convert"]


def require_tools():
    missing = [t for t in REQUIRED_TOOLS if shutil.which(t) is None]
    if missing:
        raise RuntimeError("missing tools for end-to-end tests: " + ", ".join(missing))


def copy_intro(path):
    """A copy of the program at path, with the window module it loads."""
    shutil.copy2(INTRO, path)
    shutil.copy2(WINDOW_MODULE, os.path.join(os.path.dirname(path), os.path.basename(WINDOW_MODULE)))


# The build id the program and each module carry: version and digest.
BUILD_ID = re.compile(rb"brvintro \d+\.\d+\.\d+ [0-9a-f]{16}")


def of_another_build(path):
    """The module as another build of the same version made it: its build id
    differs."""
    with open(path, "rb") as f:
        data = f.read()
    ids = set(BUILD_ID.findall(data))
    if not ids:
        raise AssertionError("no build id in " + path)
    for one in ids:
        version, digest = one.rsplit(b" ", 1)
        other = b"".join(b"%x" % ((int(chr(c), 16) + 1) % 16) for c in digest)
        data = data.replace(one, version + b" " + other)
    with open(path, "wb") as f:
        f.write(data)


def _proc_state(pid, task=None):
    """A process's (or thread's) name, state and the kernel call it waits in."""
    base = "/proc/%d" % pid + ("/task/%s" % task if task else "")
    try:
        stat = _read(base + "/stat")
        wchan = _read(base + "/wchan")
    except OSError as e:
        return "gone (%s)" % e.strerror
    name = stat[stat.find("(") + 1:stat.rfind(")")]
    return "%s state %s wchan %s" % (name, stat[stat.rfind(")") + 2:].split()[0], wchan or "-")


def wait_for(predicate, timeout=10.0, interval=0.02, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(interval)


def _poll(predicate, timeout, interval=0.02):
    """predicate's first true value within timeout, or None."""
    try:
        return wait_for(predicate, timeout, interval)
    except AssertionError:
        return None


def write_bmp(path, width, height, rgb=(192, 48, 48)):
    """A 24-bit bottom-up bitmap of one colour."""
    row = bytes(rgb[::-1]) * width
    row += b"\0" * ((4 - len(row) % 4) % 4)
    pixels = row * height
    header = b"BM" + (54 + len(pixels)).to_bytes(4, "little") + b"\0\0\0\0" + (54).to_bytes(4, "little")
    info = (40).to_bytes(4, "little") + width.to_bytes(4, "little") + height.to_bytes(4, "little")
    info += (1).to_bytes(2, "little") + (24).to_bytes(2, "little") + b"\0" * 24
    with open(path, "wb") as f:
        f.write(header + info + pixels)


def _read(path):
    with open(path) as f:
        return f.read()


class Image:
    """A screenshot as RGB pixels."""

    def __init__(self, path):
        data = subprocess.run(["convert", path, "-depth", "8", "ppm:-"],
                              check=True, capture_output=True).stdout
        fields, pos = [], 0
        while len(fields) < 4:
            while data[pos:pos + 1].isspace():
                pos += 1
            if data[pos:pos + 1] == b"#":
                pos = data.index(b"\n", pos)
                continue
            end = pos
            while not data[end:end + 1].isspace():
                end += 1
            fields.append(data[pos:end])
            pos = end
        pos += 1
        assert fields[0] == b"P6", "expected a binary PPM"
        self.width, self.height = int(fields[1]), int(fields[2])
        self.pixels = data[pos:pos + self.width * self.height * 3]
        self.path = path

    def one_colour(self):
        """True for a window that has not painted yet."""
        return self.pixels == self.pixels[:3] * (len(self.pixels) // 3)

    def pixel(self, x, y):
        i = (y * self.width + x) * 3
        return tuple(self.pixels[i:i + 3])

    def region(self, x0, y0, x1, y1):
        for y in range(max(0, y0), min(self.height, y1)):
            for x in range(max(0, x0), min(self.width, x1)):
                yield self.pixel(x, y)


class Program:
    """A process under test with its output kept in files."""

    def __init__(self, session, argv, cwd, env):
        self.session = session
        self.argv = argv
        n = len(session.programs)
        self.out_path = os.path.join(session.dir, "prog%d.out" % n)
        self.err_path = os.path.join(session.dir, "prog%d.err" % n)
        with open(self.out_path, "wb") as out, open(self.err_path, "wb") as err:
            self.proc = subprocess.Popen(argv, cwd=cwd, env=env, stdout=out, stderr=err)
        self.started = time.monotonic()

    @property
    def pid(self):
        return self.proc.pid

    def stderr(self):
        with open(self.err_path, "r", errors="replace") as f:
            return f.read()

    def wait(self, timeout=10.0):
        return self.proc.wait(timeout=timeout)

    def running(self):
        return self.proc.poll() is None

    def kill(self, sig=signal.SIGKILL):
        if self.running():
            self.proc.send_signal(sig)
            self.proc.wait(timeout=10)

    def window(self, timeout=20.0):
        """The program's visible top-level window, by its process id."""
        try:
            return wait_for(lambda: self.session.visible_window_of(self.pid), timeout,
                            what="a visible window of pid %d" % self.pid)
        except AssertionError as e:
            state = "running" if self.running() else "exited with %s" % self.proc.returncode
            raise AssertionError("%s (%s; stderr: %r; windows of the screen: %s)%s" % (
                e, state, self.stderr()[-2000:],
                self.session.xdotool("search", "--name", "", check=False).split(),
                self.hang_report() if self.running() else "")) from None

    def hang_report(self):
        """What a program that shows no window is doing: its windows' map
        states, the window manager's state and every thread's stack."""
        lines = ["", "its windows:"]
        for wid in self.session.xdotool("search", "--pid", self.pid, check=False).split():
            info = self.session._run(["xwininfo", "-id", wid], check=False).decode(errors="replace")
            lines += ["  " + wid + " " + " ".join(
                l.strip() for l in info.splitlines() if "Map State" in l or "xwininfo:" in l)]
        for server in self.session._servers:
            lines.append("server %s: %s" % (server.args[0], _proc_state(server.pid)))
        lines.append("threads:")
        try:
            tasks = sorted(os.listdir("/proc/%d/task" % self.pid))
        except OSError:
            tasks = []
        lines += ["  %s %s" % (task, _proc_state(self.pid, task)) for task in tasks]
        if shutil.which("gdb"):
            try:
                stacks = subprocess.run(
                    ["gdb", "-p", str(self.pid), "-batch", "-nx", "-ex", "set pagination off",
                     "-ex", "set print frame-arguments none", "-ex", "thread apply all bt 20"],
                    capture_output=True, text=True, timeout=90).stdout
                lines += ["stacks:"] + [l for l in stacks.splitlines()
                                        if l.startswith(("Thread ", "#"))]
            except subprocess.TimeoutExpired:
                lines.append("stacks: gdb did not answer within 90 s")
        return "\n".join(lines)


class XSession:
    """Xvfb with openbox (or no window manager) and private HOME,
    XDG_RUNTIME_DIR, XDG_CONFIG_HOME, XDG_CACHE_HOME and TMPDIR; with session_bus, a private session
    bus as a desktop session has."""

    def __init__(self, screen="1024x768x24", window_manager=True, session_bus=False):
        require_tools()
        self.dir = tempfile.mkdtemp(prefix="brv-e2e-")
        os.chmod(self.dir, 0o755)
        self.home = self._mkdir("home", 0o755)
        self.runtime = self._mkdir("runtime", 0o700)
        self.config = self._mkdir("config", 0o700)
        self.cache = self._mkdir("cache", 0o700)
        # The session's own temporary folder: no marker of another session's
        # copy in /tmp is found.
        self.tmp = self._mkdir("tmp", 0o700)
        self.programs = []
        self._servers = []
        display_file = os.path.join(self.dir, "display")
        with open(display_file, "w") as f:
            xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(f.fileno()), "-screen", "0", screen,
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(f.fileno(),), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._servers.append(xvfb)
        display = wait_for(lambda: _read(display_file).strip(), 15, what="Xvfb")
        self.display = ":" + display.splitlines()[0]
        self.env = self._base_env()
        if window_manager:
            wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self._servers.append(wm)
            wait_for(lambda: b"window id" in self._run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], check=False),
                15, what="the window manager")
            try:
                self._wait_until_managing()
            except BaseException:
                self.close()
                raise
        if session_bus:
            try:
                self._start_session_bus()
            except BaseException:
                self.close()
                raise
        self.screen_width, self.screen_height = (int(v) for v in screen.split("x")[:2])

    def _wait_until_managing(self):
        """openbox names itself before it has settled: a window mapped in
        between is never shown (3 of 72 sessions under load, the program
        idle and the window still unmapped). Ready once it has shown a new
        window; a probe it lost is replaced."""
        for attempt in range(5):
            name = "brv-probe-%d" % attempt
            probe = subprocess.Popen(["xmessage", "-name", name, "probe"], env=self.env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                shown = _poll(lambda: self._run(["xdotool", "search", "--onlyvisible", "--classname", name],
                                                check=False).strip(), 2)
            finally:
                probe.kill()
                probe.wait()
            if shown:
                wait_for(lambda: not self._run(["xdotool", "search", "--classname", name], check=False).strip(),
                         5, what="the probe window to go")
                return
        raise AssertionError("the window manager showed none of five new windows")

    def _start_session_bus(self):
        read_end, write_end = os.pipe()
        bus = subprocess.Popen(
            ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=%d" % write_end],
            pass_fds=(write_end,), env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self._servers.append(bus)
        ready, _, _ = select.select([read_end], [], [], 15)
        address = os.read(read_end, 4096).decode().strip() if ready else ""
        os.close(read_end)
        if not address:
            raise AssertionError("the private session bus did not start")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address

    def _mkdir(self, name, mode):
        path = os.path.join(self.dir, name)
        os.mkdir(path)
        os.chmod(path, mode)
        return path

    def _base_env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("QT_QPA_PLATFORM", "PRINTER", "LPDEST", "WAYLAND_DISPLAY")}
        env.update(DISPLAY=self.display, HOME=self.home, XDG_RUNTIME_DIR=self.runtime,
                   XDG_CONFIG_HOME=self.config, XDG_CACHE_HOME=self.cache, TMPDIR=self.tmp)
        # The window's own words in English, whatever language this machine's
        # user has: the tests read them.
        env.update(LANGUAGE="en")
        return env

    def _run(self, argv, check=True):
        return subprocess.run(argv, env=self.env, capture_output=True, check=check).stdout

    def close(self):
        for p in self.programs:
            p.kill()
        for s in reversed(self._servers):
            if s.poll() is None:
                s.terminate()
                try:
                    s.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    s.kill()
                    s.wait()
        shutil.rmtree(self.dir, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    # Programs.

    def start(self, argv, cwd=None, env=None):
        full_env = dict(self.env)
        full_env.update(env or {})
        p = Program(self, argv, cwd or self.dir, full_env)
        self.programs.append(p)
        return p

    def start_intro(self, args=(), cwd=None, env=None, program=INTRO):
        return self.start([program] + list(args), cwd=cwd or SAMPLES, env=env)

    @property
    def settings_file(self):
        return os.path.join(self.config, "Brivant.ini")

    # Windows.

    def xdotool(self, *args, check=True):
        return self._run(["xdotool"] + [str(a) for a in args], check=check).decode().strip()

    def visible_window_of(self, pid):
        ids = self.xdotool("search", "--onlyvisible", "--pid", pid, check=False).split()
        return ids[0] if ids else None

    def visible_windows_of(self, pid):
        return self.xdotool("search", "--onlyvisible", "--pid", pid, check=False).split()

    def geometry(self, wid):
        """Client area (x, y, width, height) on the screen."""
        info = self._run(["xwininfo", "-id", str(wid)]).decode()
        values = {}
        for line in info.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                values[key.strip()] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def frame_extents(self, wid):
        """(left, right, top, bottom) of the window manager's frame."""
        out = self._run(["xprop", "-id", str(wid), "_NET_FRAME_EXTENTS"], check=False).decode()
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=", 1)[1].split(","))

    def xprop(self, wid, prop):
        return self._run(["xprop", "-id", str(wid), prop], check=False).decode()

    def active_window(self):
        out = self._run(["xprop", "-root", "_NET_ACTIVE_WINDOW"], check=False).decode()
        return int(out.rsplit(" ", 1)[-1], 16) if "#" in out else None

    def key(self, wid, *keys):
        """Types keys into the window as a person would: it gets the focus first."""
        self.xdotool("windowactivate", "--sync", wid)
        self.xdotool("key", *keys)

    def type_keys(self, *keys):
        self.xdotool("key", *keys)

    def click(self, wid, x, y, button=1):
        self.xdotool("mousemove", "--window", wid, x, y)
        self.xdotool("click", button)

    def screenshot(self, wid, name="shot.png"):
        path = os.path.join(self.dir, name)
        self._run(["import", "-window", str(wid), path])
        return Image(path)

    def screenshot_when(self, wid, painted, name="shot.png", timeout=10.0):
        """A screenshot once `painted(image)` holds: a window is mapped before
        it has drawn itself, so the first shot may still be empty."""
        shots = []

        def take():
            shots.append(self.screenshot(wid, name))
            return painted(shots[-1])

        try:
            wait_for(take, timeout, interval=0.1, what="the window to paint " + name)
        except AssertionError:
            pass  # the caller's assertions say what is missing from the last shot
        return shots[-1]

    def keep(self, image, dest_dir=None):
        """Copies a screenshot where a person can look at it after the run."""
        dest_dir = dest_dir or os.path.join(BUILD, "e2e-shots")
        os.makedirs(dest_dir, exist_ok=True)
        dest = os.path.join(dest_dir, os.path.basename(image.path))
        shutil.copyfile(image.path, dest)
        return dest


class SessionTest(unittest.TestCase):
    """A test case with one X session per test."""

    def setUp(self):
        self.x = XSession()
        self.addCleanup(self.x.close)


def main():
    unittest.main(verbosity=2)
