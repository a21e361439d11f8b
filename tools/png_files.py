"""PNG files written with the standard library only, the same bytes on every run.

    png_bytes(width, height, channels, rows)   rows from the top, each width * channels bytes;
                                               channels 1 (grey), 3 (RGB) or 4 (RGBA)
"""

import struct
import zlib

COLOUR_TYPE = {1: 0, 3: 2, 4: 6}


def _chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_bytes(width, height, channels, rows):
    if len(rows) != height or any(len(r) != width * channels for r in rows):
        raise ValueError("rows do not match the image size")
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, COLOUR_TYPE[channels], 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + _chunk(b"IHDR", header) + _chunk(b"IDAT", zlib.compress(raw, 9)) +
            _chunk(b"IEND", b""))
