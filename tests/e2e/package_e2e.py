"""The Debian package, built from the finished build folder, installed on this
machine and used from its installed paths, then removed again: what lintian,
desktop-file-validate and appstreamcli say of it, its files and dependencies,
the authors' command on the installed sample tour, the installed intro in a
real X session started as its desktop entry says, the manual pages and the
icons.

Needs root (dpkg). Fails, rather than skips, when it cannot do its work; a
brvintro that is already installed (from elsewhere) is left alone and the
test skips."""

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
from xml.etree import ElementTree

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402
import print_module_e2e  # noqa: E402

PACKAGE = "brvintro"
DOC = "/usr/share/doc/brvintro"
INSTALLED_SAMPLES = "/usr/share/brvintro"  # the sample tour
ENTRY = "/usr/share/applications/brvintro.desktop"
METAINFO = "/usr/share/metainfo/com.brivant.intro.metainfo.xml"
ICONS = "/usr/share/icons/hicolor"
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
WINDOW_MODULE = installed_libdir() + "/brvintro/libbrvwindow.so"
WAYLAND_MODULE = installed_libdir() + "/brvintro/libbrvwayland.so"
ICON_SIZES = (16, 32, 48, 64, 128)
FIXED_FILES = {
    "/usr/bin/brvintro",
    PRINT_MODULE,  # the printing module, loaded on the first print
    WINDOW_MODULE,  # the window, loaded once brvintro knows it shows one
    WAYLAND_MODULE,  # the Wayland activation, loaded on a second start under Wayland
    "/usr/bin/brvintro-pages",
    ENTRY,
    METAINFO,
    ICONS + "/scalable/apps/brvintro.svg",
    "/usr/share/man/man1/brvintro.1.gz",
    "/usr/share/man/man1/brvintro-pages.1.gz",
    DOC + "/copyright",
    DOC + "/changelog.gz",
    DOC + "/page-files.md",
    DOC + "/integration.md",
    "/usr/share/lintian/overrides/brvintro",  # why the Wayland module has no checked calls
} | {ICONS + "/%dx%d/apps/brvintro.png" % (n, n) for n in ICON_SIZES}
# The title in the window: below the page number, 47 rows down to its bottom.
TITLE_ROWS = (11, 58)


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


def desktop_entry():
    with open(ENTRY) as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


def findings(tool, output):
    """The lines of a checker's output that report something."""
    lines = [line for line in output.splitlines() if line.strip()]
    if tool == "lintian":  # it warns whoever runs it as root, which dpkg needs
        lines = [line for line in lines if "running with root privileges" not in line]
    if tool == "appstreamcli":  # success is reported in a line of its own
        lines = [line for line in lines if re.match(r"^[EWIP]: ", line)]
        # <developer> replaced <developer_name> in AppStream 1.0, which
        # deprecates the old tag; an older validator does not know the new one.
        if appstream_version() < (1, 0):
            lines = [line for line in lines if not re.match(r"^I: \S+:\d+: unknown-tag developer$", line)]
    return lines


