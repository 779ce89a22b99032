#!/usr/bin/env bash
# Installs missing Debian packages, builds the monitor and starts it. Arguments are passed on:
# they become the window's caption, as the command line does on Windows.
#   ./run.sh            start the monitor (its Norvane.ini lives beside the program, in build/)
#   ./run.sh Lab A      start it with the caption "Lab A"
# NORVANE_JOBS caps the build's jobs (default: one per core); see tools/setup.sh.
set -euo pipefail
cd "$(dirname "$0")"

source tools/setup.sh
# Only what the monitor needs: its build here configures neither the tests nor the benchmarks.
if ! install_packages cmake ninja-build g++ pkg-config qt6-base-dev qt6-qpa-plugins; then
  echo "run.sh: the packages the monitor needs cannot be installed" >&2
  exit 1
fi

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVANE_BUILD_TESTS=OFF \
  -DNORVANE_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$jobs" --target Norvane

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "run.sh: no display (DISPLAY or WAYLAND_DISPLAY) to show the window on;" >&2
  echo "        QT_QPA_PLATFORM=offscreen ./run.sh runs the monitor without a window." >&2
  exit 1
fi
exec ./build/Norvane "$@"
