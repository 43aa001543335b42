#!/usr/bin/env python3
"""brvintro-pages check: the sample pages are clean; a page file full of
deliberate faults (testdata/faults.ini) gives exactly the expected lines; run
from another folder the pictures are missing and a note says why; wrong usage.
Usage: check_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, bmp, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2])
FAULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "faults.ini")
t = Checks()

# The samples, checked where the program runs them.
r = run(TOOL, ["check"], SAMPLES)
t.check("samples exit", r.returncode, 0)
t.check("samples output", r.stdout.decode(), "0 errors, 0 warnings in 7 pages\n")

EXPECTED = """\
pages.ini:3: warning: key "stray" lies before the first section and is never read
pages.ini:5: warning: key "Titel" is never read (did you mean "Title"?)
pages.ini:6: warning: the title is wider than the window: "world of deliberate faults" does not show
pages.ini:7: warning: Next value "two" is not a number: it counts as 0, so Next is disabled and "Don't Show This" shows
pages.ini:9: warning: L2 link "x" is not a number: it counts as 0 and the line is no link
pages.ini:10: warning: L3 starts with "@" but has no ",": it is no link and shows "Go nowhere"
pages.ini:11: warning: key "L11" is never read (lines and pictures go from 1 to 10)
pages.ini:12: warning: key "L01" is never read (did you mean "L1"?)
pages.ini:14: error: The picture file "bad.bmp" is not a valid bitmap
pages.ini:15: error: picture file "missing.bmp" is missing
pages.ini:16: note: picture "art\\Case.BMP" is found as "art/case.bmp", in other letter case
pages.ini:17: warning: picture "sub\\name.bmp" is read as "sub/name.bmp", which is missing; the file that exists is named "sub\\name.bmp" with a backslash in its name
pages.ini:18: warning: key "L0" is never read (lines and pictures go from 1 to 10)
pages.ini:19: warning: key "# not a comment" is never read (a comment starts with ";")
pages.ini:20: warning: key "L1" is given again; only the first, on line 8, is read
pages.ini:21: warning: a line starting with "[" without "]" is neither a section nor a key and is never read
pages.ini:22: warning: Back leads by default to page 2, which has no section (an empty page)
pages.ini:23: warning: Next leads to page 9, which has no section (an empty page)
pages.ini:24: warning: L1 links to page -4, which has no section (an empty page)
pages.ini:25: warning: L2 is 264 characters long; only the first 255 show and "then more" is cut
pages.ini:26: error: picture "folder" is a folder, not a picture file
pages.ini:27: warning: section [p3] is given again; only the first, on line 22, is read
pages.ini:28: warning: section [P03] is never read: page 3 reads [P3]
pages.ini:29: warning: page 5 cannot be reached from page 1 by Next, Back or a link
pages.ini:32: warning: the value of L1 is 4105 bytes long; only the first 4095 are read and "end is cut" is cut
pages.ini:32: warning: L1 is 4094 characters long; only the first 255 show and "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..." is cut
pages.ini:33: warning: page 6 cannot be reached from page 1 by Next, Back or a link
pages.ini:33: warning: Next leads by default to page 7, which has no section (an empty page)
pages.ini:33: warning: the page makes the window 925 pixels high, taller than a 768-pixel screen
3 errors, 25 warnings in 4 pages
"""

with tempfile.TemporaryDirectory() as folder:
    shutil.copy(FAULTS, os.path.join(folder, "pages.ini"))
    files = {"good.bmp": bmp(20, 20), "bad.bmp": b"BM this is no bitmap", "art/case.bmp": bmp(8, 8),
             "sub\\name.bmp": bmp(8, 8), "tall.bmp": bmp(10, 800)}
    os.mkdir(os.path.join(folder, "art"))
    os.mkdir(os.path.join(folder, "folder"))
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    r = run(TOOL, ["check", "pages.ini"], folder)
    t.check("faults exit", r.returncode, 1)
    got = r.stdout.decode().splitlines()
    want = EXPECTED.splitlines()
    for i in range(max(len(got), len(want))):
        t.check(f"faults line {i + 1}", got[i] if i < len(got) else None, want[i] if i < len(want) else None)

    # Warnings alone leave the exit status 0.
    with open(os.path.join(folder, "clean.ini"), "w") as f:
        f.write("[P1]\nTitle=Fine\nNext=0\nL1=@1,Again\nB1=good.bmp\n[P2]\nBack=x\n")
    r = run(TOOL, ["check", "clean.ini"], folder)
    t.check("warnings only: exit", r.returncode, 0)
    t.check("warnings only: output", r.stdout.decode().splitlines(),
            ['clean.ini:6: warning: page 2 cannot be reached from page 1 by Next, Back or a link',
             'clean.ini:6: warning: Next leads by default to page 3, which has no section (an empty page)',
             'clean.ini:7: warning: Back value "x" is not a number: it counts as 0, so Back is disabled'
             ' and "Don\'t Show This" shows',
             '0 errors, 3 warnings in 2 pages'])

# Line numbers count lines as the reader does: LF, CRLF and a lone CR each
# end one, and a byte order mark is no line.
for name, eol in (("LF", "\n"), ("CRLF", "\r\n"), ("CR", "\r"), ("mixed", "\r\n\r")):
    with tempfile.TemporaryDirectory() as folder:
        text = "\ufeff[P1]" + eol + "Next=0" + eol + eol + "; note" + eol + "Titel=x" + eol
        with open(os.path.join(folder, "p.ini"), "wb") as f:
            f.write(text.encode("utf-8"))
        r = run(TOOL, ["check", "p.ini"], folder)
        lines = 5 if name != "mixed" else 9
        t.check(f"line ends {name}", r.stdout.decode().splitlines()[:1],
                [f'p.ini:{lines}: warning: key "Titel" is never read (did you mean "Title"?)'])

# Run from elsewhere, the sample pictures are not found: errors, and a note
# that says where pictures are looked for and where they are.
with tempfile.TemporaryDirectory() as elsewhere:
    ini = os.path.join(SAMPLES, "BRVIntro.ini")
    r = run(TOOL, ["check", ini], elsewhere)
    out = r.stdout.decode().splitlines()
    t.check("elsewhere exit", r.returncode, 1)
    t.check("elsewhere summary", out[-1] if out else None, "12 errors, 0 warnings in 7 pages")
    notes = [line for line in out if ": note: " in line]
    t.check("elsewhere note", notes,
            [f"{ini}: note: 8 of 8 pictures are missing; picture paths are read from the current folder "
             f"({os.path.realpath(elsewhere)}), as the program reads them: run check in the folder the "
             "program runs in (8 of them are in the page file's folder)"])
    t.check("elsewhere first error", out[0] if out else None,
            f'{ini}:20: error: picture file "art\\logo.bmp" is missing')

    # No page file at all.
    r = run(TOOL, ["check"], elsewhere)
    t.check("no page file exit", r.returncode, 1)
    t.check("no page file summary", r.stdout.decode().splitlines()[-1:], ["1 error, 0 warnings in 0 pages"])

    # Wrong usage.
    for args in (["check", "a.ini", "b.ini"], ["check", "--all"]):
        r = run(TOOL, args, elsewhere)
        t.check(f"usage {args}: exit", r.returncode, 2)
        t.check(f"usage {args}: stdout", r.stdout, b"")
        t.check(f"usage {args}: points to help", b"Try 'brvintro-pages check --help'" in r.stderr, True)

t.finish()
