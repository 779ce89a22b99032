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
#   windows the framework and Norvane.exe cross-built for Windows with mingw-w64, its selected
#           test programs run under Wine on a virtual display (Xvfb) (build-win/)
# Every suite runs, and a summary at the end says how each went; the run fails when one failed.
# A suite that cannot run here (the Windows one without mingw-w64 or Wine) is skipped with a
# message, but fails the run when CI is set (CI=true): CI must not pass without it.
# A sanitizer's report in any run of any test fails its suite, and the report is printed.
# A suite fails when it ran fewer cases than its test programs list (less those it leaves out by
# name), and a test program that ends before GoogleTest's summary counts as failed
# (tests/scripts/run-test-program.sh). The normal suite runs every test once more under the
# lock-delay shim (tests/lockdelay/), but the cases left out in tests/lockdelay/left-out.txt.
# NORVANE_JOBS caps the build's jobs (default: one per core); see tools/setup.sh.
set -euo pipefail
cd "$(dirname "$0")"
source tools/setup.sh

here=$(pwd)
# What a test program runs is the suite's alone: GoogleTest takes a filter, repeats, shards and
# more from these variables, and its listing for ctest honours them as well.
for variable in $(compgen -e); do
  case "$variable" in GTEST_* | TESTBRIDGE_* | TEST_SHARD_STATUS_FILE | TEST_PREMATURE_EXIT_FILE) unset "$variable" ;; esac
done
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

