// Only POSIX code that stands in for Windows Sockets: the socket table, Winsock's numbers and errors, select on poll.
#include "w32sock.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>
#include <vector>

#include "w32fault.h"
#include "w32kernel.h"
#include "w32sockhost.h"
#include "w32sockicmp.h"
#include "w32sockimpl.h"

using w32sockimpl::Current;
using w32sockimpl::Entry;
using w32sockimpl::Fail;
using w32sockimpl::Hold;
using w32sockimpl::ReadAddress;
using w32sockimpl::SOCKETUSE;
using w32sockimpl::SOCKRECORD;
using w32sockimpl::Table;
using w32sockimpl::TableLock;
using w32sockimpl::Unhold;
using w32sockimpl::WinsockError;
using w32sockimpl::WriteAddress;

namespace {

std::atomic<int> g_startups{0};

}  // namespace

namespace w32sockimpl {

std::mutex& TableLock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

// Never destroyed: a socket closed by a static destructor of another file still finds it.
std::unordered_map<SOCKET, SOCKRECORD>& Table() {
  static std::unordered_map<SOCKET, SOCKRECORD>* table = new std::unordered_map<SOCKET, SOCKRECORD>();
  return *table;
}

int Fail(int error) {
  WSASetLastError(error);
  return SOCKET_ERROR;
}

int WinsockError(int error) {
  switch (error) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case EACCES:
    case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE:
    case ENFILE: return WSAEMFILE;
    case EAGAIN: return WSAEWOULDBLOCK;
    // Windows reports a non-blocking connect under way as "would block".
    case EINPROGRESS: return WSAEWOULDBLOCK;
    case EALREADY: return WSAEALREADY;
    case ENOTSOCK: return WSAENOTSOCK;
    case EDESTADDRREQ: return WSAEDESTADDRREQ;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EPROTOTYPE: return WSAEPROTOTYPE;
    case ENOPROTOOPT: return WSAENOPROTOOPT;
    case EPROTONOSUPPORT: return WSAEPROTONOSUPPORT;
    case ESOCKTNOSUPPORT: return WSAESOCKTNOSUPPORT;
    case EOPNOTSUPP: return WSAEOPNOTSUPP;
    case EPFNOSUPPORT: return WSAEPFNOSUPPORT;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETDOWN: return WSAENETDOWN;
    case ENETUNREACH: return WSAENETUNREACH;
    case ENETRESET: return WSAENETRESET;
    case ECONNABORTED: return WSAECONNABORTED;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS:
    case ENOMEM: return WSAENOBUFS;
    case EISCONN: return WSAEISCONN;
    case ENOTCONN: return WSAENOTCONN;
    // The host's answer to sending on a socket whose sending side is shut.
    case EPIPE:
    case ESHUTDOWN: return WSAESHUTDOWN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTDOWN: return WSAEHOSTDOWN;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSASYSCALLFAILURE;
  }
}

int Entry(const char* operation) {
  DWORD error = 0;
  if (w32::ShouldFail(operation, &error)) return static_cast<int>(error);
  if (g_startups.load() <= 0) return WSANOTINITIALISED;
  return 0;
}

}  // namespace w32sockimpl

namespace {

/// Closes the host descriptor of a socket that has left the table.
void Release(SOCKET s) {
  int error = 0;
  w32host::IcmpForget(static_cast<int>(s));
  w32host::Close(static_cast<int>(s), &error);
}

/// Marks a socket as closing; its descriptor goes now or when the last call inside leaves.
/// False when it is not (or no longer) a socket of the table.
bool BeginClose(SOCKET s) {
  bool now = false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(s);
    if (it == Table().end() || it->second.closing) return false;
    it->second.closing = true;
    if (it->second.inflight == 0) {
      Table().erase(it);
      now = true;
    }
  }
  if (now) {
    Release(s);
  } else {
    // Wakes the calls still inside (a blocking receive, a select): they see the closing
    // mark, report WSAEINTR, and the last one out releases the descriptor.
    int error = 0;
    w32host::Shutdown(static_cast<int>(s), 2, &error);
  }
  return true;
}

}  // namespace

namespace w32sockimpl {

SOCKET Register(int fd, int type, bool bound) {
  SOCKET s = static_cast<SOCKET>(fd);
  SOCKRECORD record;
  record.type = type;
  record.bound = bound;
  bool stored = false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    stored = Table().emplace(s, record).second;
  }
  if (!stored) {
    // The host handed out a number the table still holds: nothing should ever get here.
    int error = 0;
    w32host::Close(fd, &error);
    Fail(WSASYSCALLFAILURE);
    return INVALID_SOCKET;
  }
  return s;
}

