"""A private desktop with the accessibility stack a screen reader user has:
Xvfb with openbox (the end-to-end harness), a session bus of its own, the
accessibility bus and its registry, both switches that a desktop sets when
a screen reader runs, and Qt's bridge always on."""

import configparser
import os
import re
import signal
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

BUS_LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
CLIENT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "atspi_client.py")
SYSTEM_PYTHON = "/usr/bin/python3"  # the one with pyatspi


def sample_reading(page):
    """What the sample tour's page shows as text, line by line in page order:
    (is a link, the shown text). Read from the page file with its documented
    line prefixes (an optional "@n," link, an optional alignment "C,", "L,"
    or "R,"; "_" alone is a blank line; "&&" shows one "&", a single "&" marks
    the next character)."""
    ini = configparser.RawConfigParser(strict=False)
    ini.optionxform = str.upper
    ini.read(os.path.join(harness.SAMPLES, "BRVIntro.ini"), encoding="utf-8")
    section = ini["P%d" % page]
    lines = []
    for i in range(1, 11):
        value = section.get("L%d" % i)
        if value is None:
            continue
        m = re.match(r"^(?:@(-?\d+),)?(?:[CLR],)?(.*)$", value.strip())
        text = m.group(2).strip()
        if not text or text == "_":
            continue
        text = re.sub(r"&(.)", r"\1", text)
        lines.append((m.group(1) is not None and int(m.group(1)) > 0, text))
    return lines


def said_in_order(speech, page):
    """Whether speech holds the sample page's lines in order, each link
    said as a link; the first line missing or out of place, else None."""
    flat = " ".join(speech.split())
    at = 0
    for is_link, text in sample_reading(page):
        want = " ".join((("link, " if is_link else "") + text).split())
        found = flat.find(want, at)
        if found < 0 or (not is_link and flat[max(0, found - 6):found] == "link, "):
            return want
        at = found + len(want)
    return None


def descendants(pid):
    """Process ids started by pid, children first."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
        except (OSError, IndexError, ValueError):
            continue
        if ppid == pid:
            found += descendants(int(entry)) + [int(entry)]
    return found


class A11ySession(harness.XSession):
    def __init__(self):
        super().__init__(session_bus=True)
        try:
            self._start_buses()
        except BaseException:
            self.close()
            raise

    def _start_buses(self):
        # The session bus is the harness's; the accessibility bus is started
        # on it, and the screen reader switched on.
        launcher = subprocess.Popen([BUS_LAUNCHER, "--launch-immediately"], env=self.env,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self._servers.append(launcher)
        self._launcher = launcher
        harness.wait_for(lambda: self._bus_call("org.a11y.Bus.GetAddress"), 15, 0.05,
                         what="the accessibility bus")
        for switch in ("IsEnabled", "ScreenReaderEnabled"):
            self._bus_call("org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status",
                           "string:" + switch, "variant:boolean:true")
        # No print server: Print answers with its message box.
        self.env.update(QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", QT_QPA_PLATFORM="xcb", NO_AT_BRIDGE="0",
                        CUPS_SERVER=os.path.join(self.dir, "no-cups.sock"))

    def _bus_call(self, method, *args):
        r = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", method, *args],
                           env=self.env, capture_output=True, timeout=10)
        return r.returncode == 0

    def client(self, *args, timeout=120):
        """Runs the AT-SPI client with args; its JSON answer."""
        r = subprocess.run([SYSTEM_PYTHON, CLIENT, *args], env=self.env, capture_output=True,
                           text=True, timeout=timeout)
        if r.returncode != 0:
            raise AssertionError("atspi_client %s failed (%d): %s" % (args, r.returncode, r.stderr[-3000:]))
        return r.stdout

    def close(self):
        # The accessibility bus and its registry are the launcher's children.
        launcher = getattr(self, "_launcher", None)
        if launcher is not None and launcher.poll() is None:
            for pid in descendants(launcher.pid):
                try:
                    os.kill(pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass
        time.sleep(0.1)
        super().close()
