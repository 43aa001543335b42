#!/usr/bin/env python3
"""brvintro-pages pot and translate: the template of the samples is valid
for gettext's own tools and holds exactly the texts; a German translation
(testdata/de.po) makes a page file that checks clean, shows the translated
texts on every page with links, prefixes and pictures kept, and differs from
the original only in those texts; the encodings and line ends stay; a PO that
does not fit the page file gives warnings in check's format.
Usage: gettext_test.py PATH-TO-brvintro-pages SAMPLES-FOLDER"""
import gettext
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, run  # noqa: E402


def plural(n, word):
    return f"{n} {word}{'' if n == 1 else 's'}"


TOOL = os.path.abspath(sys.argv[1])
SAMPLES = os.path.abspath(sys.argv[2])
GERMAN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "testdata", "de.po")
t = Checks()


def dump(page, pagefile, cwd):
    r = run(TOOL, ["dump", str(page), pagefile], cwd)
    assert r.returncode == 0, r.stderr
    return json.loads(r.stdout)


def texts_of(page):
    """(key, text) of a dumped page that a translator sees: the title and
    every line with something to show."""
    out = [("Title", page["title"])] if page["title"] else []
    return out + [(f"L{line['index']}", line["text"]) for line in page["lines"] if line["text"] not in ("", " ")]


SAMPLE_PAGES = range(1, 8)
with tempfile.TemporaryDirectory() as folder:
    # The template: one entry a text, with its page and key, valid for msgfmt.
    r = run(TOOL, ["pot"], SAMPLES)
    t.check("pot: exit", r.returncode, 0)
    pot = os.path.join(folder, "tour.pot")
    with open(pot, "wb") as f:
        f.write(r.stdout)
    check = subprocess.run(["msgfmt", "--check", "-o", os.devnull, pot], capture_output=True, text=True)
    t.check("pot: msgfmt --check", (check.returncode, [e for e in check.stderr.splitlines() if "error" in e]), (0, []))
    entries = re.findall(r'#: (BRVIntro\.ini:\d+)\nmsgctxt "(P\d+) (\w+)"\nmsgid "((?:[^"\\]|\\.)*)"\nmsgstr ""\n',
                         r.stdout.decode())
    samples = [p for p in SAMPLE_PAGES]
    want = [(f"P{n}", key, text) for n in samples for key, text in texts_of(dump(n, "BRVIntro.ini", SAMPLES))]
    got = [(page, key, text.replace('\\"', '"').replace("\\\\", "\\")) for _, page, key, text in entries]
    t.check("pot: the texts of every page, in order", sorted(got, key=lambda e: (int(e[0][1:]), e[1])),
            sorted(want, key=lambda e: (int(e[0][1:]), e[1])))
    t.check("pot: the entries, all read", r.stdout.decode().count("\nmsgctxt "), len(want))
    with open(os.path.join(SAMPLES, "BRVIntro.ini"), encoding="utf-8") as f:
        sample_lines = f.read().split("\n")
    t.check("pot: each reference is the key's line",
            [e for e in entries if not sample_lines[int(e[0].split(":")[1]) - 1].lower().startswith(e[2].lower() + "=")],
            [])
    t.check("pot: no prefix, picture, Next or Back in it",
            [e for e in got if re.match(r"@-?\d+,|[CLRclr],", e[2]) or e[1] in ("Next", "Back") or e[1][0] == "B"],
            [])
    # msginit and msgmerge take it as it is.
    po = os.path.join(folder, "fr.po")
    init = subprocess.run(["msginit", "--no-translator", "-l", "fr_FR.UTF-8", "-i", pot, "-o", po],
                          capture_output=True, text=True)
    t.check("pot: msginit", init.returncode, 0)
    merge = subprocess.run(["msgmerge", "--quiet", "-o", os.devnull, GERMAN, pot], capture_output=True, text=True)
    t.check("pot: msgmerge", (merge.returncode, merge.stderr), (0, ""))

    # The German translation: the translated file checks clean where the
    # samples' pictures are.
    tour = os.path.join(folder, "tour")
    shutil.copytree(SAMPLES, tour)
    r = run(TOOL, ["translate", GERMAN, "de.ini"], tour)
    t.check("translate: exit and report", (r.returncode, r.stdout.decode()),
            (0, "8 of %d texts translated, written to de.ini\n" % len(want)))
    r = run(TOOL, ["check", "de.ini"], tour)
    t.check("translate: check is clean", (r.returncode, r.stdout.decode()), (0, "0 errors, 0 warnings in 7 pages\n"))
    # Every page as the original, with each text as gettext itself reads the
    # translation (fuzzy and empty entries keep the original).
    mo = os.path.join(folder, "de.mo")
    subprocess.run(["msgfmt", "-o", mo, GERMAN], check=True)
    with open(mo, "rb") as f:
        german = gettext.GNUTranslations(f)
    changed = 0
    for n in SAMPLE_PAGES:
        page, translated = dump(n, "BRVIntro.ini", tour), dump(n, "de.ini", tour)
        del page["file"], translated["file"]
        expected = json.loads(json.dumps(page))
        if expected["title"]:
            expected["title"] = german.pgettext(f"P{n} Title", expected["title"])
        for line in expected["lines"]:
            if line["text"] not in ("", " "):
                line["text"] = german.pgettext(f"P{n} L{line['index']}", line["text"])
        t.check(f"translate: page {n} as the original, its texts in German", translated, expected)
        changed += translated != page
    t.check("translate: pages that changed", changed, 6)
    # Only the translated texts differ: the line before each text (key,
    # quotes, prefixes) and every other line stay byte for byte.
    with open(os.path.join(tour, "BRVIntro.ini"), "rb") as f:
        before = f.read().split(b"\n")
    with open(os.path.join(tour, "de.ini"), "rb") as f:
        after = f.read().split(b"\n")
    t.check("translate: as many lines", len(after), len(before))
    changes = [(a, b) for a, b in zip(before, after) if a != b]
    t.check("translate: lines changed", len(changes), 8)
    german_texts = {v for k, v in german._catalog.items() if k}  # the header's key is ""
    for a, b in changes:
        head = re.match(rb"(Title|L\d+)=(@\d+,)?([CLR],)?", a).group(0)
        t.check(f"translate: {a.decode()!r}: key and prefixes kept, then a German text",
                (b[:len(head)], b[len(head):].decode() in german_texts), (head, True))

