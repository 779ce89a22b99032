#!/usr/bin/env bash
# Builds Norvane and runs its test suites. Installs missing Debian packages first.
#   ./test.sh                  every suite, in the order below
#   ./test.sh --quick          the normal suite only
#   ./test.sh SUITE...         only the suites named: normal, asan, tsan, fuzz, windows
# Suites:
#   normal  optimised build, every test (build-test/)
#   asan    AddressSanitizer + UndefinedBehaviorSanitizer with leak detection, every test (build-asan/)
#   tsan    ThreadSanitizer, every test (build-tsan/)
#   fuzz    the libFuzzer targets of tests/fuzz/, built by clang under ASan + UBSan, each run on
#           its seed corpus and then for FUZZ_SECONDS (default 15) seconds, from a fixed seed and
#           at most FUZZ_RUNS (default 50000) inputs, so that a run is reproducible (build-fuzz/)
#   windows the framework cross-built for Windows with mingw-w64, its selected test programs run
#           under Wine, headless (build-win/)
# Every suite runs, and a summary at the end says how each went; the run fails when one failed.
# A suite that cannot run here (the Windows one without mingw-w64 or Wine) is skipped with a
# message, but fails the run when CI is set (CI=true): CI must not pass without it.
# A sanitizer's report in any run of any test fails its suite, and the report is printed.
# NORVANE_JOBS caps the build's jobs (default: one per core); see tools/setup.sh.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

here=$(pwd)
under_ci=false
case "${CI:-}" in "" | false | 0) ;; *) under_ci=true ;; esac

common=(cmake ninja-build g++ pkg-config)
with_tests=(libgtest-dev libgmock-dev libbenchmark-dev qt6-base-dev unrtf)
packages_of() {  # <suite>: what it needs before it starts (the Windows suite installs the rest itself)
  case "$1" in
    normal | asan | tsan) echo "${with_tests[@]}" ;;
    fuzz) echo clang libclang-rt-dev ;;
    windows) echo libgtest-dev libgmock-dev ;;  # GoogleTest's sources, built by mingw-w64
  esac
}

# What the summary says about a suite beyond passed or failed; $suite is the one running.
state=$(mktemp -d)
trap 'rm -rf "$state"' EXIT
note() { echo "    $*" >>"$state/$suite.notes"; }

# The suite cannot run here: outside CI it is skipped with a message, under CI the run fails.
cannot_run() {  # <why>
  note "cannot run: $1"
  if $under_ci; then
    echo "test.sh: the $suite suite cannot run: $1; under CI that fails the run" >&2
    exit 1
  fi
  echo "test.sh: the $suite suite cannot run: $1; it is skipped" >&2
  touch "$state/$suite.skipped"
  exit 0
}

# Every suite's build fails on a warning (NORVANE_WERROR); ./run.sh's build does not.
build() {  # <build dir> <extra cmake args...>
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DNORVANE_WERROR=ON "$@"
  cmake --build "$dir" -j "$jobs"
}

failed_tests() {  # <build dir>: the tests its last ctest run failed, on one line
  local list=$1/Testing/Temporary/LastTestsFailed.log
  [ -f "$list" ] && sed 's/^[0-9]*://' "$list" | paste -sd ' '
  return 0
}

# The sanitizers write their reports into a folder of the build (log_path), one file per
# process: a report fails the suite whether or not the test failed, and whatever a rerun did.
sanitizer_options() {  # <build dir>
  local reports=$here/$1/sanitizer-reports
  rm -rf "$reports" && mkdir -p "$reports"
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:log_path=$reports/r"
  export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$reports/r"
  export TSAN_OPTIONS="suppressions=$here/tests/sanitizers/tsan.supp:print_suppressions=0:second_deadlock_stack=1:log_path=$reports/r"
}

sanitizer_reports() {  # <build dir>: prints the reports left there; fails when there is one
  local f n=0
  for f in "$1"/sanitizer-reports/r.*; do
    [ -e "$f" ] || continue
    n=$((n + 1))
    echo "--- sanitizer report $f"
    cat "$f"
  done
  [ "$n" -eq 0 ] && return 0
  note "$n sanitizer report(s) in $1/sanitizer-reports/"
  echo "test.sh: the $suite suite fails: $n sanitizer report(s) in $1/sanitizer-reports/" >&2
  return 1
}

