#!/usr/bin/env bash
# Runs a command (by default every suite: ./test.sh) in a network namespace of its own whose only
# route out of the machine is a dummy interface (or a virtual pair that leads nowhere, where the
# kernel has no dummy interfaces), and fails when anything was sent through it:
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
# The way out: a dummy interface, or where the kernel has none, one end of a virtual pair whose
# other end leads nowhere (no address, nothing forwarded). Neither knows ARP, so whatever is
# sent towards an outside host is counted as it leaves.
out=dummy0
if ! ip -n "$ns" link add "$out" type dummy 2>/dev/null; then
  out=out0
  ip -n "$ns" link add "$out" type veth peer name out0peer
fi
devs=("$out")
if [ "$out" = out0 ]; then devs+=(out0peer); fi
# No IPv6 on the way out: its address set-up would send packets of the kernel's own through it.
for dev in "${devs[@]}"; do ip netns exec "$ns" sysctl -qw "net.ipv6.conf.$dev.disable_ipv6=1"; done
ip -n "$ns" link set "$out" arp off
ip -n "$ns" addr add 192.0.2.1/24 dev "$out"  # a documentation network (TEST-NET-1)
for dev in "${devs[@]}"; do ip -n "$ns" link set "$dev" up; done
ip -n "$ns" route add default dev "$out"

sent() { ip netns exec "$ns" cat "/sys/class/net/$out/statistics/tx_packets"; }
# The count must see a datagram to an outside host (a documentation address, port discard).
before=$(sent)
ip netns exec "$ns" bash -c 'echo probe >/dev/udp/198.51.100.1/9' || true
if [ "$(sent)" -le "$before" ]; then
  echo "run-offline: a datagram to an outside host was not counted on $out; nothing can be proved" >&2
  exit 1
fi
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
  ip -n "$ns" -s link show "$out" >&2
  exit 1
fi
echo "run-offline: nothing left the machine ($out sent $((after - before)) packets); the command exited $rc"
exit "$rc"
