"""A plain install, as a user's `cmake --install` or another distribution's
package makes it: into a staging folder (DESTDIR) under a prefix that is
not the Debian package's. Every path follows the prefix, Debian's own files
stay out, the licence lies where those distributions look for it, and the
installed authors' command works on the installed sample tour.

Touches nothing outside its temporary folder."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
import harness  # noqa: E402

PREFIXES = ("/opt/brvintro", "/usr/local")
DEBIAN_ONLY = ("share/lintian", "share/doc/brvintro/copyright", "share/doc/brvintro/changelog.gz")


def desktop_entry(path):
    with open(path) as f:
        lines = f.read().splitlines()
    assert lines[0] == "[Desktop Entry]", lines[0]
    return dict(line.split("=", 1) for line in lines[1:] if "=" in line)


class InstallTest(unittest.TestCase):

    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="brv-install-")
        cls.addClassCleanup(shutil.rmtree, cls.dir, True)
        cls.staged = {}
        for n, prefix in enumerate(PREFIXES):
            destdir = os.path.join(cls.dir, str(n))
            r = subprocess.run(["cmake", "--install", harness.BUILD, "--prefix", prefix],
                               env=dict(os.environ, DESTDIR=destdir), capture_output=True, text=True,
                               timeout=300)
            if r.returncode != 0:
                raise AssertionError("cmake --install failed:\n" + r.stdout + r.stderr)
            cls.staged[prefix] = destdir

    def files(self, destdir):
        out = []
        for folder, _, names in os.walk(destdir):
            out += [os.path.join(folder, name)[len(destdir):] for name in names]
        return out

    def test_every_file_lies_under_the_prefix(self):
        for prefix, destdir in self.staged.items():
            with self.subTest(prefix=prefix):
                files = self.files(destdir)
                self.assertIn(prefix + "/bin/brvintro", files)
                self.assertEqual([f for f in files if not f.startswith(prefix + "/")], [])

    def test_desktop_entry_starts_in_the_installed_tour(self):
        for prefix, destdir in self.staged.items():
            with self.subTest(prefix=prefix):
                entry = desktop_entry(destdir + prefix + "/share/applications/brvintro.desktop")
                self.assertEqual(entry["Path"], prefix + "/share/brvintro")
                self.assertTrue(os.path.isfile(destdir + entry["Path"] + "/BRVIntro.ini"))

    def test_debian_files_stay_out_and_the_licence_is_installed(self):
        with open(os.path.join(harness.SOURCE, "LICENSE"), "rb") as f:
            licence = f.read()
        for prefix, destdir in self.staged.items():
            with self.subTest(prefix=prefix):
                for path in DEBIAN_ONLY:
                    self.assertFalse(os.path.lexists(destdir + prefix + "/" + path), path)
                with open(destdir + prefix + "/share/licenses/brvintro/LICENSE", "rb") as f:
                    self.assertEqual(f.read(), licence)

    def test_installed_pages_tool_checks_the_installed_tour(self):
        destdir = self.staged[PREFIXES[0]]
        root = destdir + PREFIXES[0]
        r = subprocess.run([root + "/bin/brvintro-pages", "-C", root + "/share/brvintro", "check"],
                           capture_output=True, text=True, timeout=60)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("0 errors, 0 warnings", r.stdout)


if __name__ == "__main__":
    unittest.main()
