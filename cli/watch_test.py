#!/usr/bin/env python3
"""brvintro-pages watch: renders and checks again when the page file or a
picture it names is saved, and when the page file is replaced; Ctrl-C ends it
with 0; a FIFO or a folder as the page file does not stop it; wrong usage.
Usage: watch_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import os
import select
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import ENV, Checks, bmp_of, drawn_bmp, read_png, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
t = Checks()
WAIT = 60  # seconds any one wait may take; a round takes well under one


class Watch:
    """The tool running `watch` with its output read as it comes."""

    def __init__(self, args, cwd):
        self.p = subprocess.Popen([TOOL, "watch", *args], cwd=cwd, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE, env=ENV)
        self.lines, self._part = [], b""

    def wait_for(self, predicate):
        """Reads until predicate(lines) holds; False when WAIT passes first."""
        deadline = time.monotonic() + WAIT
        while not predicate(self.lines):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.p.stdout], [], [], left)[0]:
                return False
            chunk = os.read(self.p.stdout.fileno(), 65536)
            if not chunk:
                return predicate(self.lines)
            *done, self._part = (self._part + chunk).split(b"\n")
            self.lines += [line.decode() for line in done]
        return True

    def stop(self):
        """Ctrl-C; the exit status, or None when it did not end in time."""
        self.p.send_signal(signal.SIGINT)
        try:
            self.p.wait(timeout=WAIT)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            return None
        rest = self.p.stdout.read()
        self.lines += [line.decode() for line in (self._part + rest).split(b"\n") if line]
        return self.p.returncode


def rounds_since(w, mark):
    """The rounds that began after line `mark` and wrote the picture."""
    done, lines = [], None
    for line in w.lines[mark:]:
        if line.startswith("["):
            lines = []
        elif lines is not None:
            lines.append(line)
            if line == "page 1 written to out.png":
                done.append(lines)
                lines = None
    return done


def wait_round(w, mark, want):
    """Waits for a round after `mark` for which want(its lines) holds: a save
    seen half-written may take a round of its own first."""
    return w.wait_for(lambda lines: any(want(r) for r in rounds_since(w, mark)))


def save(path, data):
    with open(path, "wb") as f:
        f.write(data)


def has_red(png):
    return any(px == (255, 0, 0) for row in read_png(png)[2] for px in row)


NEXT_TWO = ('p.ini:3:6: warning: Next value "two" is not a number: it counts as 0, so Next is disabled and '
            '"Don\'t Show This" shows')
CLEAN = "0 errors, 0 warnings in 1 page"
with tempfile.TemporaryDirectory() as folder:
    page, picture, png = (os.path.join(folder, n) for n in ("p.ini", "pic.bmp", "out.png"))
    save(picture, drawn_bmp(40, 30))
    save(page, b"[P1]\nTitle=First\nNext=0\nL1=Hello\nB1=pic.bmp\n")
    w = Watch(["1", "p.ini", "-o", "out.png"], folder)
    t.check("first round", wait_round(w, 0, lambda r: CLEAN in r), True)
    shots = [read_png(png) if os.path.exists(png) else None]

    # The page file saved in place: check's new finding, a new picture.
    mark = len(w.lines)
    save(page, b"[P1]\nTitle=Second\nNext=two\nL1=Hello\nB1=pic.bmp\n")
    t.check("page file saved: the new finding", wait_round(w, mark, lambda r: NEXT_TWO in r), True)
    shots.append(read_png(png))

    # The picture saved: the same size, another colour.
    mark = len(w.lines)
    save(picture, bmp_of(40, 30, lambda x, y: (255, 0, 0) if 10 <= x < 30 and 8 <= y < 22 else (255, 255, 255)))
    t.check("picture saved: rendered anew", wait_round(w, mark, lambda r: has_red(png)), True)
    shots.append(read_png(png))

    # The page file replaced, as editors save: a new file renamed over it.
    mark = len(w.lines)
    save(page + ".new", b"[P1]\nTitle=Third\nNext=0\nL1=Hello\nB1=pic.bmp\n")
    os.replace(page + ".new", page)
    t.check("page file replaced: findings anew", wait_round(w, mark, lambda r: CLEAN in r), True)
    shots.append(read_png(png))
    t.check("every save a new picture", [shots[i] != shots[i + 1] for i in range(len(shots) - 1)],
            [True, True, True])
    t.check("Ctrl-C: exit", w.stop(), 0)
    t.check("Ctrl-C: last line", w.lines[-1:], ["stopped"])
    t.check("nothing on stderr", w.p.stderr.read(), b"")

    # After the first round only what changed since the last save is
    # listed, each in check's format; a finding that only moved is no news.
    def block_since(mark, block):
        return lambda lines: any(lines[i:i + len(block)] == block for i in range(mark, len(lines)))

    NOTE = 'p.ini:6:4: note: L2: a line that is just "_" shows an underscore; for a blank line write "C,_" (a ' \
           'prefix, then "_")'
    save(page, b"[P1]\nNext=two\nL1=Hello\n")
    w = Watch(["1", "p.ini"], folder)
    t.check("changes: the first round lists all",
            w.wait_for(block_since(0, [NEXT_TWO.replace(":3:", ":2:"), "0 errors, 1 warning in 1 page"])), True)
    for what, data, block in (
            ("one fixed, one new", b"[P1]\nTitle=New\n\nNext=0\nL1=Hello\nL2=_\n",
             ["new since the last save:", NOTE, "fixed since the last save:", NEXT_TWO.replace(":3:", ":2:"),
              "0 errors, 0 warnings, 1 note in 1 page"]),
            ("a finding moved down", b"[P1]\nTitle=Newer\n\nNext=0\nL1=Hello\n\nL2=_\n",
             ["the same findings as at the last save", "0 errors, 0 warnings, 1 note in 1 page"])):
        mark = len(w.lines)
        save(page, data)
        t.check(f"changes: {what}", w.wait_for(block_since(mark, block)), True)
    t.check("changes: Ctrl-C", w.stop(), 0)

    # A FIFO or a folder as the page file: said, and still watched.
    os.mkfifo(os.path.join(folder, "fifo.ini"))
    os.mkdir(os.path.join(folder, "folder.ini"))
    for name, said in (("fifo.ini", "0 errors, 1 warning in 0 pages"),
                       ("folder.ini", "folder.ini: error: this is a folder, not a page file")):
        w = Watch(["1", name], folder)
        t.check(f"{name}: said", w.wait_for(lambda lines: said in lines), True)
        t.check(f"{name}: Ctrl-C", w.stop(), 0)

    # Wrong usage.
    for args in (["-o", "out.txt"], ["1", "p.ini", "x"], ["-o"]):
        r = run(TOOL, ["watch", *args], folder)
        t.check(f"usage {args}: exit", r.returncode, 2)
    os.mkdir(os.path.join(folder, "shot.png"))
    r = run(TOOL, ["watch", "1", "p.ini", "-o", "shot.png"], folder)
    t.check("-o a folder", (r.returncode, r.stderr),
            (1, b"brvintro-pages: cannot write shot.png: it is not a regular file\n"))

t.finish()
