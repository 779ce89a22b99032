#!/usr/bin/env bash
# Tests of test.sh: a suite that cannot run is skipped outside CI and fails the run under it; a
# sanitizer report fails a suite with no rerun, a plain failure is run once more where the suite
# allows it, and the summary names every first failure, and only this run's. A suite that ran
# fewer cases than its programs list fails; the normal suite runs again under the lock-delay shim.
# test.sh runs from a copy in a folder of the test's own, with stand-ins for dpkg, the package
# command, cmake and ctest: nothing is installed, built or run. The last cases build and run a
# small project of planted cases with the real cmake and ctest.
set -uo pipefail
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/tools" "$work/bin"
cp "$source_dir/test.sh" "$work/tree/"
cp "$source_dir/tools/setup.sh" "$work/tree/tools/"

# dpkg reports every package installed but the Windows suite's two.
cat >"$work/bin/dpkg" <<'STUB'
#!/usr/bin/env bash
[ "$1" = -s ] || exit 2
case "$2" in g++-mingw-w64-x86-64-posix | wine64) exit 1 ;; esac
echo "Status: install ok installed"
STUB
# The package lists update; an install fails as it does while another program holds the lock.
cat >"$work/bin/apt-get" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$WORK/apt-calls"
for a in "$@"; do
  if [ "$a" = install ]; then
    echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (unattended-upgr)" >&2
    exit 100
  fi
done
STUB
# cmake fails for the build folder named in FAILBUILD. A build lists one test program, the
# stand-in below, and the normal build has a shim (a library that changes nothing).
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$WORK/cmake-calls"
case " $* " in *" ${FAILBUILD:-none} "*) exit 1 ;; esac
while [ $# -gt 0 ]; do
  case "$1" in
    -B)
      mkdir -p "$2/tests/lockdelay"
      echo "$WORK/bin/program" >"$2/test-programs.txt"
      if [ "$2" = build-test ]; then cp /usr/lib/x86_64-linux-gnu/libdl.so.2 "$2/tests/lockdelay/libnorvane_lockdelay.so"; fi
      shift ;;
  esac
  shift
done
STUB
# A test program that lists one case.
printf '#!/usr/bin/env bash\n[ "$1" = --gtest_list_tests ] && printf "Lock.\\n  HeldTwice\\n"\n' >"$work/bin/program"
# A first run fails one test, with a sanitizer's report or without (FIRST=report|plain), passes
# (FIRST=passes) or fails before it runs any (FIRST=nothing); it says it ran RAN cases (default
# 1). A rerun of the failed tests passes unless RERUN=fails.
cat >"$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
echo "$* LD_PRELOAD=${LD_PRELOAD:-} GTEST_FILTER=${GTEST_FILTER-unset}" >>"$WORK/ctest-calls"
dir=.
while [ $# -gt 0 ]; do
  case "$1" in
    --test-dir) dir=$2; shift ;;
    --rerun-failed) [ "$RERUN" = fails ] && exit 8; exit 0 ;;
  esac
  shift
done
if [ "$FIRST" = nothing ]; then echo "No tests were found!!!"; exit 8; fi
if [ "$FIRST" = passes ]; then echo "100% tests passed, 0 tests failed out of ${RAN:-1}"; exit 0; fi
echo "0% tests passed, 1 tests failed out of ${RAN:-1}"
mkdir -p "$dir/Testing/Temporary"
echo "7:Lock.HeldTwice" >"$dir/Testing/Temporary/LastTestsFailed.log"
if [ "$FIRST" = report ]; then
  [ -d "$dir/sanitizer-reports" ] || exit 8
  echo "==4242==ERROR: ThreadSanitizer: data race (pid=4242)" >"$dir/sanitizer-reports/r.4242"
fi
exit 8
STUB
chmod +x "$work/bin/"*

failures=0
fail() { echo "FAIL [$case_name]: $*"; failures=$((failures + 1)); }