bool Hold(SOCKET s, SOCKRECORD* snapshot) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(s);
  if (it == Table().end() || it->second.closing) return false;
  it->second.inflight++;
  if (snapshot) *snapshot = it->second;
  return true;
}

void Unhold(SOCKET s) {
  bool release = false;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(s);
    if (it != Table().end() && --it->second.inflight == 0 && it->second.closing) {
      Table().erase(it);
      release = true;
    }
  }
  if (release) Release(s);
}

bool Current(SOCKET s, SOCKRECORD* snapshot) {
  std::lock_guard<std::mutex> guard(TableLock());
  auto it = Table().find(s);
  if (it == Table().end() || it->second.closing) return false;
  if (snapshot) *snapshot = it->second;
  return true;
}

}  // namespace w32sockimpl

namespace {

/// A Winsock option with the host option that stands for it.
struct OPTIONROW {
  int level;
  int name;
  w32host::HOSTOPTION option;
  bool settable;
  bool isflag;  ///< a BOOL: any non-zero value sets it
};

const OPTIONROW OPTIONS[] = {
    {SOL_SOCKET, SO_BROADCAST, w32host::HOSTOPTION_BROADCAST, true, true},
    {SOL_SOCKET, SO_RCVBUF, w32host::HOSTOPTION_RCVBUF, true, false},
    {SOL_SOCKET, SO_SNDBUF, w32host::HOSTOPTION_SNDBUF, true, false},
    {SOL_SOCKET, SO_TYPE, w32host::HOSTOPTION_TYPE, false, false},
    {SOL_SOCKET, SO_ERROR, w32host::HOSTOPTION_ERROR, false, false},
    {SOL_SOCKET, SO_REUSEADDR, w32host::HOSTOPTION_REUSEADDR, true, true},
    // The host's address reuse on a stream socket is Windows' exclusive use: no other socket
    // binds a port it listens on, and only the port of lingering old connections is taken
    // again. A datagram socket is exclusive on the host without it.
    {SOL_SOCKET, SO_EXCLUSIVEADDRUSE, w32host::HOSTOPTION_REUSEADDR, true, true},
    {SOL_SOCKET, SO_KEEPALIVE, w32host::HOSTOPTION_KEEPALIVE, true, true},
};

/// The row of an option; null with the Winsock error in `*error` when there is none.
const OPTIONROW* FindOption(int level, int name, int* error) {
  bool levelknown = false;
  for (const OPTIONROW& row : OPTIONS) {
    if (row.level != level) continue;
    levelknown = true;
    if (row.name == name) return &row;
  }
  *error = levelknown ? WSAENOPROTOOPT : WSAEINVAL;
  return nullptr;
}

/// True for a stream socket; `*error` gets the host's code when its type cannot be read.
bool IsStreamSocket(int fd, int* error) {
  int type = 0;
  return w32host::GetOption(fd, w32host::HOSTOPTION_TYPE, &type, error) == 0 && type == w32host::HOSTSOCKTYPE_STREAM;
}

}  // namespace

namespace w32sockimpl {

bool ReadAddress(const struct sockaddr* name, int namelen, w32host::HOSTADDRESS* out, int* error) {
  if (!name || namelen < static_cast<int>(sizeof(sockaddr_in))) {
    *error = WSAEFAULT;
    return false;
  }
  sockaddr_in a;
  std::memcpy(&a, name, sizeof(a));
  if (a.sin_family != AF_INET) {
    *error = WSAEAFNOSUPPORT;
    return false;
  }
  out->address = a.sin_addr.s_addr;
  out->port = a.sin_port;
  return true;
}

void WriteAddress(const w32host::HOSTADDRESS& in, struct sockaddr* name, int* namelen) {
  sockaddr_in a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = in.address;
  a.sin_port = in.port;
  std::memcpy(name, &a, sizeof(a));
  *namelen = sizeof(a);
}

}  // namespace w32sockimpl

namespace {

const int KNOWNMSGFLAGS = MSG_OOB | MSG_PEEK | MSG_DONTROUTE;

bool IsLittleEndianHost() {
  const uint16_t probe = 1;
  return *reinterpret_cast<const uint8_t*>(&probe) == 1;
}

}  // namespace

