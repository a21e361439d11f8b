#!/usr/bin/env bash
# The app's main job on its embedded defaults. First, a sign-in against the reference account
# server: the server runs on loopback with a fresh database and a demo account in a temporary
# folder; the headless app signs in through the form on a fresh device and walks the onboarding
# to the main scene, then a second run on the same data folder enters by quick connection, and
# the server is stopped. Then the scripted visit of the app (splash, intro menu, public entry,
# the showroom in the 3D view with a stove placed, marker AR, gyroscope view, back to 3D), drawn
# through OpenGL ES, with screenshots written under the build folder; its photo chapter publishes
# to a local FTPS server (pyftpdlib with a fresh certificate) and a fresh account server that
# this job starts for it and stops after (dolvik-script --live-servers). Every step is printed;
# the passwords never are.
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
ftp_pid=
stop_ftp() {
  if [ -n "$ftp_pid" ]; then
    exec 7>&-  # the FTP server ends when its standard input closes
    wait "$ftp_pid" 2>/dev/null || true
    ftp_pid=
  fi
}
trap 'stop_server || true; stop_ftp; rm -rf "$work"' EXIT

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
echo "== the publishing servers of the visit: FTPS on loopback and a fresh account server"
ftp_password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
mkdir -p "$work/ftp/img/photoshalvane"
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout "$work/ftp-key.pem" \
  -out "$work/ftp-cert.pem" -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null
mkfifo "$work/ftp.in"
/usr/bin/python3 "$root/tests/integration/ftp_server.py" --root "$work/ftp" --user shop --password "$ftp_password" \
  --tls required --cert "$work/ftp-cert.pem" --key "$work/ftp-key.pem" \
  <"$work/ftp.in" >"$work/ftp.out" 2>"$work/ftp.err" &
ftp_pid=$!
exec 7>"$work/ftp.in"
ftp_port=
for _ in $(seq 100); do
  ftp_port=$(sed -n 's/^port \([0-9]*\)$/\1/p' "$work/ftp.out")
  [ -n "$ftp_port" ] && break
  kill -0 "$ftp_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$ftp_port" ]; then
  echo "demo: the FTPS server did not start:" >&2
  cat "$work/ftp.err" >&2
  exit 1
fi
echo "FTPS on 127.0.0.1:$ftp_port"
printf '%s\n' "$password" | "$server_program" add-account --db "$work/photos.db" --user "$user" --range "$range" >/dev/null
"$server_program" serve --db "$work/photos.db" --port 0 >"$work/serve2.out" 2>"$work/serve2.log" &
server_pid=$!
address=
for _ in $(seq 100); do
  address=$(sed -n 's/^listening on \(127\.0\.0\.1:[0-9]*\)$/\1/p' "$work/serve2.out")
  [ -n "$address" ] && break
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$address" ]; then
  echo "demo: the account server did not start:" >&2
  cat "$work/serve2.log" >&2
  exit 1
fi
echo "account server on $address"
# The settings of the live servers, readable by this user alone (the FTP password is in it).
(umask 077 && cat >"$work/live.json" <<JSON
{"accountBaseUrl": "http://$address", "ftpHost": "ftp://127.0.0.1:$ftp_port", "ftpUser": "shop",
 "ftpPassword": "$ftp_password", "photoBaseUrl": "https://photos.example.com", "ftpCaFile": "$work/ftp-cert.pem"}
JSON
)

echo
echo "== the scripted visit (scenarios/visit*.scenario), drawn with OpenGL ES"
shots=$build/screenshots
mkdir -p "$shots"
# The visit's chapters run in name order, each in a fresh app.
(cd "$shots" && "$build/tools/dolvik-script" --render gl --live-servers "$work/live.json" "$root"/scenarios/visit*.scenario)
echo
echo "== what the publishing servers received"
stop_server || { echo "demo: the account server did not stop cleanly" >&2; exit 1; }
stop_ftp
(cd "$work/ftp" && find img -type f -printf '  FTPS: %p (%s bytes)\n')
grep -F 'uploadPhotoVessa' "$work/serve2.log" | sed 's/^/  account server: /' || true
echo
echo "== screenshots of the visit"
for f in "$shots"/visit-*.png; do echo "  $f"; done
