"""What a host asks the real program: --wanted and --running, and what a start
does with no display, few descriptors, a window module it may not load, a
runtime folder that takes no marker or a peer that holds every come-forward
slot."""

import codecs
import os
import pwd
import re
import resource
import signal
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

import harness
import slowdisplay

GUIDE = os.path.join(harness.SOURCE, "docs", "integration.md")
PAGE_FILE = "[P1]\nTitle=Page One\nL1=The first page\n"
ASK_TIMEOUT = 10  # seconds; a bound for an answer, never a measure


def guide_cases():
    """The rows of the guide's table of stored files and --wanted answers:
    (file bytes or None for no file, exit code, the row as written)."""
    with open(GUIDE) as f:
        text = f.read()
    table = text.split("<!-- wanted-table -->", 2)[1]
    cases = []
    for line in table.splitlines():
        m = re.match(r"^\| (.+?) \| (UTF-8|UTF-16LE|UTF-16BE) \| ([01]) \|$", line)
        if not m:
            continue
        stored, encoding, code = m.groups()
        if stored == "no file":
            data = None
        else:
            escaped = re.fullmatch(r"`(.*)`", stored).group(1)
            value = codecs.decode(escaped, "unicode_escape")
            data = value.encode("utf-8")
            if encoding == "UTF-16LE":
                data = b"\xff\xfe" + value.encode("utf-16-le")
            elif encoding == "UTF-16BE":
                data = b"\xfe\xff" + value.encode("utf-16-be")
        cases.append((data, int(code), line))
    return cases


def no_display_env(base):
    return {k: v for k, v in base.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}