# listed_cases <build dir> <names left out, an extended regex, or ""> [emulator...]: how many
# cases the build's test programs (test-programs.txt) list, less those left out; fails when the
# build names no program or a program cannot list its cases.
listed_cases() {
  local dir=$1 left_out=$2; shift 2
  local programs=$dir/test-programs.txt lists=$dir/listed-cases
  if [ ! -s "$programs" ]; then
    echo "test.sh: $programs names no test program" >&2
    return 1
  fi
  rm -rf "$lists" && mkdir -p "$lists"
  local n=0 p
  while IFS= read -r p; do
    n=$((n + 1))
    # Several at once: under an emulator each listing takes a while.
    ("$@" "$p" --gtest_list_tests >"$lists/$n" 2>"$lists/$n.err" || echo "$p" >"$lists/$n.failed") &
    if [ $((n % jobs)) -eq 0 ]; then wait; fi
  done <"$programs"
  wait
  if compgen -G "$lists/*.failed" >/dev/null; then
    echo "test.sh: these test programs cannot list their cases: $(cat "$lists"/*.failed | paste -sd ' ')" >&2
    return 1
  fi
  # A suite line ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."), then its cases indented.
  local names
  names=$(cat "$lists"/[0-9]* | tr -d '\r' | awk '
    /^[^ ]/ { suite = $1; next }
    /^  [^ ]/ { print suite $1 }')
  if [ -n "$left_out" ]; then names=$(grep -Ev -- "$left_out" <<<"$names" || true); fi
  [ -n "$names" ] && wc -l <<<"$names" || echo 0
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
# Set around the call: left_out, an extended regex of the names not run (ctest's -E); emulator,
# the command the build's programs run under to list their cases; pass, words the summary's
# lines about this run end with.
run_ctest() {
  local dir=$1 parallel=$2 retry=$3; shift 3
  local ctest=(ctest --test-dir "$dir" -j "$parallel" --output-on-failure --timeout 180 --no-tests=error "$@")
  if [ -n "${left_out:-}" ]; then ctest+=(-E "$left_out"); fi
  local expected rc=0 short=0 log=$dir/ctest-output.log when=${pass:+ $pass}
  read -ra lister <<<"${emulator:-}"
  expected=$(listed_cases "$dir" "${left_out:-}" "${lister[@]}") || { note "its test programs cannot be counted$when"; return 1; }
  # A run that fails before running anything would leave the previous run's list.
  rm -f "$dir/Testing/Temporary/LastTestsFailed.log"
  "${ctest[@]}" 2>&1 | tee "$log" || rc=$?
  local ran
  ran=$(grep -o 'tests failed out of [0-9]*' "$log" | grep -o '[0-9]*$' | tail -n 1 || true)
  if [ "${ran:-0}" -lt "$expected" ]; then
    note "ran ${ran:-0} of the $expected cases its test programs list$when"
    echo "test.sh: the $suite suite ran ${ran:-0} of the $expected cases its test programs list$when" >&2
    short=1
  fi
  if [ "$rc" -ne 0 ]; then
    local first
    first=$(failed_tests "$dir")
    note "failed on the first run$when: ${first:-no test named (ctest exit $rc)}"
    if [ "$retry" = retry ] && [ -n "$first" ] && ! compgen -G "$dir/sanitizer-reports/r.*" >/dev/null; then
      echo "--- $suite: the tests that failed without a sanitizer report, once more: $first"
      rc=0
      "${ctest[@]}" --rerun-failed || rc=$?
      if [ "$rc" -eq 0 ]; then note "passed when run again: $first"; else note "failed again: $(failed_tests "$dir")"; fi
    fi
  fi
  [ "$short" -eq 0 ] || rc=1
  sanitizer_reports "$dir" || rc=1
  return "$rc"
}

# No debug information in the normal build and only line tables in the sanitizer builds: the
# suite's many test programs then compile and link in far less time.
suite_normal() {
  build build-test -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_FLAGS_RELEASE=-O2 -DNDEBUG" -DNORVANE_BUILD_TESTS=ON
  run_ctest build-test "$((jobs * 2))" once
  # Once more with every lock taken off the main thread 2 ms late: a test that races its own
  # workers then fails every run instead of now and then.
  local shim=$here/build-test/tests/lockdelay/libnorvane_lockdelay.so
  if [ ! -f "$shim" ]; then
    note "no lock-delay shim at $shim"
    return 1
  fi
  LD_PRELOAD=$shim left_out="^($(names_left_out tests/lockdelay/left-out.txt))\$" pass="under the lock-delay shim" \
    run_ctest build-test "$((jobs * 2))" once
}

names_left_out() {  # <list>: the names its lines begin with, as one extended regex of alternatives
  sed -e '/^#/d' -e '/^[[:space:]]*$/d' -e 's/[[:space:]].*//' -e 's/[][\.*^$()+?{}|]/\\&/g' "$1" | paste -sd '|'
}

# The instrumented and emulated suites run several times slower while all of them share the
# machine; a test that fails there without a report is run once more before it fails the suite.
suite_asan() {
  build build-asan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O0 -g1" -DNORVANE_SANITIZE=ON \
    -DNORVANE_BUILD_BENCH=OFF -DNORVANE_TEST_TIMEOUT=300 -DNORVANE_BUILD_TESTS=ON
  sanitizer_options build-asan
  run_ctest build-asan "$((jobs * 2))" retry
}

# ThreadSanitizer slows the tests several times over: fewer run at once, each may take longer.
# Three tests that start no thread of their own and take minutes under it (one very large file
# or tree each) are left to the other suites, as it has nothing to check in them.
suite_tsan() {
  build build-tsan -DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" -DNORVANE_TSAN=ON \
    -DNORVANE_BUILD_BENCH=OFF -DNORVANE_TEST_TIMEOUT=300 -DNORVANE_BUILD_TESTS=ON
  local single='XFileXML\.DeepTreesBuiltInMemory|XFileCfg\.ReadErrorBlocksEverySave|XFileIni\.AFileReadOnlyInPart'
  sanitizer_options build-tsan
  left_out=$single run_ctest build-tsan "$jobs" retry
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
  # The summary is what a CI log keeps for sure: each failed target with the line that says why.
  local f why
  for f in "$out"/*.failed; do
    [ -e "$f" ] || continue
    t=$(basename "$f" .failed)
    why=$(grep -m1 -E "ERROR: |SUMMARY: |property failed" "$out/$t.log" || true)
    note "$t: ${why:-no fault line, see $out/$t.log}"
  done
  [ "$failed" -eq 0 ]
}

# The framework built for Windows with Debian's mingw-w64 and its test programs run under Wine,
# headless.
suite_windows() {
  install_packages g++-mingw-w64-x86-64-posix wine64 xvfb unrtf || cannot_run "mingw-w64, Wine, Xvfb or unrtf cannot be installed here"
  local wine=/usr/lib/wine/wine64 wineserver=/usr/lib/wine/wineserver64
  [ -x "$wineserver" ] || wineserver=/usr/lib/wine/wineserver
  if [ ! -x "$wine" ] || [ ! -x "$wineserver" ]; then cannot_run "Wine is not where Debian puts it (/usr/lib/wine/)"; fi
  local dir=build-win
  cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DNORVANE_BUILD_TESTS=ON -DNORVANE_WERROR=ON
  cmake --build "$dir" -j "$jobs"
  # A prefix of the build's own, and one server kept running for the whole run. The server
  # refuses a prefix folder that does not exist yet; without it every program would start a
  # server and the prefix's services of its own, seconds each.
  export WINEPREFIX="$PWD/$dir/wineprefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  mkdir -p "$WINEPREFIX"
  "$wineserver" -p
  # Norvane.exe and the controls' tests need a display: a virtual one of this run's own, on
  # the number the server picks itself (-displayfd).
  local displayfile xvfb
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  xvfb=$!
  local waited=0
  while [ ! -s "$displayfile" ] && [ "$waited" -lt 100 ]; do sleep 0.1; waited=$((waited + 1)); done
  [ -s "$displayfile" ] || cannot_run "Xvfb did not start"
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  "$wine" wineboot --init >/dev/null 2>&1 || true
  local rc=0
  emulator=$wine run_ctest "$dir" "$((jobs * 2))" retry || rc=$?
  kill "$xvfb" 2>/dev/null || true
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
