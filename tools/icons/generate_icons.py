#!/usr/bin/python3
"""Writes the interface's pictogram buttons from the table below:

    assets/Textures/UI/<name>.png   a white pictogram on a dark round plate (a rounded
                  rectangle for the buttons that are not square), transparent around it;
                  "captioned" pictograms sit in the plate's upper part and leave its lower part
                  to the button's localised caption

    tools/icons/generate_icons.py            write them
    tools/icons/generate_icons.py --check    exit 1 when a committed file differs

A scene's Image shows one with {"sprite": {"asset": "Textures/UI/<name>"}}. Shapes are
signed distances in plate units (-1..1, y up), unions of a few primitives with holes cut out of
them; a pixel's coverage comes from its distance to the edge, so the edges are antialiased
without supersampling and the bytes are the same on every run.
"""

import argparse
import math
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(REPO / "tools"))
from generated_files import sync  # noqa: E402
from png_files import png_bytes  # noqa: E402

OUT = REPO / "assets" / "Textures" / "UI"
SIZE = 128  # pixels of the plate's shorter side
PLATE = (0.13, 0.14, 0.17)
PLATE_ALPHA = 0.86
RIM = (0.42, 0.44, 0.5)
GLYPH = (1.0, 1.0, 1.0)
STROKE = 0.075


# ---------------------------------------------------------------- distance primitives

def d_seg(p, a, b, w=STROKE):
    (x, y), (ax, ay), (bx, by) = p, a, b
    dx, dy = bx - ax, by - ay
    t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
    return math.hypot(x - ax - t * dx, y - ay - t * dy) - w


def d_disc(p, c, r):
    return math.hypot(p[0] - c[0], p[1] - c[1]) - r


def d_ring(p, c, r, w=STROKE):
    return abs(math.hypot(p[0] - c[0], p[1] - c[1]) - r) - w


def d_arc(p, c, r, a0, a1, w=STROKE):
    """The ring between angles a0 and a1 (degrees, counter-clockwise from +x)."""
    ang = math.degrees(math.atan2(p[1] - c[1], p[0] - c[0]))
    while ang < a0:
        ang += 360
    if ang <= a1:
        return d_ring(p, c, r, w)
    ends = [(c[0] + r * math.cos(math.radians(a)), c[1] + r * math.sin(math.radians(a))) for a in (a0, a1)]
    return min(math.hypot(p[0] - e[0], p[1] - e[1]) for e in ends) - w


def d_box(p, c, half, r=0.0):
    qx = abs(p[0] - c[0]) - half[0] + r
    qy = abs(p[1] - c[1]) - half[1] + r
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def d_frame(p, c, half, r=0.0, w=STROKE):
    return abs(d_box(p, c, half, r)) - w


def d_poly(p, pts):
    """A convex polygon, points counter-clockwise: the exact distance outside, the nearest
    edge's inside."""
    inside = -1e9
    outside = 1e9
    n = len(pts)
    all_in = True
    for i in range(n):
        (ax, ay), (bx, by) = pts[i], pts[(i + 1) % n]
        ex, ey = bx - ax, by - ay
        length = math.hypot(ex, ey)
        side = (ex * (p[1] - ay) - ey * (p[0] - ax)) / length
        inside = max(inside, -side)
        if side < 0:
            all_in = False
        outside = min(outside, d_seg(p, pts[i], pts[(i + 1) % n], 0.0))
    return inside if all_in else outside


PRIMITIVES = {"seg": d_seg, "disc": d_disc, "ring": d_ring, "arc": d_arc, "box": d_box, "frame": d_frame,
              "poly": d_poly}


def distance(shape, p):
    """Union of the shape's parts, minus the parts marked "-" (drawn as holes)."""
    d = 1e9
    for part in shape:
        if part[0] == "-":
            d = max(d, -PRIMITIVES[part[1]](p, *part[2:]))
        else:
            d = min(d, PRIMITIVES[part[0]](p, *part[1:]))
    return d


# ---------------------------------------------------------------- shapes reused by several pictograms

