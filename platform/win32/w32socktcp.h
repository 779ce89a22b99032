// Only the stand-in's Windows Sockets for TCP: connect, listen, accept, send, recv and inet_ntoa.
//
// Part of the same stand-in as w32sock.h (the same table of sockets, the same last error,
// the same fault seam under the Winsock names "connect", "listen", "accept", "send" and
// "recv"), and bound by the same rule: a file that includes it includes none of the host's
// socket headers. The options a TCP stream sets, SO_EXCLUSIVEADDRUSE and SO_KEEPALIVE, and
// SO_REUSEADDR are flags of setsockopt (w32sock.h).
//
// Where the host differs from Windows, the stand-in gives Windows' answer:
// - A non-blocking connect reports WSAEWOULDBLOCK while it is under way and ends in select:
//   writable once connected, in the exception set (neither readable nor writable) once it
//   failed; SO_ERROR then tells why. The host shows a failure as writable instead.
// - listen on a socket that is not bound fails with WSAEINVAL (the host would pick a port).
// - An accepted socket inherits the listening socket's non-blocking mode.
// - send never raises a signal on a connection the peer has closed.
// - SO_EXCLUSIVEADDRUSE: no other socket binds the port (WSAEADDRINUSE), and a port whose old
//   connections linger (TIME_WAIT) is bound again.
// One difference stays, since it is the host's own rule: SO_REUSEADDR lets a port whose old
// connections linger (TIME_WAIT) be bound again, but never one that another socket listens
// on; Windows would let that second bind through.
#pragma once

#include "w32sock.h"

#define SOMAXCONN 0x7fffffff

/// Connects to `name`. A blocking socket waits for the outcome (WSAECONNREFUSED,
/// WSAETIMEDOUT, ...); a non-blocking one fails with WSAEWOULDBLOCK while the connect goes
/// on, WSAEALREADY when asked again meanwhile, WSAEISCONN once connected. The address
/// 0.0.0.0 or the port 0 fail with WSAEADDRNOTAVAIL, a listening socket with WSAEINVAL.
/// Binds the socket to a local port when it was not bound.
int connect(SOCKET s, const struct sockaddr* name, int namelen);
/// Listens on a bound stream socket; `backlog` is capped by the host (SOMAXCONN: its
/// largest). WSAEINVAL when not bound, WSAEOPNOTSUPP for a datagram socket.
int listen(SOCKET s, int backlog);
/// The next connection of a listening socket as a new socket, with the peer in `addr`
/// (both `addr` and `addrlen` may be null; a short `*addrlen` fails with WSAEFAULT).
/// WSAEINVAL when `s` does not listen; WSAEWOULDBLOCK on a non-blocking socket with no
/// connection waiting. A closesocket of another thread wakes a blocked accept (WSAEINTR).
SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen);
/// Receives up to `len` bytes; 0 once the peer has closed its side. WSAENOTCONN on a stream
/// socket without a connection, WSAEWOULDBLOCK on a non-blocking one with nothing to read,
/// WSAECONNRESET when the peer reset the connection.
int recv(SOCKET s, char* buf, int len, int flags);
/// Sends up to `len` bytes to the connected peer; the number taken (a non-blocking socket
/// may take fewer). Never raises a signal.
int send(SOCKET s, const char* buf, int len, int flags);

/// The dotted text of an address, in a buffer of the calling thread that the next call on
/// that thread overwrites.
char* inet_ntoa(struct in_addr in);
