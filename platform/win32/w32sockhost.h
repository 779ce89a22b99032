// Only the host side of the stand-in's Windows Sockets: POSIX socket calls behind plain types.
//
// The Winsock names (socket, bind, select, sockaddr, AF_INET, ...) clash with the host's own
// socket headers, so the file that implements them (w32sock.cpp) never includes those
// headers: it calls the host through this small layer instead, which in turn never sees the
// Winsock declarations. Numbers that differ between the two (option levels and names, flag
// bits) cross this border only as the neutral values below. Every call returns what the host
// call returned; on failure it returns -1 and writes the host's errno to `*error`. Calls that
// the host interrupts with a signal are repeated, as Winsock is never interrupted that way.
#pragma once

#include <cstddef>
#include <cstdint>

namespace w32host {

/// Socket kinds (the same numbers as Winsock's SOCK_STREAM, SOCK_DGRAM, SOCK_RAW).
enum HOSTSOCKTYPE { HOSTSOCKTYPE_STREAM = 1, HOSTSOCKTYPE_DGRAM = 2, HOSTSOCKTYPE_RAW = 3 };

/// Socket options known to the layer. Adding one means a line here, one in the host's table
/// (w32sockhost.cpp) and one in the Winsock table (w32sock.cpp).
enum HOSTOPTION {
  HOSTOPTION_BROADCAST,
  HOSTOPTION_RCVBUF,
  HOSTOPTION_SNDBUF,
  HOSTOPTION_TYPE,
  HOSTOPTION_ERROR,
  HOSTOPTION_REUSEADDR,
  HOSTOPTION_KEEPALIVE,
};

/// Flag bits of a receive or send (the same bits as Winsock's MSG_OOB, MSG_PEEK, MSG_DONTROUTE).
enum HOSTMSGFLAG { HOSTMSG_OOB = 0x1, HOSTMSG_PEEK = 0x2, HOSTMSG_DONTROUTE = 0x4 };

/// What a poll entry asks for and what came back.
enum HOSTPOLLBIT {
  HOSTPOLL_IN = 0x01,    ///< data to read (or a connection to accept)
  HOSTPOLL_OUT = 0x02,   ///< room to send
  HOSTPOLL_PRI = 0x04,   ///< urgent data
  HOSTPOLL_ERR = 0x08,   ///< an error is pending on the socket
  HOSTPOLL_HUP = 0x10,   ///< both directions are shut down or the peer hung up
  HOSTPOLL_NVAL = 0x20,  ///< not an open descriptor
};

struct HOSTPOLLENTRY {
  int fd;
  int events;   ///< HOSTPOLL_IN, HOSTPOLL_OUT and HOSTPOLL_PRI bits asked for
  int revents;  ///< every HOSTPOLLBIT that applies
};

/// An IPv4 endpoint, both numbers in network byte order.
struct HOSTADDRESS {
  uint32_t address;
  uint16_t port;
};

/// A new IPv4 socket of `type` (close-on-exec, blocking). A datagram socket reports with
/// each received datagram how many the host dropped on it (see ReceiveFrom).
int Socket(int type, int protocol, int* error);
int Close(int fd, int* error);
int Bind(int fd, const HOSTADDRESS& local, int* error);
/// The address the socket is bound to (0.0.0.0 and port 0 before it is).
int LocalAddress(int fd, HOSTADDRESS* local, int* error);
/// `how`: 0 receive, 1 send, 2 both (the same numbers on both sides).
int Shutdown(int fd, int how, int* error);
int SetNonBlocking(int fd, bool on, int* error);
/// Bytes waiting to be read (for a datagram socket: the size of the next datagram).
int BytesToRead(int fd, int* count, int* error);

/// Sets an integer option. HOSTOPTION_RCVBUF first tries the forced form that passes the
/// system's cap (allowed to a privileged process) and falls back to the capped one.
int SetOption(int fd, HOSTOPTION option, int value, int* error);
/// Reads an integer option. HOSTOPTION_RCVBUF and HOSTOPTION_SNDBUF are reported as the
/// size the caller can count on: the host reports twice that, its bookkeeping included.
int GetOption(int fd, HOSTOPTION option, int* value, int* error);

/// Receives one datagram (or bytes of a stream) into `buffer`. The result is the number of
/// bytes stored; `*truncated` tells that a datagram was longer than `size` and its rest is
/// lost. `from` gets the sender when it is not null. When the host tells how many datagrams
/// it dropped on the socket for want of room (as of this datagram; Socket asks it to for
/// every datagram socket), the count goes to `*dropped` when that is not null; otherwise
/// `*dropped` is left as it is.
long ReceiveFrom(int fd, void* buffer, size_t size, int flags, HOSTADDRESS* from, bool* truncated, int* error,
                 uint32_t* dropped = nullptr);
/// Sends to `to`, or to the connected peer when `to` is null. Never raises SIGPIPE.
long SendTo(int fd, const void* buffer, size_t size, int flags, const HOSTADDRESS* to, int* error);

/// Waits for the entries; `timeoutmicroseconds` < 0 waits without limit. The number of
/// entries with a non-zero `revents`, 0 on time-out.
int Poll(HOSTPOLLENTRY* entries, size_t count, long long timeoutmicroseconds, int* error);

/// Dotted text (also the short and the octal and hexadecimal forms the host accepts) to an
/// address in network order; false when the text is not an address.
bool ParseAddress(const char* text, uint32_t* address);

}  // namespace w32host