def arrow_head(tip, direction, size=0.2):
    dx, dy = math.cos(math.radians(direction)), math.sin(math.radians(direction))
    bx, by = tip[0] - dx * size * 1.2, tip[1] - dy * size * 1.2
    return ("poly", sorted_ccw([tip, (bx - dy * size, by + dx * size), (bx + dy * size, by - dx * size)]))


def sorted_ccw(pts):
    cx = sum(x for x, _ in pts) / len(pts)
    cy = sum(y for _, y in pts) / len(pts)
    return sorted(pts, key=lambda q: math.atan2(q[1] - cy, q[0] - cx))


def regular(c, r, n, start=90):
    return [(c[0] + r * math.cos(math.radians(start + 360 * i / n)), c[1] + r * math.sin(math.radians(start + 360 * i / n)))
            for i in range(n)]


CROSS = [("seg", (-0.32, -0.32), (0.32, 0.32)), ("seg", (-0.32, 0.32), (0.32, -0.32))]
CHECK = [("seg", (-0.36, 0.0), (-0.1, -0.28)), ("seg", (-0.1, -0.28), (0.38, 0.26))]
BURGER = [("seg", (-0.38, y), (0.38, y), 0.06) for y in (-0.26, 0.0, 0.26)]
CAMERA = [("frame", (0, -0.06), (0.46, 0.3), 0.08, 0.06), ("box", (-0.12, 0.3), (0.16, 0.08), 0.03),
          ("ring", (0, -0.06), 0.17, 0.06)]
HOUSE = [("seg", (-0.5, 0.0), (0.0, 0.44)), ("seg", (0.0, 0.44), (0.5, 0.0)), ("seg", (-0.34, 0.02), (-0.34, -0.42)),
         ("seg", (0.34, 0.02), (0.34, -0.42)), ("seg", (-0.34, -0.42), (0.34, -0.42)),
         ("box", (0, -0.25), (0.1, 0.17), 0.03)]
PENCIL = [("poly", sorted_ccw([(-0.42, -0.42), (-0.38, -0.2), (-0.2, -0.38)])),
          ("seg", (-0.25, -0.25), (0.3, 0.3), 0.12), ("-", "seg", (0.18, 0.18), (0.2, 0.2), 0.0),
          ("seg", (0.36, 0.36), (0.42, 0.42), 0.12)]
LENS = [("ring", (-0.1, 0.1), 0.26), ("seg", (0.1, -0.1), (0.4, -0.4), 0.09)]
GEAR = [("ring", (0, 0), 0.3, 0.1)] + [("seg", (0.3 * math.cos(a), 0.3 * math.sin(a)), (0.47 * math.cos(a), 0.47 * math.sin(a)), 0.09)
                                       for a in (math.radians(45 * i + 22.5) for i in range(8))] + [("-", "disc", (0, 0), 0.12)]
RULER = [("frame", (0, 0), (0.5, 0.16), 0.04, 0.06)] + [("seg", (x, 0.16), (x, 0.16 - h), 0.035)
                                                       for x, h in ((-0.3, 0.16), (-0.15, 0.1), (0.0, 0.16), (0.15, 0.1), (0.3, 0.16))]
GRID = [("frame", (0, 0), (0.42, 0.42), 0.04, 0.05)] + [("seg", (t, -0.42), (t, 0.42), 0.04) for t in (-0.14, 0.14)] + \
       [("seg", (-0.42, t), (0.42, t), 0.04) for t in (-0.14, 0.14)]
FLAME = [("disc", (0, -0.16), 0.26), ("poly", sorted_ccw([(0, 0.5), (-0.25, -0.06), (0.25, -0.06)])),
         ("-", "disc", (0, -0.24), 0.1), ("-", "poly", sorted_ccw([(0, 0.04), (-0.09, -0.2), (0.09, -0.2)]))]
BENCH = [("box", (0, -0.02), (0.46, 0.1), 0.04), ("seg", (-0.34, -0.1), (-0.34, -0.36), 0.06),
         ("seg", (0.34, -0.1), (0.34, -0.36), 0.06)]
