"""The printing module: the program starts without the print system's
libraries and loads them on the first press of Print, from beside itself or
from its installed library folder. A module that is missing or unusable
shows as an invalid printer, with the cause on standard error; only a regular
file counts as the module (loading a FIFO would wait for ever), and only one
of the program's own build that nobody but root or the user may change.

No print server runs: a loaded module finds no default printer, which tells
it apart from a module that never loaded."""

import os
import pwd
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import harness  # noqa: E402
from harness import wait_for  # noqa: E402

MODULE = os.path.join(harness.BUILD, "ui", "libbrvprint.so")

# The Print button in the bottom bar, in client coordinates.
PRINT_X, PRINT_FROM_BOTTOM = 245, 19

NO_DEFAULT = "There is no default printer currently selected"
NOT_VALID = "Printer selected is not valid"
LOAD_FAILED = "brvintro: cannot load the printing module"


def needed_libraries(path):
    out = subprocess.run(["readelf", "-d", path], capture_output=True, text=True, check=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", out)


def install_dirs():
    """The build's bin and lib folders under the prefix, as it installs them."""
    with open(os.path.join(harness.BUILD, "CMakeCache.txt")) as f:
        cache = f.read()

    def value(name, default):
        m = re.search(r"^%s:\w+=(.*)$" % name, cache, re.M)
        return m.group(1) if m else default
    return value("CMAKE_INSTALL_BINDIR", "bin"), value("CMAKE_INSTALL_LIBDIR", "lib")


class LinkTest(unittest.TestCase):
    def test_the_program_needs_neither_the_print_system_nor_the_network(self):
        program = needed_libraries(harness.INTRO)
        module = needed_libraries(MODULE)
        for lib in ("libcups", "libQt6PrintSupport", "libQt6Network"):
            with self.subTest(lib=lib):
                self.assertFalse([n for n in program if n.startswith(lib)], program)
        # The module is where they went.
        for lib in ("libcups", "libQt6PrintSupport"):
            self.assertTrue([n for n in module if n.startswith(lib)], module)


def make_fifo(path):
    os.mkfifo(path)


def make_folder(path):
    os.mkdir(path)


def module_owned_by_nobody(path):
    shutil.copy(MODULE, path)
    os.chown(path, pwd.getpwnam("nobody").pw_uid, -1)


def module_writable_by_its_group(path):
    shutil.copy(MODULE, path)
    os.chmod(path, 0o775)


def module_of_another_build(path):
    shutil.copy(MODULE, path)
    harness.of_another_build(path)


def lay_out(x, module_dir, module_file, also=()):
    """A copy of the program in a folder of its own, the module (or what stands
    for it: a file to copy, or a function that makes it) in module_dir
    relative to it; None: no module at all. also: more (module_dir,
    module_file) pairs."""
    bindir, _ = install_dirs()
    program = os.path.join(x.dir, "tree", bindir, "brvintro")
    os.makedirs(os.path.dirname(program))
    harness.copy_intro(program)
    for where, what in [(module_dir, module_file)] + list(also):
        if where is None:
            continue
        target = os.path.normpath(os.path.join(os.path.dirname(program), where))
        os.makedirs(target, exist_ok=True)
        if callable(what):
            what(os.path.join(target, "libbrvprint.so"))
        else:
            shutil.copy(what, os.path.join(target, "libbrvprint.so"))
    return program


def press_print(x, program):
    """The message a press of Print reports, and all of standard error."""
    # No print server listens there: a loaded module finds no printer.
    intro = x.start_intro(program=program, env={"CUPS_SERVER": os.path.join(x.dir, "no-cups.sock")})
    wid = intro.window()
    _, _, _, height = x.geometry(wid)
    message = None

    def reported():
        nonlocal message
        for line in intro.stderr().splitlines():
            if line.startswith("brvintro: ") and line.endswith(".") and not line.startswith(LOAD_FAILED):
                message = line[len("brvintro: "):-1]
                return True
        # Until the window has painted a click may not reach the button: again.
        x.click(wid, PRINT_X, height - PRINT_FROM_BOTTOM)
        return False
    wait_for(reported, 20, interval=0.5, what="a printing message")
    return message, intro.stderr(), intro.running()


def library_of_the_program(name):
    """The path of a system library the program loads anyway."""
    out = subprocess.run(["ldd", harness.WINDOW_MODULE], capture_output=True, text=True, check=True).stdout
    m = re.search(r"^\s*%s\S* => (/\S+)" % re.escape(name), out, re.M)
    if not m:
        raise AssertionError("the program loads no %s" % name)
    return m.group(1)


class ModuleTest(unittest.TestCase):
    def test_where_the_module_is_found_and_what_an_unusable_one_shows(self):
        bindir, libdir = install_dirs()
        installed = os.path.relpath(os.path.join("/p", libdir, "brvintro"), os.path.join("/p", bindir))
        work = self.enterContext(harness.tempfile.TemporaryDirectory(prefix="brv-module-"))
        garbage = os.path.join(work, "garbage.so")
        with open(garbage, "wb") as f:
            f.write(b"\x7fELF not really a library\n" * 10)
        cases = [
            ("beside the program", ".", MODULE, NO_DEFAULT, None),
            ("in the installed library folder", installed, MODULE, NO_DEFAULT, None),
            ("missing", None, MODULE, NOT_VALID, "is in none of"),
            ("not a library", ".", garbage, NOT_VALID, "libbrvprint.so"),
            # A real library, but not ours.
            ("a library not ours", ".", library_of_the_program("libz.so"), NOT_VALID,
             "carries no build id"),
            ("of another build", ".", module_of_another_build, NOT_VALID, "is from another build ("),
            ("owned by another user", ".", module_owned_by_nobody, NOT_VALID, "belongs to user id"),
            ("writable by its group", ".", module_writable_by_its_group, NOT_VALID,
             "may be written by users other than its owner"),
            # Loading a FIFO would wait for a writer for ever.
            ("a FIFO in its place", ".", make_fifo, NOT_VALID, "is not a regular file"),
            ("a folder in its place", ".", make_folder, NOT_VALID, "is not a regular file"),
            ("a FIFO beside the program, the module installed", ".", make_fifo, NO_DEFAULT, None,
             [(installed, MODULE)]),
        ]
        if os.geteuid() != 0:  # only root can give a file away
            cases = [c for c in cases if c[2] is not module_owned_by_nobody]
        for name, where, module, message, cause, *also in cases:
            with self.subTest(case=name), harness.XSession() as x:
                shown, err, running = press_print(x, lay_out(x, where, module, *also))
                self.assertEqual(shown, message, err)
                self.assertTrue(running, "the program ended")
                if cause is None:
                    self.assertNotIn(LOAD_FAILED, err)
                else:
                    self.assertIn(LOAD_FAILED, err)
                    reason = err[err.index(LOAD_FAILED):].splitlines()[0]
                    self.assertIn(cause, reason)


if __name__ == "__main__":
    harness.main()
