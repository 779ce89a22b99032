#!/usr/bin/env bash
# Every row of the README's table of figures in one run, each case beside its baseline: the
# benchmarks of build-test/ (Release), the monitor left idle for 60 s, and the rich edit of
# Norvane.exe under Wine when build-win/ has it. Build first (./test.sh --quick, and the windows
# suite for the Wine row); the results go to the folder given (default build-test/figures/),
# one file per command, with the machine's load before and after each.
#   bench/figures.sh [folder]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-test/figures}
mkdir -p "$out"
bench=build-test/bench

load() { cut -d' ' -f1-3 /proc/loadavg; }

run() {  # <name> <command...>
  local name=$1
  shift
  echo "== $name: $*"
  { echo "load before: $(load)"; "$@"; echo "load after: $(load)"; } >"$out/$name.txt" 2>&1 || {
    echo "figures.sh: $name failed, see $out/$name.txt" >&2
    return 1
  }
}

{
  echo "date: $(date -u '+%Y-%m-%d %H:%M UTC')"
  echo "nproc: $(nproc)"
  grep -m1 "model name" /proc/cpuinfo || true
  echo "load: $(load)"
} >"$out/machine.txt"

run tracepacket "$bench/tracepacket_bench" --benchmark_filter='57Byte|Noise|1MiB'
run xbuffer "$bench/xbuffer_bench" --benchmark_filter=Append
run xstring "$bench/xstring_bench" --benchmark_filter=AddsBetweenReads
run vclrichedit env QT_QPA_PLATFORM=offscreen "$bench/vclrichedit_bench"
run largeinput "$bench/largeinput_bench" --benchmark_filter='TextFile|IniFile|Add_|HTTP_ToMemory'
run udpintake "$bench/udpintake_bench" --benchmark_filter=At100k
run monitor env QT_QPA_PLATFORM=offscreen "$bench/monitor_bench" \
  --benchmark_filter='Senders/5/50000|Storm/|NewPairs|BadBeforeGood|Idle|Soak'

# The monitor itself, idle: one UDP entry on 127.0.0.1 (a port free at the time), the first-start
# file otherwise; its CPU time over 60 s after 10 s to settle, from /proc/<pid>/stat.
idle() {
  local room port pid ticks0 ticks1 hz
  room=$(mktemp -d)
  cp build-test/Norvane "$room/"
  port=$(python3 -c 'import socket; s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
  sed "/^\[server 01\]/,/^config=/s/^config=.*/config=127.0.0.1:$port/" tests/app/golden/norvane_default.ini >"$room/Norvane.ini"
  (cd "$room" && QT_QPA_PLATFORM=offscreen exec ./Norvane >/dev/null 2>&1) &
  pid=$!
  sleep 10
  hz=$(getconf CLK_TCK)
  ticks0=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  sleep 60
  ticks1=$(awk '{print $14 + $15}' "/proc/$pid/stat")
  kill "$pid"
  wait "$pid" || true
  rm -rf "$room"
  echo "UDP entry 127.0.0.1:$port"
  awk -v t="$((ticks1 - ticks0))" -v hz="$hz" 'BEGIN { printf "process: %.2f%% of a core over 60 s\n", 100 * t / (hz * 60) }'
}
run idle idle

if [ -x build-win/vclrichedit_bench.exe ] && command -v Xvfb >/dev/null && [ -x /usr/lib/wine/wine64 ]; then
  winerichedit() {
    local displayfile prefix xvfb
    displayfile=$(mktemp)
    prefix=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
    xvfb=$!
    while [ ! -s "$displayfile" ]; do sleep 0.1; done
    (cd build-win && WINEPREFIX=$prefix WINEDEBUG=-all DISPLAY=:$(cat "$displayfile") /usr/lib/wine/wine64 ./vclrichedit_bench.exe)
    WINEPREFIX=$prefix /usr/lib/wine/wineserver64 -k || true
    kill "$xvfb" || true
    rm -rf "$prefix" "$displayfile"
  }
  run wine-richedit winerichedit
else
  echo "== wine-richedit: left out (no build-win/vclrichedit_bench.exe, Xvfb or Wine)"
fi
echo "figures.sh: results in $out/"
