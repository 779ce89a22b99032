#!/usr/bin/env bash
# Builds Norvane and runs every test: first a normal build, then the same suite under
# AddressSanitizer + UndefinedBehaviorSanitizer. Installs missing Debian packages first.
#   ./test.sh          both builds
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

# No debug information in the normal build and only line tables in the sanitizer build: the
# suite's many test programs then compile and link in far less time.
run_suite build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
if [ "${1:-}" != "--quick" ]; then
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:strict_string_checks=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
  run_suite build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DNORVANE_SANITIZE=ON -DNORVANE_BUILD_BENCH=OFF
fi
