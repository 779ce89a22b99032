// IPv4 socket addresses for tests, benchmarks and tools, on the platform's sockets (or the stand-in's).
#pragma once

#include <cstring>

#include "xwindowsplatform.h"

namespace testsupport {

/// The address `address` in host order, such as INADDR_ANY or INADDR_LOOPBACK, and `port`
/// (0: the system picks one when bound).
inline SOCKADDR_IN Address(ULONG address, int port) {
  SOCKADDR_IN a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(address);
  a.sin_port = htons(static_cast<USHORT>(port));
  return a;
}

/// The same for a dotted address.
inline SOCKADDR_IN Address(const char* ip, int port = 0) { return Address(ntohl(inet_addr(ip)), port); }

/// Binds `s` to 127.0.0.1 on a port the system picks; that port, or -1 when it failed.
inline int BindLoopback(SOCKET s) {
  SOCKADDR_IN a = Address(INADDR_LOOPBACK, 0);
  int size = sizeof(a);
  if (bind(s, reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) != 0 ||
      getsockname(s, reinterpret_cast<SOCKADDR*>(&a), &size) != 0)
    return -1;
  return ntohs(a.sin_port);
}

}  // namespace testsupport