# run_ctest <build dir> <tests at once> <once|retry> [more ctest arguments...]
# With "retry" the tests that failed are run once more, but only when no sanitizer reported
# anything: a report fails the suite at once. Every first failure goes into the summary.
run_ctest() {
  local dir=$1 parallel=$2 retry=$3; shift 3
  local ctest=(ctest --test-dir "$dir" -j "$parallel" --output-on-failure --timeout 180 "$@") rc=0
  "${ctest[@]}" || rc=$?
  if [ "$rc" -ne 0 ]; then
    local first
    first=$(failed_tests "$dir")
    note "failed on the first run: ${first:-no test named (ctest exit $rc)}"
    if [ "$retry" = retry ] && [ -n "$first" ] && ! compgen -G "$dir/sanitizer-reports/r.*" >/dev/null; then
      echo "--- $suite: the tests that failed without a sanitizer report, once more: $first"
      rc=0
      "${ctest[@]}" --rerun-failed || rc=$?
      if [ "$rc" -eq 0 ]; then note "passed when run again: $first"; else note "failed again: $(failed_tests "$dir")"; fi
    fi
  fi
  sanitizer_reports "$dir" || rc=1
  return "$rc"
}

# No debug information in the normal build and only line tables in the sanitizer builds: the
# suite's many test programs then compile and link in far less time.
suite_normal() {
  build build-test -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG"
  run_ctest build-test "$((jobs * 2))" once
}

# The instrumented and emulated suites run several times slower while all of them share the
# machine; a test that fails there without a report is run once more before it fails the suite.
suite_asan() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DNORVANE_SANITIZE=ON \
    -DNORVANE_BUILD_BENCH=OFF -DNORVANE_TEST_TIMEOUT=300
  sanitizer_options build-asan
  run_ctest build-asan "$((jobs * 2))" retry
}

# ThreadSanitizer slows the tests several times over: fewer run at once, each may take longer.
# Three tests that start no thread of their own and take minutes under it (one very large file
# or tree each) are left to the other suites, as it has nothing to check in them.
suite_tsan() {
  build build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DNORVANE_TSAN=ON \
    -DNORVANE_BUILD_BENCH=OFF -DNORVANE_TEST_TIMEOUT=300
  local single='XFileXML\.DeepTreesBuiltInMemory|XFileCfg\.ReadErrorBlocksEverySave|XFileIni\.AFileReadOnlyInPart'
  sanitizer_options build-tsan
  run_ctest build-tsan "$jobs" retry -E "$single"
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
  [ "$failed" -eq 0 ] || note "$failed of ${#targets[@]} targets failed"
  [ "$failed" -eq 0 ]
}

# The framework built for Windows with Debian's mingw-w64 and its test programs run under Wine,
# headless.
suite_windows() {
  install_packages g++-mingw-w64-x86-64-posix wine64 || cannot_run "mingw-w64 or Wine cannot be installed here"
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  [ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
  if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then cannot_run "Wine is not where Debian puts it (/usr/lib/wine/)"; fi
  local dir=build-win
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release -DNORVANE_WERROR=ON
  cmake --build "$dir" -j "$jobs"
  # A prefix of the build's own, and one server kept running for the whole run. The server
  # refuses a prefix folder that does not exist yet; without it every program would start a
  # server and the prefix's services of its own, seconds each.
  export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  "$wine" wineboot --init >/dev/null 2>&1 || true
  local rc=0
  run_ctest "$dir" "$((jobs * 2))" retry || rc=$?
  "$wineserver" -k || true
  "$wineserver" -w || true
  return "$rc"
}

suites=("$@")
if [ ${#suites[@]} -eq 0 ]; then suites=(normal asan tsan fuzz windows); fi
if [ "${suites[0]}" = "--quick" ]; then suites=(normal); fi
needed=("${common[@]}")
for suite in "${suites[@]}"; do
  case "$suite" in
    normal | asan | tsan | fuzz | windows) read -ra more <<<"$(packages_of "$suite")"; needed+=("${more[@]}") ;;
    *) echo "test.sh: unknown suite '$suite' (normal, asan, tsan, fuzz, windows)" >&2; exit 2 ;;
  esac
done
mapfile -t needed < <(printf '%s\n' "${needed[@]}" | sort -u)
if ! install_packages "${needed[@]}"; then
  echo "test.sh: the packages the suites need cannot be installed: ${needed[*]}" >&2
  exit 1
fi

# Each suite in a shell of its own, which stops at its first failing command; the next suite
# still runs.
failed=()
for suite in "${suites[@]}"; do
  echo "=== suite: $suite"
  rc=0
  set +e
  (set -e; "suite_$suite")
  rc=$?
  set -e
  if [ -e "$state/$suite.skipped" ]; then
    result=skipped
  elif [ "$rc" -eq 0 ]; then
    result=passed
  else
    result=FAILED
    failed+=("$suite")
    [ -f "$state/$suite.notes" ] || note "stopped with exit status $rc: its output above says where"
  fi
  echo "$suite: $result" >>"$state/summary"
  if [ -f "$state/$suite.notes" ]; then cat "$state/$suite.notes" >>"$state/summary"; fi
done
echo "=== summary"
cat "$state/summary"
if [ ${#failed[@]} -gt 0 ]; then
  echo "test.sh: failed: ${failed[*]}" >&2
  exit 1
fi
