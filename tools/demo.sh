#!/usr/bin/env bash
# The app's main job on its embedded defaults: runs the project's own scenarios in the
# headless app and prints what each one saw.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DOLVIK_BUILD_DIR:-$root/build}
"$root/tools/build.sh" >/dev/null
exec "$build/tools/dolvik-script" --assets "$root/scenarios/assets" "$root"/scenarios/*.scenario
