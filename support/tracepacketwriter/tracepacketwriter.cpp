// The writer's sending: one datagram to the monitor over the host's own sockets.
#include "tracepacketwriter.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tracepacketwriter {

bool SendUDP(int port, const BYTES& bytes) {
  int s = socket(AF_INET, SOCK_DGRAM, 0);
  if (s < 0) return false;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ssize_t sent = sendto(s, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
  close(s);
  return sent == static_cast<ssize_t>(bytes.size());
}

}  // namespace tracepacketwriter