# Encodings and line ends: what is not translated stays byte for byte.
PO = 'msgid ""\nmsgstr "Content-Type: text/plain; charset=UTF-8\\n"\n\nmsgctxt "P1 Title"\nmsgid "{old}"\nmsgstr "{new}"\n'
ENCODINGS = [
    # (what, page file bytes, old text, its translation, expected bytes, note)
    ("UTF-8 with CR LF", "[P1]\r\nTitle=Gr\u00fc\u00dfe\r\nNext=0\r\n".encode(), "Gr\u00fc\u00dfe", "Hallo \u00c5",
     "[P1]\r\nTitle=Hallo \u00c5\r\nNext=0\r\n".encode(), False),
    ("Windows-1252 kept", "[P1]\nTitle=Gr\u00fc\u00dfe\nL1=caf\u00e9\nNext=0\n".encode("cp1252"), "Gr\u00fc\u00dfe",
     "K\u00fcche \u20ac5", "[P1]\nTitle=K\u00fcche \u20ac5\nL1=caf\u00e9\nNext=0\n".encode("cp1252"), False),
    ("Windows-1252 to UTF-8", "[P1]\nTitle=Gr\u00fc\u00dfe\nL1=caf\u00e9\nNext=0\n".encode("cp1252"),
     "Gr\u00fc\u00dfe", "\u03a9 \u2192 \u4e2d", "[P1]\nTitle=\u03a9 \u2192 \u4e2d\nL1=caf\u00e9\nNext=0\n".encode(), True),
    ("UTF-16 little-endian", "[P1]\r\nTitle=Hi\r\nNext=0\r\n".encode("utf-16"), "Hi", "Gr\u00fc\u00df dich",
     "[P1]\r\nTitle=Gr\u00fc\u00df dich\r\nNext=0\r\n".encode("utf-16"), False),
    ("UTF-16 big-endian", b"\xfe\xff" + "[P1]\nTitle=Hi\nNext=0\n".encode("utf-16-be"), "Hi", "Servus",
     b"\xfe\xff" + "[P1]\nTitle=Servus\nNext=0\n".encode("utf-16-be"), False),
    ("quotes and blanks kept", b"[P1]\n  Title = ' Hi '  \nNext=0\n", "Hi", "Moin", b"[P1]\n  Title = ' Moin '  \nNext=0\n",
     False),
]
for what, data, old, new, expected, note in ENCODINGS:
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "p.ini"), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, "t.po"), "w", encoding="utf-8") as f:
            f.write(PO.format(old=old, new=new))
        r = run(TOOL, ["translate", "t.po", "out.ini", "p.ini"], folder)
        with open(os.path.join(folder, "out.ini"), "rb") as f:
            t.check(f"{what}: bytes", f.read(), expected)
        t.check(f"{what}: said", r.stdout.decode().splitlines(),
                (["out.ini: note: the translation has characters that Windows-1252, the page file's encoding, lacks, "
                  "so out.ini is written in UTF-8"] if note else []) +
                [f"1 of {plural(2 if b'L1=' in data else 1, 'text')} translated, written to out.ini"])

