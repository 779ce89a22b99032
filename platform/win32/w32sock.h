// Only the stand-in's Windows Sockets: start-up, sockets, options, counted descriptor sets with select, datagrams, byte order.
//
// The names are Winsock's, and so are the numbers a caller sees (option levels and names,
// flag bits, error codes, structure layouts); w32sock.cpp turns them into the host's.
// Several names clash with the host's C library (socket, bind, select, sockaddr, fd_set,
// AF_INET, htons, ...). The clash is settled here, without changing what the Windows kinds
// write:
// - The host's socket headers (<sys/socket.h>, <netinet/in.h>, <arpa/inet.h>, <netdb.h>)
//   must not be included in a file that includes this one; code that needs real host
//   sockets (a test's peer, say) uses either these operations or the host's, never both in
//   one file.
// - <sys/select.h> cannot be avoided (the C library pulls it in everywhere), so its fd_set
//   stays and Winsock's counted set is `FD_SET` (Winsock's own second name for it); the
//   host's FD_SET, FD_CLR, FD_ZERO, FD_ISSET and FD_SETSIZE are replaced by Winsock's.
//   `select` takes FD_SET pointers and so is an overload of the host's, not a clash.
// - `timeval` is the host's; its fields are wider than Winsock's 32-bit ones.
// - Winsock's `u_long` is 32 bits but the host's is 64: pass ULONG where Winsock says u_long.
//
// A SOCKET is the host's descriptor number, known to a table of the stand-in: a number that
// is not a socket of the stand-in is refused (WSAENOTSOCK) instead of touching another
// descriptor. Every operation but the byte-order and address conversions consults the fault
// seam under its Winsock name ("socket", "recvfrom", ...). The last error is the thread's
// Win32 last error, as on Windows (WSAGetLastError reads GetLastError).
#pragma once

#include <sys/select.h>  // first, so that the FD_* names replaced below stay replaced
#include <sys/time.h>

#include "w32types.h"

typedef unsigned char UCHAR;
typedef unsigned short USHORT;
typedef UINT_PTR SOCKET;

#define INVALID_SOCKET ((SOCKET)(~(SOCKET)0))
#define SOCKET_ERROR (-1)

// Error codes (Windows' own numbers), reported through WSAGetLastError.
#define WSABASEERR 10000
#define WSAEINTR 10004
#define WSAEBADF 10009
#define WSAEACCES 10013
#define WSAEFAULT 10014
#define WSAEINVAL 10022
#define WSAEMFILE 10024
#define WSAEWOULDBLOCK 10035
#define WSAEINPROGRESS 10036
#define WSAEALREADY 10037
#define WSAENOTSOCK 10038
#define WSAEDESTADDRREQ 10039
#define WSAEMSGSIZE 10040
#define WSAEPROTOTYPE 10041
#define WSAENOPROTOOPT 10042
#define WSAEPROTONOSUPPORT 10043
#define WSAESOCKTNOSUPPORT 10044
#define WSAEOPNOTSUPP 10045
#define WSAEPFNOSUPPORT 10046
#define WSAEAFNOSUPPORT 10047
#define WSAEADDRINUSE 10048
#define WSAEADDRNOTAVAIL 10049
#define WSAENETDOWN 10050
#define WSAENETUNREACH 10051
#define WSAENETRESET 10052
#define WSAECONNABORTED 10053
#define WSAECONNRESET 10054
#define WSAENOBUFS 10055
#define WSAEISCONN 10056
#define WSAENOTCONN 10057
#define WSAESHUTDOWN 10058
#define WSAETIMEDOUT 10060
#define WSAECONNREFUSED 10061
#define WSAEHOSTDOWN 10064
#define WSAEHOSTUNREACH 10065
#define WSASYSNOTREADY 10091
#define WSAVERNOTSUPPORTED 10092
#define WSANOTINITIALISED 10093
#define WSASYSCALLFAILURE 10107  ///< a host failure without a closer Winsock code

#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET

#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define SOCK_RAW 3

#define IPPROTO_IP 0
#define IPPROTO_ICMP 1
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

// Option levels and names (Winsock's numbers, not the host's).
#define SOL_SOCKET 0xffff
#define SO_REUSEADDR 0x0004
#define SO_EXCLUSIVEADDRUSE (~SO_REUSEADDR)
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
/// Not Winsock's: the stand-in's own read-only option (an int), the number of datagrams the
/// host dropped on this socket because its receive queue was full, as of the last datagram
/// received (Linux tells it with each received datagram, its SO_RXQ_OVFL). Drops after the
/// last received datagram show with the next one. A number outside Winsock's options, so a
/// kind can test for the name and read 0 where it is not defined.
#define SO_RXQ_OVFL 0x7F40

