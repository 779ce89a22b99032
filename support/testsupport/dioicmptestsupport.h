// Helpers of the ICMP tests: whether the host grants ICMP sockets, echo messages, and a raw socket of the test's own.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "testsockets.h"
#include "testsupport.h"
#include "xwindowsplatform.h"

namespace icmptest {

using Bytes = std::vector<uint8_t>;

#define ICMPTEST_SKIPMESSAGE                                                                                  \
  "no ICMP socket on this host: raw sockets need CAP_NET_RAW, ICMP datagram sockets a group of "            \
  "net.ipv4.ping_group_range"

/// True when the stand-in can open a raw ICMP socket (or its datagram stand-in); sockets
/// must be started.
inline bool Granted() {
  SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (s == INVALID_SOCKET) return false;
  closesocket(s);
  return true;
}

/// The Internet checksum over bytes read high byte first: 0 for an intact message.
using testsupport::InternetChecksum;
inline uint16_t Checksum(const uint8_t* bytes, size_t size) { return InternetChecksum(bytes, size); }

inline void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

inline void SetChecksum(Bytes& message) {
  Put16(&message[2], 0);
  Put16(&message[2], Checksum(message.data(), message.size()));
}

/// An ICMP message of `type` whose data starts with a token no other test sends, and is
/// `datasize` bytes long in all.
inline Bytes Message(uint8_t type, uint16_t sequence, Bytes* token, size_t datasize = 24) {
  std::random_device random;
  token->resize(16);
  for (uint8_t& b : *token) b = static_cast<uint8_t>(random());
  if (datasize < token->size()) datasize = token->size();
  Bytes message(8 + datasize, 0);
  message[0] = type;
  Put16(&message[4], 0xCAFE);
  Put16(&message[6], sequence);
  std::memcpy(&message[8], token->data(), token->size());
  SetChecksum(message);
  return message;
}

/// True when `packet` (IPv4 header first) is an ICMP message of `type` carrying `token`.
inline bool Carries(const Bytes& packet, uint8_t type, const Bytes& token) {
  if (packet.size() < 20) return false;
  size_t header = static_cast<size_t>(packet[0] & 0x0F) * 4;
  if (packet.size() < header + 8 + token.size()) return false;
  if (packet[header] != type) return false;
  return token.empty() || std::memcmp(&packet[header + 8], token.data(), token.size()) == 0;
}

/// A raw ICMP socket of the test itself.
class PEER {
 public:
  PEER() : s(socket(AF_INET, SOCK_RAW, IPPROTO_ICMP)) {}
  ~PEER() {
    if (s != INVALID_SOCKET) closesocket(s);
  }
  PEER(const PEER&) = delete;
  PEER& operator=(const PEER&) = delete;

  bool Send(const Bytes& message, const char* ip) {
    SOCKADDR_IN to = testsupport::Address(ip);
    return sendto(s, reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()), 0,
                  reinterpret_cast<SOCKADDR*>(&to), sizeof(to)) == static_cast<int>(message.size());
  }

  /// The next packet within `milliseconds` of `type` carrying `token`; others are passed over.
  bool Receive(uint8_t type, const Bytes& token, Bytes* packet, int milliseconds = 3000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
      FD_SET reads;
      FD_ZERO(&reads);
      FD_SET(s, &reads);
      timeval wait = {0, 20000};
      if (select(0, &reads, nullptr, nullptr, &wait) != 1) continue;
      Bytes buffer(65536);
      int n = recvfrom(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0, nullptr, nullptr);
      if (n <= 0) continue;
      buffer.resize(static_cast<size_t>(n));
      if (!Carries(buffer, type, token)) continue;
      *packet = buffer;
      return true;
    }
    return false;
  }

  SOCKET s;
};

/// True when a raw socket sees ICMP packets that are not its own replies: with only the
/// datagram stand-in (no right to raw sockets) a stream never sees other traffic.
inline bool SeesOtherTraffic() {
  PEER sender, seer;
  if (sender.s == INVALID_SOCKET || seer.s == INVALID_SOCKET) return false;
  Bytes first, token;
  if (!seer.Send(Message(8, 1, &first), "127.0.0.1")) return false;  // bound by its first send
  Bytes packet;
  return sender.Send(Message(42, 1, &token), "127.0.0.1") && seer.Receive(42, token, &packet, 500);
}

// Wine takes every packet of a raw socket through a round trip to its one server, shared by
// all its programs, and a raw ICMP socket is handed every ICMP packet of the host. On a busy
// machine (other programs' pings, floods and port-unreachable answers) the socket's buffer
// fills faster than it is read and the host drops the replies: seen with the test's own raw
// socket as well, which then misses the requests. Natively the same reads keep up.
#define ICMPTEST_WINESKIPMESSAGE \
  "raw ICMP under Wine: the socket is read through the Wine server and falls behind the host's other ICMP traffic, which drops its replies"

#define ICMPTEST_RAWSKIPMESSAGE \
  "raw ICMP sockets are refused here; the datagram stand-in sees only the replies to its own requests"

}  // namespace icmptest
