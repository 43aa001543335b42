"""The Debian package, built from the finished build folder, installed on this
machine and used from its installed paths, then removed again: its files and
dependencies, the authors' command on the installed samples, the installed
intro in a real X session, the manual pages and the desktop entry.

Needs root (dpkg). Fails, rather than skips, when it cannot do its work."""

import fcntl
import glob
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import print_module_e2e  # noqa: E402

PACKAGE = "brvintro"
DOC = "/usr/share/doc/brvintro"
INSTALLED_SAMPLES = DOC + "/samples"
LOCK_WAIT = 600  # seconds another package tool may hold the dpkg lock
# The installed package is one per machine: runs from several build folders
# take turns.
TURN_LOCK = "/run/lock/brvintro-package-test.lock"



def installed_libdir():
    """Where the build installs libraries under the prefix (the package's is /usr)."""
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as f:
        m = re.search(r"^CMAKE_INSTALL_LIBDIR:\w+=(.*)$", f.read(), re.M)
    return "/usr/" + (m.group(1) if m else "lib")


PRINT_MODULE = installed_libdir() + "/brvintro/libbrvprint.so"
FIXED_FILES = {
    "/usr/bin/brvintro",
    PRINT_MODULE,
    "/usr/bin/brvintro-pages",
    "/usr/lib/brvintro/libbrvprint.so",  # the printing module, loaded on the first print
    "/usr/share/applications/brvintro.desktop",
    "/usr/share/icons/hicolor/16x16/apps/brvintro.png",
    "/usr/share/icons/hicolor/32x32/apps/brvintro.png",
    "/usr/share/man/man1/brvintro.1.gz",
    "/usr/share/man/man1/brvintro-pages.1.gz",
    DOC + "/page-files.md",
    DOC + "/integration.md",
}


def run(argv, **kw):
    return subprocess.run(argv, capture_output=True, text=True, **kw)


