// Only POSIX code under the stand-in's raw ICMP sockets: the raw socket or its datagram stand-in, and the raw form of a reply.
#include "w32sockicmp.h"

#include <netinet/in.h>
#include <netinet/ip.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "w32testseams.h"

namespace {

const size_t IPHEADERSIZE = 20;
const size_t ICMPHEADERSIZE = 8;
const uint8_t ICMPECHOREPLY = 0;
const uint8_t ICMPECHOREQUEST = 8;
/// The largest ICMP message an IPv4 packet can carry.
const size_t MAXMESSAGE = 65535 - IPHEADERSIZE;
/// A TTL for a reply whose TTL the host did not tell (it always does once asked).
const uint8_t UNKNOWNTTL = 64;
/// Bounds the drop of waiting packets: a flood cannot keep a caller in the loop.
const int MAXDISCARDS = 1024;

/// What is kept of a datagram stand-in: the identifier of the last echo request sent.
struct DATAGRAMSOCKET {
  int identifier = -1;
};

std::mutex& Lock() {
  static std::mutex* lock = new std::mutex();
  return *lock;
}

// Never destroyed, like the socket table: a socket closed late still finds it.
std::unordered_map<int, DATAGRAMSOCKET>& Datagrams() {
  static std::unordered_map<int, DATAGRAMSOCKET>* table = new std::unordered_map<int, DATAGRAMSOCKET>();
  return *table;
}

std::atomic<bool> g_rawallowed{true};

/// The Internet checksum (RFC 1071) of the bytes, as a number to store high byte first.
uint16_t Checksum(const uint8_t* bytes, size_t size) {
  uint32_t sum = 0;
  for (size_t c = 0; c + 1 < size; c += 2) sum += static_cast<uint32_t>(bytes[c] << 8 | bytes[c + 1]);
  if (size & 1) sum += static_cast<uint32_t>(bytes[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum & 0xFFFF);
}

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value & 0xFF);
}

bool FindDatagram(int fd, DATAGRAMSOCKET* copy) {
  std::lock_guard<std::mutex> guard(Lock());
  auto it = Datagrams().find(fd);
  if (it == Datagrams().end()) return false;
  if (copy) *copy = it->second;
  return true;
}

/// Receives one reply of a datagram stand-in with what the host tells of it.
long ReceiveReply(int fd, uint8_t* message, size_t size, int flags, uint32_t* source, uint32_t* destination,
                  uint8_t* ttl, bool* truncated, int* error) {
  sockaddr_in from;
  std::memset(&from, 0, sizeof(from));
  iovec piece;
  piece.iov_base = message;
  piece.iov_len = size;
  alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int)) + CMSG_SPACE(sizeof(in_pktinfo))];
  msghdr header;
  std::memset(&header, 0, sizeof(header));
  header.msg_name = &from;
  header.msg_namelen = sizeof(from);
  header.msg_iov = &piece;
  header.msg_iovlen = 1;
  header.msg_control = control;
  header.msg_controllen = sizeof(control);

  const int hostflags = (flags & w32host::HOSTMSG_PEEK) ? MSG_PEEK : 0;
  ssize_t n;
  do {
    n = ::recvmsg(fd, &header, hostflags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    if (error) *error = errno;
    return -1;
  }

  *source = from.sin_addr.s_addr;
  *destination = 0;
  *ttl = UNKNOWNTTL;
  *truncated = (header.msg_flags & MSG_TRUNC) != 0;
  for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
    if (c->cmsg_level != IPPROTO_IP) continue;
    if (c->cmsg_type == IP_TTL && c->cmsg_len >= CMSG_LEN(sizeof(int))) {
      int value = 0;
      std::memcpy(&value, CMSG_DATA(c), sizeof(value));
      if (value >= 0 && value <= 255) *ttl = static_cast<uint8_t>(value);
    } else if (c->cmsg_type == IP_PKTINFO && c->cmsg_len >= CMSG_LEN(sizeof(in_pktinfo))) {
      in_pktinfo info;
      std::memcpy(&info, CMSG_DATA(c), sizeof(info));
      *destination = info.ipi_addr.s_addr;
    }
  }
  return static_cast<long>(n);
}

}  // namespace

