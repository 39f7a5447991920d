#!/usr/bin/env python3
"""Draws the application icon and writes it as icons/icon.png, icons/icon.icns and icons/icon.ico.

The picture: a square with rounded, fully transparent corners, filled with a dark blue-violet
gradient, carrying a white "V". Pure Python (zlib and struct only), so the checked-in icons can
be redrawn on any machine:

    tools/make_icons.py [output-folder]     # default: icons/ beside this script's folder

Every size is drawn directly at its own resolution (4x4 supersampling per pixel) rather than
scaled down from the largest one. A fully transparent pixel is written as four zero bytes.
"""

import math
import os
import struct
import sys
import zlib

SUPERSAMPLE = 4
CORNER_RADIUS = 0.2  # of the side
TOP_COLOUR = (0x2B, 0x2F, 0x8F)
BOTTOM_COLOUR = (0x12, 0x13, 0x3A)
MARK_COLOUR = (0xFF, 0xFF, 0xFF)


def inside_rounded_square(x, y):
    """(x, y) in [0, 1]^2: inside the square whose corners are rounded."""
    r = CORNER_RADIUS
    cx = min(max(x, r), 1.0 - r)
    cy = min(max(y, r), 1.0 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def distance_to_segment(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = min(max(t, 0.0), 1.0)
    return math.hypot(px - (ax + t * dx), py - (ay + t * dy))


def inside_mark(x, y):
    """The "V": two strokes meeting at the bottom."""
    stroke = 0.075
    left = distance_to_segment(x, y, 0.27, 0.28, 0.5, 0.74)
    right = distance_to_segment(x, y, 0.73, 0.28, 0.5, 0.74)
    return min(left, right) <= stroke


def draw(size):
    """Returns the RGBA bytes of the icon at size x size pixels, rows top down."""
    out = bytearray(size * size * 4)
    samples = SUPERSAMPLE * SUPERSAMPLE
    for row in range(size):
        for col in range(size):
            covered = 0
            marked = 0
            for sy in range(SUPERSAMPLE):
                y = (row + (sy + 0.5) / SUPERSAMPLE) / size
                for sx in range(SUPERSAMPLE):
                    x = (col + (sx + 0.5) / SUPERSAMPLE) / size
                    if inside_rounded_square(x, y):
                        covered += 1
                        if inside_mark(x, y):
                            marked += 1
            if covered == 0:
                continue  # fully transparent: four zero bytes
            t = (row + 0.5) / size
            base = [TOP_COLOUR[i] + (BOTTOM_COLOUR[i] - TOP_COLOUR[i]) * t for i in range(3)]
            m = marked / covered
            colour = [round(base[i] + (MARK_COLOUR[i] - base[i]) * m) for i in range(3)]
            alpha = round(255 * covered / samples)
            i = (row * size + col) * 4
            out[i:i + 4] = bytes((colour[0], colour[1], colour[2], alpha))
    return bytes(out)


def png(size, rgba):
    """A PNG file: 8-bit RGBA, no interlace, filter type 0 on every row."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    stride = size * 4
    raw = b"".join(b"\x00" + rgba[r * stride:(r + 1) * stride] for r in range(size))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def icns(pngs):
    """An Apple icon file holding PNG entries (ic07 128px, ic08 256px, ic09 512px)."""
    kinds = {128: b"ic07", 256: b"ic08", 512: b"ic09"}
    body = b"".join(kinds[s] + struct.pack(">I", 8 + len(data)) + data
                    for s, data in sorted(pngs.items()) if s in kinds)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


def ico(pngs):
    """A Windows icon file whose images are PNG streams (16, 32, 48 and 256 px)."""
    sizes = [s for s in (16, 32, 48, 256) if s in pngs]
    header = struct.pack("<HHH", 0, 1, len(sizes))
    offset = 6 + 16 * len(sizes)
    directory = b""
    images = b""
    for s in sizes:
        data = pngs[s]
        side = 0 if s == 256 else s  # 0 stands for 256
        directory += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        images += data
        offset += len(data)
    return header + directory + images


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "icons")
    os.makedirs(folder, exist_ok=True)
    pngs = {s: png(s, draw(s)) for s in (16, 32, 48, 128, 256, 512)}
    with open(os.path.join(folder, "icon.png"), "wb") as f:
        f.write(pngs[512])
    with open(os.path.join(folder, "icon.icns"), "wb") as f:
        f.write(icns(pngs))
    with open(os.path.join(folder, "icon.ico"), "wb") as f:
        f.write(ico(pngs))


if __name__ == "__main__":
    main()
