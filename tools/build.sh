#!/usr/bin/env bash
# Configures and builds into build/ (or the folder given as DOLVIK_BUILD_DIR).
# Extra arguments go to CMake (-DDOLVIK_SANITIZE=ON, ...).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DOLVIK_BUILD_DIR:-$root/build}
"$root/tools/install-deps.sh"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDOLVIK_WERROR=ON "$@" >/dev/null
jobs=$(nproc 2>/dev/null || echo 2)
ninja -C "$build" -j "$jobs"
