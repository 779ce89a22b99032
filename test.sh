#!/usr/bin/env bash
# Builds Norvane and runs its test suites. Installs missing Debian packages first.
#   ./test.sh                  every suite, in the order below
#   ./test.sh --quick          the normal suite only
#   ./test.sh SUITE...         only the suites named: normal, asan, tsan, fuzz, windows
# Suites:
#   normal  optimised build, every test (build/)
#   asan    AddressSanitizer + UndefinedBehaviorSanitizer with leak detection, every test (build-asan/)
#   tsan    ThreadSanitizer, every test (build-tsan/)
#   fuzz    the libFuzzer targets of tests/fuzz/, built by clang under ASan + UBSan, each run on
#           its seed corpus and then for FUZZ_SECONDS (default 15) seconds, from a fixed seed and
#           at most FUZZ_RUNS (default 50000) inputs, so that a run is reproducible (build-fuzz/)
#   windows the framework cross-built for Windows with mingw-w64, its selected test programs run
#           under Wine, headless (build-win/); skipped with a message where they cannot be installed
set -euo pipefail
cd "$(dirname "$0")"

need=(cmake ninja-build g++ pkg-config libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev unrtf
      clang libclang-rt-dev)
install_missing() {
  local missing=() p
  for p in "${need[@]}"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  if [ ${#missing[@]} -gt 0 ]; then
    local sudo=""; [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y "${missing[@]}"
  fi
}

jobs=$(nproc)
here=$(pwd)

build() {  # <build dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
}

run_ctest() {  # <build dir> <tests at once> [more ctest arguments...]
  local dir=$1 parallel=$2; shift 2
  (cd "$dir" && ctest -j "$parallel" --output-on-failure --timeout 180 "$@")
}

# The instrumented and emulated suites run several times slower while all of them share the
# machine; a test that fails there is run once more before it fails the suite (its first
# failure stays in the output).
retry=(--repeat until-pass:2)

# No debug information in the normal build and only line tables in the sanitizer builds: the
# suite's many test programs then compile and link in far less time.
suite_normal() {
  build build -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  run_ctest build "$((jobs * 2))"
}

suite_asan() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DNORVANE_SANITIZE=ON \
    -DNORVANE_BUILD_BENCH=OFF -DNORVANE_TEST_TIMEOUT=300
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
  LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0" \
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    run_ctest build-asan "$((jobs * 2))" "${retry[@]}"
}

# ThreadSanitizer slows the tests several times over: fewer run at once, each may take longer.
# Three tests that start no thread of their own and take minutes under it (one very large file
# or tree each) are left to the other suites, as it has nothing to check in them.
suite_tsan() {
  build build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DNORVANE_TSAN=ON \
    -DNORVANE_BUILD_BENCH=OFF -DNORVANE_TEST_TIMEOUT=300
  local single='XFileXML\.DeepTreesBuiltInMemory|XFileCfg\.ReadErrorBlocksEverySave|XFileIni\.AFileReadOnlyInPart'
  TSAN_OPTIONS="suppressions=$here/tests/sanitizers/tsan.supp:print_suppressions=0:second_deadlock_stack=1" \
    run_ctest build-tsan "$jobs" -E "$single" "${retry[@]}"
}

suite_fuzz() {
  CC=clang CXX=clang++ build build-fuzz -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" \
    -DNORVANE_SANITIZE=ON -DNORVANE_FUZZ=ON -DNORVANE_BUILD_GUI=OFF -DNORVANE_BUILD_TESTS=OFF \
    -DNORVANE_BUILD_BENCH=OFF
  local seconds=${FUZZ_SECONDS:-15} runs=${FUZZ_RUNS:-50000} out=build-fuzz/runs
  rm -rf "$out" && mkdir -p "$out"
  # New inputs go to a folder of the run's own; the corpus in the tree is only read. A crash
  # leaves its input in $out/<target>-crash-*.
  local targets=() t
  for t in tests/fuzz/fuzz_*.cpp; do targets+=("$(basename "$t" .cpp)"); done
  printf '%s\n' "${targets[@]}" | xargs -P "$jobs" -I{} bash -c '
    mkdir -p "$2/{}.new"
    if ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
       build-fuzz/tests/fuzz/{} -seed=1 -runs="$3" -max_total_time="$1" -timeout=30 -rss_limit_mb=2048 -print_final_stats=1 \
         -artifact_prefix="$2/{}-" "$2/{}.new" tests/fuzz/corpus/{} >"$2/{}.log" 2>&1; then
      echo "fuzz {}: $(grep -m1 -o "number_of_executed_units: *[0-9]*" "$2/{}.log" | grep -o "[0-9]*$") inputs, no fault"
    else
      echo "fuzz {}: FAILED, its input in $2/{}-*"; tail -n 60 "$2/{}.log"; touch "$2/{}.failed"
    fi' _ "$seconds" "$out" "$runs"
  local failed
  failed=$(find "$out" -name '*.failed' | wc -l)
  echo "fuzz: $(( ${#targets[@]} - failed )) passed, $failed failed"
  [ "$failed" -eq 0 ]
}

# The framework built for Windows with Debian's mingw-w64 and its test programs run under Wine,
# headless. Skipped with a message where the packages cannot be installed.
suite_windows() {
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
  # A prefix of the build's own, and one server kept running for the whole run. The server
  # refuses a prefix folder that does not exist yet; without it every program would start a
  # server and the prefix's services of its own, seconds each.
  export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  "$wine" wineboot --init >/dev/null 2>&1 || true
  local rc=0
  (cd "$dir" && ctest -j "$((jobs * 2))" --output-on-failure "${retry[@]}") || rc=$?
  "$wineserver" -k || true
  "$wineserver" -w || true
  return "$rc"
}

install_missing
suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then suites=(normal asan tsan fuzz windows); fi
if [ "${suites[0]}" = "--quick" ]; then suites=(normal); fi
for s in "${suites[@]}"; do
  case "$s" in
    normal|asan|tsan|fuzz|windows) echo "=== suite: $s"; "suite_$s" ;;
    *) echo "test.sh: unknown suite '$s' (normal, asan, tsan, fuzz, windows)" >&2; exit 2 ;;
  esac
done
