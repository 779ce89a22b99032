// Only the host side of the stand-in's raw ICMP sockets: a raw socket where the host grants one, else its ICMP datagram socket dressed as one.
//
// Winsock's raw ICMP socket (SOCK_RAW, IPPROTO_ICMP) delivers each ICMP packet that reaches
// the host whole, its IPv4 header first, and sends ICMP messages behind a header the system
// builds. Linux gives such a socket only to a process with CAP_NET_RAW. Without that right,
// the host's unprivileged ICMP datagram socket (SOCK_DGRAM, IPPROTO_ICMP, open to the groups
// of net.ipv4.ping_group_range) stands in for it. That socket sends only echo requests; it
// puts an identifier of its own in place of the sender's; and it delivers only the echo
// replies to its own requests, without an IPv4 header. These calls give each such reply an
// IPv4 header (source, destination and TTL as the host received them) and the sender's
// identifier back, with the ICMP checksum made good again, so that the caller reads what a
// raw socket would have delivered. What the caller can still tell: such a socket never sees
// other packets (its own requests, error messages, other programs' traffic).
//
// Like w32sockhost.h, this layer never sees the Winsock declarations; w32sock.cpp calls it for
// the sockets it opened through IcmpSocket. Every call returns what the host call returned;
// on failure -1 with the host's errno in `*error`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "w32sockhost.h"

namespace w32host {

/// A raw ICMP socket (close-on-exec, blocking); when the host refuses it for want of the
/// right, an ICMP datagram socket dressed as one. When both are refused, the refusal of the
/// raw socket is the error.
int IcmpSocket(int* error);
/// True for a socket of IcmpSocket that is the datagram stand-in, not a raw socket.
bool IcmpIsDatagram(int fd);
/// ReceiveFrom for a socket of IcmpSocket: a raw socket's packet as the host delivers it, a
/// datagram socket's reply as a raw socket would have delivered it (see above).
long IcmpReceiveFrom(int fd, void* buffer, size_t size, int flags, HOSTADDRESS* from, bool* truncated, int* error);
/// SendTo for a socket of IcmpSocket; for the datagram stand-in it remembers the identifier
/// of the echo request, which its replies then carry back.
long IcmpSendTo(int fd, const void* buffer, size_t size, int flags, const HOSTADDRESS* to, int* error);
/// Drops every packet waiting on the socket, without waiting for any.
void IcmpDiscardPending(int fd);
/// Forgets what is kept of the socket; called before its descriptor is closed.
void IcmpForget(int fd);

/// What a raw socket delivers for the ICMP message `message` of `size` bytes from `source`
/// to `destination` (both in network order) with `ttl`: a 20-byte IPv4 header (its checksum
/// set) and the message. An echo reply of at least 8 bytes gets `identifier` (the two bytes
/// as they stood in the request) unless it is negative, with its ICMP checksum computed
/// afresh. Writes at most `room` bytes to `out`; the result is the number written and
/// `*truncated` tells that the whole did not fit.
size_t IcmpRawImage(const uint8_t* message, size_t size, uint32_t source, uint32_t destination, uint8_t ttl,
                    int identifier, uint8_t* out, size_t room, bool* truncated);

}  // namespace w32host
