#!/usr/bin/env python3
"""Runs brvintro-pages dump --view on small real page files and bitmaps: a page
laid out in full, a page that fails at a picture, the height rule and the
bitmap header cases. Usage: view_test.py PATH-TO-brvintro-pages"""
import json
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
t = Checks()


def header_bmp(w, h, header=40, rows=None):
    """A 24-bit bitmap for the header cases (clitest.bmp makes whole pictures):
    12 is the old 16-bit header, 40 and up the later ones. Its pixel data
    holds `rows` rows, all the rows the header gives unless told."""
    if header == 12:
        dib = struct.pack("<IHHHH", 12, w, h, 1, 24)
    else:
        dib = struct.pack("<IiiHHIIiiII", header, w, h, 1, 24, 0, 0, 0, 0, 0, 0)
        dib += b"\0" * (header - 40)
    row = (max(w, 0) * 3 + 3) // 4 * 4
    pixels = b"\x40" * (row * (abs(h) if rows is None else rows))
    return b"BM" + struct.pack("<IHHI", 14 + len(dib), 0, 0, 14 + len(dib)) + dib + pixels


def line(visible=False, text="", link=0, left=0, top=0, width=0, height=0):
    linked = link > 0
    return {"visible": visible, "text": text, "link": link,
            "style": "bold underline" if linked else "bold", "color": "blue" if linked else "black",
            "cursor": 14000 if linked else 0, "left": left, "top": top, "width": width, "height": height}


def picture(visible=False, path="", left=0, top=0, width=0, height=0):
    return {"visible": visible, "path": path, "file": path if visible else None,
            "left": left, "top": top, "width": width, "height": height}


def view_of(cwd, page, *extra):
    r = run(TOOL, ["dump", str(page), "pages.ini", "--view", "--metrics", "fixed:7,16", *extra], cwd)
    if r.returncode != 0:
        t.fail(f"page {page} {extra}: exit {r.returncode}, {r.stderr.decode()}")
        return None
    out = json.loads(r.stdout)
    t.check(f"page {page}: view follows pictures", list(out)[-2:], ["pictures", "view"])
    return out["view"]


