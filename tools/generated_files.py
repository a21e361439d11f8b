"""What the asset generators share: their JSON layout and how they write or check their files.

    files = {path: bytes, ...}                     everything the generator writes
    sys.exit(sync(files, left_over, check, name))  write them, or compare with --check
"""

import json
import pathlib
import sys

REPO = pathlib.Path(__file__).resolve().parents[1]


def compact_json(value, width=100):
    """UTF-8 JSON with anything that fits in `width` kept on one line, so a record or a node
    reads field by field; ends with a line break."""

    def dump(v, indent):
        flat = json.dumps(v, ensure_ascii=False)
        if len(flat) + indent <= width or not isinstance(v, (list, dict)) or not v:
            return flat
        pad = " " * (indent + 1)
        if isinstance(v, list):
            items = [pad + dump(x, indent + 1) for x in v]
            return "[\n" + ",\n".join(items) + "\n" + " " * indent + "]"
        items = [f"{pad}{json.dumps(k, ensure_ascii=False)}: {dump(x, indent + 1)}" for k, x in v.items()]
        return "{\n" + ",\n".join(items) + "\n" + " " * indent + "}"

    return (dump(value, 0) + "\n").encode("utf-8")


def sync(files, left_over, check, script):
    """Writes `files` and removes `left_over` (files of the generator's own that it no longer
    writes); with `check`, only reports what differs. Returns the exit code."""
    if check:
        stale = [p for p, data in files.items() if not p.is_file() or p.read_bytes() != data]
        for p in stale:
            print(f"{p.relative_to(REPO)} is out of date; run {script}", file=sys.stderr)
        for p in left_over:
            print(f"{p.relative_to(REPO)} is no longer written; run {script}", file=sys.stderr)
        return 1 if stale or left_over else 0
    for p, data in files.items():
        p.parent.mkdir(parents=True, exist_ok=True)
        p.write_bytes(data)
    for p in left_over:
        p.unlink()
    return 0
