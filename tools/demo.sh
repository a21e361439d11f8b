#!/usr/bin/env bash
# The app's main job on its embedded defaults: a scripted visit of the headless app (splash,
# intro menu, public entry, the showroom in the 3D view, marker AR, gyroscope view, back to
# 3D), printing at each step the scene, the view mode and the buttons on screen.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DOLVIK_BUILD_DIR:-$root/build}
"$root/tools/build.sh" >/dev/null
exec "$build/tools/dolvik-script" "$root/scenarios/visit.scenario"
