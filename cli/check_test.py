#!/usr/bin/env python3
"""brvintro-pages check: the sample pages are clean; a page file full of
deliberate faults (testdata/faults.ini) gives exactly the expected lines; run
from another folder the pictures are missing and a note says why; wrong usage.
Usage: check_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import ENV, Checks, bmp, bmp_of, drawn_bmp, paletted_bmp, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2])
FAULTS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "faults.ini")
t = Checks()

# The samples, checked where the program runs them.
r = run(TOOL, ["check"], SAMPLES)
t.check("samples exit", r.returncode, 0)
t.check("samples output", r.stdout.decode(), "0 errors, 0 warnings in 7 pages\n")

EXPECTED = """\
pages.ini:3:1: warning: key "stray" lies before the first section and is never read
pages.ini:5:1: warning: key "Titel" is never read (did you mean "Title"?)
pages.ini:6:7: warning: the title is wider than the window: "world of deliberate faults" does not show
pages.ini:7:6: warning: Next value "two" is not a number: it counts as 0, so Next is disabled and "Don't Show This" shows
pages.ini:9:5: warning: L2 link "x" is not a number: it counts as 0 and the line is no link
pages.ini:10:4: warning: L3 starts with "@" but has no ",": it is no link and shows "Go nowhere"
pages.ini:11:1: warning: key "L11" is never read (lines and pictures go from 1 to 10)
pages.ini:12:1: warning: key "L01" is never read (did you mean "L1"?)
pages.ini:14:4: error: The picture file "bad.bmp" is not a valid bitmap. The page stops here: L2, B2 and every later line and picture of the page do not show
pages.ini:15:4: error: picture file "missing.bmp" is missing
pages.ini:16:4: note: picture "art\\Case.BMP" is found as "art/case.bmp", in other letter case
pages.ini:17:4: warning: picture "sub\\name.bmp" is read as "sub/name.bmp", which is missing; the file that exists is named "sub\\name.bmp" with a backslash in its name
pages.ini:18:1: warning: key "L0" is never read (lines and pictures go from 1 to 10)
pages.ini:19:1: warning: key "# not a comment" is never read (a comment starts with ";")
pages.ini:20:1: warning: key "L1" is given again; only the first, on line 8, is read
pages.ini:21:1: warning: a line starting with "[" without "]" is neither a section nor a key and is never read
pages.ini:22:1: warning: Back leads by default to page 2, which has no section (an empty page)
pages.ini:23:6: warning: Next leads to page 9, which has no section (an empty page)
pages.ini:24:5: warning: L1 links to page -4, which has no section (an empty page)
pages.ini:25:259: warning: L2 is 264 characters long; only the first 255 show and "then more" is cut
pages.ini:25:4: warning: L2: the word "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..." is 1805 pixels wide and cannot be broken, but the line has 525 pixels: it runs 1280 pixels past the right margin and is cut at the window's edge
pages.ini:26:4: error: picture "folder" is a folder, not a picture file
pages.ini:27:1: warning: section [p3] is given again; only the first, on line 22, is read
pages.ini:28:1: warning: section [P03] is never read: page 3 reads [P3]
pages.ini:29:1: warning: page 5 cannot be reached from page 1 by Next, Back or a link
pages.ini:32:4099: warning: the value of L1 is 4105 bytes long; only the first 4095 are read and "end is cut" is cut
pages.ini:32:259: warning: L1 is 4094 characters long; only the first 255 show and "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..." is cut
pages.ini:32:4: warning: L1: the word "yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy..." is 1841 pixels wide and cannot be broken, but the line has 525 pixels: it runs 1316 pixels past the right margin and is cut at the window's edge
pages.ini:33:1: warning: page 6 cannot be reached from page 1 by Next, Back or a link
pages.ini:33:1: warning: Next leads by default to page 7, which has no section (an empty page); if this is the last page, write "Next=0"
pages.ini:33:1: warning: the page makes the window 925 pixels high, taller than a 768-pixel screen
3 errors, 27 warnings, 1 note in 4 pages
"""

with tempfile.TemporaryDirectory() as folder:
    shutil.copy(FAULTS, os.path.join(folder, "pages.ini"))
    files = {"good.bmp": drawn_bmp(20, 20), "bad.bmp": b"BM this is no bitmap", "art/case.bmp": drawn_bmp(8, 8),
             "sub\\name.bmp": drawn_bmp(8, 8), "tall.bmp": drawn_bmp(10, 800)}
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
            ['clean.ini:6:1: warning: page 2 cannot be reached from page 1 by Next, Back or a link',
             'clean.ini:6:1: warning: Next leads by default to page 3, which has no section (an empty page); if this '
             'is the last page, write "Next=0"',
             'clean.ini:7:6: warning: Back value "x" is not a number: it counts as 0, so Back is disabled'
             ' and "Don\'t Show This" shows',
             '0 errors, 3 warnings in 2 pages'])

    # --strict fails on a warning as on an error, never on a note alone;
    # --json says the same in one document.
    with open(os.path.join(folder, "noted.ini"), "w") as f:
        f.write("[P1]\nTitle=Fine\nNext=0\nL1=Press &Next\n")
    for args, code, last in ((["clean.ini", "--strict"], 1, "the warnings fail the check (--strict)"),
                             (["--strict", "clean.ini"], 1, "the warnings fail the check (--strict)"),
                             (["noted.ini", "--strict"], 0, "0 errors, 0 warnings, 1 note in 1 page"),
                             (["pages.ini", "--strict"], 1, "the warnings fail the check (--strict)"),
                             (["clean.ini", "--strict", "--json"], 1, None)):
        r = run(TOOL, ["check", *args], folder)
        t.check(f"{args}: exit", r.returncode, code)
        if last:
            t.check(f"{args}: last line", r.stdout.decode().splitlines()[-1:], [last])

    # Every finding of the text, rebuilt from the JSON document's fields.
    text = run(TOOL, ["check", "pages.ini"], folder).stdout.decode().splitlines()
    r = run(TOOL, ["check", "--json", "pages.ini"], folder)
    t.check("json: exit as the text's", r.returncode, 1)
    doc = json.loads(r.stdout)
    t.check("json: counts", [doc.get(k) for k in ("file", "pages", "errors", "warnings", "notes")],
            ["pages.ini", 4, 3, 27, 1])
    rebuilt = [f["file"] + ":" + "".join(f"{f[k]}:" for k in ("line", "column") if f[k] is not None) + " " +
               f["severity"] + ": " + f["message"] for f in doc.get("findings", [])]
    t.check("json: the text's findings", rebuilt, text[:-1])
    t.check("json: fields of one finding", [f for f in doc["findings"] if f["line"] == 7],
            [{"file": "pages.ini", "line": 7, "column": 6, "severity": "warning", "key": "Next", "page": 1,
              "message": 'Next value "two" is not a number: it counts as 0, so Next is disabled and "Don\'t Show '
                         'This" shows'}])
    t.check("json: a section's finding has no key",
            [(f["key"], f["page"]) for f in doc["findings"] if f["line"] == 27], [(None, 3)])
    # A page file that cannot be read is one finding of the file as a whole.
    r = run(TOOL, ["check", "--json", "none.ini"], folder)
    t.check("json: no page file", (r.returncode, json.loads(r.stdout)),
            (1, {"file": "none.ini", "pages": 0, "errors": 1, "warnings": 0, "notes": 0, "findings": [
                {"file": "none.ini", "line": None, "column": None, "severity": "error", "key": None, "page": None,
                 "message": f"no such page file ({os.path.realpath(folder)}/none.ini)"}]}))

# The mistakes that change what a page shows, one small page file each:
# (what, page file, expected lines). Every file's pictures are these.
WHITE, BLACK, NAVY, MAGENTA, MIX = (255, 255, 255), (0, 0, 0), (0, 0, 128), (255, 0, 255), (128, 0, 192)
PICTURES = {
    "drawn.bmp": drawn_bmp(40, 30),
    "solid.bmp": bmp(40, 30, (255, 0, 255)),
    # A logo in palette entry 1 on a ground in entry 0, both white.
    "samewhite.bmp": paletted_bmp(32, 16, [WHITE, WHITE], lambda x, y: 1 if 8 <= x < 24 and 4 <= y < 12 else 0),
    # White border, but the bottom-left pixel and a large square are black.
    "corner.bmp": bmp_of(20, 20, lambda x, y: BLACK if (x, y) == (0, 0) or (5 <= x < 15 and 5 <= y < 15) else WHITE),
    # On a navy ground, a white card with a navy sun and a navy band inside:
    # both are holes to the paper (y from the top).
    "sun.bmp": bmp_of(24, 16, lambda x, y: NAVY if not (4 <= x < 20 and 2 <= 15 - y < 14) or (
        8 <= x < 11 and 5 <= 15 - y < 8) or (6 <= x < 18 and 15 - y == 10) else WHITE),
    # A navy square with a soft edge, half navy and half magenta, on magenta;
    # the same hard; and soft on white, which the paper hides.
    "soft.bmp": bmp_of(12, 12, lambda x, y: NAVY if 4 <= x < 8 and 4 <= y < 8 else MIX if 3 <= x < 9 and 3 <= y < 9
                       else MAGENTA),
    "hard.bmp": bmp_of(12, 12, lambda x, y: NAVY if 3 <= x < 9 and 3 <= y < 9 else MAGENTA),
    "softwhite.bmp": bmp_of(12, 12, lambda x, y: NAVY if 4 <= x < 8 and 4 <= y < 8 else (128, 128, 192) if
                            3 <= x < 9 and 3 <= y < 9 else WHITE),
    "wide.bmp": drawn_bmp(601, 20),
    "wide560.bmp": drawn_bmp(560, 20),
    "side.bmp": drawn_bmp(100, 20),
    "png.bmp": b"\x89PNG\r\n\x1a\n" + bytes(40),
    "jpeg.bmp": b"\xff\xd8\xff\xe0" + bytes(40),
    "gif.bmp": b"GIF89a" + bytes(40),
}
URL = "https://example.com/downloads/brivant/workbench/release-notes/the-latest-one.html?from=intro"
STOPS = ". The page stops here: L1, B1 and every later line and picture of the page do not show"
FINDINGS = [
    ("a picture of one colour", "[P1]\nNext=0\nL1=Logo\nB1=solid.bmp\n",
     ['p.ini:4:4: warning: picture "solid.bmp" shows nothing: every pixel has its transparent colour #FF00FF (the '
      'colour of its bottom-left pixel), yet it takes 40 x 30 pixels of room']),
    ("a logo in the ground's colour", "[P1]\nNext=0\nL1=Logo\nB1=samewhite.bmp\n",
     ['p.ini:4:4: warning: picture "samewhite.bmp" shows nothing: every pixel has its transparent colour #FFFFFF (the '
      'colour of its bottom-left pixel), yet it takes 32 x 16 pixels of room']),
    ("a corner that is not the ground", "[P1]\nNext=0\nL1=Logo\nB1=corner.bmp\n",
     ['p.ini:4:4: warning: picture "corner.bmp": its bottom-left pixel\'s colour #000000 is not the colour around the '
      'drawing, yet 25% of the picture has it and does not show: that colour is transparent everywhere']),
    ("a picture that shows", "[P1]\nNext=0\nL1=Logo\nB1=drawn.bmp\n", []),
    ("holes of the transparent colour", "[P1]\nNext=0\nL1=Sun\nB1=sun.bmp\n",
     ['p.ini:4:4: warning: picture "sun.bmp": 21 pixels of its transparent colour #000080 (the colour of its '
      'bottom-left pixel) lie inside the drawing, not joined to its edge, from x 6 to 17 and y 5 to 10 (from the '
      'top-left corner): that colour is transparent everywhere, so the paper shows through there as around the '
      'drawing. If they are meant to show, give the ground a colour the drawing does not use']),
    ("soft edges on a ground unlike the paper", "[P1]\nNext=0\nL1=Soft\nB1=soft.bmp\nL2=Hard\nB2=hard.bmp\n"
     "L3=On white\nB3=softwhite.bmp\n",
     ['p.ini:4:4: warning: picture "soft.bmp": 20 pixels around the drawing are a mix of it and the transparent '
      'colour #FF00FF, as soft (anti-aliased) edges are, and show on the paper as a fringe of that colour. Draw it '
      'without anti-aliasing, for example with ImageMagick\'s +antialias before -draw ("convert -size 12x12 '
      'xc:\'#FF00FF\' +antialias -draw \'...\' soft.bmp"), or on a ground of the paper\'s colour #F2F2F2']),
    ("single ampersands", "[P1]\nTitle=Q & A\nNext=0\nL1=Tips & tricks for R&D\nL2=Press &Next\n"
     "L3=Fish &&chips\nL4=The end&\nL5=C,&&&Open\n",
     ['p.ini:2:9: warning: Title: a single "&" is not shown and underlines the character after it: "Q & A" shows as '
      '"Q _A"; write "&&" for one "&"',
      'p.ini:4:9: warning: L1: a single "&" is not shown and underlines the character after it: "Tips & tricks for '
      'R&D" shows as "Tips _tricks for RD"; write "&&" for one "&"',
      'p.ini:5:10: note: L2: "Press &Next" shows as "Press Next" with the letter after "&" underlined; write "&&" if '
      'the "&" is meant to show',
      'p.ini:7:11: warning: L4: a single "&" is not shown and underlines the character after it: "The end&" shows as '
      '"The end"; write "&&" for one "&"',
      'p.ini:8:8: warning: L5: a single "&" is not shown and underlines the character after it: "&&&Open" shows as '
      '"&Open"; write "&&" for one "&"']),
    ("pictures wider than the page", "[P1]\nNext=0\nL1=Wide\nB1=wide.bmp\nL2=Side\nB2=L,wide560.bmp\n",
     ['p.ini:4:4: warning: picture "wide.bmp" is 601 pixels wide and the page 549: 26 pixels at the left edge and 26 '
      'pixels at the right edge are cut off',
      # Beside a picture wider than the page, even a short word cannot fit.
      'p.ini:5:4: warning: L2: the word "Side" is 27 pixels wide and cannot be broken, but the line has 0 pixels: it '
      'runs 68 pixels past the right margin and is cut at the window\'s edge',
      'p.ini:6:6: warning: picture "wide560.bmp" is 560 pixels wide and the page 549: 23 pixels at the right edge are '
      'cut off']),
    ("a word wider than its line", f"[P1]\nNext=0\nL1=See {URL}\nL2=C,Short words only\nL3=At {URL}\n"
     "B3=R,side.bmp\n",
     [f'p.ini:3:4: warning: L1: the word "{URL[:60]}..." is 596 pixels wide and cannot be broken, but the line has '
      '525 pixels: it runs 71 pixels past the right margin and is cut at the window\'s edge',
      f'p.ini:5:4: warning: L3: the word "{URL[:60]}..." is 596 pixels wide and cannot be broken, but the line has '
      '419 pixels: it runs 177 pixels into picture B3 and is cut at the window\'s edge']),
]
# A missing picture's name, one letter off or with a blank in front.
BLANK = 'its name starts with a blank, which is part of the name (blanks after a prefix such as "L," are kept)'
for value, message in (("drawn.bpm", 'picture file "drawn.bpm" is missing (did you mean "drawn.bmp"?)'),
                       ("DRAWN.BNP", 'picture file "DRAWN.BNP" is missing (did you mean "drawn.bmp"?)'),
                       ("art/drawn.bmp", 'picture file "art/drawn.bmp" is missing'),  # no folder to look in
                       ("zz.bmp", 'picture file "zz.bmp" is missing'),  # no name near it
                       ("L, drawn.bmp", f'picture file " drawn.bmp" is missing: {BLANK}; "drawn.bmp" is there'),
                       ("R,  gone.bmp", f'picture file "  gone.bmp" is missing: {BLANK}')):
    column = 6 if value[1] == "," else 4
    FINDINGS.append((f"missing picture {value}", f"[P1]\nNext=0\nL1=x\nB1={value}\n",
                     [f"p.ini:4:{column}: error: {message}"]))
for magic, kind in (("png.bmp", "PNG"), ("jpeg.bmp", "JPEG"), ("gif.bmp", "GIF")):
    FINDINGS.append((f"a {kind} named .bmp", f"[P1]\nNext=0\nL1=Shown? No\nB1={magic}\nL2=Nor this\n",
                     [f'p.ini:4:4: error: The picture file "{magic}" is not a valid bitmap: it is a {kind} file, and '
                      f'pictures must be BMP. Convert it, for example with "convert {magic} BMP3:{magic}" '
                      f'(ImageMagick) or by saving it as BMP in an image editor{STOPS}']))
FINDINGS += [
    ("a page that shows nothing", "[P1]\nNext=2\nBack=0\nL1=Start\n[P2]\nNext=0\nL1=\nL2=C,_\nB3=gone.bmp\n"
     "B4=solid.bmp\n[P7]\nNext=0\n",
     ['p.ini:5:1: warning: the page shows nothing at all: every line and picture is empty, blank, missing or '
      'invisible, and it can be reached from page 1',
      'p.ini:9:4: error: picture file "gone.bmp" is missing',
      'p.ini:10:4: warning: picture "solid.bmp" shows nothing: every pixel has its transparent colour #FF00FF (the '
      'colour of its bottom-left pixel), yet it takes 40 x 30 pixels of room',
      # Not reachable: said so, and nothing about what it shows.
      'p.ini:11:1: warning: page 7 cannot be reached from page 1 by Next, Back or a link',
      'p.ini:11:1: warning: Back leads by default to page 6, which has no section (an empty page)']),
    ("an alignment before the link", "[P1]\nNext=0\nL1=C,@2,Go to page two\nL2=@2,C,Fine\nL3=R,@x,No number\n"
     "[P2]\nNext=0\nL1=Two\n",
     ['p.ini:3:6: warning: L1: the alignment "C," comes before the link "@2,", so the line shows "@2,Go to page two" '
      'and is no link. The program reads the link first and the alignment after it: write "@2,C,Go to page two"']),
    # The column counts characters from 1, after the blanks and the quote
    # that are not part of the value.
    ("a column after blanks and quotes", '[P1]\n  Next = "two"\nL1=x\n',
     ['p.ini:2:11: warning: Next value "two" is not a number: it counts as 0, so Next is disabled and "Don\'t '
      'Show This" shows']),
    ("a page with only its title", "[P1]\nTitle=Just a title\nNext=0\n",
     ['p.ini:1:1: warning: the page shows only its title: every line and picture is empty, blank, missing or '
      'invisible, and it can be reached from page 1']),
]



def check_bytes(folder, data):
    """check on p.ini holding `data`: (exit status, the findings, the summary)."""
    with open(os.path.join(folder, "p.ini"), "wb") as f:
        f.write(data)
    r = run(TOOL, ["check", "p.ini"], folder)
    lines = r.stdout.decode().splitlines()
    return r.returncode, lines[:-1], lines[-1] if lines else None


with tempfile.TemporaryDirectory() as folder:
    for name, data in PICTURES.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    for what, text, expected in FINDINGS:
        code, got, _ = check_bytes(folder, text.encode())
        t.check(f"{what}: findings", got, expected)
        t.check(f"{what}: exit", code, 1 if any(": error: " in e for e in expected) else 0)

# What a page author wrote from the guide, and what check must say of it:
# (what, page file, files beside it, expected lines).
NAVY_BOX = (10, 70, 5, 35)  # x from, x to, y from, y to


def logo(soft_corners):
    """A navy box on magenta whose four corner pixels are cut to the ground;
    with soft corners, the two pixels beside each cut are half navy, half
    magenta, as anti-aliasing draws them: 8 soft pixels, a small share of
    the outline."""
    x0, x1, y0, y1 = NAVY_BOX
    corners = {(x0, y0), (x1 - 1, y0), (x0, y1 - 1), (x1 - 1, y1 - 1)}
    beside = {(x + dx, y) for x, y in corners for dx in (1, -1) if x0 <= x + dx < x1} | \
             {(x, y + dy) for x, y in corners for dy in (1, -1) if y0 <= y + dy < y1}

    def pixel(x, y):
        if not (x0 <= x < x1 and y0 <= y < y1) or (x, y) in corners:
            return MAGENTA
        return (128, 0, 192) if soft_corners and (x, y) in beside else NAVY
    return bmp_of(80, 40, pixel)


AUTHOR_ROWS = [
    ("a logo with soft corners on the key colour", "[P1]\nNext=0\nL1=Logo\nB1=logo.bmp\n", {"logo.bmp": logo(True)},
     ['p.ini:4:4: warning: picture "logo.bmp": 8 pixels around the drawing are a mix of it and the transparent '
      'colour #FF00FF, as soft (anti-aliased) edges are, and show on the paper as a fringe of that colour. Draw it '
      'without anti-aliasing, for example with ImageMagick\'s +antialias before -draw ("convert -size 80x40 '
      'xc:\'#FF00FF\' +antialias -draw \'...\' logo.bmp"), or on a ground of the paper\'s colour #F2F2F2']),
    ("the same logo with hard corners", "[P1]\nNext=0\nL1=Logo\nB1=logo.bmp\n", {"logo.bmp": logo(False)}, []),
    ("a comment after a line's text", "[P1]\nNext=0\nL1=x\nL3=C,Press Next to begin ; or Close\n"
     "L4=Fish;chips\nTitle=Start  ;  here\n", {},
     ['p.ini:4:26: warning: L3: a ";" there is text, not the start of a comment: it shows "Press Next to begin ; or '
      'Close". A comment stands on a line of its own, starting with ";"',
      'p.ini:6:14: warning: Title: a ";" there is text, not the start of a comment: it shows "Start  ;  here". A '
      'comment stands on a line of its own, starting with ";"']),
    ("a blank after a prefix", "[P1]\nNext=0\nL1=x\nL4=@6, The end\nL5=R,\tTotal\nL6=C,_\nL7=@6,_\n[P6]\nNext=0\n"
     "L1=y\n", {},
     ['p.ini:4:7: warning: L4: the blank after the prefix "@6," is part of the text and shows, underlined, in front '
      'of "The end": write "@6,The end"',
      'p.ini:5:6: warning: L5: the blank after the prefix "R," is part of the text and shows in front of "Total": '
      'write "R,Total"',
      'p.ini:8:1: warning: Back leads by default to page 5, which has no section (an empty page)']),
    ("an underscore alone", "[P1]\nNext=0\nL1=x\nL5=_\nL6=L,_\n", {},
     ['p.ini:4:4: note: L5: a line that is just "_" shows an underscore; for a blank line write "C,_" (a prefix, '
      'then "_")']),
    ("a missing picture in another folder of the tour", "[P1]\nNext=0\nL1=x\nB1=art\\logo.bmp\nL2=y\nB2=tick.bmp\n"
     "L3=z\nB3=tik.bmp\nL4=w\nB4=art\\gone.bmp\nB5=art\\a.bmp\nB6=art\\b.bmp\nB7=art\\c.bmp\n",
     {f"art/{n}.bmp": drawn_bmp(8, 8) for n in ("logo", "tick", "a", "b", "c")},
     ['p.ini:6:4: error: picture file "tick.bmp" is missing (did you mean "art\\tick.bmp"?)',
      'p.ini:8:4: error: picture file "tik.bmp" is missing (did you mean "art\\tick.bmp"?)',
      'p.ini:10:4: error: picture file "art\\gone.bmp" is missing']),
    ("a PNG named .png", "[P1]\nNext=0\nL1=x\nB1=img/photo.png\n", {"img/photo.png": b"\x89PNG\r\n\x1a\n" + bytes(40)},
     ['p.ini:4:4: error: The picture file "img/photo.png" is not a valid bitmap: it is a PNG file, and pictures must '
      'be BMP. Convert it, for example with "convert img/photo.png BMP3:img/photo.bmp" (ImageMagick) or by saving it '
      f'as BMP in an image editor, and name "img/photo.bmp" in B1{STOPS}']),
    ("a JPEG without an extension, named with a backslash", "[P1]\nNext=0\nL1=x\nB1=R,img\\photo\n",
     {"img/photo": b"\xff\xd8\xff\xe0" + bytes(40)},
     ['p.ini:4:6: error: The picture file "img/photo" is not a valid bitmap: it is a JPEG file, and pictures must '
      'be BMP. Convert it, for example with "convert img/photo BMP3:img/photo.bmp" (ImageMagick) or by saving it '
      f'as BMP in an image editor, and name "img\\photo.bmp" in B1{STOPS}']),
]
for what, text, files, expected in AUTHOR_ROWS:
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        code, got, _ = check_bytes(folder, text.encode())
        t.check(f"{what}: findings", got, expected)

# No toolkit noise on stderr, even without XDG_RUNTIME_DIR; a window font
# that is missing here is said, as every width then differs.
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "p.ini"), "w") as f:
        f.write("[P1]\nNext=0\nL1=Hello\n")
    bare = {k: v for k, v in ENV.items() if k != "XDG_RUNTIME_DIR"}
    r = subprocess.run([TOOL, "check", "p.ini"], cwd=folder, capture_output=True, timeout=120, env=bare)
    t.check("no XDG_RUNTIME_DIR: output", (r.returncode, r.stdout, r.stderr),
            (0, b"0 errors, 0 warnings in 1 page\n", b""))
    # A font configuration that knows one face, not the window's.
    faces = subprocess.run(["fc-list", "--format", "%{file}\t%{family}\n"], capture_output=True, text=True).stdout
    other = next((line.split("\t")[0] for line in faces.splitlines()
                  if "liberation" not in line.lower() and line.split("\t")[0].endswith(".ttf")), None)
    t.check("a face other than the window's is installed", other is not None, True)
    fonts = os.path.join(folder, "fonts")
    os.mkdir(fonts)
    shutil.copy(other, fonts)
    with open(os.path.join(folder, "fonts.conf"), "w") as f:
        f.write(f"<?xml version=\"1.0\"?>\n<fontconfig><dir>{fonts}</dir><cachedir>{fonts}/cache</cachedir>"
                "</fontconfig>\n")
    r = subprocess.run([TOOL, "check", "p.ini"], cwd=folder, capture_output=True, timeout=120,
                       env=dict(bare, FONTCONFIG_FILE=os.path.join(folder, "fonts.conf")))
    out = r.stdout.decode().splitlines()
    t.check("fonts missing: said first", out[0].startswith('p.ini: warning: the window\'s fonts are not installed '
                                                           'here: "liberation sans" ("') if out else False, True)
    t.check("fonts missing: what it means", "every width and line break check measures differs from the window's"
            in (out[0] if out else ""), True)
    t.check("fonts missing: counted", out[-1:], ["0 errors, 1 warning in 1 page"])
    t.check("fonts missing: stderr", r.stderr, b"")

# A comment after a number makes it no number; the guide's own examples
# have no such value.
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "p.ini"), "w") as f:
        f.write("[P1]\nNext=2\nBack=-1   ; greyed out\nL1=x\n[P2]\nNext=0\nBack=1\nL1=y\n")
    r = run(TOOL, ["check", "p.ini"], folder)
    t.check("comment after a value", r.stdout.decode().splitlines(),
            ['p.ini:3:6: warning: Back value "-1   ; greyed out" is not a number: it counts as 0, so Back is disabled '
             'and "Don\'t Show This" shows (a comment stands on a line of its own, not after a value)',
             "0 errors, 1 warning in 2 pages"])
    guide = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "docs", "page-files.md")
    with open(guide, encoding="utf-8") as f:
        examples = re.findall(r"```ini\n(.*?)```", f.read(), re.S)
    t.check("the guide has examples", len(examples) >= 2, True)
    for i, example in enumerate(examples):
        with open(os.path.join(folder, "p.ini"), "w") as f:
            f.write(example)
        r = run(TOOL, ["check", "p.ini"], folder)
        t.check(f"guide example {i + 1}: no value that is meant as a number and is none",
                [line for line in r.stdout.decode().splitlines() if "is not a number" in line], [])

# Bytes that are no text in any encoding the intro reads: one error instead
# of a list of keys made of garbage.
NOT_TEXT = "p.ini: error: this is not a text file: {n} of its {size} bytes are NUL or other control characters, " \
           "the first at byte {first}; the intro reads only garbage from it. Save it as text: UTF-8, or UTF-16 " \
           "with a byte order mark{hint}"
UTF16_HINT = " (a UTF-16 file without one looks like this)"


def not_text(data, hint=""):
    """The one error for bytes that are no text: NUL and other controls that
    no editor writes, and bytes Windows-1252 leaves undefined."""
    odd = [i for i, c in enumerate(data)
           if (c < 32 and c not in b"\t\n\r\x0b\x0c\x1a") or c in b"\x7f\x81\x8d\x8f\x90\x9d"]
    return [NOT_TEXT.format(n=len(odd), size=len(data), first=odd[0], hint=hint)]


noise = b"[P1]\n" + bytes((i * 7919 + 13) % 256 for i in range(3000))  # every byte value, spread out
utf16 = "[P1]\nTitle=Hi\nNext=0\nL1=x\n".encode("utf-16-le")
ENCODINGS = [
    ("NUL bytes", b"\0" * 4096, not_text(b"\0" * 4096, UTF16_HINT)),
    ("UTF-16 without a byte order mark", utf16, not_text(utf16, UTF16_HINT)),
    ("binary noise", noise, not_text(noise)),
    ("empty file", b"", ["p.ini: warning: there is no section [P1]: the first page is empty"]),
]
# Text in every encoding the intro reads gives the same findings.
TEXT = "[P1]\nTitle=Gr\u00fc\u00dfe & more\nNext=0\nTitel=x\nL1=Caf\u00e9 \u2013 \u20ac5\n"
SAME = ['p.ini:2:13: warning: Title: a single "&" is not shown and underlines the character after it: '
        '"Gr\u00fc\u00dfe & more" shows as "Gr\u00fc\u00dfe _more"; write "&&" for one "&"',
        'p.ini:4:1: warning: key "Titel" is never read (did you mean "Title"?)']
for what, data in (("UTF-8", TEXT.encode("utf-8")), ("UTF-8 with a byte order mark", TEXT.encode("utf-8-sig")),
                   ("UTF-16 little-endian with a byte order mark", TEXT.encode("utf-16")),
                   ("UTF-16 big-endian with a byte order mark", b"\xfe\xff" + TEXT.encode("utf-16-be")),
                   ("Windows-1252", TEXT.encode("cp1252")), ("CR LF line ends", TEXT.replace("\n", "\r\n").encode()),
                   # Blanks to the reader, not signs of a binary file.
                   ("a DOS end-of-file mark, VT and FF", TEXT.encode() + b"\x0b\x0c\x1a")):
    ENCODINGS.append((what, data, SAME))
# Blanks around a header's name are not part of it ([ P1 ] is page 1, so
# Next finds page 2); a blank inside it is. So in UTF-16 too.
BLANKS = "[ P1 ]\r\nL1=Hi\r\nNext=2\r\n[\tP2\t]\r\nL1=There\r\nNext=0\r\n[P 6]\r\nL1=Six\r\n"
for what, data in (("UTF-8", BLANKS.encode()), ("UTF-16 LE", BLANKS.encode("utf-16")),
                   ("UTF-16 BE", b"\xfe\xff" + BLANKS.encode("utf-16-be"))):
    ENCODINGS.append((f"blanks in header brackets, {what}", data,
                      ["p.ini:7:1: warning: section [P 6] is never read: page 6 reads [P6]"]))
with tempfile.TemporaryDirectory() as folder:
    for what, data, expected in ENCODINGS:
        _, got, summary = check_bytes(folder, data)
        t.check(f"{what}: findings", got, expected)
        if expected and ": error: " in expected[0]:
            t.check(f"{what}: summary", (summary or "")[:21], "1 error, 0 warnings i")

# Line numbers count lines as the reader does: LF, CRLF and a lone CR each
# end one, and a byte order mark is no line.
for name, eol in (("LF", "\n"), ("CRLF", "\r\n"), ("CR", "\r"), ("mixed", "\r\n\r")):
    with tempfile.TemporaryDirectory() as folder:
        text = "\ufeff[P1]" + eol + "Next=0" + eol + eol + "; note" + eol + "Titel=x" + eol
        with open(os.path.join(folder, "p.ini"), "wb") as f:
            f.write(text.encode("utf-8"))
        r = run(TOOL, ["check", "p.ini"], folder)
        lines = 5 if name != "mixed" else 9
        t.check(f"line ends {name}", [line for line in r.stdout.decode().splitlines() if "Titel" in line],
                [f'p.ini:{lines}:1: warning: key "Titel" is never read (did you mean "Title"?)'])

# Run from elsewhere, the sample pictures are not found: errors, and a note
# that says where pictures are looked for and where they are.
with tempfile.TemporaryDirectory() as elsewhere:
    ini = os.path.join(SAMPLES, "BRVIntro.ini")
    r = run(TOOL, ["check", ini], elsewhere)
    out = r.stdout.decode().splitlines()
    t.check("elsewhere exit", r.returncode, 1)
    t.check("elsewhere summary", out[-1] if out else None, "12 errors, 0 warnings, 1 note in 7 pages")
    notes = [line for line in out if ": note: " in line]
    t.check("elsewhere note", notes,
            [f"{ini}: note: 8 of 8 pictures are missing; picture paths are read from the current folder "
             f"({os.path.realpath(elsewhere)}), as the program reads them: run check in the folder the "
             "program runs in (8 of them are in the page file's folder)"])
    t.check("elsewhere first error", out[0] if out else None,
            f'{ini}:20:4: error: picture file "art\\logo.bmp" is missing')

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
