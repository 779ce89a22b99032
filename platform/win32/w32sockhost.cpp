// Only POSIX code under the stand-in's Windows Sockets: the host calls, its option and flag numbers.
#include "w32sockhost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

namespace {

// Each row maps a neutral option to its host level and name. An option with no row makes SetOption
// and GetOption fail with ENOPROTOOPT without calling the host.
struct HOSTOPTIONROW {
  w32host::HOSTOPTION option;
  int level;
  int name;
};

const HOSTOPTIONROW OPTIONS[] = {
    {w32host::HOSTOPTION_BROADCAST, SOL_SOCKET, SO_BROADCAST},
    {w32host::HOSTOPTION_RCVBUF, SOL_SOCKET, SO_RCVBUF},
    {w32host::HOSTOPTION_SNDBUF, SOL_SOCKET, SO_SNDBUF},
    {w32host::HOSTOPTION_TYPE, SOL_SOCKET, SO_TYPE},
    {w32host::HOSTOPTION_ERROR, SOL_SOCKET, SO_ERROR},
    {w32host::HOSTOPTION_REUSEADDR, SOL_SOCKET, SO_REUSEADDR},
    {w32host::HOSTOPTION_KEEPALIVE, SOL_SOCKET, SO_KEEPALIVE},
};

// Linear search of the static table. The returned pointer stays valid for the life of the program;
// it is null when the option has no row.
const HOSTOPTIONROW* FindOption(w32host::HOSTOPTION option) {
  for (const HOSTOPTIONROW& row : OPTIONS) {
    if (row.option == option) return &row;
  }
  return nullptr;
}

// Only the three neutral bits are translated, and any other bit is dropped. For example, flags 0x3
// (HOSTMSG_OOB | HOSTMSG_PEEK) becomes MSG_OOB | MSG_PEEK.
int HostFlags(int flags) {
  int host = 0;
  if (flags & w32host::HOSTMSG_OOB) host |= MSG_OOB;
  if (flags & w32host::HOSTMSG_PEEK) host |= MSG_PEEK;
  if (flags & w32host::HOSTMSG_DONTROUTE) host |= MSG_DONTROUTE;
  return host;
}

// Address and port are already in network order and are copied as they are. The memset zeroes
// sin_zero and any other padding the host may look at.
sockaddr_in HostAddress(const w32host::HOSTADDRESS& a) {
  sockaddr_in s;
  std::memset(&s, 0, sizeof(s));
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = a.address;
  s.sin_port = a.port;
  return s;
}

/// The result of a host call, with errno kept on failure.
template <class T>
T Result(T result, int* error) {
  // errno is read straight after the host call, before anything else can change it. Only a
  // negative result writes it, and `error` may be null.
  if (result < 0 && error) *error = errno;
  return result;
}

}  // namespace

namespace w32host {

// A type other than the three neutral ones fails with ESOCKTNOSUPPORT before any host call.
// SOCK_CLOEXEC is set in the same call, so the descriptor never outlives an exec in a child.
int Socket(int type, int protocol, int* error) {
  int hosttype;
  switch (type) {
    case HOSTSOCKTYPE_STREAM: hosttype = SOCK_STREAM; break;
    case HOSTSOCKTYPE_DGRAM: hosttype = SOCK_DGRAM; break;
    case HOSTSOCKTYPE_RAW: hosttype = SOCK_RAW; break;
    default:
      if (error) *error = ESOCKTNOSUPPORT;
      return -1;
  }
  int fd = Result(::socket(AF_INET, hosttype | SOCK_CLOEXEC, protocol), error);
  if (fd >= 0 && hosttype == SOCK_DGRAM) {
    // A count the host keeps anyway; asking for it costs a few bytes of control data on a
    // datagram that follows drops, and nothing otherwise. A host without it leaves 0.
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof(on));
  }
  return fd;
}

int Close(int fd, int* error) {
  // Linux releases the descriptor even when close reports EINTR: never repeat it.
  return Result(::close(fd), error);
}

// The neutral address becomes a sockaddr_in; its size is what the host checks against AF_INET.
int Bind(int fd, const HOSTADDRESS& local, int* error) {
  sockaddr_in s = HostAddress(local);
  return Result(::bind(fd, reinterpret_cast<const sockaddr*>(&s), sizeof(s)), error);
}

