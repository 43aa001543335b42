"""A user's configure of the build, as another distribution or a plain
`cmake -S . -B build` makes it: warnings are not errors unless asked for,
hardening flags come from dpkg-buildflags or, without it, from the fixed
list (and the configure goes on), and the install prefix is /usr/local.

Each case configures the tree without Qt and tests in a temporary folder
and reads what the build would run from compile_commands.json and the
link rule of brvintro-pages; nothing is compiled."""

import json
import os
import shlex
import shutil
import subprocess
import tempfile
import unittest

SOURCE = os.environ.get("BRV_SOURCE") or os.path.join(os.path.dirname(__file__), "..", "..")
CMAKE = os.environ.get("BRV_CMAKE") or "cmake"
FIXED_COMPILE = {"-Wdate-time", "-D_FORTIFY_SOURCE=2", "-fstack-protector-strong", "-Wformat",
                 "-Werror=format-security"}
FIXED_LINK = {"-Wl,-z,relro", "-Wl,-z,now"}


def configure(folder, *args):
    r = subprocess.run([CMAKE, "-S", SOURCE, "-B", folder, "-DBRV_WITH_UI=OFF", "-DBUILD_TESTING=OFF",
                        "-DCMAKE_BUILD_TYPE=RelWithDebInfo"] + list(args),
                       capture_output=True, text=True, timeout=240)
    return r


def compile_flags(folder):
    """The flags every compile of our own sources gets (those common to all)."""
    with open(os.path.join(folder, "compile_commands.json")) as f:
        commands = [shlex.split(c["command"]) for c in json.load(f)]
    assert commands, "no compile commands"
    common = set(commands[0])
    for c in commands[1:]:
        common &= set(c)
    return common


def link_flags(folder):
    with open(os.path.join(folder, "cli", "CMakeFiles", "brvintro-pages.dir", "link.txt")) as f:
        return set(shlex.split(f.read()))


def cache_value(folder, name):
    with open(os.path.join(folder, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith(name + ":"):
                return line.rstrip("\n").split("=", 1)[1]
    return None


class ConfigureTest(unittest.TestCase):

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="brv-configure-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def test_hardening_without_dpkg_buildflags_uses_the_fixed_list(self):
        # A program that is not there, and one that is there but fails.
        for stand_in in (os.path.join(self.dir, "no-such-program"), shutil.which("false")):
            with self.subTest(dpkg_buildflags=stand_in):
                folder = os.path.join(self.dir, os.path.basename(stand_in))
                r = configure(folder, "-DBRV_DPKG_BUILDFLAGS=" + stand_in)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                self.assertIn("Hardening from the fixed list", r.stdout)
                self.assertLessEqual(FIXED_COMPILE, compile_flags(folder))
                self.assertLessEqual(FIXED_LINK, link_flags(folder))

    def test_hardening_from_dpkg_buildflags_where_it_runs(self):
        program = shutil.which("dpkg-buildflags")
        if program is None:
            self.skipTest("no dpkg-buildflags on this machine")
        r = configure(self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("Hardening from dpkg-buildflags", r.stdout)
        env = dict(os.environ, DEB_BUILD_MAINT_OPTIONS="hardening=+all")
        wanted = set()
        for kind in ("CPPFLAGS", "CXXFLAGS"):
            out = subprocess.run([program, "--get", kind], env=env, capture_output=True, text=True,
                                 check=True).stdout
            wanted |= {f for f in shlex.split(out) if not f.startswith(("-g", "-O", "-ffile-prefix-map="))}
        self.assertLessEqual(wanted, compile_flags(self.dir))

    def test_warnings_are_errors_only_when_asked(self):
        cases = (([], False), (["-DCMAKE_COMPILE_WARNING_AS_ERROR=ON"], True))
        for args, errors in cases:
            with self.subTest(args=args):
                folder = os.path.join(self.dir, "asked" if errors else "plain")
                r = configure(folder, *args)
                self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                flags = compile_flags(folder)
                self.assertIn("-Wall", flags)
                self.assertEqual("-Werror" in flags, errors, sorted(flags))

    def test_a_plain_configure_installs_under_usr_local(self):
        r = configure(self.dir)
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertEqual(cache_value(self.dir, "CMAKE_INSTALL_PREFIX"), "/usr/local")


if __name__ == "__main__":
    unittest.main()
