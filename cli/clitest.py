"""Shared helpers of the brvintro-pages tests: running the tool with a private
environment, small bitmaps, and reading PNG files without extra packages."""
import atexit
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

_private = tempfile.mkdtemp(prefix="brvcli-")
atexit.register(shutil.rmtree, _private, True)
ENV = dict(os.environ, XDG_RUNTIME_DIR=_private, XDG_CONFIG_HOME=os.path.join(_private, "config"),
           HOME=_private)
ENV.pop("QT_QPA_PLATFORM", None)  # the tool picks the offscreen platform itself


def run(tool, args, cwd, env=None, **kwargs):
    """`env` holds variables to set besides the private ones."""
    return subprocess.run([tool, *args], cwd=cwd, capture_output=True, timeout=120, env=dict(ENV, **(env or {})),
                          **kwargs)


def bmp(w, h, colour=(0, 0, 255)):
    """A 24-bit bitmap of one colour (h < 0: rows stored top-down)."""
    row = (w * 3 + 3) // 4 * 4
    pixels = (bytes([colour[2], colour[1], colour[0]]) * w + b"\0" * (row - w * 3)) * abs(h)
    dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(pixels), 0, 0, 14 + len(dib)) + dib + pixels


def bmp_of(w, h, pixel):
    """A 24-bit bitmap whose pixel (x, y) is pixel(x, y), y = 0 the bottom row."""
    row = (w * 3 + 3) // 4 * 4
    pixels = b"".join(b"".join(bytes(pixel(x, y)[::-1]) for x in range(w)) + b"\0" * (row - w * 3)
                      for y in range(h))
    dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 0, 0, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(pixels), 0, 0, 14 + len(dib)) + dib + pixels


def drawn_bmp(w, h):
    """A picture that shows: a blue square on a white ground around it."""
    return bmp_of(w, h, lambda x, y: (0, 0, 255) if w // 4 <= x < w - w // 4 and h // 4 <= y < h - h // 4
                  else (255, 255, 255))


def paletted_bmp(w, h, palette, index):
    """An 8-bit bitmap with palette [(r, g, b)] and pixel (x, y) of colour index(x, y)."""
    row = (w + 3) // 4 * 4
    pixels = b"".join(bytes(index(x, y) for x in range(w)) + b"\0" * (row - w) for y in range(h))
    table = b"".join(bytes([b, g, r, 0]) for r, g, b in palette)
    dib = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 8, 0, len(pixels), 0, 0, len(palette), 0) + table
    return b"BM" + struct.pack("<IHHI", 14 + len(dib) + len(pixels), 0, 0, 14 + len(dib)) + dib + pixels


def read_png(path):
    """(width, height, rows) with rows a list of lists of (r, g, b) tuples."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", "not a PNG"
    pos, idat, header = 8, b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", chunk)
        elif kind == b"IDAT":
            idat += chunk
        pos += 12 + length
    w, h, depth, colour_type, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour_type in (2, 6), f"PNG kind {header}"
    bpp = 3 if colour_type == 2 else 4
    raw = zlib.decompress(idat)
    stride = w * bpp
    rows, prev = [], bytearray(stride)
    for y in range(h):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - bpp] if i >= bpp else 0
            b = prev[i]
            c = prev[i - bpp] if i >= bpp else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


class Checks:
    def __init__(self):
        self.failures = []

    def check(self, what, got, expected):
        if got != expected:
            self.failures.append(f"{what}: got {got!r}, expected {expected!r}")

    def fail(self, what):
        self.failures.append(what)

    def finish(self):
        for failure in self.failures:
            print("FAIL:", failure)
        print(f"{len(self.failures)} failure(s)")
        raise SystemExit(1 if self.failures else 0)