STOVE = [("frame", (0, -0.04), (0.26, 0.34), 0.06, 0.06), ("box", (0, 0.0), (0.14, 0.12), 0.03),
         ("seg", (0, 0.38), (0, 0.52), 0.07)]


def moved(shape, dx=0.0, dy=0.0, s=1.0):
    """The shape scaled by s about the origin, then moved."""
    def point(q):
        return (q[0] * s + dx, q[1] * s + dy)

    out = []
    for part in shape:
        neg = part[0] == "-"
        kind, args = (part[1], list(part[2:])) if neg else (part[0], list(part[1:]))
        if kind == "poly":
            args = [[point(q) for q in args[0]]]
        elif kind == "seg":
            args = [point(args[0]), point(args[1])] + [a * s for a in args[2:]] + ([] if len(args) > 2 else [STROKE * s])
        elif kind in ("disc", "ring", "arc"):
            args = [point(args[0]), args[1] * s] + ([a * s for a in args[2:]] if kind != "arc" else
                                                    [args[2], args[3]] + [a * s for a in args[4:]] +
                                                    ([] if len(args) > 4 else [STROKE * s]))
            if kind == "ring" and len(args) == 2:
                args.append(STROKE * s)
        elif kind in ("box", "frame"):
            args = [point(args[0]), (args[1][0] * s, args[1][1] * s)] + [a * s for a in args[2:]]
            if kind == "frame" and len(args) == 3:
                args.append(STROKE * s)
        out.append(("-", kind, *args) if neg else (kind, *args))
    return out


def reset_arrows():
    return [("arc", (0, 0), 0.34, 20, 160), ("arc", (0, 0), 0.34, 200, 340),
            arrow_head((0.34 * math.cos(math.radians(15)) + 0.02, 0.02), -90, 0.13),
            arrow_head((-0.34 * math.cos(math.radians(15)) - 0.02, -0.02), 90, 0.13)]


def circular_arrow():
    return [("arc", (0, 0), 0.34, 70, 350), arrow_head((0.335, 0.12), 95, 0.15)]


def four_arrows():
    s = [("seg", (-0.4, 0), (0.4, 0), 0.055), ("seg", (0, -0.4), (0, 0.4), 0.055)]
    return s + [arrow_head((0.5 * math.cos(math.radians(a)), 0.5 * math.sin(math.radians(a))), a, 0.13)
                for a in (0, 90, 180, 270)]


def chevron(direction):
    k = 1 if direction == "right" else -1
    return [("seg", (-0.1 * k, 0.34), (0.18 * k, 0.0), 0.085), ("seg", (0.18 * k, 0.0), (-0.1 * k, -0.34), 0.085)]


def arrow(direction):
    k = 1 if direction == "right" else -1
    return [("seg", (-0.36 * k, 0), (0.2 * k, 0)), arrow_head((0.42 * k, 0), 0 if k > 0 else 180, 0.17)]


def cube():
    top = [(0, 0.42), (0.38, 0.22), (0, 0.02), (-0.38, 0.22)]
    lines = [(top[i], top[(i + 1) % 4]) for i in range(4)]
    lines += [((-0.38, 0.22), (-0.38, -0.22)), ((0.38, 0.22), (0.38, -0.22)), ((0, 0.02), (0, -0.42)),
              ((-0.38, -0.22), (0, -0.42)), ((0.38, -0.22), (0, -0.42))]
    return [("seg", a, b, 0.055) for a, b in lines]


def sun():
    return [("disc", (0, 0), 0.2)] + [("seg", (0.3 * math.cos(a), 0.3 * math.sin(a)), (0.44 * math.cos(a), 0.44 * math.sin(a)), 0.05)
                                      for a in (math.radians(45 * i) for i in range(8))]


def corners(r=0.44, k=0.16, w=0.06):
    out = []
    for sx in (-1, 1):
        for sy in (-1, 1):
            out += [("seg", (sx * r, sy * r), (sx * (r - k), sy * r), w), ("seg", (sx * r, sy * r), (sx * r, sy * (r - k)), w)]
    return out