#define FIONBIO ((LONG)0x8004667Eu)
#define FIONREAD ((LONG)0x4004667Fu)

#define MSG_OOB 0x1
#define MSG_PEEK 0x2
#define MSG_DONTROUTE 0x4

#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

#define INADDR_ANY ((ULONG)0x00000000u)
#define INADDR_LOOPBACK ((ULONG)0x7f000001u)
#define INADDR_BROADCAST ((ULONG)0xffffffffu)
#define INADDR_NONE ((ULONG)0xffffffffu)

#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

/// What WSAStartup reports (the 64-bit layout).
typedef struct WSAData {
  WORD wVersion;      ///< the version the caller is to use
  WORD wHighVersion;  ///< the highest this stand-in offers (2.2)
  USHORT iMaxSockets;
  USHORT iMaxUdpDg;
  char* lpVendorInfo;
  char szDescription[WSADESCRIPTION_LEN + 1];
  char szSystemStatus[WSASYS_STATUS_LEN + 1];
} WSADATA, *LPWSADATA;

/// An IPv4 address in network order. `s_addr` (a macro in Winsock's header) is a member
/// here that shares the storage of `S_un`.
struct in_addr {
  union {
    union {
      struct {
        UCHAR s_b1, s_b2, s_b3, s_b4;
      } S_un_b;
      struct {
        USHORT s_w1, s_w2;
      } S_un_w;
      ULONG S_addr;
    } S_un;
    ULONG s_addr;
  };
};
typedef struct in_addr IN_ADDR, *PIN_ADDR, *LPIN_ADDR;

typedef USHORT ADDRESS_FAMILY;

struct sockaddr {
  ADDRESS_FAMILY sa_family;
  CHAR sa_data[14];
};
typedef struct sockaddr SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

struct sockaddr_in {
  ADDRESS_FAMILY sin_family;
  USHORT sin_port;  ///< network order
  struct in_addr sin_addr;
  CHAR sin_zero[8];
};
typedef struct sockaddr_in SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

// Winsock's counted descriptor set: a count and the sockets themselves, so a socket's number
// does not matter (the host's bit set ends at descriptor 1024); a set holds at most
// FD_SETSIZE sockets and FD_SET ignores any beyond.
#undef FD_SETSIZE
#define FD_SETSIZE 64

namespace w32 {

struct fd_set {
  UINT fd_count;
  SOCKET fd_array[FD_SETSIZE];
};

}  // namespace w32

typedef w32::fd_set FD_SET, *PFD_SET, *LPFD_SET;

namespace w32 {

/// Removes `s` from the set, closing the gap.
inline void FdClr(SOCKET s, FD_SET* set) {
  for (UINT i = 0; i < set->fd_count; i++) {
    if (set->fd_array[i] != s) continue;
    for (UINT j = i + 1; j < set->fd_count; j++) set->fd_array[j - 1] = set->fd_array[j];
    set->fd_count--;
    return;
  }
}

/// Adds `s` unless it is in the set already or the set is full.
inline void FdSet(SOCKET s, FD_SET* set) {
  for (UINT i = 0; i < set->fd_count; i++) {
    if (set->fd_array[i] == s) return;
  }
  if (set->fd_count < FD_SETSIZE) set->fd_array[set->fd_count++] = s;
}

}  // namespace w32

#undef FD_CLR
#undef FD_SET
#undef FD_ZERO
#undef FD_ISSET
#define FD_CLR(fd, set) w32::FdClr((SOCKET)(fd), (set))
#define FD_SET(fd, set) w32::FdSet((SOCKET)(fd), (set))
#define FD_ZERO(set) ((void)((set)->fd_count = 0))
#define FD_ISSET(fd, set) __WSAFDIsSet((SOCKET)(fd), (set))

/// Starts the use of sockets; every other operation fails with WSANOTINITIALISED until it
/// did. Counted: each successful call needs its WSACleanup. Offers versions 1.0 to 2.2; a
/// higher request gets 2.2 in wVersion. Returns 0 or the error code (not the last error):
/// WSAVERNOTSUPPORTED for a request below 1.0, WSAEFAULT for a null `data`.
int WSAStartup(WORD version, LPWSADATA data);
/// Undoes one WSAStartup; the last one closes every socket still open. SOCKET_ERROR with
/// WSANOTINITIALISED when there was none.
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);

