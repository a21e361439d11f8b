#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each one for a short while (seconds given
# as the first argument, 20 by default; target names after it run only those). A crash or a
# sanitizer report fails the run. A long run: tools/fuzz.sh 600
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
build=${DOLVIK_FUZZ_BUILD_DIR:-$root/build-fuzz}
"$root/tools/install-deps.sh" fuzz
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DDOLVIK_FUZZ=ON -DDOLVIK_TESTS=OFF -DDOLVIK_BENCHMARKS=OFF >/dev/null
jobs=${DOLVIK_FUZZ_JOBS:-$(nproc 2>/dev/null || echo 2)}
shopt -s nullglob
targets=()
for src in "$root"/fuzz/*.cpp; do targets+=("$(basename "$src" .cpp)"); done
ninja -C "$build" -j "$jobs" "${targets[@]}"
chosen=("${@:2}")
for target in "$build"/fuzz/*_fuzz; do
  name=$(basename "$target")
  if [ ${#chosen[@]} -gt 0 ] && [[ ! " ${chosen[*]} " =~ " $name " ]]; then continue; fi
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  seeds=()
  [ -d "$root/fuzz/seeds/$name" ] && seeds=("$root/fuzz/seeds/$name")
  echo "fuzzing $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" "${seeds[@]}" 2>"$build/$name.log" ||
    { tail -n 40 "$build/$name.log"; exit 1; }
done