class WantedTest(unittest.TestCase):
    """Needs no display: run with none at all."""

    def setUp(self):
        self.dir = self.enterContext(tempfile.TemporaryDirectory(prefix="brv-host-"))
        self.config = os.path.join(self.dir, "config")
        os.mkdir(self.config)
        self.env = no_display_env(os.environ)
        runtime = os.path.join(self.dir, "runtime")
        os.mkdir(runtime, 0o700)
        # Where awk's tolower keeps "I": the reading must not depend on it.
        # TMPDIR too: a copy of another run holding /tmp's marker folder is not ours.
        self.env.update(XDG_CONFIG_HOME=self.config, HOME=self.dir, LC_ALL="tr_TR.UTF-8",
                        XDG_RUNTIME_DIR=runtime, TMPDIR=runtime)

    def ask(self, *args, env=None):
        return subprocess.run([harness.INTRO] + list(args), env=env or self.env, capture_output=True,
                              timeout=ASK_TIMEOUT)

    def test_the_guides_table_is_what_wanted_answers(self):
        cases = guide_cases()
        self.assertGreater(len(cases), 20, "the guide's table was not found")
        settings = os.path.join(self.config, "Brivant.ini")
        for data, code, row in cases:
            with self.subTest(row):
                if data is None:
                    if os.path.exists(settings):
                        os.remove(settings)
                else:
                    with open(settings, "wb") as f:
                        f.write(data)
                before = sorted(os.listdir(self.config))
                stamp = os.stat(settings).st_mtime_ns if data is not None else None
                result = self.ask("--wanted")
                self.assertEqual(result.returncode, code)
                self.assertEqual((result.stdout, result.stderr), (b"", b""))
                # Asking writes nothing and makes nothing.
                self.assertEqual(sorted(os.listdir(self.config)), before)
                if data is not None:
                    self.assertEqual(os.stat(settings).st_mtime_ns, stamp)
                    with open(settings, "rb") as f:
                        self.assertEqual(f.read(), data)

    def test_the_file_is_where_the_guide_says(self):
        home_config = os.path.join(self.dir, ".config")
        os.mkdir(home_config)
        with open(os.path.join(home_config, "Brivant.ini"), "w") as f:
            f.write("[Brivant]\nDontShowIntro=1\n")
        for xdg, code in ((self.config, 0), ("", 1), ("relative", 1), (None, 1)):
            with self.subTest(xdg=xdg):
                env = dict(self.env)
                env.pop("XDG_CONFIG_HOME")
                if xdg is not None:
                    env["XDG_CONFIG_HOME"] = xdg
                self.assertEqual(self.ask("--wanted", env=env).returncode, code)

    def test_the_guides_c_helper_makes_the_folder_and_waits_for_the_lock(self):
        text = open(GUIDE, encoding="utf-8").read()
        helper = text.split("In C:\n\n```c\n", 1)[1].split("```", 1)[0]
        program = os.path.join(self.dir, "helper")
        source = program + ".c"
        with open(source, "w") as f:
            f.write(helper + r"""
#include <stdlib.h>
static int save(const char *path) {
  FILE *f = fopen(path, "w");
  if (!f) return -1;
  fputs("[Host]\nX=1\n", f);
  return fclose(f);
}
int main(int argc, char **argv) {
  if (argc != 2) return 2;
  if (save_settings_locked(argv[1], save) == 0) return 0;
  return errno == ETIMEDOUT ? 3 : 4;
}
""")
        subprocess.run(["cc", "-Wall", "-Wextra", "-Werror", "-o", program, source], check=True, timeout=60)
        # A first run: the settings folder is not there yet.
        settings = os.path.join(self.dir, "fresh", "config", "Brivant.ini")
        self.assertEqual(subprocess.run([program, settings], timeout=30).returncode, 0)
        self.assertEqual(os.stat(os.path.dirname(settings)).st_mode & 0o777, 0o700)
        with open(settings) as f:
            self.assertEqual(f.read(), "[Host]\nX=1\n")
        # The lock held by another writer: a time-out, told apart.
        holder = subprocess.Popen(["flock", settings + ".lock", "-c", "echo held; sleep 30"],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(lambda: (holder.kill(), holder.wait()))
        self.assertEqual(holder.stdout.readline(), "held\n")
        self.assertEqual(subprocess.run([program, settings], timeout=30).returncode, 3)

    def test_a_file_that_cannot_be_read_is_no_answer(self):
        os.mkdir(os.path.join(self.config, "Brivant.ini"))
        result = self.ask("--wanted")
        self.assertEqual(result.returncode, 2)
        self.assertEqual(result.stderr.decode(),
                         "brvintro: cannot read %s/Brivant.ini: Is a directory\n" % self.config)

    def test_options_only_as_the_sole_word(self):
        # Beside another word an option is a start page: a start, which here
        # has no display to show on.
        for args in (["--wanted", "x.ini"], ["--running", "BRVIntro.ini"], ["1", "--wanted"]):
            with self.subTest(args=args):
                result = self.ask(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"no display", result.stderr)
        for word in ("--wanted", "--running"):
            self.assertIn(word.encode(), self.ask("--help").stdout)


class RunningTest(harness.SessionTest):

    def setUp(self):
        super().setUp()
        self.pages = os.path.join(self.x.dir, "pages")
        os.mkdir(self.pages)
        with open(os.path.join(self.pages, "BRVIntro.ini"), "w") as f:
            f.write(PAGE_FILE)

    def running(self, env=None, prefix=()):
        full = dict(self.x.env)
        full.update(env or {})
        return subprocess.run(list(prefix) + [harness.INTRO, "--running"], env=full, capture_output=True,
                              timeout=ASK_TIMEOUT).returncode

    def start_first(self, args=(), env=None):
        p = self.x.start_intro(args, cwd=self.pages, env=env)
        p.window()
        return p

    def test_running_while_a_copy_runs_and_never_waiting(self):
        self.assertEqual(self.running(), 1)
        self.assertEqual(os.listdir(self.x.runtime), [], "asking made the marker")
        first = self.start_first()
        self.assertEqual(self.running(), 0)
        # Asked with another runtime folder of the user's, or none (a shell
        # after su, cron): the same copy.
        other = os.path.join(self.x.dir, "other-runtime")
        os.mkdir(other, 0o700)
        self.assertEqual(self.running({"XDG_RUNTIME_DIR": other}), 0)
        self.assertEqual(self.running({"XDG_RUNTIME_DIR": ""}), 0)
        first.kill()
        self.assertEqual(self.running(), 1)
        self.assertEqual(self.running({"XDG_RUNTIME_DIR": other}), 1)

    def test_the_lock_is_a_record_lock_of_the_process(self):
        # A record lock is never inherited by a forked child (flock's is).
        first = self.start_first()
        marker = os.path.join(self.x.runtime, os.path.basename(harness.INTRO))
        inode = os.stat(marker).st_ino
        with open("/proc/locks") as f:
            locks = [line.split() for line in f]
        mine = [l for l in locks if len(l) >= 8 and l[1] != "->" and l[5].split(":")[-1] == str(inode)
                and l[4] == str(first.pid)]
        self.assertEqual([l[1:4] for l in mine], [["POSIX", "ADVISORY", "WRITE"]], locks)

    def test_an_option_beside_another_word_is_a_start(self):
        p = self.start_first(["--wanted", "BRVIntro.ini"])
        self.assertTrue(p.running())
        self.assertEqual(self.running(), 0)

    def test_no_display_is_one_line_and_no_lock(self):
        cases = [
            ({}, "DISPLAY and WAYLAND_DISPLAY are not set"),
            ({"DISPLAY": ":97"}, 'the X display ":97"'),
            ({"DISPLAY": ":97", "WAYLAND_DISPLAY": "brv-none"},
             'the X display ":97" or the Wayland display "brv-none"'),
            ({"WAYLAND_DISPLAY": "brv-none", "QT_QPA_PLATFORM": "wayland"}, 'the Wayland display "brv-none"'),
        ]
        for env, named in cases:
            with self.subTest(env=env):
                full = no_display_env(self.x.env)
                full.update(env)
                result = subprocess.run([harness.INTRO], env=full, cwd=self.pages, capture_output=True,
                                        text=True, timeout=ASK_TIMEOUT)
                self.assertEqual(result.returncode, 1)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertIn(named, lines[0])
                self.assertEqual(self.running(), 1, "the lock is still held")
        # And the next start with a display is a first copy.
        self.start_first()

    def test_a_display_that_never_answers_is_given_up(self):
        # A stopped X server takes the connection and says nothing; Qt alone
        # would wait for ever.
        display_file = os.path.join(self.x.dir, "stopped-display")
        with open(display_file, "w") as f:
            xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(f.fileno()), "-nolisten", "tcp"],
                                    pass_fds=(f.fileno(),), stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: (xvfb.kill(), xvfb.wait()))
        number = harness.wait_for(lambda: open(display_file).read().strip(), what="Xvfb")
        xvfb.send_signal(signal.SIGSTOP)
        env = no_display_env(self.x.env)
        env["DISPLAY"] = ":" + number
        result = subprocess.run([harness.INTRO], env=env, cwd=self.pages, capture_output=True, text=True,
                                timeout=60)
        self.assertEqual(result.returncode, 1)
        self.assertEqual(result.stderr, 'brvintro: cannot reach the X display ":%s": no answer\n' % number)
        self.assertEqual(self.running(), 1)

    def test_a_slow_display_that_keeps_answering_is_waited_for(self):
        # Each reply of the display comes half a second late (a display over
        # ssh -X, a throttled proxy): connecting takes longer than the time
        # a silent display is given, and the window still comes.
        slow = slowdisplay.SlowDisplay(self.x.display, 0.5)
        self.addCleanup(slow.close)
        started = time.monotonic()
        p = self.x.start_intro((), cwd=self.pages, env={"DISPLAY": slow.display})
        p.window(timeout=240)
        seconds = time.monotonic() - started
        print("[ figures  ] a display answering 0.5 s late: the window after %.1f s, %d replies"
              % (seconds, slow.replies))
        self.assertEqual(p.stderr(), "")
        self.assertTrue(p.running())

    def test_what_qt_says_stands_when_a_later_platform_works(self):
        # Held back while Qt connects, said once it has connected.
        env = no_display_env(self.x.env)
        env.update(DISPLAY=":97", QT_QPA_PLATFORM="xcb;offscreen")
        p = self.x.start([harness.INTRO], cwd=self.pages, env=env)
        harness.wait_for(lambda: "Could not load the Qt platform plugin" in p.stderr(), what="Qt's lines")
        self.assertIn("could not connect to display :97", p.stderr())
        self.assertNotIn("cannot reach", p.stderr())
        self.assertTrue(p.running())

    def test_descriptor_limits(self):
        soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
        for limit in (10, 12):
            with self.subTest(limit=limit):
                result = subprocess.run(["sh", "-c", 'ulimit -n %d && exec "$0"' % limit, harness.INTRO],
                                        env=self.x.env, cwd=self.pages, capture_output=True, text=True,
                                        timeout=ASK_TIMEOUT)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr,
                                 "brvintro: %d open files allowed (ulimit -n), it needs at least 64\n" % limit)
                self.assertEqual(self.running(), 1)
        # A low soft limit under a high hard one is raised, and the copy runs.
        p = self.x.start(["sh", "-c", 'ulimit -S -n 12 && exec "$0"', harness.INTRO], cwd=self.pages)
        p.window()
        with open("/proc/%d/limits" % p.pid) as f:
            line = next(l for l in f if l.startswith("Max open files"))
        self.assertEqual(line.split()[3:5], [str(hard), str(hard)])
        self.assertEqual(self.running(), 0)

    def test_idle_peers_in_every_slot_keep_no_second_start_out(self):
        first = self.start_first()
        wid = int(first.window())
        sock = [os.path.join(self.x.runtime, n) for n in os.listdir(self.x.runtime) if n.endswith(".sock")]
        self.assertEqual(len(sock), 1)
        self.x.xdotool("windowminimize", "--sync", wid)
        harness.wait_for(lambda: "Iconic" in self.x.xprop(wid, "WM_STATE"), what="minimised")
        # Another process of the same user takes every slot and sits idle
        # (the intro closes such peers after two seconds, long after this).
        holder = subprocess.Popen([sys.executable, "-c", HOLDER, sock[0], "16"], stdout=subprocess.PIPE)
        self.addCleanup(lambda: (holder.kill(), holder.wait(), holder.stdout.close()))
        self.assertEqual(holder.stdout.readline(), b"holding\n")
        second = self.x.start_intro(cwd=self.pages)
        self.assertEqual(second.wait(), 0)
        harness.wait_for(lambda: "Normal" in self.x.xprop(wid, "WM_STATE"), what="brought forward")