# A PO that does not fit the page file: (what, PO entries, expected lines).
PAGE = "[P1]\nTitle=Hello\nNext=0\nL1=@2,C,Go on\nL2=Plain\nB2=pic.bmp\n[P2]\nNext=0\nL1=Two\n"
HEAD = 'msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'  # 4 lines
MISMATCHES = [
    ("an unknown context", 'msgctxt "P9 L1"\nmsgid "Nine"\nmsgstr "Neun"\n',
     ['t.po:5:1: warning: no text of the page file has the context "P9 L1"; the entry is left out']),
    ("a text that changed", 'msgctxt "P1 Title"\nmsgid "Hallo"\nmsgstr "Salut"\n',
     ['t.po:5:1: warning: the entry for "P1 Title" translates "Hallo", but that text is "Hello" now; it keeps its own '
      'text until the translation is brought up to date']),
    ("no context", 'msgid "Hello"\nmsgstr "Salut"\n',
     ['t.po:5:1: warning: the entry "Hello" has no msgctxt; every text of the page file has one ("P3 L2": page and '
      'key), so it is left out']),
    ("a plural entry", 'msgctxt "P2 L1"\nmsgid "Two"\nmsgid_plural "Twos"\nmsgstr[0] "Zwei"\nmsgstr[1] "Zweien"\n',
     ['t.po:5:1: warning: a plural entry: page texts have no plural forms, so it is left out']),
    ("a context given twice", 'msgctxt "P2 L1"\nmsgid "Two"\nmsgstr "Zwei"\n\nmsgctxt "P2 L1"\nmsgid "Two"\n'
     'msgstr "Deux"\n',
     ['t.po:9:1: warning: the context "P2 L1" was given on line 5 already; this entry is left out']),
    ("an unknown escape", 'msgctxt "P2 L1"\nmsgid "Two"\nmsgstr "Zw\\ei"\n',
     ['t.po:7:11: warning: unknown escape "\\e"; the string is left out']),
    ("no closing quote", 'msgctxt "P2 L1"\nmsgid "Two"\nmsgstr "Zwei\n',
     ['t.po:7:8: warning: the string has no closing quote; it is left out']),
    ("no PO keyword", 'msgctxt "P2 L1"\nmsgid "Two"\nmsgtxt "Zwei"\n',
     ['t.po:5:1: warning: the entry has no msgstr; it is left out',
      't.po:7:1: warning: "msgtxt" is no PO keyword; the line is left out']),
    ("a translation that reads as a prefix", 'msgctxt "P1 L2"\nmsgid "Plain"\nmsgstr "R,Schlicht"\n',
     ['p.ini:5:4: warning: the translation of "P1 L2", "R,Schlicht", is not read back as written (a prefix such as '
      '"C," or "@2," at its start, blanks at its ends, or a text too long for the reader): the page would read "Schlicht", so the text keeps its own']),
    ("a translation with blanks at its end", 'msgctxt "P1 Title"\nmsgid "Hello"\nmsgstr "Salut  "\n',
     ['p.ini:2:7: warning: the translation of "P1 Title", "Salut  ", is not read back as written (a prefix such as '
      '"C," or "@2," at its start, blanks at its ends, or a text too long for the reader): the page would read "Salut", so the text keeps its own']),
    ("a line end in a translation", 'msgctxt "P2 L1"\nmsgid "Two"\nmsgstr "Zw\\nei"\n',
     ['t.po:5:1: warning: the translation of "P2 L1" has a line end, and a page text is one line; the text keeps its '
      'own']),
    ("a charset other than UTF-8", None,
     ['t.po:1:1: warning: the header says charset=ISO-8859-1; only UTF-8 is read, so the texts are read as UTF-8. Save '
      'the translation in UTF-8']),
    ("fuzzy, obsolete and empty entries: silent", '#, fuzzy\nmsgctxt "P2 L1"\nmsgid "Two"\nmsgstr "Zwei"\n\n'
     '#~ msgctxt "P7 L1"\n#~ msgid "Old"\n#~ msgstr "Alt"\n\nmsgctxt "P1 L2"\nmsgid "Plain"\nmsgstr ""\n', []),
]
# What is written where an entry still applies; the others leave the page file as it was.
WRITTEN = {"a context given twice": PAGE.replace("L1=Two", "L1=Zwei"),
}
with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "p.ini"), "w") as f:
        f.write(PAGE)
    for what, entries, expected in MISMATCHES:
        with open(os.path.join(folder, "t.po"), "w", encoding="utf-8") as f:
            f.write(HEAD + entries if entries else HEAD.replace("UTF-8", "ISO-8859-1"))
        r = run(TOOL, ["translate", "t.po", "out.ini", "p.ini"], folder)
        t.check(f"{what}: exit", r.returncode, 0)
        t.check(f"{what}: warnings", r.stdout.decode().splitlines()[:-1], expected)
        with open(os.path.join(folder, "out.ini")) as f:
            written = f.read()
        t.check(f"{what}: the page file written", written, WRITTEN.get(what, PAGE))

    # Wrong usage and files that are not there.
    for args, code in ((["translate", "t.po"], 2), (["translate", "none.po", "out.ini", "p.ini"], 1),
                       (["translate", "t.po", "out.ini", "none.ini"], 1), (["pot", "a.ini", "b.ini"], 2),
                       (["pot", "none.ini"], 1), (["translate", "t.po", "nodir/out.ini", "p.ini"], 1)):
        r = run(TOOL, args, folder)
        t.check(f"usage {args}: exit", r.returncode, code)

t.finish()