# name | CI value ("-" for unset) | exit status expected (0 or "non-zero") | text the error output must hold
cases=(
  "outside CI the suite is skipped|-|0|the windows suite cannot run: mingw-w64, Wine, Xvfb or unrtf cannot be installed here; it is skipped"
  "CI=false counts as outside CI|false|0|the windows suite cannot run: mingw-w64, Wine, Xvfb or unrtf cannot be installed here; it is skipped"
  "under CI the run fails|true|non-zero|the windows suite cannot run: mingw-w64, Wine, Xvfb or unrtf cannot be installed here; under CI that fails the run"
)
for c in "${cases[@]}"; do
  IFS='|' read -r case_name ci expected message <<<"$c"
  rm -f "$work/apt-calls" "$work/cmake-calls"
  environment=(env -u CI WORK="$work" PATH="$work/bin:$PATH" NORVANE_APT_GET="$work/bin/apt-get")
  [ "$ci" != - ] && environment+=(CI="$ci")
  "${environment[@]}" timeout 60 bash "$work/tree/test.sh" windows >"$work/out" 2>"$work/err"
  status=$?
  if [ "$expected" = 0 ] && [ "$status" -ne 0 ]; then fail "exit $status, expected 0"; fi
  if [ "$expected" = non-zero ] && [ "$status" -eq 0 ]; then fail "exit 0, expected a failure"; fi
  grep -qF -- "$message" "$work/err" || fail "no '$message' in: $(cat "$work/err")"
  # The summary names the suite with its outcome.
  if [ "$expected" = 0 ]; then outcome="windows: skipped"; else outcome="windows: FAILED"; fi
  grep -qxF -- "$outcome" "$work/out" || fail "no '$outcome' in the summary: $(cat "$work/out")"
  # The install was tried, with a bounded wait for the lock; nothing was built.
  grep -q "DPkg::Lock::Timeout=[1-9][0-9]* install -y g++-mingw-w64-x86-64-posix wine64" "$work/apt-calls" 2>/dev/null ||
    fail "no install with a lock time-out: $(cat "$work/apt-calls" 2>/dev/null)"
  [ ! -e "$work/cmake-calls" ] || fail "cmake was called: $(cat "$work/cmake-calls")"
done

# suites | build that fails | first run | rerun | exit expected | ctest runs | summary lines expected (joined by ";")
ctest_cases=(
  "asan|-|report|passes|non-zero|1|asan: FAILED;    failed on the first run: Lock.HeldTwice;    1 sanitizer report(s) in build-asan/sanitizer-reports/"
  "tsan|-|report|passes|non-zero|1|tsan: FAILED;    1 sanitizer report(s) in build-tsan/sanitizer-reports/"
  "asan|-|plain|passes|0|2|asan: passed;    failed on the first run: Lock.HeldTwice;    passed when run again: Lock.HeldTwice"
  "tsan|-|plain|fails|non-zero|2|tsan: FAILED;    failed again: Lock.HeldTwice"
  "normal|-|plain|passes|non-zero|1|normal: FAILED;    failed on the first run: Lock.HeldTwice"
  # A suite that fails to build stops there; the next still runs.
  "normal asan|build-test|plain|passes|non-zero|2|normal: FAILED;    stopped with exit status 1: its output above says where;asan: passed"
)
for c in "${ctest_cases[@]}"; do
  IFS='|' read -r suites failbuild first rerun expected runs lines <<<"$c"
  case_name="$suites, failing build $failbuild, first run $first, rerun $rerun"
  rm -rf "$work/ctest-calls" "$work/tree/build-"*
  read -ra named <<<"$suites"
  env -u CI WORK="$work" PATH="$work/bin:$PATH" FIRST="$first" RERUN="$rerun" FAILBUILD="$failbuild" \
    timeout 60 bash "$work/tree/test.sh" "${named[@]}" >"$work/out" 2>"$work/err"
  status=$?
  if [ "$expected" = 0 ] && [ "$status" -ne 0 ]; then fail "exit $status, expected 0"; fi
  if [ "$expected" = non-zero ] && [ "$status" -eq 0 ]; then fail "exit 0, expected a failure"; fi
  [ "$(wc -l <"$work/ctest-calls")" -eq "$runs" ] || fail "ctest ran $(wc -l <"$work/ctest-calls") times, not $runs"
  IFS=';' read -ra wanted <<<"$lines"
  for line in "${wanted[@]}"; do
    grep -qxF -- "$line" "$work/out" || fail "no '$line' in: $(sed -n '/=== summary/,$p' "$work/out")"
  done
  # A report is printed whole.
  if [ "$first" = report ]; then
    grep -qF "==4242==ERROR: ThreadSanitizer: data race (pid=4242)" "$work/out" || fail "the report is not printed"
  fi
done

run_testsh() {  # <suites...>: test.sh with the stand-ins, the case's variables set around it
  env -u CI WORK="$work" PATH="$work/bin:$PATH" RERUN=passes FAILBUILD=none \
    timeout 60 bash "$work/tree/test.sh" "$@" >"$work/out" 2>"$work/err"
}
summary_has() {  # <line>: the summary holds it
  grep -qxF -- "$1" "$work/out" || fail "no '$1' in: $(sed -n '/=== summary/,$p' "$work/out")"
}