def share():
    a, b, c = (0.28, 0.3), (-0.28, 0.0), (0.28, -0.3)
    return [("disc", a, 0.12), ("disc", b, 0.12), ("disc", c, 0.12), ("seg", a, b, 0.05), ("seg", b, c, 0.05)]


def envelope():
    return [("frame", (0, 0), (0.44, 0.3), 0.05, 0.06), ("seg", (-0.4, 0.26), (0, -0.04), 0.06),
            ("seg", (0, -0.04), (0.4, 0.26), 0.06)]


def picture():
    return [("frame", (0, 0), (0.44, 0.34), 0.06, 0.06), ("poly", sorted_ccw([(-0.36, -0.26), (-0.08, 0.08), (0.16, -0.26)])),
            ("poly", sorted_ccw([(0.0, -0.26), (0.18, -0.04), (0.36, -0.26)])), ("disc", (0.2, 0.14), 0.08)]


def globe():
    return [("ring", (0, 0), 0.4, 0.055), ("seg", (-0.4, 0), (0.4, 0), 0.045), ("arc", (0.3, 0), 0.5, 143, 217, 0.045),
            ("arc", (-0.3, 0), 0.5, -37, 37, 0.045)]


def download():
    return [("seg", (0, 0.42), (0, -0.08)), arrow_head((0, -0.2), 270, 0.17), ("seg", (-0.4, -0.22), (-0.4, -0.4), 0.06),
            ("seg", (-0.4, -0.4), (0.4, -0.4), 0.06), ("seg", (0.4, -0.4), (0.4, -0.22), 0.06)]


def torch():
    return [("box", (0, -0.24), (0.11, 0.22), 0.04), ("poly", sorted_ccw([(-0.22, 0.1), (0.22, 0.1), (0.12, -0.04), (-0.12, -0.04)])),
            ("seg", (0, 0.24), (0, 0.42), 0.045), ("seg", (-0.16, 0.2), (-0.3, 0.34), 0.045), ("seg", (0.16, 0.2), (0.3, 0.34), 0.045)]


def bolt():
    return [("poly", sorted_ccw([(0.06, 0.48), (-0.26, -0.04), (0.02, -0.04)])),
            ("poly", sorted_ccw([(0.02, 0.1), (-0.04, 0.1), (0.26, 0.06)])),
            ("poly", sorted_ccw([(-0.06, -0.48), (0.26, 0.06), (-0.02, 0.06)]))]


def target():
    return [("ring", (0, 0), 0.34, 0.055), ("disc", (0, 0), 0.1), ("seg", (0, 0.22), (0, 0.48), 0.05),
            ("seg", (0, -0.22), (0, -0.48), 0.05), ("seg", (0.22, 0), (0.48, 0), 0.05), ("seg", (-0.22, 0), (-0.48, 0), 0.05)]


def eye():
    return [("arc", (0, -0.32), 0.56, 35, 145, 0.055), ("arc", (0, 0.32), 0.56, 215, 325, 0.055), ("disc", (0, 0), 0.13)]


def layers():
    def diamond(y):
        pts = [(-0.42, y), (0, y + 0.2), (0.42, y), (0, y - 0.2)]
        return [("seg", pts[i], pts[(i + 1) % 4], 0.05) for i in range(4)]
    return diamond(0.14) + diamond(-0.14)


def document():
    return [("frame", (0, 0), (0.3, 0.42), 0.05, 0.06)] + [("seg", (-0.16, y), (0.16, y), 0.04) for y in (0.18, 0.02, -0.14)] + \
        [("seg", (-0.16, -0.28), (0.04, -0.28), 0.04)]


def pipe():
    return [("seg", (-0.2, -0.44), (-0.2, 0.06), 0.1), ("arc", (0.06, 0.06), 0.26, 90, 180, 0.1),
            ("seg", (0.06, 0.32), (0.44, 0.32), 0.1), ("seg", (-0.36, -0.1), (-0.04, -0.1), 0.04),
            ("seg", (0.2, 0.46), (0.2, 0.18), 0.04)]


