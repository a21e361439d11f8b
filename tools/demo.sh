#!/usr/bin/env bash
# The app's main job on its embedded defaults. First, a sign-in against the reference account
# server: the server runs on loopback with a fresh database and a demo account in a temporary
# folder; the headless app signs in through the form on a fresh device and walks the onboarding
# to the main scene, then a second run on the same data folder enters by quick connection, and
# the server is stopped. Then the scripted visit of the app (splash, intro menu, public entry,
# the showroom in the 3D view with a stove placed, marker AR, gyroscope view, back to 3D), drawn
# through OpenGL ES, with screenshots written under the build folder. Every step is printed;
# the password never is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${DOLVIK_BUILD_DIR:-$root/build}
"$root/tools/build.sh" >/dev/null

server_program=$build/tools/account_server/dolvik-account-server
demo_program=$build/tools/demo/dolvik-demo
user=demo.vendeur
range=Suede

work=$(mktemp -d "${TMPDIR:-/tmp}/dolvik-demo.XXXXXX")
server_pid=
stop_server() {
  if [ -n "$server_pid" ]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    local status=0
    wait "$server_pid" || status=$?
    server_pid=
    return "$status"
  fi
}
trap 'stop_server || true; rm -rf "$work"' EXIT

# A fresh password for each run, handed over on standard input only.
password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')

echo "== the account server: a fresh database with the account \"$user\" ($range)"
printf '%s\n' "$password" | "$server_program" add-account --db "$work/accounts.db" --user "$user" --range "$range"
"$server_program" serve --db "$work/accounts.db" --port 0 >"$work/serve.out" 2>"$work/serve.log" &
server_pid=$!
address=
for _ in $(seq 100); do
  address=$(sed -n 's/^listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$work/serve.out")
  [ -n "$address" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "demo: the account server did not start:" >&2
  cat "$work/serve.log" >&2
  exit 1
fi
url=http://$address
echo "listening on $address"

echo
echo "== first run, a fresh device: the sign-in form, then the onboarding"
printf '%s\n' "$password" | "$demo_program" --server "$url" --data "$work/device" --user "$user"

echo
echo "== second run, the same device: quick connection"
"$demo_program" --server "$url" --data "$work/device" --user "$user" </dev/null

echo
echo "== the account server's log"
stop_server || { echo "demo: the account server did not stop cleanly" >&2; exit 1; }
sed 's/^/  /' "$work/serve.log"

echo
echo "== the scripted visit (scenarios/visit*.scenario), drawn with OpenGL ES"
shots=$build/screenshots
mkdir -p "$shots"
# The visit's chapters run in name order, each in a fresh app.
(cd "$shots" && "$build/tools/dolvik-script" --render gl "$root"/scenarios/visit*.scenario)
echo
echo "== screenshots of the visit"
for f in "$shots"/visit-*.png; do echo "  $f"; done
