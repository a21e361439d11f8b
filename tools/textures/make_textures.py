#!/usr/bin/python3
"""Writes the textures the models and the scenes draw with, as PNG files in assets/Textures:

    Flamme.png     the flame: 8 frames (4 across, 2 down, the first at the top left) of a fire
                   licking upwards, looping; black where there is no fire, for additive drawing
    OmbreSol.png   the soft shadow under a placed model: black, its opacity fading outwards
    Parquet.png    the floor of the 3D view: oak boards, two metres square
    Chamotte.png   the fire box's lining: firebricks, one metre square

    tools/textures/make_textures.py            write them
    tools/textures/make_textures.py --check    exit 1 when a committed file differs

Every image is drawn from fixed formulas and a seeded generator, so running it again gives the
same bytes.
"""

import argparse
import math
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))
from generated_files import sync  # noqa: E402
from png_files import png_bytes  # noqa: E402
from seeded_random import XorShift32  # noqa: E402

OUT = REPO / "assets" / "Textures"

FLAME_COLUMNS, FLAME_ROWS = 4, 2
FLAME_W, FLAME_H = 64, 128


def clamp(x, lo=0.0, hi=1.0):
    return lo if x < lo else hi if x > hi else x


def byte(x):
    return int(round(clamp(x) * 255))


def flame_intensity(u, t, phase):
    """How hot the fire is at u (-1..1 across) and t (0 at the base, 1 at the top) in a frame
    at `phase` (radians; a whole turn loops)."""
    sway = (0.5 * math.sin(7 * t - phase) + 0.3 * math.sin(13 * t + 1.3 - 2 * phase) +
            0.2 * math.sin(23 * t + 0.7 + 3 * phase))
    width = 0.62 * (1 - t) ** 0.55 * (0.75 + 0.25 * math.sin(math.pi * min(1.0, t * 1.6)))
    u2 = u - 0.28 * t * sway
    if width <= 0:
        return 0.0
    core = clamp(1 - abs(u2) / width)
    # Tongues: the top breaks into licks that rise with the phase.
    licks = 0.5 + 0.5 * math.sin(9 * u2 + 11 * t - 2 * phase)
    fade = clamp(1 - t) ** 0.7 * (1 - 0.55 * t * (1 - licks))
    base = clamp(t * 14)  # a soft start just above the logs
    return clamp(core ** 0.75 * fade * base * 1.25)


def flame():
    w, h = FLAME_W * FLAME_COLUMNS, FLAME_H * FLAME_ROWS
    rows = [bytearray(w * 4) for _ in range(h)]
    frames = FLAME_COLUMNS * FLAME_ROWS
    for f in range(frames):
        phase = 2 * math.pi * f / frames
        fx, fy = f % FLAME_COLUMNS * FLAME_W, f // FLAME_COLUMNS * FLAME_H
        for y in range(FLAME_H):
            t = (FLAME_H - 1 - y + 0.5) / FLAME_H  # image rows from the top: the base is the last
            row = rows[fy + y]
            for x in range(FLAME_W):
                u = (x + 0.5) / FLAME_W * 2 - 1
                # A tall tongue in the middle and two shorter ones beside it, out of step.
                i = max(flame_intensity(u * 1.3, t, phase),
                        0.85 * flame_intensity((u + 0.5) * 2.0, min(1.0, t * 1.5), phase + 2.1),
                        0.85 * flame_intensity((u - 0.5) * 2.0, min(1.0, t * 1.35), phase + 4.2))
                at = (fx + x) * 4
                row[at:at + 4] = bytes((byte(i * 2.2), byte((i - 0.22) * 1.7), byte((i - 0.72) * 2.6), byte(i * 1.6)))
    return png_bytes(w, h, 4, rows)


def shadow():
    size = 128
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            dx, dy = (x + 0.5) / size * 2 - 1, (y + 0.5) / size * 2 - 1
            r = math.sqrt(dx * dx + dy * dy)
            s = clamp((r - 0.3) / 0.7)
            row += bytes((0, 0, 0, byte((1 - s * s * (3 - 2 * s)) * 0.9)))
        rows.append(row)
    return png_bytes(size, size, 4, rows)


def parquet():
    """Boards 12.5 cm wide and a metre long, joints staggered by row, on 2 m x 2 m."""
    size, boards, length = 256, 16, 128
    bw = size // boards
    rng = XorShift32(0x5A17)
    tone = [[0.85 + 0.15 * rng.unit() for _ in range(3)] for _ in range(boards)]
    rows = []
    for y in range(size):
        row = bytearray()
        for x in range(size):
            b = x // bw
            shift = (b * 37) % length
            seg = ((y + shift) // length) % 3
            edge = x % bw in (0, bw - 1) or (y + shift) % length == 0
            grain = (0.05 * math.sin(1.3 * (x % bw) + 2.5 * math.sin(0.031 * y + 1.7 * b)) +
                     0.015 * math.sin(0.5 * y + b))
            k = tone[b][seg] + grain - (0.22 if edge else 0.0)
            row += bytes((byte(0.80 * k), byte(0.63 * k), byte(0.45 * k)))
        rows.append(row)
    return png_bytes(size, size, 3, rows)


def firebrick():
    """Bricks 25 x 12.5 cm with 1 cm joints, every other course offset by half a brick."""
    size, bw, bh = 256, 64, 32
    rng = XorShift32(0xF1AE)
    shades = [0.8 + 0.3 * rng.unit() for _ in range((size // bw + 1) * (size // bh))]
    rows = []
    for y in range(size):
        row = bytearray()
        course = y // bh
        for x in range(size):
            xo = x + (bw // 2 if course % 2 else 0)
            mortar = y % bh < 2 or xo % bw < 2
            if mortar:
                row += bytes((78, 70, 62))
                continue
            k = shades[course * (size // bw + 1) + xo // bw] * (0.94 + 0.06 * math.sin(x * 1.7 + y * 2.3))
            row += bytes((byte(0.52 * k), byte(0.29 * k), byte(0.20 * k)))
        rows.append(row)
    return png_bytes(size, size, 3, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()
    files = {OUT / "Flamme.png": flame(), OUT / "OmbreSol.png": shadow(), OUT / "Parquet.png": parquet(),
             OUT / "Chamotte.png": firebrick()}
    return sync(files, [], args.check, pathlib.Path(__file__).name)


if __name__ == "__main__":
    sys.exit(main())
