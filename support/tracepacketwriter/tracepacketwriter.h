// Trace packets as a sender writes them, and a datagram sent to the monitor on this machine.
// Written from the packet's layout, not with the decoder's code: its CRC is worked out bit by
// bit here, so what decodes these packets is checked against a writer of its own. Plain C++
// (the sending in its own file, on POSIX sockets): tests, benchmarks and tools use it alike.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tracepacketwriter {

typedef std::vector<std::uint8_t> BYTES;

/// CRC-16/CCITT-FALSE (polynomial 0x1021, start 0xFFFF, not reflected, no final XOR), one
/// bit at a time.
inline std::uint16_t CRC16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0xFFFF;
  for (std::size_t i = 0; i < size; i++) {
    crc = static_cast<std::uint16_t>(crc ^ (data[i] << 8));
    for (int bit = 0; bit < 8; bit++)
      crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

/// What one packet carries.
struct FIELDS {
  std::uint32_t publicip = 0xCB007107;  // 203.0.113.7
  std::uint32_t localip = 0xC0A80114;   // 192.168.1.20
  std::uint8_t level = 0x82;
  std::uint32_t value = 7;
  /// Year, month, day, hours, minutes, seconds, milliseconds.
  std::uint32_t datetime[7] = {2024, 5, 17, 13, 45, 30, 250};
  std::u16string text = u"Hi";
};

/// One packet: big-endian fields, the text as UTF-16 with its terminator, the CRC at its end.
/// Without `size` it is as long as the text and terminator need; with one, the text area is
/// size - 51 bytes: the text's units and a terminator as far as they fit, zeros after them.
inline BYTES Packet(const FIELDS& f, std::uint32_t size = 0) {
  if (!size) size = static_cast<std::uint32_t>(51 + 2 * (f.text.size() + 1));
  BYTES bytes;
  auto put32 = [&](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(static_cast<std::uint8_t>(v >> shift));
  };
  put32(0xAADEB055);
  put32(size);
  put32(f.publicip);
  put32(f.localip);
  bytes.push_back(f.level);
  put32(f.value);
  for (std::uint32_t field : f.datetime) put32(field);
  for (char16_t c : f.text) {
    bytes.push_back(static_cast<std::uint8_t>(c >> 8));
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  bytes.resize(size >= 2 ? size - 2 : 0, 0);  // terminator and padding
  const std::uint16_t crc = CRC16(bytes.data(), bytes.size());
  bytes.push_back(static_cast<std::uint8_t>(crc >> 8));
  bytes.push_back(static_cast<std::uint8_t>(crc));
  return bytes;
}

/// A packet of the given addresses, level, text and value, dated as FIELDS dates it.
inline BYTES Packet(std::uint32_t publicip, std::uint32_t localip, std::uint8_t level, const std::u16string& text,
                    std::uint32_t value = 7) {
  FIELDS f;
  f.publicip = publicip;
  f.localip = localip;
  f.level = level;
  f.value = value;
  f.text = text;
  return Packet(f);
}

/// The same with a text of ASCII characters.
inline BYTES Packet(std::uint32_t publicip, std::uint32_t localip, std::uint8_t level, const std::string& text,
                    std::uint32_t value = 7) {
  return Packet(publicip, localip, level, std::u16string(text.begin(), text.end()), value);
}
inline BYTES Packet(std::uint32_t publicip, std::uint32_t localip, std::uint8_t level, const char* text,
                    std::uint32_t value = 7) {
  return Packet(publicip, localip, level, std::string(text), value);
}

/// Sends one datagram to 127.0.0.1:port.
bool SendUDP(int port, const BYTES& bytes);

}  // namespace tracepacketwriter