int WSAStartup(WORD version, LPWSADATA data) {
  DWORD error = 0;
  if (w32::ShouldFail("WSAStartup", &error)) return static_cast<int>(error);
  if (!data) return WSAEFAULT;
  if (LOBYTE(version) < 1) return WSAVERNOTSUPPORTED;

  const WORD highest = MAKEWORD(2, 2);
  const bool above = LOBYTE(version) > 2 || (LOBYTE(version) == 2 && HIBYTE(version) > 2);
  std::memset(data, 0, sizeof(*data));
  data->wVersion = above ? highest : version;
  data->wHighVersion = highest;
  data->iMaxSockets = 0;  // no longer meaningful since version 2, as on Windows
  data->iMaxUdpDg = 0;
  std::strncpy(data->szDescription, "Norvane Windows Sockets stand-in on POSIX", WSADESCRIPTION_LEN);
  std::strncpy(data->szSystemStatus, "Running", WSASYS_STATUS_LEN);
  g_startups++;
  return 0;
}

int WSACleanup() {
  if (w32::InjectedFault("WSACleanup")) return SOCKET_ERROR;
  int count = g_startups.load();
  do {
    if (count <= 0) return Fail(WSANOTINITIALISED);
  } while (!g_startups.compare_exchange_weak(count, count - 1));
  if (count - 1 > 0) return 0;

  // The last clean-up closes what is still open, as Windows does.
  std::vector<SOCKET> open;
  {
    std::lock_guard<std::mutex> guard(TableLock());
    for (const auto& entry : Table()) open.push_back(entry.first);
  }
  for (SOCKET s : open) BeginClose(s);
  return 0;
}

int WSAGetLastError() { return static_cast<int>(GetLastError()); }

void WSASetLastError(int error) { SetLastError(static_cast<DWORD>(error)); }

SOCKET socket(int af, int type, int protocol) {
  if (int error = Entry("socket")) return Fail(error), INVALID_SOCKET;
  if (af != AF_INET) return Fail(WSAEAFNOSUPPORT), INVALID_SOCKET;
  if (type != SOCK_STREAM && type != SOCK_DGRAM && type != SOCK_RAW) return Fail(WSAESOCKTNOSUPPORT), INVALID_SOCKET;

  // Raw ICMP sockets take their own road: the host may grant only a stand-in (w32sockicmp.h).
  const bool icmp = type == SOCK_RAW && protocol == IPPROTO_ICMP;
  int hosterror = 0;
  int fd = icmp ? w32host::IcmpSocket(&hosterror) : w32host::Socket(type, protocol, &hosterror);
  if (fd < 0) return Fail(WinsockError(hosterror)), INVALID_SOCKET;
  SOCKET s = w32sockimpl::Register(fd, type, false);
  if (icmp && s != INVALID_SOCKET) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(s);
    if (it != Table().end()) it->second.icmp = true;
  }
  return s;
}

