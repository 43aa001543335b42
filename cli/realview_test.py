#!/usr/bin/env python3
"""brvintro-pages dump --view without --metrics: the page as the real intro
window lays it out with its own fonts (bold 13-pixel Liberation Sans lines,
17 pixels high; the title's bottom at 58), a page stopped by a broken picture,
and the model font still used with --metrics.
Usage: realview_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, bmp, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2])
t = Checks()


def view(args, cwd):
    r = run(TOOL, ["dump", *args, "--view"], cwd)
    if r.returncode != 0:
        t.fail(f"dump {args}: exit {r.returncode}: {r.stderr.decode()}")
        return None
    return json.loads(r.stdout)["view"]


with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "pic.bmp"), "wb") as f:
        f.write(bmp(100, 50))
    with open(os.path.join(folder, "bad.bmp"), "wb") as f:
        f.write(b"BM no bitmap")
    with open(os.path.join(folder, "pages.ini"), "w") as f:
        f.write("[P1]\nTitle=Welcome\nL1=Welcome\nL2=C,_\nL3=@2,R,Go on\nB3=L,pic.bmp\n"
                "L4=one two three four five six seven eight nine ten eleven twelve thirteen fourteen "
                "fifteen sixteen seventeen eighteen nineteen twenty twenty-one twenty-two\n"
                "[P2]\nL1=Before\nB2=bad.bmp\nL3=After\n")
    v = view(["1", "pages.ini"], folder)
    if v:
        lines = v["lines"]
        # "Welcome" is 57 pixels in bold 13-pixel Liberation Sans: a box of 59 x 17.
        t.check("line 1 box", (lines[0]["left"], lines[0]["top"], lines[0]["width"], lines[0]["height"]),
                (12, 62, 59, 17))
        t.check("blank line", (lines[1]["visible"], lines[1]["top"], lines[1]["height"]), (True, 83, 17))
        # Beside a 100 x 50 picture, a right-aligned link; the pair takes 50 + 4.
        t.check("link beside picture", (lines[2]["top"], lines[2]["style"], lines[2]["height"],
                                        lines[2]["left"] + lines[2]["width"]),
                (104, "bold underline", 17, 549 - 12))
        t.check("picture", (v["pictures"][2]["left"], v["pictures"][2]["top"]), (12, 104))
        # A long line breaks into two lines of 15 pixels: 32 high.
        t.check("wrapped line", (lines[3]["top"], lines[3]["height"], lines[3]["width"] <= 525), (158, 32, True))
        t.check("height", v["windowHeight"], 540)
        t.check("no error", v["error"], None)

    v = view(["2", "pages.ini"], folder)
    if v:
        t.check("broken page", ([l["visible"] for l in v["lines"][:3]], v["error"], v["windowHeight"]),
                ([True, False, False], 'The picture file "bad.bmp" is not a valid bitmap', 540))

    # With --metrics the model window still lays it out: 7 x 16 characters.
    r = run(TOOL, ["dump", "1", "pages.ini", "--view", "--metrics", "fixed:7,16"], folder)
    if r.returncode == 0:
        line = json.loads(r.stdout)["view"]["lines"][0]
        t.check("model font", (line["top"], line["width"], line["height"]), (62, 51, 18))
    else:
        t.fail(f"model font: exit {r.returncode}")

# The samples: every shown line of every page is a whole number of 15-pixel
# lines plus 2, and the first item sits 4 below the title.
for page in range(1, 8):
    v = view([str(page)], SAMPLES)
    if not v:
        continue
    shown = [l for l in v["lines"] if l["visible"]]
    t.check(f"sample {page}: line heights", sorted({(l["height"] - 2) % 15 for l in shown}), [0])
    t.check(f"sample {page}: first top", min(l["top"] for l in shown), 62)
    t.check(f"sample {page}: error", v["error"], None)
t.finish()
