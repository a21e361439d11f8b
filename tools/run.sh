#!/usr/bin/env bash
# Builds the app and opens it in a window (dolvik, needs a display). Arguments go to dolvik:
# --size W H, --landscape, --camera FILE|DEVICE, --script FILE, --screenshot FILE --after S
# (--help lists them all).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DOLVIK_BUILD_DIR:-$root/build}
"$root/tools/build.sh" >/dev/null
exec "$build/host/dolvik" "$@"
