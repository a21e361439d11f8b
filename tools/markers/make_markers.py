#!/usr/bin/env python3
"""Writes the marker dataset pair Dolvik.xml and Dolvik.dat (see README.md for the format),
and each target's image as a texture with a material that shows it.

    tools/markers/make_markers.py            write assets/StreamingAssets/Markers/Dolvik.{xml,dat},
                                             assets/Textures/Markers/<target>.png,
                                             assets/Materials/Markers/<target>.mat.json and the
                                             printable docs/markers/<target>.png
    tools/markers/make_markers.py --out DIR  write the pair into DIR (the images as always)
    tools/markers/make_markers.py --check    exit 1 when the files in the asset folder differ
                                             from what this script writes

The output depends on nothing but this file: the target images are drawn from a seed made of
each target's name, so that running it again gives the same bytes.
"""

import argparse
import json
import pathlib
import struct
import sys
import zlib

# The targets the app knows, with their printed sizes (width, height) in metres.
TARGETS = [
    ("MarkerA3", 0.297, 0.420),
    ("marker04b", 0.210, 0.297),
    ("markerSOL", 0.500, 0.500),
    ("markerSOLV2", 0.500, 0.500),
    ("MarkerBigRollUpv2", 0.850, 2.000),
]

MAGIC = b"DVKM"
VERSION = 1
LONG_SIDE = 320  # pixels along the longer side of each target image
PRINT_SCALE = 6  # printable pixels per target image pixel

REPO = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_OUT = REPO / "assets" / "StreamingAssets" / "Markers"
TEXTURES = REPO / "assets" / "Textures" / "Markers"
MATERIALS = REPO / "assets" / "Materials" / "Markers"
PRINTS = REPO / "docs" / "markers"

sys.path.insert(0, str(REPO / "tools"))
from png_files import png_bytes  # noqa: E402
from seeded_random import XorShift32  # noqa: E402


def image_size(width_m, height_m):
    if width_m >= height_m:
        return LONG_SIDE, max(1, round(LONG_SIDE * height_m / width_m))
    return max(1, round(LONG_SIDE * width_m / height_m)), LONG_SIDE


def draw_target(name, width_m, height_m):
    """An 8-bit grey image: a black border round a white field covered with overlapping
    rectangles of random sizes and greys, large ones first and small ones on top. Their edges
    meet in corners at every scale, which a tracker finds near and far, and no two targets share
    a layout, since each is drawn from a seed made of its name."""
    w, h = image_size(width_m, height_m)
    rng = XorShift32(zlib.crc32(name.encode("utf-8")))
    border = max(2, round(min(w, h) * 0.08))
    x0, y0, x1, y1 = border, border, w - border, h - border
    inner = min(x1 - x0, y1 - y0)
    pixels = bytearray(b"\0" * (w * h))
    for y in range(y0, y1):
        pixels[y * w + x0:y * w + x1] = b"\xff" * (x1 - x0)
    shades = (0, 45, 95, 150, 205, 255)
    # (count, smallest and largest side as a share of the field's shorter side)
    layers = ((14, 0.18, 0.45), (40, 0.07, 0.18), (90, 0.025, 0.07))
    area = (x1 - x0) * (y1 - y0) / (inner * inner)  # long fields get more of each size
    for count, lo, hi in layers:
        for _ in range(round(count * area)):
            rw = max(2, round(inner * (lo + (hi - lo) * rng.unit())))
            rh = max(2, round(inner * (lo + (hi - lo) * rng.unit())))
            rx = x0 + rng.next() % max(1, x1 - x0 - rw + 1)
            ry = y0 + rng.next() % max(1, y1 - y0 - rh + 1)
            value = bytes([shades[rng.next() % len(shades)]])
            for y in range(ry, ry + rh):
                pixels[y * w + rx:y * w + rx + rw] = value * rw
    return w, h, bytes(pixels)


def with_density(png, ppm_x, ppm_y):
    """The PNG with a pHYs chunk after its header, so that it prints at the given pixels per
    metre."""
    data = struct.pack(">IIB", ppm_x, ppm_y, 1)
    chunk = struct.pack(">I", len(data)) + b"pHYs" + data + struct.pack(">I", zlib.crc32(b"pHYs" + data))
    header_end = 8 + 4 + 4 + 13 + 4
    return png[:header_end] + chunk + png[header_end:]


def printable(name, width_m, height_m):
    """The target at its printed size: each image pixel a square of PRINT_SCALE pixels, and the
    file's density set so that the whole prints at the target's width and height."""
    w, h, pixels = draw_target(name, width_m, height_m)
    k = PRINT_SCALE
    rows = []
    for y in range(h):
        row = b"".join(bytes([v]) * k for v in pixels[y * w:(y + 1) * w])
        rows.extend([row] * k)
    png = png_bytes(w * k, h * k, 1, rows)
    return with_density(png, round(w * k / width_m), round(h * k / height_m))


def dataset_xml():
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Written by tools/markers/make_markers.py; printed sizes in metres. -->",
             "<Dataset>"]
    for name, width_m, height_m in TARGETS:
        lines.append(f'  <Target name="{name}" size="{width_m:.3f} {height_m:.3f}"/>')
    lines.append("</Dataset>")
    return ("\n".join(lines) + "\n").encode("utf-8")


def dataset_dat():
    out = bytearray(MAGIC)
    out += struct.pack("<HH", VERSION, len(TARGETS))
    for name, width_m, height_m in TARGETS:
        encoded = name.encode("utf-8")
        w, h, pixels = draw_target(name, width_m, height_m)
        out += struct.pack("<H", len(encoded)) + encoded
        out += struct.pack("<ffHHI", width_m, height_m, w, h, len(pixels))
        out += pixels
    out += struct.pack("<I", zlib.crc32(bytes(out)))
    return bytes(out)


def images():
    """Each target's image as a grey PNG (rows from the top, as in the dataset) and an unlit
    material drawing it, by path."""
    files = {}
    for name, width_m, height_m in TARGETS:
        w, h, pixels = draw_target(name, width_m, height_m)
        files[TEXTURES / f"{name}.png"] = png_bytes(w, h, 1, [pixels[y * w:(y + 1) * w] for y in range(h)])
        material = {"shader": "Unlit/Texture", "color": "#FFFFFF", "textures": {"_MainTex": f"Textures/Markers/{name}"}}
        files[MATERIALS / f"{name}.mat.json"] = (json.dumps(material) + "\n").encode("utf-8")
        files[PRINTS / f"{name}.png"] = printable(name, width_m, height_m)
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--out", type=pathlib.Path, default=DEFAULT_OUT, help="folder to write into")
    parser.add_argument("--check", action="store_true", help="compare instead of writing")
    args = parser.parse_args()

    files = {args.out / "Dolvik.xml": dataset_xml(), args.out / "Dolvik.dat": dataset_dat(), **images()}
    if args.check:
        stale = [p for p, data in files.items() if not p.is_file() or p.read_bytes() != data]
        for p in stale:
            print(f"{p} is out of date; run {pathlib.Path(__file__).name}", file=sys.stderr)
        return 1 if stale else 0
    for p, data in files.items():
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main())
