#!/usr/bin/env python3
"""brvintro-pages on page files that are no regular files: a device that never
ends and a FIFO without a writer read as an empty file, as the program reads
them, for every verb; nothing blocks and memory stays bounded. A picture or
index to be written where a FIFO, a device or a folder stands is refused at
once and the thing there is left alone.
Usage: filekinds_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import os
import resource
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import ENV, Checks  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
t = Checks()


def limited():
    # A reader that does not stop at the end of what it may read runs into
    # this instead of taking the machine's memory.
    resource.setrlimit(resource.RLIMIT_AS, (4 << 30, 4 << 30))


# The sanitizers reserve far more address space than any such limit; there
# the time limit alone catches a reader that does not stop.
with open(TOOL, "rb") as f:
    SANITIZED = b"__asan_init" in f.read()
if SANITIZED:
    print("NOTE: no memory limit: the tool is built with AddressSanitizer")


def run(args, cwd):
    try:
        return subprocess.run([TOOL, *args], cwd=cwd, capture_output=True, timeout=60, env=ENV,
                              preexec_fn=None if SANITIZED else limited)
    except subprocess.TimeoutExpired:
        return None


EMPTY_MAP = ('digraph pages {\n'
             '  // next: solid, back: dashed, link: dotted; pages without a section: red, dashed\n'
             '  node [shape=box, fontname="Liberation Sans"];\n'
             '  "P1" [label="1\\n(no section)", style=dashed, color=red, fontcolor=red];\n'
             '}\n')

with tempfile.TemporaryDirectory() as folder:
    os.mkfifo(os.path.join(folder, "fifo.ini"))
    for name, path in (("device", "/dev/zero"), ("fifo", os.path.join(folder, "fifo.ini"))):
        # (verb's words, exit status, a line the output must hold)
        for words, code, line in ((["map", path], 0, None),
                                  (["check", path], 0, "0 errors, 1 warning in 0 pages"),
                                  (["dump", "1", path], 0, '  "title": "",'),
                                  (["render-all", os.path.join(folder, name + "-pages"), path], 0, None)):
            r = run(words, folder)
            if r is None:
                t.fail(f"{name} {words[0]}: still running after 60 s")
                continue
            # dump says that the page it shows has no section.
            said = f"brvintro-pages: page 1 has no section [P1] in {path}; it shows as an empty page\n"
            t.check(f"{name} {words[0]}: exit", (r.returncode, r.stderr.decode()),
                    (code, said if words[0] == "dump" else ""))
            out = r.stdout.decode()
            if words[0] == "map":
                t.check(f"{name} map: an empty graph", out, EMPTY_MAP)
            elif line is not None:
                t.check(f"{name} {words[0]}: output", line in out.splitlines(), True)
        pages = sorted(os.listdir(os.path.join(folder, name + "-pages")))
        t.check(f"{name} render-all: the one empty page", pages, ["index.html", "page-1.png"])

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "BRVIntro.ini"), "w") as f:
        f.write("[P1]\nTitle=One\nNext=0\n")
    os.mkfifo(os.path.join(folder, "fifo.png"))
    for kept in ("fifo-pages", "dir-pages"):
        os.mkdir(os.path.join(folder, kept))
    os.mkfifo(os.path.join(folder, "fifo-pages", "page-1.png"))
    os.mkfifo(os.path.join(folder, "fifo-pages", "index.html"))
    os.mkdir(os.path.join(folder, "dir-pages", "index.html"))
    os.symlink("/dev/null", os.path.join(folder, "null.png"))
    # (case, verb's words, the file it cannot write)
    for case, words, target in (("render to a FIFO", ["render", "1", "fifo.png"], "fifo.png"),
                                ("render to a device", ["render", "1", "null.png"], "null.png"),
                                ("render-all over a FIFO", ["render-all", "fifo-pages"], "fifo-pages/page-1.png"),
                                ("render-all, index a folder", ["render-all", "dir-pages"], "dir-pages/index.html")):
        r = run(words, folder)
        if r is None:
            t.fail(f"{case}: still running after 60 s")
            continue
        t.check(f"{case}: exit and message", (r.returncode, r.stderr.decode()),
                (1, f"brvintro-pages: cannot write {target}: it is not a regular file\n"))
    t.check("FIFOs left as they were", [os.path.exists(os.path.join(folder, "fifo-pages", n)) and
                                        not os.path.isfile(os.path.join(folder, "fifo-pages", n))
                                        for n in ("page-1.png", "index.html")], [True, True])
t.finish()
