#!/usr/bin/env bash
# The failing scripts must fail, with each failure reported at its line.
set -u
runner=$1
dir=$(cd "$(dirname "$0")" && pwd)
out=$("$runner" --assets "$dir/assets" "$dir/fail/expectations_fail.scenario" "$dir/fail/script_error.scenario" \
  "$dir/fail/engine_report.scenario" 2>&1)
status=$?
fail() { echo "FAIL: $*"; echo "--- output ---"; echo "$out"; exit 1; }
[ "$status" -eq 1 ] || fail "exit status $status, expected 1"
f="$dir/fail/expectations_fail.scenario"
for want in \
  "$f:3: expected object:\"Spawn\".localScale.x == 4, found 5" \
  "$f:4: expected object:\"Nowhere\".name == \"x\", found nothing (there is no object \"Nowhere\")" \
  "$f:5: expected log \"never written\", found no such line" \
  "$f:6: expected Camera.fieldOfView > \$Camera.farClipPlane (1000), found 50" \
  "$f:7: expected scene \"Annex\" loaded, found it not loaded" \
  "$f:8: expected object:\"Spawn\" !exists, found object \"Spawn\"" \
  "$dir/fail/script_error.scenario:3: error: unknown command jump" \
  "FAIL $dir/fail/engine_report.scenario" \
  "0 passed, 3 failed"; do
  grep -qxF -- "$want" <<<"$out" || fail "missing line: $want"
done
grep -q "^$dir/fail/engine_report.scenario:3: engine: message RenderToCubemap" <<<"$out" ||
  fail "the engine's report was not shown at its line"
# The script error stops its file: the line after it never runs.
grep -q "script_error.scenario:4" <<<"$out" && fail "a line after a script error ran"
echo "failing scripts reported as expected"
