#!/usr/bin/env python3
"""Writes the fuzz seed corpora under fuzz/corpus/: a few small real files per
target. Run it again after changing it; the output is the same every time."""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

PAGES = (
    "; Intro pages\r\n"
    "[P1]\r\n"
    "Title=Getting started\r\n"
    "L1=C,Welcome to &Brivant\r\n"
    "L2=\r\n"
    "B2=a.bmp\r\n"
    "L3=@4,Next part\r\n"
    "B3=L,zero.bmp\r\n"
    "L4=r,\tTabbed\tline with words that wrap over the width of the window and further\r\n"
    "B4=R,big.bmp\r\n"
    "L5='@-2,C,_'\r\n"
    "B5=odd.bmp\r\n"
    "[p2]\r\n"
    "tItLe=   Second   \r\n"
    "Next=$10\r\n"
    "Back=-1\r\n"
    "L10=\"quoted\"\r\n"
    "B10=bad.bmp\r\n"
    "[P0]\r\nNext=0\r\nBack=+4\r\n"
    "[P-1]\r\nNext=2147483648\r\nL1=@$7FFFFFFF,x\r\n"
)

SETTINGS = [
    ("settings-crlf-bom.ini", b"\xef\xbb\xbf; host settings\r\n[Other]\r\nKey=1\r\n[bRiVaNt]\r\nDontShowIntro = \"1\" \r\nOther=x"),
    ("settings-lf.ini", b"[Brivant]\nDontShowIntro=0\n[S]\nK=v\n"),
    ("settings-no-section.ini", b"DontShowIntro=1\n[A]\nDontShowIntro=2"),
    ("settings-cr.ini", b"[Brivant]\rDontShowIntro\r[P1]\rTitle='t'\r"),
]


def bmp(width, height, bits, pixels, palette=b"", compression=0):
    """A BITMAPINFOHEADER bitmap; pixels are the rows as stored."""
    colors = len(palette) // 4
    offset = 14 + 40 + len(palette)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, compression, len(pixels),
                       2835, 2835, colors, 0)
    head = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def rows(width, height, bits, value):
    stride = ((width * bits + 31) // 32) * 4
    out = b""
    for y in range(height):
        row = bytes(value(x, y) & 0xFF for x in range(stride))
        out += row
    return out


def gray_palette(n):
    return b"".join(bytes((i * 255 // max(n - 1, 1),) * 3 + (0,)) for i in range(n))


def bitmaps():
    w, h = 5, 3
    yield "mono-1bit.bmp", bmp(w, h, 1, rows(w, h, 1, lambda x, y: 0xA5 ^ y), gray_palette(2))
    yield "gray-4bit.bmp", bmp(w, h, 4, rows(w, h, 4, lambda x, y: (x * 16 + y) & 0xFF), gray_palette(16))
    yield "gray-8bit.bmp", bmp(w, h, 8, rows(w, h, 8, lambda x, y: x * 40 + y), gray_palette(256))
    yield "color-24bit.bmp", bmp(w, h, 24, rows(w, h, 24, lambda x, y: (x * 17 + y * 51) & 0xFF))
    yield "color-32bit.bmp", bmp(w, h, 32, rows(w, h, 32, lambda x, y: (x * 13 + y) & 0xFF))
    yield "top-down-24bit.bmp", bmp(w, -h, 24, rows(w, h, 24, lambda x, y: x))
    # RLE8: a run, a literal, a delta, end of line, end of bitmap.
    rle8 = bytes([3, 1, 0, 3, 2, 3, 4, 0, 0, 0, 2, 1, 0, 2, 5, 0, 0, 0, 1])
    yield "rle8.bmp", bmp(w, h, 8, rle8, gray_palette(256), compression=1)
    # RLE4: a run of two colours, a literal of four nibbles, end of bitmap.
    rle4 = bytes([5, 0x12, 0, 0, 4, 0x34, 0x56, 0, 0, 1])
    yield "rle4.bmp", bmp(w, h, 4, rle4, gray_palette(16), compression=2)
    # Old OS/2 header (12 bytes) with a 3-byte palette.
    core = struct.pack("<IHHHH", 12, 2, 2, 1, 8)
    pal = b"".join(bytes((i, i, i)) for i in range(256))
    px = rows(2, 2, 8, lambda x, y: x + y)
    yield "os2-8bit.bmp", struct.pack("<2sIHHI", b"BM", 14 + 12 + len(pal) + len(px), 0, 0, 14 + 12 + len(pal)) + core + pal + px
    yield "empty.bmp", b""


def write(folder, name, data):
    path = os.path.join(HERE, "corpus", folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "wb") as f:
        f.write(data)


def main():
    page = PAGES.encode("cp1252")
    for target in ("page", "layout"):
        write(target, "pages-crlf.ini", page)
        write(target, "pages-lf.ini", page.replace(b"\r\n", b"\n"))
        write(target, "pages-utf8-bom.ini", "\ufeff[P1]\nTitle=Grüße\nL1=C,Ünïcödé &&  text\n".encode())
        write(target, "pages-cp1252.ini", "[P1]\nTitle=Gr\xfc\xdfe\nL1=caf\xe9\n".encode("latin-1"))
        # Saved as "Unicode" on Windows: UTF-16 with its byte order mark.
        write(target, "pages-utf16le.ini", PAGES.encode("utf-16"))
        write(target, "pages-utf16be.ini", b"\xfe\xff" + "[ P1 ]\r\nL1=\xe9,Hi\r\n".encode("utf-16-be"))
    for name, data in SETTINGS:
        write("profile", name, data)
    write("profile", "pages.ini", page)
    write("profile", "settings-utf16.ini", "[Brivant]\r\nDontShowIntro=0\r\n".encode("utf-16"))
    for name, data in bitmaps():
        write("picture", name, data)
    # A compressed stream is no bitmap, whatever its name.
    write("picture", "not-a-bitmap.bmp", b"\x89PNG\r\n\x1a\n" + zlib.compress(b"x" * 64))


if __name__ == "__main__":
    main()