// `size` goes in as the buffer size and comes back as the size the host filled. `local` may be
// null, and the result is still returned.
int LocalAddress(int fd, HOSTADDRESS* local, int* error) {
  sockaddr_in s;
  std::memset(&s, 0, sizeof(s));
  socklen_t size = sizeof(s);
  int result = Result(::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &size), error);
  if (result >= 0 && local) {
    local->address = s.sin_addr.s_addr;
    local->port = s.sin_port;
  }
  return result;
}

int Shutdown(int fd, int how, int* error) { return Result(::shutdown(fd, how), error); }

// Read-modify-write, so every other status flag is kept. If F_GETFL fails, its -1 and errno are
// returned and F_SETFL is never tried.
int SetNonBlocking(int fd, bool on, int* error) {
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return Result(flags, error);
  flags = on ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return Result(::fcntl(fd, F_SETFL, flags), error);
}

int BytesToRead(int fd, int* count, int* error) {
  int n = 0;
  // FIONREAD writes an int count; `count` is written only on success and may be null.
  int result = Result(::ioctl(fd, FIONREAD, &n), error);
  if (result >= 0 && count) *count = n;
  return result;
}

int SetOption(int fd, HOSTOPTION option, int value, int* error) {
  const HOSTOPTIONROW* row = FindOption(option);
  if (!row) {
    if (error) *error = ENOPROTOOPT;
    return -1;
  }
  if (option == HOSTOPTION_RCVBUF) {
    // The forced form passes net.core.rmem_max; it needs CAP_NET_ADMIN, which a program
    // running as root normally has. Without the right the capped form still applies.
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &value, sizeof(value)) == 0) return 0;
  }
  // If the forced form failed, its error is not kept: `*error` gets the errno of this capped call.
  return Result(::setsockopt(fd, row->level, row->name, &value, sizeof(value)), error);
}

int GetOption(int fd, HOSTOPTION option, int* value, int* error) {
  const HOSTOPTIONROW* row = FindOption(option);
  if (!row) {
    if (error) *error = ENOPROTOOPT;
    return -1;
  }
  int v = 0;
  socklen_t size = sizeof(v);
  int result = Result(::getsockopt(fd, row->level, row->name, &v, &size), error);
  if (result < 0) return result;
  // The host doubles the size it was given; halving gives the caller's figure back. For example,
  // set 65536, the host reports 131072, and the caller reads 65536.
  if (option == HOSTOPTION_RCVBUF || option == HOSTOPTION_SNDBUF) v /= 2;
  if (option == HOSTOPTION_TYPE) {
    // A host type outside the three is passed through unchanged.
    switch (v) {
      case SOCK_STREAM: v = HOSTSOCKTYPE_STREAM; break;
      case SOCK_DGRAM: v = HOSTSOCKTYPE_DGRAM; break;
      case SOCK_RAW: v = HOSTSOCKTYPE_RAW; break;
      default: break;
    }
  }
  if (value) *value = v;
  return result;
}

long ReceiveFrom(int fd, void* buffer, size_t size, int flags, HOSTADDRESS* from, bool* truncated, int* error,
                 uint32_t* dropped) {
  sockaddr_in s;
  std::memset(&s, 0, sizeof(s));
  iovec piece;
  piece.iov_base = buffer;
  piece.iov_len = size;
  msghdr message;
  std::memset(&message, 0, sizeof(message));
  message.msg_name = &s;
  message.msg_namelen = sizeof(s);
  message.msg_iov = &piece;
  message.msg_iovlen = 1;
  // Room for exactly one uint32_t control message. It is attached only when `dropped` is asked
  // for; otherwise the host gets no control space.
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(uint32_t))];
  if (dropped) {
    message.msg_control = control;
    message.msg_controllen = sizeof(control);
  }

  // recvmsg, not recvfrom with MSG_TRUNC: the output flag tells of a cut datagram on every
  // kind of socket, while the input flag would make a stream socket discard its bytes.
  ssize_t n;
  do {
    n = ::recvmsg(fd, &message, HostFlags(flags));
  } while (n < 0 && errno == EINTR);
  // Nothing runs between recvmsg and this line, so the errno stored is still the one recvmsg set.
  if (n < 0) return Result(static_cast<long>(n), error);

  if (truncated) *truncated = (message.msg_flags & MSG_TRUNC) != 0;
  // After the call, msg_controllen is the length the host filled. When it is 0 (no counter came),
  // `*dropped` keeps its old value.
  if (dropped && message.msg_controllen) {
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      // The length check keeps a short control message from being read past its end. If several
      // match, the last one wins.
      if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL && c->cmsg_len >= CMSG_LEN(sizeof(uint32_t))) {
        std::memcpy(dropped, CMSG_DATA(c), sizeof(uint32_t));
      }
    }
  }
  if (from) {
    from->address = s.sin_addr.s_addr;
    from->port = s.sin_port;
  }
  return static_cast<long>(n);
}