def palette():
    return [("disc", (-0.22, 0.18), 0.15), ("disc", (0.22, 0.18), 0.15), ("disc", (0, -0.2), 0.15),
            ("ring", (0, 0), 0.46, 0.04)]


def air():
    out = []
    for y in (0.24, 0.0, -0.24):
        out += [("arc", (-0.2, y - 0.16), 0.2, 45, 135, 0.05), ("arc", (0.08, y + 0.12), 0.2, 225, 315, 0.05),
                ("seg", (0.22, y - 0.02), (0.42, y - 0.02), 0.05)]
    return out


def wall_colour():
    bricks = [("frame", (0, 0.1), (0.42, 0.3), 0.02, 0.045), ("seg", (-0.42, 0.1), (0.42, 0.1), 0.04),
              ("seg", (0.0, 0.1), (0.0, 0.4), 0.04), ("seg", (-0.2, 0.1), (-0.2, -0.2), 0.04),
              ("seg", (0.2, 0.1), (0.2, -0.2), 0.04)]
    return bricks + [("disc", (0.3, -0.38), 0.1), ("poly", sorted_ccw([(0.3, -0.18), (0.22, -0.34), (0.38, -0.34)]))]


def ghost():
    return [("disc", (0, 0.08), 0.3), ("box", (0, -0.16), (0.3, 0.24), 0.0), ("-", "disc", (-0.15, -0.4), 0.08),
            ("-", "disc", (0.15, -0.4), 0.08), ("-", "disc", (-0.11, 0.1), 0.06), ("-", "disc", (0.11, 0.1), 0.06)]


def instagram():
    return [("frame", (0, 0), (0.38, 0.38), 0.12, 0.06), ("ring", (0, 0), 0.16, 0.06), ("disc", (0.22, 0.22), 0.05)]


def facebook():
    return [("arc", (0.14, 0.2), 0.14, 90, 180, 0.07), ("seg", (0.0, 0.2), (0.0, -0.44), 0.07),
            ("seg", (0.14, 0.34), (0.24, 0.34), 0.07), ("seg", (-0.16, 0.02), (0.2, 0.02), 0.07)]


def struck(shape):
    return shape + [("-", "seg", (-0.46, 0.5), (0.5, -0.46), 0.12), ("seg", (-0.42, 0.42), (0.42, -0.42), 0.05)]


def microphone():
    return [("box", (0, 0.14), (0.13, 0.24), 0.13), ("arc", (0, 0.08), 0.25, 180, 360, 0.06),
            ("seg", (0, -0.17), (0, -0.34), 0.06), ("seg", (-0.16, -0.36), (0.16, -0.36), 0.06)]


def play():
    return [("poly", sorted_ccw([(-0.2, 0.34), (-0.2, -0.34), (0.36, 0.0)]))]


def info():
    return [("disc", (0, 0.3), 0.085), ("seg", (0, -0.34), (0, 0.08), 0.075), ("seg", (-0.1, -0.34), (0.1, -0.34), 0.06)]


def exploded():
    def face(y):
        pts = [(-0.36, y), (0, y + 0.14), (0.36, y), (0, y - 0.14)]
        return [("seg", pts[i], pts[(i + 1) % 4], 0.045) for i in range(4)]
    return face(0.3) + face(0.0) + face(-0.3)


ICONS_GRID = [("box", (x, y), (0.17, 0.17), 0.05) for x in (-0.21, 0.21) for y in (-0.21, 0.21)]

# ---------------------------------------------------------------- the table

CAPTIONED = {"dy": 0.2, "s": 0.72}  # room left under the pictogram for the button's caption

