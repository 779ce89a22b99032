#!/usr/bin/env bash
# Builds the screenshot program and draws the monitor's window, with a few coloured lines from
# two senders, into docs/screenshot.png (offscreen: no display needed).
#   tools/screenshot.sh [output.png]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
[ -f build/build.ninja ] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target norvane_screenshot
QT_QPA_PLATFORM=offscreen ./build/tools/norvane_screenshot "$out"
echo "screenshot: $out"
