#!/usr/bin/env python3
"""Writes the marker dataset pair Dolvik.xml and Dolvik.dat (see README.md for the format),
and each target's image as a texture with a material that shows it.

    tools/markers/make_markers.py            write assets/StreamingAssets/Markers/Dolvik.{xml,dat},
                                             assets/Textures/Markers/<target>.png and
                                             assets/Materials/Markers/<target>.mat.json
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
LONG_SIDE = 256  # pixels along the longer side of each target image
CELLS = 12  # pattern cells along the longer side, inside the border

REPO = pathlib.Path(__file__).resolve().parents[2]
DEFAULT_OUT = REPO / "assets" / "StreamingAssets" / "Markers"
TEXTURES = REPO / "assets" / "Textures" / "Markers"
MATERIALS = REPO / "assets" / "Materials" / "Markers"

sys.path.insert(0, str(REPO / "tools"))
from png_files import png_bytes  # noqa: E402
from seeded_random import XorShift32  # noqa: E402


def image_size(width_m, height_m):
    if width_m >= height_m:
        return LONG_SIDE, max(1, round(LONG_SIDE * height_m / width_m))
    return max(1, round(LONG_SIDE * width_m / height_m)), LONG_SIDE


def draw_target(name, width_m, height_m):
    """An 8-bit grey image: a black border round a field of grey cells and fine grain, which
    gives a tracker corners and texture to find."""
    w, h = image_size(width_m, height_m)
    rng = XorShift32(zlib.crc32(name.encode("utf-8")))
    border = max(2, min(w, h) // 10)
    inner_w, inner_h = w - 2 * border, h - 2 * border
    cols = max(1, round(CELLS * inner_w / max(inner_w, inner_h)))
    rows = max(1, round(CELLS * inner_h / max(inner_w, inner_h)))
    shades = [rng.next() % 5 * 63 for _ in range(cols * rows)]
    pixels = bytearray(w * h)
    for y in range(h):
        for x in range(w):
            if x < border or y < border or x >= w - border or y >= h - border:
                value = 0
            else:
                col = (x - border) * cols // inner_w
                row = (y - border) * rows // inner_h
                grain = rng.next() % 17 - 8
                value = min(255, max(0, shades[row * cols + col] + grain))
            pixels[y * w + x] = value
    return w, h, bytes(pixels)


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
