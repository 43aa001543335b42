#!/usr/bin/env python3
"""brvintro-pages on pictures that are no plain files: a FIFO without a writer
and a device are empty pictures, a folder is no picture, in every verb, and
nothing blocks; check says which picture is no plain file.
Usage: picturefiles_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import json
import os
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, bmp, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
t = Checks()


def run_bounded(words, cwd):
    try:
        return run(TOOL, words, cwd)
    except subprocess.TimeoutExpired:
        return None


with tempfile.TemporaryDirectory() as folder:
    os.mkfifo(os.path.join(folder, "pipe.bmp"))
    os.mkdir(os.path.join(folder, "folder.bmp"))
    with open(os.path.join(folder, "good.bmp"), "wb") as f:
        # White in the bottom-left corner, the colour made transparent.
        f.write(bmp(20, 10)[:54] + b"\xff\xff\xff" + bmp(20, 10)[57:])
    with open(os.path.join(folder, "BRVIntro.ini"), "wb") as f:
        f.write(b"[P1]\nNext=0\nL1=L,pipe\nB1=L,pipe.bmp\nL2=L,device\nB2=L,/dev/zero\n"
                b"L3=L,folder\nB3=L,folder.bmp\nB4=good.bmp\n")

    # (words, what to look at in the output)
    verbs = [(["dump", "1", "--view"], "view"), (["dump", "1", "--view", "--metrics", "fixed:7,16"], "view"),
             (["check"], "check"), (["render", "1", "p1.png"], None), (["render-all", "all"], None)]
    for words, look in verbs:
        what = " ".join(words)
        r = run_bounded(words, folder)
        if r is None:
            t.fail(f"{what}: still running after 120 s")
            continue
        out = r.stdout.decode()
        if look == "view":
            t.check(f"{what}: exit", (r.returncode, r.stderr), (0, b""))
            v = json.loads(out)["view"]
            shown = [(p["visible"], p["file"], p["width"], p["height"]) for p in v["pictures"][:4]]
            t.check(f"{what}: pictures", shown, [(True, "pipe.bmp", 0, 0), (True, "/dev/zero", 0, 0),
                                                 (False, None, 0, 0), (True, "good.bmp", 20, 10)])
            t.check(f"{what}: no error", v["error"], None)
        elif look == "check":
            t.check(f"{what}: says which are no plain files", out.splitlines(), [
                'BRVIntro.ini:4:6: warning: picture "pipe.bmp" is not a plain file (a FIFO, a device or a socket) '
                'and shows as an empty picture',
                'BRVIntro.ini:6:6: warning: picture "/dev/zero" is not a plain file (a FIFO, a device or a socket) '
                'and shows as an empty picture',
                'BRVIntro.ini:8:6: error: picture "folder.bmp" is a folder, not a picture file',
                "1 error, 2 warnings in 1 page"])
        else:
            t.check(f"{what}: exit", (r.returncode, r.stderr), (0, b""))
t.finish()