int bind(SOCKET s, const struct sockaddr* name, int namelen) {
  if (int error = Entry("bind")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  w32host::HOSTADDRESS local;
  int error = 0;
  if (!ReadAddress(name, namelen, &local, &error)) return Fail(error);
  if (w32host::Bind(use.Fd(), local, &error) < 0) return Fail(WinsockError(error));
  use.Update([](SOCKRECORD& r) { r.bound = true; });
  return 0;
}

int getsockname(SOCKET s, struct sockaddr* name, int* namelen) {
  if (int error = Entry("getsockname")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  if (!name || !namelen || *namelen < static_cast<int>(sizeof(sockaddr_in))) return Fail(WSAEFAULT);
  if (!use.Record().bound) return Fail(WSAEINVAL);
  w32host::HOSTADDRESS local = {0, 0};
  int error = 0;
  if (w32host::LocalAddress(use.Fd(), &local, &error) < 0) return Fail(WinsockError(error));
  WriteAddress(local, name, namelen);
  return 0;
}

int setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) {
  if (int error = Entry("setsockopt")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  int error = 0;
  const OPTIONROW* row = FindOption(level, optname, &error);
  if (!row) return Fail(error);
  if (!row->settable) return Fail(WSAENOPROTOOPT);
  if (!optval || optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int value;
  std::memcpy(&value, optval, sizeof(value));
  if (row->isflag) value = value ? 1 : 0;
  if (optname == SO_EXCLUSIVEADDRUSE && !IsStreamSocket(use.Fd(), &error)) {
    return error ? Fail(WinsockError(error)) : 0;
  }
  if (w32host::SetOption(use.Fd(), row->option, value, &error) < 0) return Fail(WinsockError(error));
  return 0;
}

int getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) {
  if (int error = Entry("getsockopt")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  int error = 0;
  if (level == SOL_SOCKET && optname == SO_RXQ_OVFL) {
    // Kept by the receives, not asked of the host, whose option of that name is only the flag.
    if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
    int value = static_cast<int>(use.Record().dropped);
    std::memcpy(optval, &value, sizeof(value));
    *optlen = sizeof(value);
    return 0;
  }
  const OPTIONROW* row = FindOption(level, optname, &error);
  if (!row) return Fail(error);
  if (!optval || !optlen || *optlen < static_cast<int>(sizeof(int))) return Fail(WSAEFAULT);
  int value = 0;
  if (row->option == w32host::HOSTOPTION_ERROR && use.Record().connecterror) {
    // A connect that failed at once, kept for this question as Windows keeps it.
    value = use.Record().connecterror;
    use.Update([](SOCKRECORD& r) { r.connecterror = 0; });
  } else {
    if (w32host::GetOption(use.Fd(), row->option, &value, &error) < 0) return Fail(WinsockError(error));
    if (row->option == w32host::HOSTOPTION_ERROR) value = WinsockError(value);
  }
  std::memcpy(optval, &value, sizeof(value));
  *optlen = sizeof(value);
  return 0;
}

int ioctlsocket(SOCKET s, LONG cmd, ULONG* argp) {
  if (int error = Entry("ioctlsocket")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  if (!argp) return Fail(WSAEFAULT);
  int error = 0;
  if (cmd == FIONBIO) {
    if (w32host::SetNonBlocking(use.Fd(), *argp != 0, &error) < 0) return Fail(WinsockError(error));
    return 0;
  }
  if (cmd == FIONREAD) {
    int count = 0;
    if (w32host::BytesToRead(use.Fd(), &count, &error) < 0) return Fail(WinsockError(error));
    *argp = static_cast<ULONG>(count);
    return 0;
  }
  return Fail(WSAEINVAL);
}

int select(int nfds, decltype(nullptr), decltype(nullptr), decltype(nullptr), timeval* timeout) {
  return select(nfds, static_cast<FD_SET*>(nullptr), static_cast<FD_SET*>(nullptr), static_cast<FD_SET*>(nullptr),
                static_cast<const timeval*>(timeout));
}

int select(int nfds, decltype(nullptr), decltype(nullptr), decltype(nullptr), const timeval* timeout) {
  return select(nfds, static_cast<FD_SET*>(nullptr), static_cast<FD_SET*>(nullptr), static_cast<FD_SET*>(nullptr),
                timeout);
}

int select(int nfds, FD_SET* readfds, FD_SET* writefds, FD_SET* exceptfds, const timeval* timeout) {
  (void)nfds;  // Winsock ignores it too
  if (int error = Entry("select")) return Fail(error);

  FD_SET* sets[3] = {readfds, writefds, exceptfds};
  const int asks[3] = {w32host::HOSTPOLL_IN, w32host::HOSTPOLL_OUT, w32host::HOSTPOLL_PRI};
  UINT counts[3] = {0, 0, 0};
  UINT total = 0;
  for (int k = 0; k < 3; k++) {
    if (!sets[k]) continue;
    counts[k] = sets[k]->fd_count < FD_SETSIZE ? sets[k]->fd_count : FD_SETSIZE;
    total += counts[k];
  }
  if (total == 0) return Fail(WSAEINVAL);

  long long microseconds = -1;
  if (timeout) {
    if (timeout->tv_sec < 0 || timeout->tv_usec < 0) return Fail(WSAEINVAL);
    microseconds = static_cast<long long>(timeout->tv_sec) * 1000000LL + timeout->tv_usec;
  }

  // One poll entry (and one hold) per distinct socket, whatever sets it is in.
  const UINT MAXENTRIES = 3 * FD_SETSIZE;
  w32host::HOSTPOLLENTRY entries[MAXENTRIES];
  SOCKET held[MAXENTRIES];
  bool connecting[MAXENTRIES];
  bool connectfailed[MAXENTRIES];
  bool unboundicmp[MAXENTRIES];
  UINT nentries = 0;
  bool refused = false;
  for (int k = 0; k < 3 && !refused; k++) {
    for (UINT i = 0; i < counts[k]; i++) {
      SOCKET s = sets[k]->fd_array[i];
      UINT e = 0;
      while (e < nentries && held[e] != s) e++;
      if (e == nentries) {
        SOCKRECORD record;
        if (!Hold(s, &record)) {
          refused = true;
          break;
        }
        held[e] = s;
        entries[e].fd = static_cast<int>(s);
        // A connect under way is always watched for its end, so that its mark is cleared
        // as soon as it succeeded, whatever sets the caller asked for.
        entries[e].events = record.connecting ? w32host::HOSTPOLL_OUT : 0;
        entries[e].revents = 0;
        connecting[e] = record.connecting;
        connectfailed[e] = record.connecting && record.connecterror != 0;
        unboundicmp[e] = record.icmp && !record.bound;
        nentries++;
      }
      // A raw ICMP socket holds nothing before it is bound, by bind or by a send, as on
      // Windows, where its receive is refused until then; the host already queues every
      // ICMP packet for it, and those would keep it readable for good.
      if (k == 0 && unboundicmp[e]) {
        w32host::IcmpDiscardPending(entries[e].fd);
        continue;
      }
      entries[e].events |= asks[k];
    }
  }

  int result = 0;
  int error = 0;
  if (refused) {
    result = Fail(WSAENOTSOCK);
  } else if (w32host::Poll(entries, nentries, microseconds, &error) < 0) {
    result = Fail(WinsockError(error));
  } else {
    bool closed = false;
    for (UINT e = 0; e < nentries; e++) closed = closed || !Current(held[e], nullptr);
    if (closed) {
      result = Fail(WSAEINTR);
    } else {
      // Winsock's readiness from the host's: a pending error or a hang-up makes a socket
      // readable (the receive then reports it). A connect under way is the case that
      // differs: the host shows its failure as writable (and readable) with an error
      // pending, Windows in the exception set only; its success is writable on both.
      for (UINT e = 0; e < nentries; e++) {
        if (!connecting[e]) continue;
        const int got = entries[e].revents;
        if (got & (w32host::HOSTPOLL_ERR | w32host::HOSTPOLL_HUP)) {
          connectfailed[e] = true;
        } else if (!connectfailed[e] && (got & w32host::HOSTPOLL_OUT)) {
          connecting[e] = false;
          std::lock_guard<std::mutex> guard(TableLock());
          auto it = Table().find(held[e]);
          if (it != Table().end()) {
            it->second.connecting = false;
            it->second.connected = true;
          }
        }
      }
      for (int k = 0; k < 3; k++) {
        if (!sets[k]) continue;
        UINT kept = 0;
        for (UINT i = 0; i < counts[k]; i++) {
          SOCKET s = sets[k]->fd_array[i];
          UINT e = 0;
          while (held[e] != s) e++;
          int got = entries[e].revents;
          bool ready = false;
          if (connectfailed[e]) {
            ready = k == 2;
          } else if (connecting[e]) {
            ready = false;  // still under way
          } else {
            if (k == 0) ready = got & (w32host::HOSTPOLL_IN | w32host::HOSTPOLL_HUP | w32host::HOSTPOLL_ERR);
            if (k == 1) ready = got & w32host::HOSTPOLL_OUT;
            if (k == 2) ready = got & w32host::HOSTPOLL_PRI;
          }
          if (ready) sets[k]->fd_array[kept++] = s;
        }
        sets[k]->fd_count = kept;
        result += static_cast<int>(kept);
      }
    }
  }
  for (UINT e = 0; e < nentries; e++) Unhold(held[e]);
  return result;
}

int __WSAFDIsSet(SOCKET fd, FD_SET* set) {
  if (!set) return 0;
  UINT count = set->fd_count < FD_SETSIZE ? set->fd_count : FD_SETSIZE;
  for (UINT i = 0; i < count; i++) {
    if (set->fd_array[i] == fd) return 1;
  }
  return 0;
}

int recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  if (int error = Entry("recvfrom")) return Fail(error);
  return w32sockimpl::Receive(s, buf, len, flags, from, fromlen);
}

int w32sockimpl::Receive(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen) {
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  if (from && (!fromlen || *fromlen < static_cast<int>(sizeof(sockaddr_in)))) return Fail(WSAEFAULT);
  if (flags & ~KNOWNMSGFLAGS) return Fail(WSAEOPNOTSUPP);
  const bool datagram = use.Record().type != SOCK_STREAM;
  // The host would wait for ever on a datagram socket without an address; Windows refuses.
  if (datagram && !use.Record().bound) return Fail(WSAEINVAL);
  if (use.Record().shutrecv) return Fail(WSAESHUTDOWN);

  w32host::HOSTADDRESS sender = {0, 0};
  bool truncated = false;
  int error = 0;
  uint32_t dropped = use.Record().dropped;
  long n = use.Record().icmp
               ? w32host::IcmpReceiveFrom(use.Fd(), buf, static_cast<size_t>(len), flags, &sender, &truncated, &error)
               : w32host::ReceiveFrom(use.Fd(), buf, static_cast<size_t>(len), flags, &sender, &truncated, &error,
                                      datagram ? &dropped : nullptr);
  SOCKRECORD now;
  if (!Current(s, &now)) return Fail(WSAEINTR);
  // A receive that another thread's shutdown woke: the host reports it as 0 bytes.
  if (now.shutrecv && n <= 0) return Fail(WSAESHUTDOWN);
  if (n < 0) return Fail(WinsockError(error));
  // The host's count only grows; of two receives of different threads the later count wins.
  if (dropped > now.dropped) use.Update([dropped](SOCKRECORD& r) {
      if (dropped > r.dropped) r.dropped = dropped;
    });
  if (from) WriteAddress(sender, from, fromlen);
  if (truncated && datagram) return Fail(WSAEMSGSIZE);
  return static_cast<int>(n);
}

int sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  if (int error = Entry("sendto")) return Fail(error);
  return w32sockimpl::Send(s, buf, len, flags, to, tolen);
}

int w32sockimpl::Send(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen) {
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  if (len < 0 || (!buf && len > 0)) return Fail(WSAEFAULT);
  if (flags & ~KNOWNMSGFLAGS) return Fail(WSAEOPNOTSUPP);

  int error = 0;
  w32host::HOSTADDRESS target;
  if (to) {
    if (!ReadAddress(to, tolen, &target, &error)) return Fail(error);
    // Windows refuses to send to the "any" address or to port 0; the host would take the
    // first for itself and refuse the second with a different code.
    if (target.address == 0 || (use.Record().type != SOCK_RAW && target.port == 0)) return Fail(WSAEADDRNOTAVAIL);
  }
  const w32host::HOSTADDRESS* destination = to ? &target : nullptr;
  long n = use.Record().icmp ? w32host::IcmpSendTo(use.Fd(), buf, static_cast<size_t>(len), flags, destination, &error)
                             : w32host::SendTo(use.Fd(), buf, static_cast<size_t>(len), flags, destination, &error);
  if (n < 0) return Fail(WinsockError(error));
  use.Update([](SOCKRECORD& r) { r.bound = true; });
  return static_cast<int>(n);
}

int shutdown(SOCKET s, int how) {
  if (int error = Entry("shutdown")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  if (how != SD_RECEIVE && how != SD_SEND && how != SD_BOTH) return Fail(WSAEINVAL);
  int error = 0;
  int result = w32host::Shutdown(use.Fd(), how, &error);
  // The host shuts the directions even when it reports that there is no peer.
  if (how != SD_SEND) use.Update([](SOCKRECORD& r) { r.shutrecv = true; });
  if (result < 0 && error == ENOTCONN) {
    // Windows answers so only for a connection-oriented socket; a datagram socket has no
    // peer to have.
    int typeerror = 0;
    if (!IsStreamSocket(use.Fd(), &typeerror) && !typeerror) return 0;
  }
  if (result < 0) return Fail(WinsockError(error));
  return 0;
}

int closesocket(SOCKET s) {
  if (int error = Entry("closesocket")) return Fail(error);
  if (!BeginClose(s)) return Fail(WSAENOTSOCK);
  return 0;
}

ULONG htonl(ULONG hostlong) { return IsLittleEndianHost() ? __builtin_bswap32(hostlong) : hostlong; }

USHORT htons(USHORT hostshort) {
  return IsLittleEndianHost() ? static_cast<USHORT>(__builtin_bswap16(hostshort)) : hostshort;
}

ULONG ntohl(ULONG netlong) { return htonl(netlong); }

USHORT ntohs(USHORT netshort) { return htons(netshort); }

ULONG inet_addr(const char* cp) {
  uint32_t address = 0;
  if (!cp || !*cp || !w32host::ParseAddress(cp, &address)) return INADDR_NONE;
  return address;
}
