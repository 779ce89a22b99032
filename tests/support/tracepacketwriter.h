// Trace packets as a sender writes them, and a datagram sent to the monitor on this machine.
// Written here from the packet's layout, not with the decoder's own code, so that what decodes
// them is checked against a writer of its own. Plain C++ and POSIX sockets: tests, benchmarks
// and tools use it alike.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

/// One trace packet: big-endian fields, the sender's date-time, the text as UTF-16 with its
/// terminator, CRC-16/CCITT-FALSE at its end.
inline std::vector<std::uint8_t> TracePacket(std::uint32_t publicip, std::uint32_t localip, std::uint8_t level,
                                             const std::string& text, std::uint32_t value = 7) {
  std::vector<std::uint8_t> bytes;
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(0xAADEB055);
  put32(static_cast<std::uint32_t>(51 + 2 * text.size() + 2));
  put32(publicip);
  put32(localip);
  bytes.push_back(level);
  put32(value);
  for (std::uint32_t field : {2024u, 5u, 17u, 13u, 45u, 30u, 250u}) put32(field);
  for (char c : text) {
    bytes.push_back(0);
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  bytes.push_back(0);
  bytes.push_back(0);
  std::uint16_t crc = 0xFFFF;
  for (std::uint8_t b : bytes) {
    crc ^= static_cast<std::uint16_t>(b << 8);
    for (int bit = 0; bit < 8; bit++) crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  bytes.push_back(static_cast<std::uint8_t>(crc));
  return bytes;
}

/// Sends one datagram to 127.0.0.1:port.
inline bool SendUDP(int port, const std::vector<std::uint8_t>& bytes) {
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

}  // namespace testsupport
