#!/usr/bin/env python3
"""Writes the application icon at each size of the icon theme, from icons/icon.png:

    theme_icons.py --png icons/icon.png --out-dir DIR

gives DIR/16.png, DIR/24.png, ... DIR/512.png, which the install puts in the hicolor theme. A
size that is the picture's own is its file as it is; the others are scaled down from its pixels
by area (each pixel the mean of the source pixels it covers, colours weighted by their alpha),
so a small panel draws an icon made for its size instead of scaling 512 pixels at every draw.
The PNG files are written as tools/make_icons.py writes the checked-in ones. A fully
transparent pixel is four zero bytes.
"""

import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from gen_context import decode_png  # noqa: E402
from make_icons import png  # noqa: E402

SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def area_weights(source, size):
    """For each of `size` output positions, [(source position, weight)] summing to 1."""
    scale = source / size
    out = []
    for i in range(size):
        start, end = i * scale, (i + 1) * scale
        taps = []
        j = int(start)
        while j < end and j < source:
            covered = min(end, j + 1) - max(start, j)
            if covered > 0:
                taps.append((j, covered / scale))
            j += 1
        out.append(taps)
    return out


def scale_down(width, height, rgba, size):
    """The picture at size x size, RGBA rows top down."""
    # Alpha-weighted colours, so transparent pixels lend no colour to the edge.
    pre = [0.0] * (width * height * 4)
    for i in range(width * height):
        a = rgba[i * 4 + 3]
        pre[i * 4] = rgba[i * 4] * a
        pre[i * 4 + 1] = rgba[i * 4 + 1] * a
        pre[i * 4 + 2] = rgba[i * 4 + 2] * a
        pre[i * 4 + 3] = a
    columns = area_weights(width, size)
    rows = area_weights(height, size)
    across = [0.0] * (height * size * 4)  # each source row, narrowed
    for y in range(height):
        for x, taps in enumerate(columns):
            for c in range(4):
                across[(y * size + x) * 4 + c] = sum(
                    pre[(y * width + j) * 4 + c] * w for j, w in taps)
    out = bytearray(size * size * 4)
    for y, taps in enumerate(rows):
        for x in range(size):
            r, g, b, a = (sum(across[(j * size + x) * 4 + c] * w for j, w in taps)
                          for c in range(4))
            alpha = round(a)
            if alpha == 0:
                continue  # fully transparent: four zero bytes
            i = (y * size + x) * 4
            out[i:i + 4] = bytes((min(255, round(r / a)), min(255, round(g / a)),
                                  min(255, round(b / a)), alpha))
    return bytes(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--png", required=True)
    parser.add_argument("--out-dir", required=True)
    args = parser.parse_args()
    with open(args.png, "rb") as f:
        source = f.read()
    width, height, rgba = decode_png(source)
    if width != height or width < max(SIZES):
        sys.exit("theme_icons: the icon must be square and at least %d pixels" % max(SIZES))
    os.makedirs(args.out_dir, exist_ok=True)
    for size in SIZES:
        data = source if size == width else png(size, scale_down(width, height, rgba, size))
        with open(os.path.join(args.out_dir, "%d.png" % size), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
