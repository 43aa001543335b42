#!/usr/bin/env python3
"""Runs brvintro-pages dump on real page files: one page, the defaults, a
missing page file and wrong usage. Usage: dump_test.py PATH-TO-brvintro-pages"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
t = Checks()


def empty_lines(start=1):
    return [{"index": i, "text": "", "link": 0, "alignment": "Left"} for i in range(start, 11)]


def empty_pictures(start=1):
    return [{"index": i, "path": "", "file": None, "placement": "Center"} for i in range(start, 11)]


with tempfile.TemporaryDirectory() as folder:
    folder = os.path.realpath(folder)
    os.mkdir(os.path.join(folder, "pages"))
    page_file = os.path.join(folder, "pages", "intro.ini")
    with open(page_file, "wb") as f:
        f.write(b"[P1]\r\nTitle=Wrong\r\n"
                b"[p3]\r\ntitle=  Gr\xfc\xdfe  \r\nNext=$10\r\n"
                b"L1=@5,C,More\r\nL2=C,_\r\nL3='r,Total'\r\n"
                b"B1=r,art\\logo.bmp\r\nB2=L,\r\n")
    with open(os.path.join(folder, "BRVIntro.ini"), "wb") as f:
        f.write(b"[P1]\nTitle=Default file\nNext=0\n")

    # One page, with a relative page file name and Windows-1252 text.
    r = run(TOOL, ["dump", "3", "pages/intro.ini"], folder)
    t.check("page exit code", r.returncode, 0)
    t.check("page stderr", r.stderr, b"")
    got = json.loads(r.stdout.decode("utf-8"))
    expected = {
        "file": page_file, "page": 3, "section": "P3", "title": "Gr\u00fc\u00dfe",
        "next": 16, "back": 2,
        "lines": [{"index": 1, "text": "More", "link": 5, "alignment": "Center"},
                  {"index": 2, "text": " ", "link": 0, "alignment": "Center"},
                  {"index": 3, "text": "Total", "link": 0, "alignment": "Right"}] + empty_lines(4),
        "pictures": [{"index": 1, "path": "art\\logo.bmp", "file": None, "placement": "Right"},
                     {"index": 2, "path": "L,", "file": None, "placement": "Center"}] + empty_pictures(3),
    }
    t.check("page json", got, expected)
    t.check("key order", list(got.keys()),
            ["file", "page", "section", "title", "next", "back", "lines", "pictures"])

    # The default page file, and a PAGE that is no number counts as page 1.
    # PAGE is read as the intro reads its start page; a word that is no
    # number says which page it shows.
    for page, note in [("1", b""), ("x", b'brvintro-pages: "x" is not a page number; showing page 1, as the intro does\n'),
                       ("1x", b'brvintro-pages: "1x" is not a page number; showing page 1, as the intro does\n')]:
        r = run(TOOL, ["dump", page], folder)
        t.check(f"default file exit code ({page})", r.returncode, 0)
        t.check(f"default file stderr ({page})", r.stderr, note)
        got = json.loads(r.stdout.decode("utf-8"))
        t.check(f"default file ({page})", (got["file"], got["page"], got["title"], got["next"], got["back"]),
                (os.path.join(folder, "BRVIntro.ini"), 1, "Default file", 0, 0))

    # A missing section is an empty page, not an error.
    r = run(TOOL, ["dump", "-3", "pages/intro.ini"], folder)
    got = json.loads(r.stdout.decode("utf-8"))
    t.check("empty page", (r.returncode, got["section"], got["title"], got["next"], got["back"], got["lines"]),
            (0, "P-3", "", -2, -4, empty_lines()))
    t.check("empty page says so", r.stderr,
            b"brvintro-pages: page -3 has no section [P-3] in pages/intro.ini; it shows as an empty page\n")

    # The file each picture name finds, from the folder dump runs in: as
    # written, by its name in UTF-8 (a Windows-1252 page file), then part by
    # part in any letter case, an exact name first, otherwise the first in
    # byte order.
    os.makedirs(os.path.join(folder, "art", "Deep"))
    for name in ["art/logo.bmp", "art/Deep/x.bmp", "caf\u00e9.bmp", "Same.bmp", "same.bmp", "SAME.BMP"]:
        with open(os.path.join(folder, name), "wb") as f:
            f.write(b"")
    os.mkdir(os.path.join(folder, "Folder.bmp"))
    with open(os.path.join(folder, "names.ini"), "wb") as f:
        f.write(b"[P1]\nB1=art\\logo.bmp\nB2=ART\\LOGO.BMP\nB3=caf\xe9.bmp\nB4=CAF\xc9.BMP\n"
                b"B5=same.bmp\nB6=sAME.bmp\nB7=art/deep/X.BMP\nB8=folder.bmp\nB9=nothere.bmp\n"
                b"B10=L,./Art/../ART/logo.BMP\n")
    r = run(TOOL, ["dump", "1", "names.ini"], folder)
    got = json.loads(r.stdout.decode("utf-8"))
    t.check("found names", [p["file"] for p in got["pictures"]],
            ["art/logo.bmp", "art/logo.bmp", "caf\u00e9.bmp", "caf\u00e9.bmp", "same.bmp", "SAME.BMP",
             "art/Deep/x.bmp", None, None, "./art/../art/logo.bmp"])
    t.check("names as written", got["pictures"][2]["path"], "caf\u00e9.bmp")

    # A page file that does not exist, or is a folder: one line saying so.
    for name, said in [("nothere.ini", os.path.join(folder, "nothere.ini")), ("pages", "is a folder")]:
        r = run(TOOL, ["dump", "1", name], folder)
        t.check(f"missing {name} exit code", r.returncode, 1)
        t.check(f"missing {name} stdout", r.stdout, b"")
        lines = r.stderr.decode().splitlines()
        t.check(f"missing {name} one line", len(lines), 1)
        if lines and said not in lines[0]:
            t.fail(f"missing {name}: stderr does not say {said!r}: {lines[0]!r}")

    # Wrong usage: usage text on stderr, exit 2, nothing on stdout.
    for args in [[], ["dump"], ["dump", "1", "a.ini", "b"]]:
        r = run(TOOL, args, folder)
        t.check(f"usage {args} exit code", r.returncode, 2)
        t.check(f"usage {args} stdout", r.stdout, b"")
        if b"dump PAGE [PAGEFILE]" not in r.stderr:
            t.fail(f"usage {args}: no usage text on stderr: {r.stderr!r}")

t.finish()