# A passing normal suite runs ctest twice: as it is, then under the shim without the cases left
# out by name. Every build of the test programs is configured with them, every ctest run fails
# when it finds no test, and a GoogleTest filter left in the environment reaches no test.
case_name="the normal suite, then under the shim"
rm -rf "$work/ctest-calls" "$work/cmake-calls" "$work/tree/build-"*
mkdir -p "$work/tree/tests/lockdelay"
printf '# what is left out\nSlow.Case  takes too long\nPlain.Case/1  ditto\n' >"$work/tree/tests/lockdelay/left-out.txt"
GTEST_FILTER='-*' GTEST_ALSO_RUN_DISABLED_TESTS=1 FIRST=passes run_testsh normal asan tsan
status=$?
[ "$status" -eq 0 ] || fail "exit $status: $(cat "$work/err")"
summary_has "normal: passed"
[ "$(wc -l <"$work/ctest-calls")" -eq 4 ] || fail "ctest ran $(wc -l <"$work/ctest-calls") times, not 4: $(cat "$work/ctest-calls")"
grep -F -- "--test-dir build-test " "$work/ctest-calls" | grep -qF -- "--no-tests=error -E ^(Slow\.Case|Plain\.Case/1)\$ LD_PRELOAD=$work/tree/build-test/tests/lockdelay/libnorvane_lockdelay.so " ||
  fail "no run under the shim without the cases left out: $(cat "$work/ctest-calls")"
[ "$(grep -c "LD_PRELOAD= " "$work/ctest-calls")" -eq 3 ] || fail "not one run of each suite without the shim: $(cat "$work/ctest-calls")"
[ "$(grep -c -- "--no-tests=error" "$work/ctest-calls")" -eq 4 ] || fail "a ctest run without --no-tests=error"
[ "$(grep -c "GTEST_FILTER=unset" "$work/ctest-calls")" -eq 4 ] || fail "a ctest run with GTEST_FILTER set"
for b in build-test build-asan build-tsan; do
  grep -q -- "-B $b .*-DNORVANE_BUILD_TESTS=ON" "$work/cmake-calls" || fail "$b is not configured with its tests"
done
grep -q -- "-E XFileXML" "$work/ctest-calls" || fail "tsan leaves nothing out: $(cat "$work/ctest-calls")"
rm -rf "$work/tree/tests"

# A suite that ran fewer cases than its programs list fails, and says so; so does a build that
# names no test program, before ctest runs.
case_name="fewer cases run than listed"
rm -rf "$work/ctest-calls" "$work/tree/build-"*
FIRST=passes RAN=0 run_testsh asan
[ $? -ne 0 ] || fail "exit 0, expected a failure"
summary_has "asan: FAILED"
summary_has "    ran 0 of the 1 cases its test programs list"
case_name="no test program"
rm -rf "$work/ctest-calls" "$work/tree/build-"*
mkdir -p "$work/bin-empty"
printf '#!/usr/bin/env bash\n"%s/bin/cmake" "$@" || exit\n[ "$1" = -S ] && : >"$4/test-programs.txt"\nexit 0\n' "$work" >"$work/bin-empty/cmake"
chmod +x "$work/bin-empty/cmake"
env -u CI WORK="$work" PATH="$work/bin-empty:$work/bin:$PATH" FIRST=passes RERUN=passes \
  timeout 60 bash "$work/tree/test.sh" asan >"$work/out" 2>"$work/err"
[ $? -ne 0 ] || fail "exit 0, expected a failure"
summary_has "    its test programs cannot be counted"
[ ! -e "$work/ctest-calls" ] || fail "ctest ran: $(cat "$work/ctest-calls")"

# A ctest run that fails before it runs anything names no test, whatever an earlier run left.
case_name="a stale list of failed tests"
rm -rf "$work/ctest-calls" "$work/tree/build-"*
mkdir -p "$work/tree/build-asan/Testing/Temporary"
echo "3:Stale.Case" >"$work/tree/build-asan/Testing/Temporary/LastTestsFailed.log"
FIRST=nothing run_testsh asan
[ $? -ne 0 ] || fail "exit 0, expected a failure"
summary_has "    failed on the first run: no test named (ctest exit 8)"
! grep -q "Stale.Case" "$work/out" || fail "the summary names the stale test: $(sed -n '/=== summary/,$p' "$work/out")"
[ "$(wc -l <"$work/ctest-calls")" -eq 1 ] || fail "ctest ran $(wc -l <"$work/ctest-calls") times, not once"