# Connects N idle peers and keeps them.
HOLDER = r"""
import signal, socket, sys
path, n = sys.argv[1], int(sys.argv[2])
peers = [socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) for _ in range(n)]
for s in peers:
    s.connect(path)
print("holding", flush=True)
signal.pause()
"""


def chown_to_nobody(path):
    os.chown(path, pwd.getpwnam("nobody").pw_uid, -1)


def writable_by(bits):
    return lambda path: os.chmod(path, 0o755 | bits)


def replace_with(make):
    def replace(path):
        os.unlink(path)
        make(path)
    return replace


def a_library_not_ours(path):
    """A library the window loads anyway, which carries no build id of ours."""
    out = subprocess.run(["ldd", harness.WINDOW_MODULE], capture_output=True, text=True, check=True).stdout
    os.unlink(path)
    shutil.copy(re.search(r"^\s*libz\.so\S* => (/\S+)", out, re.M).group(1), path)


class WindowModuleTest(harness.SessionTest):
    """The window module is loaded only from a regular file owned by root or
    by the user, that nobody else may write, of the program's own build;
    anything else is one line and exit code 1, at once."""

    def copy_tree(self):
        program = os.path.join(self.x.dir, "tree", "bin", "brvintro")
        os.makedirs(os.path.dirname(program))
        harness.copy_intro(program)
        return program, os.path.join(os.path.dirname(program), os.path.basename(harness.WINDOW_MODULE))

    def test_an_intact_copy_shows_its_window(self):
        program, _ = self.copy_tree()
        p = self.x.start_intro(program=program)
        p.window()
        self.assertNotIn("cannot load", p.stderr())

    def test_a_module_it_may_not_load_is_one_line_and_exit_1(self):
        cases = [
            ("owned by another user", chown_to_nobody, "belongs to user id %d" % pwd.getpwnam("nobody").pw_uid),
            ("writable by its group", writable_by(0o020), "may be written by users other than its owner"),
            ("writable by everybody", writable_by(0o002), "may be written by users other than its owner"),
            # Opening a FIFO to load it would wait for a writer for ever.
            ("a FIFO in its place", replace_with(os.mkfifo), "is not a regular file"),
            ("a folder in its place", replace_with(os.mkdir), "is not a regular file"),
            ("of another build", harness.of_another_build, "is from another build ("),
            ("a library not ours", a_library_not_ours, "is from another build: it carries no build id"),
            ("missing", os.unlink, "libbrvwindow.so is in none of: "),
        ]
        if os.geteuid() != 0:  # only root can give a file away
            cases = [c for c in cases if c[1] is not chown_to_nobody]
        for name, spoil, cause in cases:
            with self.subTest(case=name):
                shutil.rmtree(os.path.join(self.x.dir, "tree"), ignore_errors=True)
                program, module = self.copy_tree()
                spoil(module)
                result = subprocess.run([program], env=self.x.env, cwd=harness.SAMPLES, capture_output=True,
                                        text=True, timeout=ASK_TIMEOUT)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.splitlines()
                self.assertEqual(len(lines), 1, result.stderr)
                self.assertTrue(lines[0].startswith("brvintro: cannot load the window: "), lines[0])
                self.assertIn(cause, lines[0])
                if name != "missing":
                    self.assertIn(module, lines[0])