with tempfile.TemporaryDirectory() as folder:
    files = {
        "logo.bmp": header_bmp(200, 100),
        "hand.bmp": header_bmp(64, -64),       # rows stored top-down
        "core.bmp": header_bmp(30, 20, 12),
        "empty.bmp": b"",
        "wide.bmp": header_bmp(601, 10, 124),
        "bad.bmp": b"BMnot really",
        "tall.bmp": header_bmp(10, -500),
    }
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    with open(os.path.join(folder, "pages.ini"), "wb") as f:
        f.write(b"[P1]\nTitle=Getting started\nL1=C,Welcome\nL2=\nB2=logo.bmp\n"
                b"L3=@4,Next part\nB3=L,hand.bmp\n"
                b"[P2]\nTitle=Gr\xfc\xdfe\nNext=0\nL1=R,Right side\nB1=R,core.bmp\n"
                b"L2=after\nB2=empty.bmp\nL3=wide\nB3=wide.bmp\nL4=x\nB4=L,bad.bmp\nL5=never\nB5=logo.bmp\n"
                b"[P3]\nB1=tall.bmp\n")

    # Page 1: every line and picture placed; the lines 7 pixels a character.
    v = view_of(folder, 1)
    if v:
        expected = {
            "pageNumberText": "- 1 -", "titleText": "Getting started", "nextEnabled": True,
            "backEnabled": False, "dontShowVisible": True, "windowHeight": 540, "nextPage": 2, "backPage": 0,
            "lines": [line(True, "Welcome", 0, 12 + (525 - 51) // 2, 62, 51, 18),
                      line(False, "", 0, 12, 84, 9, 18),
                      line(True, "Next part", 4, 82, 188, 65, 18)]
                     + [line(False, "", 0, 12, 256, 9, 18) for _ in range(7)],
            "pictures": [picture(False, "", 274, 84),
                         picture(True, "logo.bmp", 174, 84, 200, 100),
                         picture(True, "hand.bmp", 12, 188, 64, 64)]
                        + [picture(False, "", 274, 256) for _ in range(7)],
            "error": None,
        }
        t.check("page 1 view", v, expected)

    # Page 2 stops at its fourth picture: what came before stays, the rest is hidden.
    v = view_of(folder, 2)
    if v:
        expected = {
            "pageNumberText": "- 2 -", "titleText": "Grüße", "nextEnabled": False,
            "backEnabled": True, "dontShowVisible": True, "windowHeight": 540, "nextPage": 0, "backPage": 1,
            "lines": [line(True, "Right side", 0, 12 + 489 - 72, 62, 72, 18),
                      line(True, "after", 0, 12, 86, 37, 18),
                      line(True, "wide", 0, 12, 112, 30, 18),
                      line(False, "", 0, 0, 148)]
                     + [line() for _ in range(6)],
            "pictures": [picture(True, "core.bmp", 507, 62, 30, 20),
                         picture(True, "empty.bmp", 274, 108, 0, 0),
                         picture(True, "wide.bmp", -26, 134, 601, 10),
                         dict(picture(False, "bad.bmp"), file="bad.bmp")]
                        + [picture() for _ in range(6)],
            "error": 'The picture file "bad.bmp" is not a valid bitmap',
        }
        t.check("page 2 view", v, expected)
    v = view_of(folder, 2, "--default-height", "300")
    if v:
        t.check("failed page keeps the height", v["windowHeight"], 300)

    # The height: the page's need above the default, the default otherwise.
    for extra, height in [((), 62 + 504 + 20 + 39), (("--default-height", "700"), 700),
                          (("--default-height", "625"), 625)]:
        v = view_of(folder, 3, *extra)
        if v:
            t.check(f"page 3 height {extra}", v["windowHeight"], height)

    # Bitmap headers, one picture per page file.
    cases = [
        ("old_header", header_bmp(3, 4, 12), (3, 4)),
        ("info_header", header_bmp(5, 6), (5, 6)),
        ("top_down", header_bmp(5, -6), (5, 6)),
        ("v5_header", header_bmp(7, 8, 124), (7, 8)),
        ("zero_length", b"", (0, 0)),
        ("text", b"hello", None),
        ("signature_only", b"BM", None),
        ("unknown_header_size", header_bmp(5, 6)[:14] + struct.pack("<I", 20) + b"\0" * 16, None),
        ("header_cut_short", header_bmp(5, 6)[:30], None),
        ("zero_width", header_bmp(0, 6), None),
        ("negative_width", header_bmp(-5, 6), None),
        ("height_out_of_range", header_bmp(5, -2**31, rows=1), None),
        ("png", b"\x89PNG\r\n\x1a\n" + b"\0" * 30, None),
        ("v2_header", header_bmp(5, 6, 52), (5, 6)),
        ("v3_header", header_bmp(5, 6, 56), (5, 6)),
        ("one_row_missing", header_bmp(5, 6, rows=5), None),
        ("header_only_claiming_4000_rows", header_bmp(4000, 4000, rows=0), None),
    ]
    for name, data, size in cases:
        with tempfile.TemporaryDirectory() as sub:
            with open(os.path.join(sub, "pic.bmp"), "wb") as f:
                f.write(data)
            with open(os.path.join(sub, "pages.ini"), "wb") as f:
                f.write(b"[P1]\nB1=L,pic.bmp\n")
            v = view_of(sub, 1)
            if not v:
                continue
            p = v["pictures"][0]
            if size:
                t.check(f"bitmap {name}", (p["visible"], p["width"], p["height"], v["error"]), (True, *size, None))
            else:
                t.check(f"bitmap {name}", (p["visible"], v["error"]),
                        (False, 'The picture file "pic.bmp" is not a valid bitmap'))

    # Too large to decode (4097 x 4096 take just over 64 MB): said so, with
    # its size. The file holds every row, as a hole that takes no disk.
    with tempfile.TemporaryDirectory() as sub:
        with open(os.path.join(sub, "pic.bmp"), "wb") as f:
            f.write(header_bmp(4097, 4096, rows=0))
            f.truncate(54 + 12292 * 4096)
        with open(os.path.join(sub, "pages.ini"), "wb") as f:
            f.write(b"[P1]\nB1=pic.bmp\n")
        v = view_of(sub, 1)
        if v:
            t.check("too large", v["error"],
                    'The picture file "pic.bmp" is too large: 4097 x 4096 pixels take 64.1 MB, '
                    'and a picture may take at most 64 MB')

    # A folder named like a picture is no picture; it is not an error either.
    with tempfile.TemporaryDirectory() as sub:
        os.mkdir(os.path.join(sub, "pic.bmp"))
        with open(os.path.join(sub, "pages.ini"), "wb") as f:
            f.write(b"[P1]\nB1=pic.bmp\nL1=text\n")
        v = view_of(sub, 1)
        if v:
            t.check("folder picture", (v["pictures"][0]["visible"], v["error"]), (False, None))

    # Usage: a default height without a model font (the real window has its
    # own), malformed options.
    for args in (["--view", "--default-height", "300"], ["--view", "--metrics", "fixed:7"], ["--view", "--metrics", "7,16"],
                 ["--view", "--metrics", "fixed:7,16", "--default-height", "tall"],
                 ["--metrics", "fixed:7,16"], ["--view", "--view", "--metrics", "fixed:7,16"]):
        r = run(TOOL, ["dump", "1", "pages.ini", *args], folder)
        t.check(f"usage {args}: exit", r.returncode, 2)
        t.check(f"usage {args}: no output", r.stdout, b"")
        t.check(f"usage {args}: says why", r.stderr.startswith(b"brvintro-pages: "), True)

t.finish()
