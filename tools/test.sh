#!/usr/bin/env bash
# Builds everything and runs every test: unit tests and scenario scripts, through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DOLVIK_BUILD_DIR:-$root/build}
"$root/tools/build.sh" "$@"
jobs=$(nproc 2>/dev/null || echo 2)
ctest --test-dir "$build" --output-on-failure -j "$jobs"