class RuntimeFolderTest(harness.SessionTest):
    """A runtime folder that is private but takes no marker, for real: root
    writes through any mode bits, so a read-only or full file system, mounted
    in a private mount namespace of the intro alone."""

    def setUp(self):
        if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("nsenter"):
            self.skipTest("needs root, unshare and nsenter for a private mount namespace")
        super().setUp()
        self.pages = os.path.join(self.x.dir, "pages")
        os.mkdir(self.pages)
        with open(os.path.join(self.pages, "BRVIntro.ini"), "w") as f:
            f.write(PAGE_FILE)
        self.fallback = os.path.join(self.x.env["TMPDIR"], "brvintro-%d" % os.getuid())

    def start_in_namespace(self, runtime_options, fallback_options, own_options=None):
        """The intro in a namespace of its own: the runtime folder and the
        fallback folder under /tmp are fresh tmpfs mounts there, and with
        own_options the cache folder and the home too."""
        own = ("mount -t tmpfs -o %s tmpfs \"$XDG_CACHE_HOME\" && mount -t tmpfs -o %s tmpfs \"$HOME\" && "
               % (own_options, own_options)) if own_options else ""
        script = ("mount -t tmpfs -o %s tmpfs \"$XDG_RUNTIME_DIR\" && mkdir -p -m 700 %s && "
                  "mount -t tmpfs -o %s tmpfs %s && %sexec \"$0\"") % (
                      runtime_options, self.fallback, fallback_options, self.fallback, own)
        return self.x.start(["unshare", "-m", "--propagation", "private", "sh", "-c", script, harness.INTRO],
                            cwd=self.pages)

    def in_namespace_of(self, p, *args):
        # Entering a mount namespace starts at its root: the intro's own root
        # and folder again, which differ from it in a chroot.
        return subprocess.run(["nsenter", "-t", str(p.pid), "-m", "--root", "--wd", "--", harness.INTRO]
                              + list(args),
                              env=self.x.env, cwd=self.pages, capture_output=True, text=True,
                              timeout=ASK_TIMEOUT)

    def test_marker_falls_back_to_the_users_own_folders(self):
        for runtime, own in (("ro,mode=0700", None), ("mode=0700,nr_inodes=1", None),
                             ("ro,mode=0700", "ro,mode=0700")):
            with self.subTest(runtime=runtime, own=own):
                first = self.start_in_namespace(runtime, "mode=0700", own)
                wid = first.window()
                self.assertEqual(first.stderr(), "")
                self.assertEqual(self.in_namespace_of(first, "--running").returncode, 0)
                second = self.in_namespace_of(first)
                self.assertEqual(second.returncode, 0)
                self.assertEqual(second.stderr, "")
                self.assertEqual(self.x.visible_windows_of(first.pid), [wid])
                self.assertTrue(first.running())
                first.kill()

    def test_no_marker_anywhere_is_said_once(self):
        first = self.start_in_namespace("ro,mode=0700", "ro,mode=0700", "ro,mode=0700")
        first.window()
        said = [l for l in first.stderr().splitlines() if "no single-instance marker" in l]
        self.assertEqual(len(said), 1, first.stderr())
        self.assertEqual(self.in_namespace_of(first, "--running").returncode, 1)


if __name__ == "__main__":
    harness.main()