def appstream_version():
    out = run(["appstreamcli", "--version"]).stdout
    m = re.search(r"AppStream version: (\d+)\.(\d+)", out)
    return (int(m.group(1)), int(m.group(2))) if m else (0, 0)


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
            # Someone's own installation: neither replaced nor removed.
            message = ("%s is already installed on this machine; the package test installs and "
                       "purges its own copy, so it leaves this one alone and does not run "
                       "(remove it with dpkg --purge %s to run the test)" % (PACKAGE, PACKAGE))
            print("SKIPPED: " + message, file=sys.stderr)
            raise unittest.SkipTest(message)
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

    # What the checkers say of it: nothing.

    def test_lintian_desktop_file_validate_and_appstreamcli_find_nothing(self):
        for argv in (["lintian", "-I", "-E", "--pedantic", self.deb],
                     ["desktop-file-validate", ENTRY],
                     ["appstreamcli", "validate", "--no-net", "--pedantic", METAINFO]):
            with self.subTest(tool=argv[0]):
                if shutil.which(argv[0]) is None:
                    raise AssertionError(argv[0] + " is needed to check the package (see scripts/setup)")
                r = run(argv, timeout=300)
                self.assertEqual(findings(argv[0], r.stdout + r.stderr), [], " ".join(argv))
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)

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
        fields = run(["dpkg-deb", "-f", self.deb, "Package", "Version", "Architecture", "Depends",
                      "Suggests"], check=True).stdout
        with open(os.path.join(harness.SOURCE, "CMakeLists.txt")) as f:
            version = re.search(r"project\(\s*\S+\s+VERSION\s+([0-9.]+)", f.read()).group(1)
        self.assertIn("Package: brvintro\n", fields)
        self.assertIn("Version: %s\n" % version, fields)
        arch = run(["dpkg", "--print-architecture"], check=True).stdout.strip()
        self.assertIn("Architecture: %s\n" % arch, fields)
        self.assertIn("Suggests: graphviz\n", fields)  # for brvintro-pages map
        # Debian 13 renamed the libraries whose interface took a 64-bit
        # time_t (libcups2t64, libqt6core6t64).
        depends = [re.sub(r"t64$", "", d.strip().split()[0])
                   for d in fields.split("Depends:", 1)[1].split("\n")[0].split(",")]
        for needed in ("fonts-liberation2", "qt6-qpa-plugins", "libc6", "libstdc++6", "libcups2",
                       "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6printsupport6"):
            self.assertIn(needed, depends)
        # Built on Qt's platform classes: held to this machine's exact Qt, by
        # the private interface its QtCore package provides.
        core = run(["dpkg-query", "-W", "-f=${Package} ${Status}|${Provides}\n", "libqt6core6*"]).stdout
        provides = [line.split("|", 1)[1] for line in core.splitlines() if " install ok installed|" in line]
        self.assertEqual(len(provides), 1, core)
        abi = re.search(r"qt6-base(-private)?-abi \(= [^)]+\)", provides[0])
        self.assertIsNotNone(abi, provides[0])
        self.assertIn(abi.group(0), [d.strip() for d in fields.split("Depends:", 1)[1].split("\n")[0].split(",")])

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

    def test_desktop_entry_starts_the_sample_tour_on_its_titled_first_page(self):
        r = run(["/usr/bin/brvintro", "--version"], timeout=30)
        self.assertEqual(r.returncode, 0)
        self.assertRegex(r.stdout, r"^brvintro [0-9]+\.[0-9]+\.[0-9]+\n$")
        entry = desktop_entry()
        argv = entry["Exec"].split()
        with harness.XSession() as x:
            # As a launcher does it: the program found on the PATH, started
            # in the entry's folder.
            program = shutil.which(argv[0], path=x.env.get("PATH", os.defpath))
            self.assertEqual(program, "/usr/bin/brvintro")
            p = x.start([program] + argv[1:], cwd=entry["Path"])
            wid = p.window()
            self.assertEqual(x.geometry(wid)[2], 549)
            # The desktop matches the window to the entry by its class.
            self.assertIn('"%s"' % entry["StartupWMClass"], x.xprop(wid, "WM_CLASS"))
            # Page 1 has its title: gradient letters between the page number
            # and the title's bottom. A page file not found shows none.
            top, bottom = TITLE_ROWS

            def letters(shot):
                return sum(1 for r, g, b in shot.region(0, top, 549, bottom)
                           if r == 255 and b == 0 and (255 - g) % 17 == 0)

            shot = x.screenshot_when(wid, lambda s: letters(s) > 300, "entry.png")
            self.assertGreater(letters(shot), 300)
            # Its bitmaps were found and read: no error box besides the
            # window. A box would be up before the page is painted.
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
        entry = desktop_entry()
        self.assertEqual(entry["Name"], "Brivant Intro")
        self.assertEqual(entry["Exec"], "brvintro")
        self.assertEqual(entry["Path"], INSTALLED_SAMPLES)
        self.assertTrue(os.path.isfile(os.path.join(entry["Path"], "BRVIntro.ini")))
        self.assertEqual(entry["Icon"], "brvintro")
        self.assertEqual(entry["Type"], "Application")
        self.assertIn("Utility", entry["Categories"].split(";"))
        self.assertIn("tour", entry["Keywords"].split(";"))
        self.assertTrue(os.access("/usr/bin/" + entry["Exec"], os.X_OK))
        # The icons are the generator's, each of the size its folder names.
        for size in ICON_SIZES:
            with self.subTest(size=size):
                with open(ICONS + "/%dx%d/apps/brvintro.png" % (size, size), "rb") as f:
                    installed_icon = f.read()
                source = ("images/mainicon%d.png" if size <= 32 else "icons/brvintro%d.png") % size
                with open(os.path.join(harness.SOURCE, "resources", source), "rb") as f:
                    self.assertEqual(installed_icon, f.read())
                # PNG header: width and height in the IHDR chunk.
                self.assertEqual(installed_icon[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual((int.from_bytes(installed_icon[16:20], "big"),
                                  int.from_bytes(installed_icon[20:24], "big")), (size, size))
        with open(ICONS + "/scalable/apps/brvintro.svg", "rb") as f:
            svg = f.read()
        with open(os.path.join(harness.SOURCE, "resources", "icons", "brvintro.svg"), "rb") as f:
            self.assertEqual(svg, f.read())
        self.assertIn(b'viewBox="0 0 128 128"', svg)

    def test_metainfo_names_the_entry_and_the_tour_picture(self):
        root = ElementTree.parse(METAINFO).getroot()
        self.assertEqual(root.findtext("launchable"), os.path.basename(ENTRY))
        image = root.find("screenshots/screenshot/image")
        self.assertTrue(image.text.endswith("/sample-tour.png"), image.text)
        with open(os.path.join(harness.SOURCE, "packaging", "sample-tour.png"), "rb") as f:
            png = f.read(24)
        self.assertEqual((int(image.get("width")), int(image.get("height"))),
                         (int.from_bytes(png[16:20], "big"), int.from_bytes(png[20:24], "big")))

    def test_licence_and_changelog(self):
        with open(DOC + "/copyright") as f:
            copyright_file = f.read()
        self.assertTrue(copyright_file.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertIn("Copyright: 2026 The Brivant Intro authors\nLicense: Expat\n", copyright_file)
        with gzip.open(DOC + "/changelog.gz", "rt") as f:
            first = f.readline()
        r = run(["dpkg-deb", "-f", self.deb, "Version"], check=True)
        self.assertEqual(first, "brvintro (%s) unstable; urgency=medium\n" % r.stdout.strip())


if __name__ == "__main__":
    harness.main()