def package_tool(argv):
    """dpkg or apt-get, waiting while another package tool holds the lock."""
    deadline = time.monotonic() + LOCK_WAIT
    while True:
        r = run(argv, env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        locked = "lock" in (r.stderr + r.stdout).lower() and r.returncode != 0
        if not locked or time.monotonic() > deadline:
            return r
        time.sleep(2)


def installed():
    r = run(["dpkg-query", "-W", "-f=${Status}", PACKAGE])
    return r.returncode == 0 and "installed" in r.stdout.split()


def source_samples():
    root = os.path.join(harness.SOURCE, "samples")
    out = set()
    for folder, _, files in os.walk(root):
        for name in files:
            out.add(os.path.join(INSTALLED_SAMPLES, os.path.relpath(os.path.join(folder, name), root)))
    return out


class PackageTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        if os.geteuid() != 0:
            raise AssertionError("the package test installs with dpkg and must run as root")
        for prog in (harness.INTRO, harness.PAGES_TOOL):
            if not os.access(prog, os.X_OK):
                raise AssertionError("program not built: " + prog)
        os.makedirs(os.path.dirname(TURN_LOCK), exist_ok=True)
        cls.turn = open(TURN_LOCK, "w")
        cls.addClassCleanup(cls.turn.close)  # runs last: the lock is held to the end
        fcntl.flock(cls.turn, fcntl.LOCK_EX)
        if installed():
            raise AssertionError(PACKAGE + " is already installed here; the test installs and "
                                 "removes its own copy, so remove it first (dpkg -r " + PACKAGE + ")")
        cls.dir = tempfile.mkdtemp(prefix="brv-package-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        # From the build folder as the test command left it: cpack packs what
        # was built and does not build again.
        r = run(["cpack", "-G", "DEB", "-B", cls.dir], cwd=harness.BUILD, timeout=600)
        if r.returncode != 0:
            raise AssertionError("cpack failed:\n" + r.stdout + r.stderr)
        debs = glob.glob(os.path.join(cls.dir, PACKAGE + "_*.deb"))
        if len(debs) != 1:
            raise AssertionError("expected one package, cpack made %r" % debs)
        cls.deb = debs[0]
        cls.addClassCleanup(cls.remove)
        r = package_tool(["dpkg", "-i", cls.deb])
        if r.returncode != 0:
            # Dependencies missing on this machine: let apt bring them.
            fix = package_tool(["apt-get", "install", "-f", "-y", "-q", "--no-install-recommends",
                                "-o", "DPkg::Lock::Timeout=%d" % LOCK_WAIT])
            if fix.returncode != 0 or not installed():
                raise AssertionError("installing failed:\n" + r.stdout + r.stderr + fix.stdout + fix.stderr)
        if not installed():
            raise AssertionError("dpkg -i left the package not installed")

    @classmethod
    def remove(cls):
        if installed():
            r = package_tool(["dpkg", "--purge", PACKAGE])
            if r.returncode != 0:
                raise AssertionError("removing the package failed:\n" + r.stdout + r.stderr)
        # The machine is left as it was.
        left = [p for p in FIXED_FILES | {INSTALLED_SAMPLES} if os.path.exists(p)]
        if installed() or left:
            raise AssertionError("the package left behind: %r" % left)

    # What the package holds.

    def test_files_are_exactly_the_programs_entry_icons_manuals_docs_and_samples(self):
        listing = run(["dpkg-deb", "-c", self.deb], check=True).stdout
        files = set()
        for line in listing.splitlines():
            if line.startswith("-"):
                files.add(line.split()[-1].lstrip("."))
        self.assertEqual(files, FIXED_FILES | source_samples())
        for path, mode in (("/usr/bin/brvintro", "-rwxr-xr-x"), ("/usr/bin/brvintro-pages", "-rwxr-xr-x"),
                           (PRINT_MODULE, "-rw-r--r--")):
            self.assertRegex(listing, re.escape(mode) + r" root/root .* \." + re.escape(path) + r"\n")

    def test_dependencies(self):
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Architecture", "Depends"],
                     check=True).stdout
        with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", f.read()).group(1)
        self.assertIn("Package: brvintro\n", fields)
        self.assertIn("Version: %s\n" % version, fields)
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        self.assertIn("Architecture: %s\n" % arch, fields)
        depends = [d.strip().split()[0] for d in fields.split("Depends:", 1)[1].split(",")]
        for needed in ("fonts-liberation2", "qt6-qpa-plugins", "libc6", "libstdc++6", "libcups2",
                       "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6"):
            self.assertIn(needed, depends)

    # The installed files at work.

    def test_installed_pages_tool_on_the_installed_samples(self):
        usage = run(["/usr/bin/brvintro-pages"]).stderr
        self.assertIn("usage: brvintro-pages", usage)
        if re.search(r"^\s+check\b", usage, re.M):
            r = run(["/usr/bin/brvintro-pages", "check", "BRVIntro.ini"], cwd=INSTALLED_SAMPLES)
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        r = run(["/usr/bin/brvintro-pages", "dump", "1"], cwd=INSTALLED_SAMPLES)
        self.assertEqual(r.returncode, 0, r.stderr)
        page = json.loads(r.stdout)
        self.assertEqual(page["file"], INSTALLED_SAMPLES + "/BRVIntro.ini")
        self.assertEqual(page["title"], "Welcome")
        self.assertEqual(page["next"], 2)
        for picture in page["pictures"]:
            if picture["path"]:  # every picture the samples name was installed
                self.assertTrue(os.path.isfile(os.path.join(INSTALLED_SAMPLES, picture["path"].replace("\\", "/"))),
                                picture["path"])

    def test_installed_intro_shows_the_installed_samples_and_closes_with_0(self):
        r = run(["/usr/bin/brvintro", "--version"], timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"^brvintro [0-9]+\.[0-9]+\.[0-9]+\n$")
        with harness.XSession() as x:
            p = x.start_intro([], cwd=INSTALLED_SAMPLES, program="/usr/bin/brvintro")
            wid = p.window()
            self.assertEqual(x.geometry(wid)[2], 549)
            # Its bitmaps were found and read: no error box besides the window.
            time.sleep(0.5)
            self.assertEqual(x.visible_windows_of(p.pid), [wid])
            x.key(wid, "Escape")
            self.assertEqual(p.wait(10), 0)

    def test_installed_intro_loads_its_installed_printing_module(self):
        # No print server: a loaded module reports no default printer, a
        # module that is not found an invalid printer.
        with harness.XSession() as x:
            shown, err, running = print_module_e2e.press_print(x, "/usr/bin/brvintro")
        self.assertEqual(shown, print_module_e2e.NO_DEFAULT, err)
        self.assertNotIn(print_module_e2e.LOAD_FAILED, err)
        self.assertTrue(running)

    def test_manual_pages_render_without_warnings(self):
        if shutil.which("groff") is None:
            raise AssertionError("groff is needed to check the manual pages (package groff-base)")
        for name, command in (("brvintro.1.gz", "brvintro"), ("brvintro-pages.1.gz", "brvintro-pages")):
            with self.subTest(page=name):
                with gzip.open("/usr/share/man/man1/" + name, "rt") as f:
                    source = f.read()
                r = run(["groff", "-man", "-Tutf8", "-ww", "-z"], input=source)
                self.assertEqual((r.returncode, r.stderr), (0, ""))
                text = run(["groff", "-man", "-Tascii", "-P-cbou"], input=source, check=True).stdout
                for section in ("NAME", "SYNOPSIS", "DESCRIPTION", "SEE ALSO"):
                    self.assertRegex(text, r"(?m)^" + section + r"$")
                self.assertRegex(text, r"(?m)^\s+" + re.escape(command) + r" - ")

    def test_desktop_entry_and_icons(self):
        with open("/usr/share/applications/brvintro.desktop") as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "[Desktop Entry]")
        entry = dict(line.split("=", 1) for line in lines[1:] if "=" in line)
        self.assertEqual(entry["Name"], "Brivant Intro")
        self.assertEqual(entry["Exec"], "brvintro")
        self.assertEqual(entry["Icon"], "brvintro")
        self.assertEqual(entry["Type"], "Application")
        self.assertIn("Utility", entry["Categories"].split(";"))
        self.assertTrue(os.access("/usr/bin/" + entry["Exec"], os.X_OK))
        for size in (16, 32):
            with self.subTest(size=size):
                with open("/usr/share/icons/hicolor/%dx%d/apps/brvintro.png" % (size, size), "rb") as f:
                    installed_icon = f.read()
                with open(os.path.join(harness.SOURCE, "resources", "images", "mainicon%d.png" % size), "rb") as f:
                    self.assertEqual(installed_icon, f.read())
                # PNG header: width and height in the IHDR chunk.
                self.assertEqual(installed_icon[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual((int.from_bytes(installed_icon[16:20], "big"),
                                  int.from_bytes(installed_icon[20:24], "big")), (size, size))


if __name__ == "__main__":
    harness.main()
