// Only POSIX code under the stand-in's TCP sockets: connect, listen and accept on the host.
#include "w32socktcphost.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace w32host {

int Connect(int fd, const HOSTADDRESS& remote, int* error) {
  sockaddr_in s;
  std::memset(&s, 0, sizeof(s));
  s.sin_family = AF_INET;
  s.sin_addr.s_addr = remote.address;
  s.sin_port = remote.port;
  int result = ::connect(fd, reinterpret_cast<const sockaddr*>(&s), sizeof(s));
  if (result == 0) return 0;
  int cause = errno;
  if (cause == EINTR) {
    // An interrupted connect is not to be repeated (a second call only reports EALREADY):
    // it carries on, and a blocking socket waits for its end here as Winsock would.
    if (IsNonBlocking(fd)) {
      cause = EINPROGRESS;
    } else {
      pollfd entry;
      entry.fd = fd;
      entry.events = POLLOUT;
      entry.revents = 0;
      int polled;
      do {
        polled = ::poll(&entry, 1, -1);
      } while (polled < 0 && errno == EINTR);
      int pending = 0;
      socklen_t size = sizeof(pending);
      if (polled < 0) {
        cause = errno;
      } else if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &size) < 0) {
        cause = errno;
      } else if (pending == 0) {
        return 0;
      } else {
        cause = pending;
      }
    }
  }
  if (error) *error = cause;
  return -1;
}

bool IsNonBlocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_NONBLOCK);
}

int Listen(int fd, int backlog, int* error) {
  int result = ::listen(fd, backlog);
  if (result < 0 && error) *error = errno;
  return result;
}

int Accept(int fd, HOSTADDRESS* peer, int* error) {
  const int inherit = IsNonBlocking(fd) ? SOCK_NONBLOCK : 0;
  sockaddr_in s;
  int result;
  do {
    std::memset(&s, 0, sizeof(s));
    socklen_t size = sizeof(s);
    result = ::accept4(fd, reinterpret_cast<sockaddr*>(&s), &size, SOCK_CLOEXEC | inherit);
  } while (result < 0 && errno == EINTR);
  if (result < 0) {
    if (error) *error = errno;
    return result;
  }
  if (peer) {
    peer->address = s.sin_addr.s_addr;
    peer->port = s.sin_port;
  }
  return result;
}

}  // namespace w32host
