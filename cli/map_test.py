#!/usr/bin/env python3
"""brvintro-pages map: the sample pages and a page file with awkward titles
as DOT graphs, read back with a small DOT reader: balanced braces, quoted
strings that decode to the page file's texts, nodes and edges by kind, pages
without a section drawn apart. Usage: map_test.py PATH-TO-brvintro-pages"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from clitest import Checks, run  # noqa: E402

TOOL = os.path.abspath(sys.argv[1])
SAMPLES = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "samples")
t = Checks()

TOKEN = re.compile(r'\s+|//[^\n]*|"((?:[^"\\]|\\.)*)"|(->)|([A-Za-z_][A-Za-z0-9_]*|-?[0-9.]+)|([{}\[\];=,])',
                   re.S)


def tokens(text):
    pos = 0
    while pos < len(text):
        m = TOKEN.match(text, pos)
        if not m:
            raise ValueError(f"bad DOT at {pos}: {text[pos:pos + 20]!r}")
        pos = m.end()
        if m.group(1) is not None:
            # In a DOT string only \" is an escape; we also write \\ for a
            # backslash and \n for a line break in labels.
            yield ("str", re.sub(r'\\(.)', lambda e: {"n": "\n"}.get(e.group(1), e.group(1)), m.group(1)))
        elif m.group(2) or m.group(4):
            yield ("op", m.group(0))
        elif m.group(3):
            yield ("id", m.group(3))


def parse(text):
    """(nodes, edges): nodes {id: attrs}, edges [(from, to, attrs)]."""
    toks = list(tokens(text))
    depth = 0
    for kind, value in toks:
        depth += (value == "{") - (value == "}") if kind == "op" else 0
        if depth < 0:
            raise ValueError("unbalanced braces")
    if depth != 0:
        raise ValueError("unbalanced braces")
    if toks[:3] != [("id", "digraph"), ("id", "pages"), ("op", "{")] or toks[-1] != ("op", "}"):
        raise ValueError("not a digraph")
    nodes, edges, i = {}, [], 3
    body = toks[3:-1]

    def attrs(j):
        out = {}
        if j < len(body) and body[j] == ("op", "["):
            j += 1
            while body[j] != ("op", "]"):
                key, eq, val = body[j], body[j + 1], body[j + 2]
                assert eq == ("op", "="), f"attribute at {key}"
                out[key[1]] = val[1]
                j += 3
                if body[j] == ("op", ","):
                    j += 1
            j += 1
        return out, j

    i = 0
    while i < len(body):
        first = body[i]
        if first[0] == "id" and first[1] in ("node", "edge", "graph"):
            _, i = attrs(i + 1)
        elif len(body) > i + 2 and body[i + 1] == ("op", "->"):
            a, j = attrs(i + 3)
            edges.append((first[1], body[i + 2][1], a))
            i = j
        else:
            a, i = attrs(i + 1)
            nodes[first[1]] = a
        if i < len(body) and body[i] == ("op", ";"):
            i += 1
    return nodes, edges


DOT = shutil.which("dot")


def dot_reads(what, text):
    """Graphviz itself reads the graph: proof that it is valid DOT."""
    if DOT is None:
        t.fail(f"{what}: Graphviz's dot is not installed (scripts/setup installs graphviz)")
        return
    d = subprocess.run([DOT, "-Tsvg"], input=text, capture_output=True, timeout=60)
    t.check(f"{what}: dot reads it", (d.returncode, d.stderr), (0, b""))
    t.check(f"{what}: dot draws it", d.stdout.lstrip().startswith(b"<?xml"), True)


r = run(TOOL, ["map"], SAMPLES)
t.check("samples exit", (r.returncode, r.stderr), (0, b""))
dot_reads("samples", r.stdout)
try:
    nodes, edges = parse(r.stdout.decode())
except (ValueError, AssertionError, IndexError) as e:
    t.fail(f"samples: {e}")
    nodes, edges = {}, []
t.check("sample nodes", sorted(nodes), [f"P{n}" for n in range(1, 8)])
t.check("sample node 5", nodes.get("P5", {}).get("label"), "5\nTips & Tricks")
kinds = {}
for a, b, attr in edges:
    kinds.setdefault(attr.get("style"), set()).add((a, b))
t.check("next edges", kinds.get("solid"), {(f"P{n}", f"P{n + 1}") for n in range(1, 7)})
t.check("back edges", kinds.get("dashed"), {(f"P{n + 1}", f"P{n}") for n in range(1, 7)})
t.check("link edges", kinds.get("dotted"),
        {("P1", "P2"), ("P2", "P3"), ("P2", "P4"), ("P2", "P5"), ("P2", "P6"), ("P2", "P7"), ("P3", "P2"),
         ("P4", "P2"), ("P5", "P2"), ("P6", "P2"), ("P7", "P1"), ("P7", "P2")})
t.check("link label", [e[2].get("label") for e in edges if e[:2] == ("P7", "P1")], ["Start the tour again"])

with tempfile.TemporaryDirectory() as folder:
    with open(os.path.join(folder, "p.ini"), "wb") as f:
        f.write(b'[P1]\nTitle=Say "hi" \\ then \\n bye {x}; a->b\nNext=-1\nL1=@-3,Gr\xfc\xdfe "quoted"\n'
                b"L2=@4,\nL3=@0,No link\n[P2]\nTitle=&Alone && co&\nNext=0\n")
    r = run(TOOL, ["map", "p.ini"], folder)
    t.check("awkward exit", r.returncode, 0)
    dot_reads("awkward", r.stdout)
    try:
        nodes, edges = parse(r.stdout.decode("utf-8"))
    except (ValueError, AssertionError, IndexError) as e:
        t.fail(f"awkward: {e}")
        nodes, edges = {}, []
    t.check("awkward title", nodes.get("P1", {}).get("label"), '1\nSay "hi" \\ then \\n bye {x}; a->b')
    t.check("title as shown, ampersands taken out", nodes.get("P2", {}).get("label"), "2\nAlone & co")
    # Next -1 is disabled: no edge. An empty link line is hidden: no edge.
    # Link 0 is no link. Page 2 has a section but nothing leads there; it
    # is shown all the same; Back from 2 leads to 1.
    t.check("awkward edges", edges,
            [("P1", "P-3", {"style": "dotted", "label": 'Gr\u00fc\u00dfe "quoted"'}),
             ("P2", "P1", {"style": "dashed", "label": "Back"})])
    t.check("missing page drawn apart", nodes.get("P-3"),
            {"label": "-3\n(no section)", "style": "dashed", "color": "red", "fontcolor": "red"})
    t.check("nodes", sorted(nodes), ["P-3", "P1", "P2"])

    # A page without a title is labelled by its number alone.
    with open(os.path.join(folder, "untitled.ini"), "w") as f:
        f.write("[P1]\nNext=0\nL1=Text only\n")
    r = run(TOOL, ["map", "untitled.ini"], folder)
    nodes, _ = parse(r.stdout.decode())
    t.check("untitled label", nodes.get("P1", {}).get("label"), "1")

    for args, code in ((["map", "a", "b"], 2), (["map", "missing.ini"], 1)):
        r = run(TOOL, args, folder)
        t.check(f"{args}: exit", (r.returncode, r.stdout), (code, b""))
t.finish()
