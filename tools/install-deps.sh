#!/usr/bin/env bash
# Installs the Debian 12 packages the build and the tests need. Safe to run again: packages
# already present are left alone.
set -euo pipefail

packages=(
  cmake ninja-build g++ pkg-config
  nlohmann-json3-dev libglm-dev libspng-dev libturbojpeg0-dev libsqlite3-dev libcurl4-openssl-dev
  libgtest-dev libgmock-dev libbenchmark-dev libpng-dev libcpp-httplib-dev libre2-dev libsodium-dev
  libfreetype-dev libharfbuzz-dev fonts-dejavu-core libtinygltf-dev
  libegl-dev libgles-dev libegl-mesa0 libgbm-dev libgl1-mesa-dri
  python3-pyftpdlib python3-openssl openssl ca-certificates
  libsdl2-dev libgles-dev libopencv-dev xvfb xauth
  pocketsphinx libpocketsphinx-dev libsphinxbase-dev pocketsphinx-en-us  # offline speech recognition
  espeak-ng  # speech made at test time for the recognizer's tests
  libexif-dev  # the orientation of imported phone pictures
  sox  # synthesises the house tour's door, switch and ambient clips (tools/house/generate_house.py)
)

# `install-deps.sh fuzz` also installs clang and its fuzzing runtime.
if [ "${1:-}" = "fuzz" ]; then
  packages+=(clang libclang-rt-14-dev)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  sudo=()
elif command -v sudo >/dev/null; then
  sudo=(sudo)
else
  echo "install-deps: run as root to install: ${missing[*]}" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
