#!/usr/bin/env bash
# Tests of test.sh: a suite that cannot run is skipped outside CI and fails the run under it; a
# sanitizer report fails a suite with no rerun, a plain failure is run once more where the suite
# allows it, and the summary names every first failure. test.sh runs from a copy in a folder of
# the test's own, with stand-ins for dpkg, the package command, cmake and ctest: nothing is
# installed, built or run.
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
# cmake fails for the build folder named in FAILBUILD.
cat >"$work/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$WORK/cmake-calls"
case " $* " in *" ${FAILBUILD:-none} "*) exit 1 ;; esac
STUB
# A first run fails one test, with a sanitizer's report or without (FIRST=report|plain); a rerun
# of the failed tests passes unless RERUN=fails.
cat >"$work/bin/ctest" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$WORK/ctest-calls"
dir=.
while [ $# -gt 0 ]; do
  case "$1" in
    --test-dir) dir=$2; shift ;;
    --rerun-failed) [ "$RERUN" = fails ] && exit 8; exit 0 ;;
  esac
  shift
done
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
  "outside CI the suite is skipped|-|0|the windows suite cannot run: mingw-w64, Wine or Xvfb cannot be installed here; it is skipped"
  "CI=false counts as outside CI|false|0|the windows suite cannot run: mingw-w64, Wine or Xvfb cannot be installed here; it is skipped"
  "under CI the run fails|true|non-zero|the windows suite cannot run: mingw-w64, Wine or Xvfb cannot be installed here; under CI that fails the run"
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
