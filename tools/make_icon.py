#!/usr/bin/env python3
"""Draws Mirelda's application icon as PNG files, one per size, with the standard library only.

    tools/make_icon.py OUTDIR [SIZE ...]     (default sizes: 16 24 32 48 64 128 256 512)

writes OUTDIR/<size>x<size>/apps/mirelda.png, the layout of the hicolor icon theme. The icon is a
blue rounded square holding a white card with three rows: a ticked box, a ticked box and an empty
one, each followed by a line of "text". Every shape is a signed distance, so each size is drawn
sharp (about one pixel of anti-aliasing) rather than scaled from a larger picture.
"""

import math
import os
import struct
import sys
import zlib

DEFAULT_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def rounded_rect(px, py, x0, y0, x1, y1, r):
    """Signed distance from (px, py) to a rounded rectangle (negative inside)."""
    cx, cy = (x0 + x1) / 2, (y0 + y1) / 2
    hx, hy = (x1 - x0) / 2 - r, (y1 - y0) / 2 - r
    qx, qy = abs(px - cx) - hx, abs(py - cy) - hy
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - r


def segment(px, py, ax, ay, bx, by, half_width):
    """Signed distance to a line segment with round caps, half_width thick on each side."""
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(px - ax - t * dx, py - ay - t * dy) - half_width


def coverage(distance, pixel):
    """How much of a pixel a shape covers, from its distance in icon units."""
    return max(0.0, min(1.0, 0.5 - distance / pixel))


def over(dst, color, alpha):
    """Source-over of a straight colour with coverage alpha onto a premultiplied-free RGBA pixel."""
    r, g, b, a = dst
    out_a = alpha + a * (1 - alpha)
    if out_a <= 0:
        return (0.0, 0.0, 0.0, 0.0)
    mix = lambda c, d: (c * alpha + d * a * (1 - alpha)) / out_a
    return (mix(color[0], r), mix(color[1], g), mix(color[2], b), out_a)


# The design, in units of a 1 x 1 icon.
BACKGROUND_TOP = (0.31, 0.56, 0.93)
BACKGROUND_BOTTOM = (0.13, 0.34, 0.74)
CARD = (1.0, 1.0, 1.0)
INK = (0.55, 0.60, 0.68)
TICK = (0.20, 0.66, 0.33)
ROWS = (0.33, 0.53, 0.73)  # vertical centres of the three rows
TICKED = (True, True, False)


def pixel_color(u, v, pixel):
    color = (0.0, 0.0, 0.0, 0.0)
    # The rounded square, with a vertical gradient.
    a = coverage(rounded_rect(u, v, 0.06, 0.06, 0.94, 0.94, 0.18), pixel)
    if a > 0:
        t = (v - 0.06) / 0.88
        shade = tuple(top + (bottom - top) * t for top, bottom in zip(BACKGROUND_TOP, BACKGROUND_BOTTOM))
        color = over(color, shade, a)
    # The card.
    a = coverage(rounded_rect(u, v, 0.20, 0.17, 0.80, 0.85, 0.06), pixel)
    if a > 0:
        color = over(color, CARD, a)
    # Lines never get thinner than about a pixel, so the small sizes keep their rows.
    thin = max(0.022, pixel * 0.6)
    for centre, ticked in zip(ROWS, TICKED):
        box = rounded_rect(u, v, 0.27, centre - 0.06, 0.39, centre + 0.06, 0.025)
        ring = abs(box) - thin / 2.2
        a = coverage(ring, pixel)
        if a > 0:
            color = over(color, INK, a)
        if ticked:
            tick = min(segment(u, v, 0.295, centre, 0.33, centre + 0.04, thin * 1.1),
                       segment(u, v, 0.33, centre + 0.04, 0.40, centre - 0.06, thin * 1.1))
            a = coverage(tick, pixel)
            if a > 0:
                color = over(color, TICK, a)
        line_end = 0.70 if ticked else 0.62
        a = coverage(segment(u, v, 0.46, centre, line_end, centre, thin * 0.9), pixel)
        if a > 0:
            color = over(color, INK, a)
    return color


def render(size):
    pixel = 1.0 / size
    rows = []
    for y in range(size):
        row = bytearray([0])  # PNG filter: none
        for x in range(size):
            r, g, b, a = pixel_color((x + 0.5) * pixel, (y + 0.5) * pixel, pixel)
            row += bytes(int(round(max(0.0, min(1.0, c)) * 255)) for c in (r, g, b, a))
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, data):
    def chunk(kind, payload):
        body = kind + payload
        return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(data, 9)) + chunk(b"IEND", b"")


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    out = argv[1]
    try:
        sizes = [int(s) for s in argv[2:]] or list(DEFAULT_SIZES)
    except ValueError:
        print("sizes must be whole numbers", file=sys.stderr)
        return 2
    if any(s < 8 or s > 1024 for s in sizes):
        print("sizes must be between 8 and 1024", file=sys.stderr)
        return 2
    for size in sizes:
        folder = os.path.join(out, f"{size}x{size}", "apps")
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, "mirelda.png")
        with open(path + ".tmp", "wb") as f:
            f.write(png(size, render(size)))
        os.replace(path + ".tmp", path)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