# Planted cases, built and run by the real cmake and ctest through the project's own test
# set-up: code that calls exit(0) fails the suite; a GoogleTest filter in the environment does
# not empty it; and a build configured without its tests gets them.
planted=$work/planted
mkdir -p "$planted/cmake" "$planted/tools" "$planted/tests/scripts" "$planted/tests/lockdelay" "$work/bin-real"
cp "$source_dir/test.sh" "$planted/"
cp "$source_dir/tools/setup.sh" "$planted/tools/"
cp "$source_dir/cmake/NorvaneTargets.cmake" "$planted/cmake/"
cp "$source_dir/tests/scripts/run-test-program.sh" "$planted/tests/scripts/"
cp "$source_dir/tests/lockdelay/"* "$planted/tests/lockdelay/"
cp "$work/bin/dpkg" "$work/bin/apt-get" "$work/bin-real/"
cat >"$planted/CMakeLists.txt" <<'PROJECT'
# Planted cases with the project's own test set-up.
cmake_minimum_required(VERSION 3.25)
project(Planted LANGUAGES C CXX)
option(NORVANE_BUILD_TESTS "" ON)
include(cmake/NorvaneTargets.cmake)
enable_testing()
if(NORVANE_BUILD_TESTS)
  find_package(GTest REQUIRED)
  include(GoogleTest)
  foreach(l norvane_sandbox norvane_testsupport_gtest norvane_testmain)
    add_library(${l} INTERFACE)
  endforeach()
  norvane_test(${CMAKE_SOURCE_DIR}/tests/planted_test.cpp BARE)
  add_subdirectory(tests/lockdelay)
endif()
PROJECT
cat >"$planted/tests/planted_test.cpp" <<'SOURCE'
// Planted cases: one ends the program with status 0 when PLANT_EXIT is set.
#include <gtest/gtest.h>

#include <cstdlib>

TEST(Planted, Passes) { EXPECT_TRUE(true); }

TEST(Planted, EndsTheProgram) {
  if (std::getenv("PLANT_EXIT")) std::exit(0);
}
SOURCE
real_testsh() {  # <variables...>: the planted tree's normal suite with the real cmake and ctest
  env -u CI "$@" PATH="$work/bin-real:$PATH" timeout 300 bash "$planted/test.sh" normal >"$work/out" 2>"$work/err"
}
case_name="planted exit(0)"
real_testsh PLANT_EXIT=1
[ $? -ne 0 ] || fail "exit 0, expected a failure"
summary_has "normal: FAILED"
summary_has "    failed on the first run: Planted.EndsTheProgram"
grep -q "ended before its summary" "$work/out" || fail "the premature end is not told: $(tail -n 40 "$work/out")"
case_name="planted, a filter in the environment"
real_testsh GTEST_FILTER='-*'
status=$?
[ "$status" -eq 0 ] || fail "exit $status: $(tail -n 40 "$work/out") $(cat "$work/err")"
summary_has "normal: passed"
[ "$(grep -c "tests failed out of 2$" "$work/out")" -eq 2 ] || fail "not both cases in both runs: $(grep "out of" "$work/out")"
# A build whose cache leaves the test programs out is configured with them.
case_name="planted, a build without its tests"
cmake -S "$planted" -B "$planted/build-test" -DNORVANE_BUILD_TESTS=OFF >/dev/null 2>&1
real_testsh
status=$?
[ "$status" -eq 0 ] || fail "exit $status: $(tail -n 40 "$work/out") $(cat "$work/err")"
[ "$(grep -c "tests failed out of 2$" "$work/out")" -eq 2 ] || fail "not both cases in both runs: $(grep "out of" "$work/out")"

# .ci/run sets CI itself, whatever the runner's environment holds: a test.sh of the test's own
# shows what it was given.
case_name=".ci/run sets CI"
mkdir -p "$work/citree/.ci"
cp "$source_dir/.ci/run" "$work/citree/.ci/"
printf '#!/usr/bin/env bash\necho "CI=${CI:-}"\n' >"$work/citree/test.sh"
chmod +x "$work/citree/test.sh"
seen=$(env -u CI timeout 60 bash "$work/citree/.ci/run" 2>&1)
[ "$seen" = "CI=true" ] || fail "test.sh was started with '$seen'"

[ "$failures" -eq 0 ] && echo "all cases passed"
[ "$failures" -eq 0 ]
