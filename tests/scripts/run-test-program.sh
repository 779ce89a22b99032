#!/bin/sh
# Runs a test program for ctest and fails it when it ended before GoogleTest's summary (code under
# test that calls exit(0), say): GoogleTest makes the file named by TEST_PREMATURE_EXIT_FILE as it
# starts and removes it as it ends, so a file left behind is a run cut short, whatever its status.
#   run-test-program.sh <folder for the files> <host|windows> [emulator...] <program> [arguments...]
# Each run has a file of its own, as tests run at once. "windows" hands the program its path in
# Windows form, on Wine's drive Z:, the host's root.
set -u
folder=$1 form=$2
shift 2
mkdir -p "$folder" || exit 1
file=$(mktemp "$folder/run.XXXXXX") || exit 1
if [ "$form" = windows ]; then TEST_PREMATURE_EXIT_FILE="Z:$file"; else TEST_PREMATURE_EXIT_FILE=$file; fi
export TEST_PREMATURE_EXIT_FILE
if [ "$form" = windows ]; then
  # Under Wine the first program that makes a window starts the desktop process, which takes
  # that program's standard handles with it and outlives it: ctest would then wait for the
  # program's output pipe until its time-out. The output goes to a file of the run's own and
  # is passed on once the program has ended.
  output=$(mktemp "$folder/output.XXXXXX") || exit 1
  "$@" >"$output" 2>&1
  status=$?
  cat "$output"
  rm -f "$output"
else
  "$@"
  status=$?
fi
if [ -e "$file" ]; then
  rm -f "$file"
  echo "run-test-program.sh: the program ended before its summary (exit status $status): counted as failed" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
