#!/usr/bin/env bash
# Runs a command (by default every suite: ./test.sh) in a network namespace of its own whose only
# route out of the machine is a dummy interface, and fails when anything was sent through it:
# no test may contact a host outside this machine. Loopback works as usual inside.
#   tests/ci/run-offline.sh                      ./test.sh, every suite
#   tests/ci/run-offline.sh ./test.sh normal     one suite
#   tests/ci/run-offline.sh bash -c 'cd build && ctest -j 8'
# Needs root for the namespace (asks sudo otherwise); the command itself runs as the user who
# called sudo, when there is one. The suites' packages must be installed beforehand: inside
# the namespace there is no way to the package servers.
set -euo pipefail
cd "$(dirname "$0")/../.."

if [ "$(id -u)" -ne 0 ]; then exec sudo -- "$0" "$@"; fi
if ! command -v ip >/dev/null 2>&1; then
  env DEBIAN_FRONTEND=noninteractive apt-get install -y iproute2 >/dev/null
fi
if [ $# -eq 0 ]; then set -- ./test.sh; fi

ns="norvane-offline-$$"
ip netns add "$ns"
trap 'ip netns del "$ns" 2>/dev/null || true' EXIT
ip -n "$ns" link set lo up
ip -n "$ns" link add dummy0 type dummy
# No IPv6 on the dummy: its address set-up would send packets of the kernel's own through it.
ip netns exec "$ns" sysctl -qw net.ipv6.conf.dummy0.disable_ipv6=1
ip -n "$ns" addr add 192.0.2.1/24 dev dummy0  # a documentation network (TEST-NET-1)
ip -n "$ns" link set dummy0 up
ip -n "$ns" route add default dev dummy0

sent() { ip netns exec "$ns" cat /sys/class/net/dummy0/statistics/tx_packets; }
before=$(sent)
rc=0
if [ -n "${SUDO_USER:-}" ] && [ "$SUDO_USER" != root ]; then
  ip netns exec "$ns" sudo -u "$SUDO_USER" --preserve-env -- "$@" || rc=$?
else
  ip netns exec "$ns" "$@" || rc=$?
fi
after=$(sent)

if [ "$after" -ne "$before" ]; then
  echo "run-offline: $((after - before)) packet(s) left towards hosts outside this machine" >&2
  ip -n "$ns" -s link show dummy0 >&2
  exit 1
fi
echo "run-offline: nothing left the machine (dummy0 sent $((after - before)) packets); the command exited $rc"
exit "$rc"
