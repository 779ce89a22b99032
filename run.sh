#!/usr/bin/env bash
# Installs missing Debian packages, builds the monitor and starts it. Arguments are passed on:
# they become the window's caption, as the command line does on Windows.
#   ./run.sh            start the monitor (its Norvane.ini lives beside the program, in build/)
#   ./run.sh Lab A      start it with the caption "Lab A"
set -euo pipefail
cd "$(dirname "$0")"

# The build needs the test and benchmark libraries too: the project's CMake looks for them.
need=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev qt6-qpa-plugins)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Norvane

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY or WAYLAND_DISPLAY) to show the window on;" >&2
  echo "        QT_QPA_PLATFORM=offscreen ./run.sh runs the monitor without a window." >&2
  exit 1
fi
exec ./build/Norvane "$@"