# name: (pictogram, captioned, width / height of the plate)
ICONS = {
    "Catalogue": (ICONS_GRID, True, 1),
    "MiseEnSituation": (corners() + moved(STOVE, s=0.78), True, 1),
    "Transform": (four_arrows(), True, 1),
    "Freeze": ([("box", (-0.15, 0), (0.08, 0.3), 0.03), ("box", (0.15, 0), (0.08, 0.3), 0.03)], True, 1),
    "Unfreeze": (play(), True, 1),
    "Torche": (torch(), True, 1),
    "Options": (GEAR, False, 1),
    "ExtendTracking": (target(), False, 1),
    "Perspective": (cube(), True, 1),
    "Grid": (GRID, True, 1),
    "Mesure": (moved(RULER, s=0.95), True, 1),
    "ResetPos": (circular_arrow() + [("disc", (0, 0), 0.1)], True, 1),
    "House": (HOUSE, True, 1),
    "Fermer": (CROSS, False, 1),
    "Play": (play(), False, 1),
    "Stop": ([("box", (0, 0), (0.26, 0.26), 0.04)], False, 1),
    "Layers": (layers(), False, 1),
    "CamFacade": (moved(CAMERA, s=0.8, dy=0.08) + [("seg", (-0.3, -0.4), (0.3, -0.4), 0.05)], False, 1),
    "CamEdit": (moved(CAMERA, s=0.7, dx=-0.1, dy=0.1) + moved(PENCIL, s=0.45, dx=0.22, dy=-0.22), False, 1),
    "CamLeft": (moved(CAMERA, s=0.6, dx=0.14, dy=0.14) + moved(arrow("left"), s=0.6, dx=-0.1, dy=-0.3), False, 1),
    "CamRight": (moved(CAMERA, s=0.6, dx=-0.14, dy=0.14) + moved(arrow("right"), s=0.6, dx=0.1, dy=-0.3), False, 1),
    "ShowFoyer": (FLAME, False, 1),
    "HideFoyer": (struck(FLAME), False, 1),
    "BothBenches": (moved(STOVE, s=0.6, dy=0.14) + moved(BENCH, s=0.4, dx=-0.3, dy=-0.24) +
                    moved(BENCH, s=0.4, dx=0.3, dy=-0.24), False, 1),
    "BenchLeft": (moved(STOVE, s=0.6, dx=0.16, dy=0.14) + moved(BENCH, s=0.45, dx=-0.26, dy=-0.24), False, 1),
    "BenchRight": (moved(STOVE, s=0.6, dx=-0.16, dy=0.14) + moved(BENCH, s=0.45, dx=0.26, dy=-0.24), False, 1),
    "HideBench": (struck(moved(BENCH, dy=0.1)), True, 1),
    "HideSurround": (struck(moved(STOVE, s=0.9)), False, 1),
    "ResetWorld": (reset_arrows(), False, 1),
    "Menu": (BURGER, False, 1),
    "ResetScene": (reset_arrows(), False, 1),
    "EditMode": (PENCIL, True, 1),
    "Conditions": (document(), False, 1),
    "Ambiance": (sun(), False, 1),
    "Ghost": (ghost(), False, 1),
    "Photo": (CAMERA, False, 1),
    "PhotoMetrage": (moved(CAMERA, s=0.7, dy=0.14) + moved(RULER, s=0.6, dy=-0.36), False, 1),
    "ImportPhoto": (picture(), False, 1),
    "Save": (download(), False, 1),
    "Share": (share(), False, 1),
    "Email": (envelope(), False, 1),
    "Instagram": (instagram(), False, 1),
    "Facebook": (facebook(), False, 1),
    "Publish": (globe(), False, 1),
    "Search": (LENS, False, 1),
    "Micro": (microphone(), False, 1),
    "MicroWide": (moved(microphone(), s=0.9), False, 120 / 100),
    "RecordWide": ([("disc", (0, 0), 0.24)], False, 120 / 100),
    "StopWide": ([("box", (0, 0), (0.2, 0.2), 0.04)], False, 120 / 100),
    "PlayWide": (moved(play(), s=0.9), False, 120 / 100),
    "ViewAR": (corners() + moved(cube(), s=0.6), False, 1),
    "ViewGyro": (moved(eye(), s=0.9) + [("arc", (0, 0), 0.48, 200, 340, 0.04)], False, 1),
    "Flash": (bolt(), True, 1),
    "Tracking": (target(), True, 1),
    "Focus": (corners(0.4, 0.14, 0.05) + [("ring", (0, 0), 0.14, 0.05)], True, 1),
    "Raccords": (pipe(), True, 1),
    "VarianteCouleur": (palette(), True, 1),
    "Air": (air(), True, 1),
    "FoyerWallColor": (wall_colour(), True, 1),
    "Previous": (chevron("left"), False, 1),
    "Next": (chevron("right"), False, 1),
    "NextAccent": (chevron("right"), False, 1),
    "PreviousTall": (moved(chevron("left"), s=0.7), False, 120 / 200),
    "NextTall": (moved(chevron("right"), s=0.7), False, 120 / 200),
    # the catalogue browser's buttons, as wide as theirs
    "Infos": (info(), False, 200 / 90),
    "FicheWeb": (moved(globe(), s=0.85), False, 200 / 90),
    "FichePDF": (moved(document(), s=0.85), False, 200 / 90),
    "VueEclatee": (exploded(), False, 200 / 90),
    "ChangeGroup": (moved(ICONS_GRID, s=0.8), False, 150 / 100),
    "LoadModel": (corners(0.42, 0.14, 0.055) + moved(STOVE, s=0.72), False, 300 / 100),
    "Comparer": (moved(STOVE, s=0.62, dx=-0.26) + moved(STOVE, s=0.62, dx=0.26), False, 150 / 90),
    "HouseGalery": (moved(HOUSE, s=0.85), False, 150 / 90),
    "BackHouseGalery": (moved(arrow("left"), s=0.8), False, 150 / 90),
}

