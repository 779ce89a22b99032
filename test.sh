#!/usr/bin/env bash
# Builds Norvane and runs every test: first a normal build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer, then the framework cross-built for Windows
# (mingw-w64) with its test programs run under Wine. Installs missing Debian packages first.
#   ./test.sh          all builds
#   ./test.sh --quick  the normal build only
set -euo pipefail
cd "$(dirname "$0")"

need=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev unrtf)
missing=()
for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
fi

jobs=$(nproc)
run_suite() {  # <build dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  (cd "$dir" && ctest -j "$((jobs * 2))" --output-on-failure --timeout 180)
}

# The framework built for Windows with Debian's mingw-w64 and its test programs run under Wine,
# headless. Skipped with a message where the packages cannot be installed.
run_windows_suite() {
  local need_win=(g++-mingw-w64-x86-64-posix wine64) missing_win=() p
  for p in "${need_win[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing_win+=("$p"); done
  if [ ${#missing_win[@]} -gt 0 ]; then
    local sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if ! { $sudo apt-get update && $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing_win[@]}"; }; then
      echo "test.sh: mingw-w64 or Wine cannot be installed here; the Windows build is skipped" >&2
      return 0
    fi
  fi
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  [ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
  if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then
    echo "test.sh: Wine is not where Debian puts it; the Windows build is skipped" >&2
    return 0
  fi
  local dir=build-win
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release
  cmake --build "$dir" -j "$jobs"
  # A prefix of the build's own; one server kept running spares every program its start-up.
  export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$wineserver" -p &
  local server=$!
  "$wine" wineboot --init >/dev/null 2>&1 || true
  local rc=0
  (cd "$dir" && ctest -j "$((jobs * 2))" --output-on-failure) || rc=$?
  "$wineserver" -k || true
  wait "$server" || true
  return "$rc"
}

# No debug information in the normal build and only line tables in the sanitizer build: the
# suite's many test programs then compile and link in far less time.
run_suite build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
if [ "${1:-}" != "--quick" ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DNORVANE_SANITIZE=ON -DNORVANE_BUILD_BENCH=OFF
  run_windows_suite
fi
