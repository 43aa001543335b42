#!/usr/bin/env python3
"""brvintro-pages render and render-all on the sample pages and on small page
files: image sizes, the title gradient, pages that differ, a page that stops
at a broken picture, index.html with its clickable areas, wrong usage.
Usage: render_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import html.parser
import json
import os
import pty
import re
import select
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import ENV, Checks, bmp, read_png, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2])
t = Checks()


def on_terminal(command, cwd):
    """The lines the command writes when its output is a terminal."""
    master, slave = pty.openpty()
    p = subprocess.Popen(command, cwd=cwd, stdout=slave, stderr=subprocess.DEVNULL, env=ENV)
    os.close(slave)
    data, deadline = b"", time.monotonic() + 120
    while time.monotonic() < deadline:
        ready, _, _ = select.select([master], [], [], max(0.0, deadline - time.monotonic()))
        if not ready:
            break
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the terminal's other end closed
            break
        if not chunk:
            break
        data += chunk
    os.close(master)
    try:
        p.wait(timeout=max(1.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
    return data.decode().replace("\r\n", "\n").splitlines()


def view(page, cwd, pagefile="BRVIntro.ini"):
    r = run(TOOL, ["dump", str(page), pagefile, "--view"], cwd)
    return json.loads(r.stdout)["view"] if r.returncode == 0 else None


class Index(html.parser.HTMLParser):
    def __init__(self):
        super().__init__()
        self.sections, self.images, self.areas, self.findings = [], [], {}, {}
        self.title = self.h1 = None
        self._map = self._text = None

    def handle_data(self, data):
        if self._text is not None:
            self._text += data

    def handle_endtag(self, tag):
        if tag in ("title", "h1") and getattr(self, tag) is None:
            setattr(self, tag, self._text)
        elif tag == "li" and self.sections:
            self.findings.setdefault(self.sections[-1], []).append((self._class, self._text))
        if tag in ("title", "h1", "li"):
            self._text = None

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag in ("title", "h1", "li"):
            self._text, self._class = "", a.get("class")
        if tag == "section":
            self.sections.append(a["id"])
        elif tag == "img":
            self.images.append((a["src"], a["usemap"], int(a["width"]), int(a["height"])))
        elif tag == "map":
            self._map = a["name"]
            self.areas[self._map] = []
        elif tag == "area":
            self.areas[self._map].append((a["shape"], tuple(int(c) for c in a["coords"].split(",")), a["href"],
                                          a["alt"]))


# The bands between yellow and red: neither colour is the title's alone.
GRADIENT = {(255, 255 - 17 * k, 0) for k in range(1, 15)}

with tempfile.TemporaryDirectory() as out:
    # One page: the client area, 549 wide and as high as the page makes it.
    images = {}
    for page in (1, 6):
        png = os.path.join(out, f"p{page}.png")
        r = run(TOOL, ["render", str(page), png], SAMPLES)
        t.check(f"render {page}: exit", (r.returncode, r.stderr), (0, b""))
        if r.returncode != 0:
            continue
        images[page] = read_png(png)
        w, h, rows = images[page]
        v = view(page, SAMPLES)
        t.check(f"render {page}: size", (w, h), (549, v["windowHeight"] if v else None))
        # The title's letters, in the band colours, lie between the page number
        # and the title's bottom, and nowhere in the bottom bar.
        title = sum(1 for y in range(11, 58) for px in rows[y] if px in GRADIENT)
        t.check(f"render {page}: gradient letters in the title", title > 500, True)
        bar = sum(1 for y in range(h - 39, h) for px in rows[y] if px in GRADIENT)
        t.check(f"render {page}: no gradient in the bottom bar", bar, 0)
    if 1 in images and 6 in images:
        t.check("pages 1 and 6 differ in height", images[1][1] != images[6][1], True)
        t.check("pages 1 and 6 differ in their titles", images[1][2][11:58] != images[6][2][11:58], True)

    # A broken picture: the page shows as far as it was placed (the same
    # pixels as a page holding only what came before), the error on stderr,
    # exit 1; the image is still written.
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "bad.bmp"), "wb") as f:
            f.write(b"BM broken")
        with open(os.path.join(folder, "good.bmp"), "wb") as f:
            f.write(bmp(40, 30))
        with open(os.path.join(folder, "pages.ini"), "w") as f:
            f.write("[P1]\nTitle=Broken\nNext=7\nBack=0\nL1=C,Hello\nB1=good.bmp\nB2=bad.bmp\nL3=Never shown\n"
                    "[P2]\nTitle=Broken\nNext=7\nBack=0\nL1=C,Hello\nB1=good.bmp\n")
        broken, whole = os.path.join(out, "broken.png"), os.path.join(out, "whole.png")
        r = run(TOOL, ["render", "1", broken, "pages.ini"], folder)
        t.check("broken: exit", r.returncode, 1)
        t.check("broken: stderr", r.stderr.decode(),
                'brvintro-pages: page 1: The picture file "bad.bmp" is not a valid bitmap\n')
        r2 = run(TOOL, ["render", "2", whole, "pages.ini"], folder)
        if os.path.exists(broken) and r2.returncode == 0:
            a, b = read_png(broken), read_png(whole)
            t.check("broken: size", a[:2], b[:2])
            # Below the page number the two pages look the same.
            t.check("broken: as far as placed", a[2][11:] == b[2][11:], True)
            t.check("broken: page numbers differ", a[2][:11] != b[2][:11], True)
        else:
            t.fail("broken: no image written")

        # render-all with a link to a page without a section and a broken page.
        with open(os.path.join(folder, "all.ini"), "w") as f:
            f.write("[P1]\nTitle=Start\nNext=0\nL1=@9,Nowhere\nL2=@3,Broken page\n"
                    "[P3]\nB1=bad.bmp\n[P5]\nTitle=Alone\n")
        folder_out = os.path.join(out, "small")
        r = run(TOOL, ["render-all", folder_out, "all.ini"], folder)
        t.check("render-all broken: exit", r.returncode, 1)
        t.check("render-all broken: stderr", r.stderr.decode(),
                'brvintro-pages: page 3: The picture file "bad.bmp" is not a valid bitmap\n')
        # Pages with a section, pages reachable from 1 and pages they lead to.
        t.check("render-all small: files", sorted(os.listdir(folder_out)),
                sorted(["index.html"] + [f"page-{n}.png" for n in (1, 2, 3, 4, 5, 6, 9)]))
        index = Index()
        with open(os.path.join(folder_out, "index.html"), encoding="utf-8") as f:
            index.feed(f.read())
        t.check("render-all small: titled by the page file", (index.title, index.h1), ("all.ini", "all.ini"))
        # Empty pages 2, 4, 6 and 9 lead on by default to pages that are not
        # rendered (0, 3 ... 10): no area points there.
        targets = sorted({href for areas in index.areas.values() for _, _, href, _ in areas})
        t.check("render-all small: links only to rendered pages", targets,
                sorted(f"#page-{n}" for n in (1, 2, 3, 4, 5, 6, 9)))
        t.check("render-all small: every target rendered", [h for h in targets if h[1:] not in index.sections], [])
        # check's findings beside the page they concern.
        t.check("render-all small: findings of page 1", index.findings.get("page-1"),
                [("warning", "all.ini:4:5: warning: L1 links to page 9, which has no section (an empty page)")])
        t.check("render-all small: findings of page 3", [c for c, _ in index.findings.get("page-3", [])],
                ["warning", "warning", "error"])
        t.check("render-all small: a page without findings", index.findings.get("page-9"), None)
        with open(os.path.join(folder_out, "index.html"), encoding="utf-8") as f:
            text = f.read()
        # The summary: the counts, then a row a page with its findings and
        # where it leads.
        summary = re.search(r'<div id="summary">(.*?)</div>', text, re.S)
        summary = summary.group(1) if summary else ""
        t.check("render-all small: summary counts", re.findall(r"<p>(.*?)</p>", summary),
                ["7 pages, 1 error, 6 warnings, 0 notes, 11 links"])
        rows = [[re.sub(r"<.*?>", "", c) for c in row.split("</td><td>")]
                for row in re.findall(r"<tr><td>(.*?)</td></tr>", summary)]
        t.check("render-all small: summary rows", rows, [
            ["1", "Page 1: Start", "0", "1", "0", "Nowhere 9, Broken page 3"],
            ["2", "Page 2 (no section: an empty page)", "0", "0", "0", "Back 1, Next 3"],
            ["3", "Page 3", "1", "2", "0", "Back 2, Next 4"],
            ["4", "Page 4 (no section: an empty page)", "0", "0", "0", "Back 3, Next 5"],
            ["5", "Page 5: Alone", "0", "3", "0", "Back 4, Next 6"],
            # Pages 7, 8 and 10 are not in the tour: no way leads there.
            ["6", "Page 6 (no section: an empty page)", "0", "0", "0", "Back 5"],
            ["9", "Page 9 (no section: an empty page)", "0", "0", "0", ""]])
        # Each page's findings stand beside its picture, in one row.
        t.check("render-all small: findings beside the picture",
                re.search(r'<div class="page">\n<img src="page-3.png"[^>]*>\n<map[^>]*>\n.*?</map>\n'
                          r'<ul class="findings">', text, re.S) is not None, True)

        # Named by its full path, the page file is still named relative to
        # the tour's folder, and the author's folders appear nowhere.
        r = run(TOOL, ["render-all", folder_out, os.path.join(folder, "all.ini")], folder)
        with open(os.path.join(folder_out, "index.html"), encoding="utf-8") as f:
            text = f.read()
        t.check("render-all by full path: names", (re.search(r"<h1>(.*?)</h1>", text).group(1),
                                                   "all.ini:4:5: warning: L1 links" in text), ("all.ini", True))
        t.check("render-all by full path: no folder named", [p for p in (folder, os.path.realpath(folder), out)
                                                             if p in text], [])
        t.check("render-all not on a terminal: quiet", r.stdout, b"")

        # On a terminal: a line per page as it is written, then the count
        # and where the index is.
        lines = on_terminal([TOOL, "render-all", "tty", "all.ini"], folder)
        t.check("render-all on a terminal", lines,
                [f"tty/page-{n}.png  {title}" for n, title in (
                    (1, "Page 1: Start  (0 errors, 1 warning)"), (2, "Page 2 (no section: an empty page)"),
                    (3, "Page 3  (1 error, 2 warnings)"), (4, "Page 4 (no section: an empty page)"),
                    (5, "Page 5: Alone  (0 errors, 3 warnings)"), (6, "Page 6 (no section: an empty page)"),
                    (9, "Page 9 (no section: an empty page)"))] + ["7 pages written; the index is tty/index.html"])

        # Run again after page 5 left the tour: its old picture goes, files
        # the index did not show stay.
        for name in ("page-77.png", "notes.txt"):
            with open(os.path.join(folder_out, name), "w") as f:
                f.write("mine")
        with open(os.path.join(folder, "all.ini"), "w") as f:
            f.write("[P1]\nTitle=Start\nNext=0\nL1=@9,Nowhere\nL2=@3,Broken page\n[P3]\nB1=bad.bmp\n")
        r = run(TOOL, ["render-all", folder_out, "all.ini"], folder)
        t.check("render-all again: files", sorted(os.listdir(folder_out)),
                sorted(["index.html", "notes.txt", "page-77.png"] + [f"page-{n}.png" for n in (1, 2, 3, 4, 9)]))


# OUT's extension names the format written; a name it cannot write is
# refused before anything is written.
MAGIC = {"png": b"\x89PNG\r\n\x1a\n", "jpg": b"\xff\xd8\xff", "bmp": b"BM", "ppm": b"P6"}
with tempfile.TemporaryDirectory() as out:
    for name, kind in [("p.png", "png"), ("P.PNG", "png"), ("p.jpg", "jpg"), ("p.jpeg", "jpg"), ("p.bmp", "bmp"),
                       ("p.ppm", "ppm"), ("p.txt", None), ("p", None), ("p.png.gz", None)]:
        r = run(TOOL, ["render", "1", os.path.join(out, name)], SAMPLES)
        written = os.path.join(out, name)
        head = open(written, "rb").read(8) if os.path.exists(written) else None
        if kind:
            t.check(f"render to {name}", (r.returncode, r.stderr, head[:len(MAGIC[kind])] if head else None),
                    (0, b"", MAGIC[kind]))
        else:
            t.check(f"render to {name}: refused", (r.returncode, head, b"names no image format" in r.stderr),
                    (2, None, True))

# "Don't Show This" is drawn as --ticked says, never as the user's own
# settings file has it; rendering writes no setting.
with tempfile.TemporaryDirectory() as out:
    config = os.path.join(out, "config")
    os.mkdir(config)
    settings = os.path.join(config, "Brivant.ini")
    shots = {}
    for what, stored, extra in [("plain", None, []), ("stored ticked", "1", []), ("--ticked", None, ["--ticked"]),
                                ("--ticked, stored clear", "0", ["--ticked"])]:
        if stored is None:
            if os.path.exists(settings):
                os.remove(settings)
        else:
            with open(settings, "w") as f:
                f.write(f"[Brivant]\nDontShowIntro={stored}\n")
        png = os.path.join(out, "p.png")
        r = run(TOOL, ["render", "1", png, *extra], SAMPLES, env={"XDG_CONFIG_HOME": config})
        t.check(f"{what}: exit", (r.returncode, r.stderr), (0, b""))
        t.check(f"{what}: settings untouched", open(settings).read() if os.path.exists(settings) else None,
                None if stored is None else f"[Brivant]\nDontShowIntro={stored}\n")
        shots[what] = read_png(png)[2] if r.returncode == 0 else None
    t.check("a stored tick is not drawn", shots["stored ticked"] == shots["plain"], True)
    t.check("--ticked is drawn", shots["--ticked"] != shots["plain"], True)
    t.check("--ticked whatever is stored", shots["--ticked, stored clear"] == shots["--ticked"], True)
    r = run(TOOL, ["render-all", os.path.join(out, "site"), "--ticked"], SAMPLES, env={"XDG_CONFIG_HOME": config})
    t.check("render-all --ticked page 1", read_png(os.path.join(out, "site", "page-1.png"))[2] == shots["--ticked"]
            if r.returncode == 0 else r.stderr, True)


with tempfile.TemporaryDirectory() as out:
    r = run(TOOL, ["render-all", os.path.join(out, "site")], SAMPLES)
    t.check("render-all: exit", (r.returncode, r.stderr), (0, b""))
    site = os.path.join(out, "site")
    names = sorted(os.listdir(site)) if os.path.isdir(site) else []
    t.check("render-all: files", names, ["index.html"] + [f"page-{n}.png" for n in range(1, 8)])
    index = Index()
    if "index.html" in names:
        with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
            index.feed(f.read())
    t.check("index: sections in order", index.sections, [f"page-{n}" for n in range(1, 8)])
    t.check("index: images in order", [i[0] for i in index.images], [f"page-{n}.png" for n in range(1, 8)])
    for src, usemap, w, h in index.images:
        if os.path.exists(os.path.join(site, src)):
            t.check(f"index: {src} size", (w, h), read_png(os.path.join(site, src))[:2])
    # Every area leads to a page of the index.
    for name, areas in index.areas.items():
        for shape, coords, href, alt in areas:
            t.check(f"{name} {alt}: target", href[1:] in index.sections, True)
    # Page 1: the link line's box as the window lays it out, and Next.
    v = view(1, SAMPLES)
    if v:
        link = next(line for line in v["lines"] if line["link"] == 2)
        h = v["windowHeight"]
        t.check("page 1 areas", index.areas.get("map-1"), [
            ("rect", (link["left"], link["top"], link["left"] + link["width"], link["top"] + link["height"]),
             "#page-2", "Show me the table of contents"),
            ("rect", (383, h - 39 + 2, 383 + 69, h - 39 + 2 + 35), "#page-2", "Next"),
        ])
    # Page 2: five links, Back and Next.
    t.check("page 2 targets", [a[2] for a in index.areas.get("map-2", [])],
            ["#page-3", "#page-4", "#page-5", "#page-6", "#page-7", "#page-1", "#page-3"])
    # The last page: Next is 0, so no Next area.
    t.check("page 7 has no Next", [a[3] for a in index.areas.get("map-7", [])][-1:], ["Back"])

    # Wrong usage.
    for args in (["render"], ["render", "1"], ["render", "1", "a.png", "p.ini", "x"], ["render-all"],
                 ["render-all", "a", "b", "c"]):
        r = run(TOOL, args, out)
        t.check(f"usage {args}: exit", r.returncode, 2)
        t.check(f"usage {args}: usage text", f"usage: brvintro-pages {args[0]} ".encode() in r.stderr, True)
    r = run(TOOL, ["render", "1", os.path.join(out, "x.png"), "missing.ini"], out)
    t.check("missing page file: exit", (r.returncode, os.path.exists(os.path.join(out, "x.png"))), (1, False))

t.finish()