/// An IPv4 socket (AF_INET only; WSAEAFNOSUPPORT otherwise), blocking, not inheritable.
/// A raw ICMP socket (SOCK_RAW, IPPROTO_ICMP) delivers every ICMP packet of the host with
/// its IPv4 header once it is bound (by bind or by a send); what reaches it before is
/// dropped. Without the host's right to raw sockets it is the ICMP datagram socket of
/// w32sockicmp.h, which delivers only the replies to its own echo requests; WSAEACCES when
/// the host grants neither.
SOCKET socket(int af, int type, int protocol);
/// Binding the same address and port twice fails with WSAEADDRINUSE.
int bind(SOCKET s, const struct sockaddr* name, int namelen);
/// The local address and port; for a socket bound to port 0, the port the system picked.
/// WSAEINVAL for a socket that is not bound yet, WSAEFAULT for a `namelen` that is too small.
int getsockname(SOCKET s, struct sockaddr* name, int* namelen);
/// SOL_SOCKET options SO_BROADCAST, SO_RCVBUF and SO_SNDBUF, each an int (a BOOL for the
/// flag), and the flags SO_REUSEADDR, SO_EXCLUSIVEADDRUSE and SO_KEEPALIVE (see w32socktcp.h); WSAENOPROTOOPT for another option, WSAEINVAL for another level, WSAEFAULT for an
/// `optlen` below the size of an int. SO_RCVBUF passes the host's cap (net.core.rmem_max)
/// where the process has the right to, so the size asked for is the size granted.
int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen);
/// The same options, and SO_TYPE, SO_ERROR (the pending error as a Winsock code, cleared
/// by reading it) and SO_RXQ_OVFL (see above). The buffer sizes read back as the size asked for, not the host's
/// doubled figure.
int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen);
/// FIONBIO (*argp non-zero: non-blocking) and FIONREAD (bytes to read; on a datagram socket
/// the size of the next datagram, where Windows counts every datagram waiting).
/// WSAEINVAL for another command.
int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp);

/// Waits until a socket of the sets is ready or `timeout` passes (null: without limit);
/// `nfds` is ignored. The sets are reduced to the sockets that are ready; the result is how
/// many there are, counted once per set (0 on time-out). Readable: data, a connection to
/// accept, a closed or reset connection; writable: room to send; exceptions: urgent data.
/// WSAEINVAL when all three sets are empty, WSAENOTSOCK when one holds a number that is
/// not a socket. Built on the host's poll: no limit on the descriptor numbers, and the
/// time-out is kept to the microsecond.
int select(int nfds, FD_SET* readfds, FD_SET* writefds, FD_SET* exceptfds, const timeval* timeout);
/// A call with all three sets `nullptr` is the host's select's better match where the time-out
/// is not const, which would wait and return 0: these two are better matches than the host's
/// for every such call and answer as the one above (WSAEINVAL). With NULL or 0 for the sets
/// the call is ambiguous and does not compile, rather than reaching the host.
int select(int nfds, decltype(nullptr), decltype(nullptr), decltype(nullptr), timeval* timeout);
int select(int nfds, decltype(nullptr), decltype(nullptr), decltype(nullptr), const timeval* timeout);
/// Non-zero when `fd` is in `set`.
int __WSAFDIsSet(SOCKET fd, FD_SET* set);

/// Receives one datagram. A datagram longer than `len` fails with WSAEMSGSIZE, as on Windows:
/// `buf` then holds its first `len` bytes, `from` its sender, and the rest is lost. A
/// datagram of no bytes gives 0. A datagram socket that was never bound (by bind or by a
/// send) fails with WSAEINVAL instead of waiting for ever. WSAEWOULDBLOCK on a
/// non-blocking socket with nothing to read. `from` and `fromlen` may both be null.
int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
/// Sends one datagram to `to` (or to the connected peer when `to` is null); never raises a
/// signal. WSAEACCES for the broadcast address without SO_BROADCAST.
int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);
/// SD_RECEIVE, SD_SEND or SD_BOTH; wakes a select or recvfrom of another thread on the
/// socket. WSAENOTCONN for a stream socket without a peer (its directions are shut all the
/// same); a datagram socket needs none, as on Windows.
int shutdown(SOCKET s, int how);
/// Closes the socket. A call of another thread still inside an operation on it (a blocking
/// recvfrom, a select) is woken and fails with WSAEINTR; the descriptor is released only
/// when the last such call has left, so its number cannot reach a newer socket meanwhile.
int closesocket(SOCKET s);

ULONG htonl(ULONG hostlong);
USHORT htons(USHORT hostshort);
ULONG ntohl(ULONG netlong);
USHORT ntohs(USHORT netshort);
/// Dotted text (a.b.c.d, and the shorter and octal or hexadecimal forms) to an address in
/// network order; INADDR_NONE for a null, empty or malformed text.
ULONG inet_addr(const char* cp);