// MSG_NOSIGNAL makes a send on a broken stream fail with EPIPE instead of raising SIGPIPE. `s` is
// only built, and only passed, when `to` is given.
long SendTo(int fd, const void* buffer, size_t size, int flags, const HOSTADDRESS* to, int* error) {
  sockaddr_in s;
  if (to) s = HostAddress(*to);
  ssize_t n;
  do {
    n = ::sendto(fd, buffer, size, HostFlags(flags) | MSG_NOSIGNAL, to ? reinterpret_cast<const sockaddr*>(&s) : nullptr,
                 to ? sizeof(s) : 0);
  } while (n < 0 && errno == EINTR);
  return Result(static_cast<long>(n), error);
}

int Poll(HOSTPOLLENTRY* entries, size_t count, long long timeoutmicroseconds, int* error) {
  pollfd stackfds[64];
  // Up to 64 entries use the stack array, including count 0. Larger counts use the heap with
  // nothrow, so a failed allocation shows up as ENOMEM.
  pollfd* fds = count <= 64 ? stackfds : new (std::nothrow) pollfd[count];
  if (!fds) {
    if (error) *error = ENOMEM;
    return -1;
  }
  for (size_t i = 0; i < count; i++) {
    fds[i].fd = entries[i].fd;
    fds[i].events = 0;
    if (entries[i].events & HOSTPOLL_IN) fds[i].events |= POLLIN;
    if (entries[i].events & HOSTPOLL_OUT) fds[i].events |= POLLOUT;
    if (entries[i].events & HOSTPOLL_PRI) fds[i].events |= POLLPRI;
    fds[i].revents = 0;
  }

  // ppoll, for the microseconds that select's time-outs are given in (poll counts in ms).
  using CLOCK = std::chrono::steady_clock;
  // The deadline is fixed once, so each wait after an EINTR is shortened rather than restarted.
  // For example, with 1500000 µs, an interruption after 0.4 s leaves a wait of about 1.1 s.
  const CLOCK::time_point end = CLOCK::now() + std::chrono::microseconds(timeoutmicroseconds < 0 ? 0 : timeoutmicroseconds);
  int result;
  while (true) {
    timespec wait;
    timespec* waitp = nullptr;
    // A negative time-out leaves `waitp` null, which makes ppoll wait without limit.
    if (timeoutmicroseconds >= 0) {
      long long left = std::chrono::duration_cast<std::chrono::nanoseconds>(end - CLOCK::now()).count();
      if (left < 0) left = 0;
      // Nanoseconds are split for timespec: 1500000000 ns becomes 1 s plus 500000000 ns.
      wait.tv_sec = static_cast<time_t>(left / 1000000000LL);
      wait.tv_nsec = static_cast<long>(left % 1000000000LL);
      waitp = &wait;
    }
    result = ::ppoll(fds, count, waitp, nullptr);
    // Only EINTR repeats; any other failure ends the wait.
    if (result >= 0 || errno != EINTR) break;
  }
  if (result < 0 && error) *error = errno;

  // `revents` is written only after a successful wait; on failure the entries keep what they held.
  for (size_t i = 0; i < count && result >= 0; i++) {
    int r = 0;
    if (fds[i].revents & POLLIN) r |= HOSTPOLL_IN;
    if (fds[i].revents & POLLOUT) r |= HOSTPOLL_OUT;
    if (fds[i].revents & POLLPRI) r |= HOSTPOLL_PRI;
    if (fds[i].revents & POLLERR) r |= HOSTPOLL_ERR;
    if (fds[i].revents & POLLHUP) r |= HOSTPOLL_HUP;
    if (fds[i].revents & POLLNVAL) r |= HOSTPOLL_NVAL;
    entries[i].revents = r;
  }
  // Only the heap array is freed; the stack one must not be.
  if (fds != stackfds) delete[] fds;
  return result;
}

bool ParseAddress(const char* text, uint32_t* address) {
  if (!text) return false;
  in_addr a;
  // inet_aton returns 0 for text that is not an address. `address` may be null, which only checks
  // the text.
  if (!::inet_aton(text, &a)) return false;
  if (address) *address = a.s_addr;
  return true;
}

}  // namespace w32host