namespace w32host {

int IcmpSocket(int* error) {
  int rawerror = EPERM;
  if (g_rawallowed.load()) {
    int fd = Socket(HOSTSOCKTYPE_RAW, IPPROTO_ICMP, &rawerror);
    if (fd >= 0) return fd;
    if (rawerror != EPERM && rawerror != EACCES) {
      if (error) *error = rawerror;
      return -1;
    }
  }

  int datagramerror = 0;
  int fd = Socket(HOSTSOCKTYPE_DGRAM, IPPROTO_ICMP, &datagramerror);
  if (fd < 0) {
    // The caller asked for a raw socket: its refusal is the answer (Winsock's WSAEACCES).
    if (error) *error = rawerror;
    return -1;
  }
  // The header the reply is given needs its TTL and destination.
  int on = 1;
  ::setsockopt(fd, IPPROTO_IP, IP_RECVTTL, &on, sizeof(on));
  ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof(on));
  std::lock_guard<std::mutex> guard(Lock());
  Datagrams()[fd] = DATAGRAMSOCKET();
  return fd;
}

bool IcmpIsDatagram(int fd) { return FindDatagram(fd, nullptr); }

long IcmpReceiveFrom(int fd, void* buffer, size_t size, int flags, HOSTADDRESS* from, bool* truncated, int* error) {
  DATAGRAMSOCKET kept;
  if (!FindDatagram(fd, &kept)) return ReceiveFrom(fd, buffer, size, flags, from, truncated, error);

  std::vector<uint8_t> message(MAXMESSAGE);
  uint32_t source = 0;
  uint32_t destination = 0;
  uint8_t ttl = UNKNOWNTTL;
  bool cut = false;
  long n = ReceiveReply(fd, message.data(), message.size(), flags, &source, &destination, &ttl, &cut, error);
  if (n < 0) return n;

  bool imagecut = false;
  size_t written = IcmpRawImage(message.data(), static_cast<size_t>(n), source, destination, ttl, kept.identifier,
                                static_cast<uint8_t*>(buffer), size, &imagecut);
  if (from) {
    from->address = source;
    from->port = 0;  // a raw socket's sender has no port
  }
  if (truncated) *truncated = cut || imagecut;
  return static_cast<long>(written);
}

long IcmpSendTo(int fd, const void* buffer, size_t size, int flags, const HOSTADDRESS* to, int* error) {
  const uint8_t* bytes = static_cast<const uint8_t*>(buffer);
  if (bytes && size >= ICMPHEADERSIZE && bytes[0] == ICMPECHOREQUEST) {
    std::lock_guard<std::mutex> guard(Lock());
    auto it = Datagrams().find(fd);
    if (it != Datagrams().end()) it->second.identifier = bytes[4] << 8 | bytes[5];
  }
  return SendTo(fd, buffer, size, flags, to, error);
}

void IcmpDiscardPending(int fd) {
  uint8_t byte;
  for (int c = 0; c < MAXDISCARDS; c++) {
    if (::recv(fd, &byte, sizeof(byte), MSG_DONTWAIT | MSG_TRUNC) < 0 && errno != EINTR) break;
  }
}

void IcmpForget(int fd) {
  std::lock_guard<std::mutex> guard(Lock());
  Datagrams().erase(fd);
}

size_t IcmpRawImage(const uint8_t* message, size_t size, uint32_t source, uint32_t destination, uint8_t ttl,
                    int identifier, uint8_t* out, size_t room, bool* truncated) {
  if (!message) size = 0;
  if (size > MAXMESSAGE) size = MAXMESSAGE;

  std::vector<uint8_t> image(IPHEADERSIZE + size, 0);
  uint8_t* header = image.data();
  header[0] = 0x45;  // version 4, a header of five 32-bit words
  Put16(header + 2, static_cast<uint16_t>(IPHEADERSIZE + size));
  header[8] = ttl;
  header[9] = IPPROTO_ICMP;
  std::memcpy(header + 12, &source, 4);
  std::memcpy(header + 16, &destination, 4);
  Put16(header + 10, Checksum(header, IPHEADERSIZE));

  uint8_t* icmp = header + IPHEADERSIZE;
  if (size) std::memcpy(icmp, message, size);
  if (identifier >= 0 && size >= ICMPHEADERSIZE && icmp[0] == ICMPECHOREPLY) {
    Put16(icmp + 4, static_cast<uint16_t>(identifier));
    Put16(icmp + 2, 0);
    Put16(icmp + 2, Checksum(icmp, size));
  }

  size_t count = image.size() < room ? image.size() : room;
  if (out && count) std::memcpy(out, image.data(), count);
  if (!out) count = 0;
  if (truncated) *truncated = count < image.size();
  return count;
}

void IcmpSetRawAllowed(bool allowed) { g_rawallowed.store(allowed); }

}  // namespace w32host