# plates of another colour than the others': the call to action
PLATES = {"LoadModel": (0.84, 0.36, 0.1), "NextAccent": (0.84, 0.42, 0.1)}


def icon(shape, captioned, aspect, plate_colour=PLATE):
    if captioned:
        shape = moved(shape, dy=CAPTIONED["dy"], s=CAPTIONED["s"])
    w = round(SIZE * max(aspect, 1))
    h = round(SIZE / min(aspect, 1))
    px = 2.0 / min(w, h)  # plate units a pixel
    rows = []
    for y in range(h):
        row = bytearray(w * 4)
        for x in range(w):
            # pixel centre in units of the shorter side, so the pictogram keeps its proportions
            u = ((x + 0.5) - w / 2) * px
            v = (h / 2 - (y + 0.5)) * px
            # a plate that is not square is a rounded rectangle over the whole image
            if aspect == 1:
                dp = math.hypot(u, v) - 0.96
            else:
                dp = d_box((u, v), (0, 0), (w / min(w, h) - 0.04, h / min(w, h) - 0.04), 0.35)
            plate = max(0.0, min(1.0, 0.5 - dp / px))
            if plate <= 0:
                continue
            rim = max(0.0, min(1.0, 0.5 - (abs(dp + 0.03) - 0.015) / px))
            glyph = max(0.0, min(1.0, 0.5 - distance(shape, (u, v)) / px))
            base = tuple(plate_colour[i] + (RIM[i] - plate_colour[i]) * rim for i in range(3))
            c = tuple(base[i] + (GLYPH[i] - base[i]) * glyph for i in range(3))
            a = plate * (PLATE_ALPHA + (1 - PLATE_ALPHA) * max(glyph, rim))
            at = x * 4
            row[at:at + 4] = bytes((round(c[0] * 255), round(c[1] * 255), round(c[2] * 255), round(a * 255)))
        rows.append(row)
    return png_bytes(w, h, 4, rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="report stale files instead of writing them")
    args = parser.parse_args()
    files = {OUT / f"{name}.png": icon(shape, captioned, aspect, PLATES.get(name, PLATE))
             for name, (shape, captioned, aspect) in ICONS.items()}
    left_over = [p for p in OUT.iterdir() if p not in files] if OUT.is_dir() else []
    sys.exit(sync(files, left_over, args.check, "tools/icons/generate_icons.py"))


if __name__ == "__main__":
    main()
