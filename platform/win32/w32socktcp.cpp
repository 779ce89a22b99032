// Only POSIX code that stands in for Windows Sockets over TCP: connect, listen, accept, send, recv, inet_ntoa.
#include "w32socktcp.h"

#include <cerrno>
#include <cstdio>

#include "w32sockimpl.h"
#include "w32socktcphost.h"

using w32sockimpl::Entry;
using w32sockimpl::Fail;
using w32sockimpl::SOCKETUSE;
using w32sockimpl::SOCKRECORD;
using w32sockimpl::WinsockError;

namespace {

/// Host errors by which a connect tells its outcome rather than a fault of the call: on a
/// non-blocking socket Windows reports them through select and SO_ERROR, never at once.
bool IsConnectOutcome(int error) {
  switch (error) {
    case ECONNREFUSED:
    case ECONNRESET:
    case ETIMEDOUT:
    case ENETUNREACH:
    case EHOSTUNREACH:
    case EHOSTDOWN: return true;
    default: return false;
  }
}

}  // namespace

int connect(SOCKET s, const struct sockaddr* name, int namelen) {
  if (int error = Entry("connect")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  w32host::HOSTADDRESS remote;
  int error = 0;
  if (!w32sockimpl::ReadAddress(name, namelen, &remote, &error)) return Fail(error);
  // Windows refuses both; the host would take 0.0.0.0 for itself and port 0 as a port.
  if (remote.address == 0 || remote.port == 0) return Fail(WSAEADDRNOTAVAIL);
  if (use.Record().listening) return Fail(WSAEINVAL);
  if (use.Record().connected) return Fail(WSAEISCONN);
  // A connect that failed at once is over; the host lets the socket try again.
  if (use.Record().connecterror) {
    use.Update([](SOCKRECORD& r) {
      r.connecting = false;
      r.connecterror = 0;
    });
  }

  int result = w32host::Connect(use.Fd(), remote, &error);
  if (use.Closed()) return Fail(WSAEINTR);
  if (result == 0) {
    const bool again = use.Record().connecting;
    use.Update([](SOCKRECORD& r) {
      r.bound = true;
      r.connecting = false;
      r.connected = true;
    });
    // The host's answer to asking again once a connect under way has finished; Windows
    // says the socket is connected already.
    if (again) return Fail(WSAEISCONN);
    return 0;
  }
  switch (error) {
    case EINPROGRESS:
      use.Update([](SOCKRECORD& r) {
        r.bound = true;
        r.connecting = true;
      });
      return Fail(WSAEWOULDBLOCK);
    case EISCONN:
      use.Update([](SOCKRECORD& r) {
        r.connecting = false;
        r.connected = true;
      });
      return Fail(WSAEISCONN);
    // The host's word for a local port it could not find; Windows says the address is in use.
    case EADDRNOTAVAIL:
    case EADDRINUSE: return Fail(WSAEADDRINUSE);
    default: break;
  }
  if (IsConnectOutcome(error) && w32host::IsNonBlocking(use.Fd())) {
    const int outcome = WinsockError(error);
    use.Update([outcome](SOCKRECORD& r) {
      r.bound = true;
      r.connecting = true;
      r.connecterror = outcome;
    });
    return Fail(WSAEWOULDBLOCK);
  }
  return Fail(WinsockError(error));
}

int listen(SOCKET s, int backlog) {
  if (int error = Entry("listen")) return Fail(error);
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK);
  if (use.Record().type != SOCK_STREAM) return Fail(WSAEOPNOTSUPP);
  if (!use.Record().bound) return Fail(WSAEINVAL);
  if (backlog < 0) backlog = 0;
  int error = 0;
  if (w32host::Listen(use.Fd(), backlog, &error) < 0) return Fail(WinsockError(error));
  use.Update([](SOCKRECORD& r) { r.listening = true; });
  return 0;
}

SOCKET accept(SOCKET s, struct sockaddr* addr, int* addrlen) {
  if (int error = Entry("accept")) return Fail(error), INVALID_SOCKET;
  SOCKETUSE use(s);
  if (!use.Ok()) return Fail(WSAENOTSOCK), INVALID_SOCKET;
  if (!use.Record().listening) return Fail(WSAEINVAL), INVALID_SOCKET;
  if (addr && (!addrlen || *addrlen < static_cast<int>(sizeof(sockaddr_in)))) return Fail(WSAEFAULT), INVALID_SOCKET;

  w32host::HOSTADDRESS peer = {0, 0};
  int error = 0;
  int fd = w32host::Accept(use.Fd(), &peer, &error);
  if (use.Closed()) {
    // Woken by a closesocket of another thread: a connection taken meanwhile goes too.
    if (fd >= 0) w32host::Close(fd, &error);
    return Fail(WSAEINTR), INVALID_SOCKET;
  }
  if (fd < 0) return Fail(WinsockError(error)), INVALID_SOCKET;
  SOCKET accepted = w32sockimpl::Register(fd, SOCK_STREAM, true);
  if (accepted == INVALID_SOCKET) return INVALID_SOCKET;
  {
    std::lock_guard<std::mutex> guard(w32sockimpl::TableLock());
    auto it = w32sockimpl::Table().find(accepted);
    if (it != w32sockimpl::Table().end()) it->second.connected = true;
  }
  if (addr) w32sockimpl::WriteAddress(peer, addr, addrlen);
  return accepted;
}

int recv(SOCKET s, char* buf, int len, int flags) {
  if (int error = Entry("recv")) return Fail(error);
  return w32sockimpl::Receive(s, buf, len, flags, nullptr, nullptr);
}

int send(SOCKET s, const char* buf, int len, int flags) {
  if (int error = Entry("send")) return Fail(error);
  SOCKRECORD record;
  // The host says EPIPE for a stream socket that never had a peer; Windows WSAENOTCONN.
  if (w32sockimpl::Current(s, &record) && record.type == SOCK_STREAM && !record.connected && !record.connecting) {
    return Fail(WSAENOTCONN);
  }
  return w32sockimpl::Send(s, buf, len, flags, nullptr, 0);
}

char* inet_ntoa(struct in_addr in) {
  thread_local char text[16];
  const auto& b = in.S_un.S_un_b;
  std::snprintf(text, sizeof(text), "%u.%u.%u.%u", static_cast<unsigned>(b.s_b1), static_cast<unsigned>(b.s_b2),
                static_cast<unsigned>(b.s_b3), static_cast<unsigned>(b.s_b4));
  return text;
}
