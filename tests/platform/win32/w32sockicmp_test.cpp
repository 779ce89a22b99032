// Contract of the stand-in's raw ICMP sockets: echo on loopback, the raw form of replies, nothing held before binding.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "norvane_win32.h"
#include "testsockets.h"
#include "testsupport.h"
#include "w32testseams.h"
#include "w32sockicmp.h"

namespace {

using CLOCK = std::chrono::steady_clock;

const size_t IPHEADER = 20;

/// The Internet checksum as a raw socket's reader checks it: 0 for an intact message. The
/// test support's, written apart from the stand-in's.
uint16_t Checksum(const uint8_t* bytes, size_t size) { return testsupport::InternetChecksum(bytes, size); }

void Put16(uint8_t* at, uint16_t value) {
  at[0] = static_cast<uint8_t>(value >> 8);
  at[1] = static_cast<uint8_t>(value);
}

/// An echo request with identifier 0xCAFE and a payload no other test sends.
std::vector<uint8_t> EchoRequest(uint16_t sequence, std::vector<uint8_t>* payload) {
  std::random_device random;
  payload->resize(24);
  for (uint8_t& b : *payload) b = static_cast<uint8_t>(random());
  std::vector<uint8_t> message(8 + payload->size(), 0);
  message[0] = 8;
  Put16(&message[4], 0xCAFE);
  Put16(&message[6], sequence);
  std::memcpy(&message[8], payload->data(), payload->size());
  Put16(&message[2], Checksum(message.data(), message.size()));
  return message;
}

int SendTo(SOCKET s, const std::vector<uint8_t>& message, const char* ip) {
  SOCKADDR_IN to = testsupport::Address(ip);
  return sendto(s, reinterpret_cast<const char*>(message.data()), static_cast<int>(message.size()), 0,
                reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
}

/// The next packet within `milliseconds` whose ICMP type is `type` and that carries
/// `payload`, with its sender; other packets of the host are passed over.
bool ReceiveMatching(SOCKET s, uint8_t type, const std::vector<uint8_t>& payload, std::vector<uint8_t>* packet,
                     std::string* sender, int milliseconds = 2000) {
  const CLOCK::time_point end = CLOCK::now() + std::chrono::milliseconds(milliseconds);
  while (CLOCK::now() < end) {
    FD_SET reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    timeval wait = {0, 50000};
    if (select(0, &reads, nullptr, nullptr, &wait) != 1) continue;
    std::vector<uint8_t> buffer(2048);
    SOCKADDR_IN from;
    int size = sizeof(from);
    int n = recvfrom(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                     reinterpret_cast<SOCKADDR*>(&from), &size);
    if (n < static_cast<int>(IPHEADER + 8 + payload.size())) continue;
    buffer.resize(static_cast<size_t>(n));
    if (buffer[IPHEADER] != type) continue;
    if (std::memcmp(&buffer[IPHEADER + 8], payload.data(), payload.size()) != 0) continue;
    *packet = buffer;
    const UCHAR* b = &from.sin_addr.S_un.S_un_b.s_b1;
    *sender = std::to_string(b[0]) + "." + std::to_string(b[1]) + "." + std::to_string(b[2]) + "." + std::to_string(b[3]);
    return true;
  }
  return false;
}

/// Raw sockets as the host grants them, or the datagram stand-in of a process without the right.
class W32SockIcmpTest : public testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    w32host::IcmpSetRawAllowed(GetParam());
  }
  void TearDown() override {
    w32host::IcmpSetRawAllowed(true);
    w32::ClearFaults();
    WSACleanup();
  }

  /// A raw ICMP socket of the stand-in; skips the test when the host grants none.
  SOCKET Open() {
    SOCKET s = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    if (s == INVALID_SOCKET) {
      EXPECT_EQ(WSAGetLastError(), WSAEACCES);
    }
    return s;
  }
};

}  // namespace

// The expected checksums come from known messages, not from the code under test.
TEST(W32SockIcmpChecksum, TheTestsChecksumGivesTheKnownValues) {
  struct {
    const char* what;
    std::vector<uint8_t> bytes;
    uint16_t checksum;
  } cases[] = {
      {"the worked example of RFC 1071", {0x00, 0x01, 0xF2, 0x03, 0xF4, 0xF5, 0xF6, 0xF7}, 0x220D},
      {"an IPv4 header, its checksum field 0",
       {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11, 0x00, 0x00, 0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8,
        0x00, 0xC7},
       0xB861},
      {"the same header with its checksum", {0x45, 0x00, 0x00, 0x73, 0x00, 0x00, 0x40, 0x00, 0x40, 0x11, 0xB8, 0x61,
                                              0xC0, 0xA8, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0xC7},
       0x0000},
      {"an odd last byte, padded", {0x01}, 0xFEFF},
      {"carries that wrap twice", {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x02}, 0xFFFD},
      {"nothing", {}, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Checksum(c.bytes.data(), c.bytes.size()), c.checksum);
  }
}

TEST_P(W32SockIcmpTest, AnEchoReplyArrivesWithItsIPv4HeaderAndTheRequestsIdentifier) {
  SOCKET s = Open();
  if (s == INVALID_SOCKET) {
    GTEST_SKIP() << "no ICMP socket: the host grants raw sockets only with CAP_NET_RAW and ICMP datagram "
                    "sockets only to the groups of net.ipv4.ping_group_range";
  }
  // Without the right only the datagram stand-in can be had.
  if (!GetParam()) {
    EXPECT_TRUE(w32host::IcmpIsDatagram(static_cast<int>(s)));
  }

  std::vector<uint8_t> payload;
  std::vector<uint8_t> request = EchoRequest(7, &payload);
  ASSERT_EQ(SendTo(s, request, "127.0.0.1"), static_cast<int>(request.size()));

  std::vector<uint8_t> reply;
  std::string sender;
  ASSERT_TRUE(ReceiveMatching(s, 0, payload, &reply, &sender));
  EXPECT_EQ(sender, "127.0.0.1");
  ASSERT_EQ(reply.size(), IPHEADER + request.size());
  EXPECT_EQ(reply[0], 0x45);
  EXPECT_EQ(reply[2] << 8 | reply[3], static_cast<int>(reply.size()));
  EXPECT_GT(reply[8], 0);   // TTL
  EXPECT_EQ(reply[9], 1);   // ICMP
  EXPECT_EQ(Checksum(reply.data(), IPHEADER), 0);
  EXPECT_EQ(std::memcmp(&reply[12], "\x7f\x00\x00\x01", 4), 0);
  const uint8_t* icmp = &reply[IPHEADER];
  EXPECT_EQ(icmp[1], 0);
  EXPECT_EQ(icmp[4] << 8 | icmp[5], 0xCAFE);
  EXPECT_EQ(icmp[6] << 8 | icmp[7], 7);
  EXPECT_EQ(Checksum(icmp, request.size()), 0);
  closesocket(s);
}

TEST_P(W32SockIcmpTest, ARawSocketSeesItsOwnRequestOnLoopbackAndHoldsNothingBeforeItIsBound) {
  SOCKET s = Open();
  if (s == INVALID_SOCKET) GTEST_SKIP() << "no ICMP socket on this host (CAP_NET_RAW or net.ipv4.ping_group_range)";
  if (w32host::IcmpIsDatagram(static_cast<int>(s))) {
    closesocket(s);
    GTEST_SKIP() << "the datagram stand-in sees only replies to its own requests";
  }

  // Another socket's echo reaches the host while `s` is unbound: `s` keeps none of it.
  SOCKET other = socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  ASSERT_NE(other, INVALID_SOCKET);
  std::vector<uint8_t> payload;
  std::vector<uint8_t> request = EchoRequest(1, &payload);
  ASSERT_EQ(SendTo(other, request, "127.0.0.1"), static_cast<int>(request.size()));
  std::vector<uint8_t> packet;
  std::string sender;
  ASSERT_TRUE(ReceiveMatching(other, 0, payload, &packet, &sender));
  FD_SET reads;
  FD_ZERO(&reads);
  FD_SET(s, &reads);
  timeval wait = {0, 200000};
  EXPECT_EQ(select(0, &reads, nullptr, nullptr, &wait), 0);
  char byte;
  EXPECT_EQ(recvfrom(s, &byte, 1, 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

  // Once it has sent, it sees every ICMP packet: its own request first, then the reply.
  request = EchoRequest(2, &payload);
  ASSERT_EQ(SendTo(s, request, "127.0.0.1"), static_cast<int>(request.size()));
  ASSERT_TRUE(ReceiveMatching(s, 8, payload, &packet, &sender));
  ASSERT_TRUE(ReceiveMatching(s, 0, payload, &packet, &sender));

  // A buffer shorter than the packet gets its first bytes and WSAEMSGSIZE; the rest is gone.
  request = EchoRequest(3, &payload);
  ASSERT_EQ(SendTo(s, request, "127.0.0.1"), static_cast<int>(request.size()));
  FD_ZERO(&reads);
  FD_SET(s, &reads);
  wait = {2, 0};
  ASSERT_EQ(select(0, &reads, nullptr, nullptr, &wait), 1);
  char head[IPHEADER];
  EXPECT_EQ(recvfrom(s, head, sizeof(head), 0, nullptr, nullptr), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEMSGSIZE);
  EXPECT_EQ(head[0], 0x45);
  closesocket(other);
  closesocket(s);
}

INSTANTIATE_TEST_SUITE_P(HostRights, W32SockIcmpTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("RawWhereGranted") : std::string("WithoutRawRight");
                         });

TEST(W32SockIcmpImage, ADatagramReplyIsGivenTheHeaderAndIdentifierARawSocketWouldShow) {
  // An echo reply as the datagram socket delivers it: the host's identifier 0x1234 in it.
  std::vector<uint8_t> payload;
  std::vector<uint8_t> reply = EchoRequest(5, &payload);
  reply[0] = 0;
  Put16(&reply[4], 0x1234);
  Put16(&reply[2], 0);
  Put16(&reply[2], Checksum(reply.data(), reply.size()));
  const uint32_t source = inet_addr("127.0.0.2");
  const uint32_t destination = inet_addr("127.0.0.1");

  struct CASE {
    const char* what;
    uint8_t type;
    int identifier;
    size_t room;
    int expectedidentifier;
    bool truncated;
  };
  const CASE cases[] = {
      {"reply, identifier restored", 0, 0xCAFE, 2048, 0xCAFE, false},
      {"no identifier known", 0, -1, 2048, 0x1234, false},
      {"not an echo reply: untouched", 3, 0xCAFE, 2048, 0x1234, false},
      {"room for part only", 0, 0xCAFE, 30, 0xCAFE, true},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> message = reply;
    message[0] = c.type;
    Put16(&message[2], 0);
    Put16(&message[2], Checksum(message.data(), message.size()));
    std::vector<uint8_t> out(c.room, 0xEE);
    bool truncated = false;
    size_t n = w32host::IcmpRawImage(message.data(), message.size(), source, destination, 64, c.identifier, out.data(),
                                     out.size(), &truncated);
    EXPECT_EQ(truncated, c.truncated);
    ASSERT_EQ(n, c.truncated ? c.room : IPHEADER + message.size());
    EXPECT_EQ(out[0], 0x45);
    EXPECT_EQ(out[2] << 8 | out[3], static_cast<int>(IPHEADER + message.size()));
    EXPECT_EQ(out[8], 64);
    EXPECT_EQ(out[9], 1);
    EXPECT_EQ(Checksum(out.data(), IPHEADER), 0);
    EXPECT_EQ(std::memcmp(&out[12], &source, 4), 0);
    EXPECT_EQ(std::memcmp(&out[16], &destination, 4), 0);
    EXPECT_EQ(out[IPHEADER + 4] << 8 | out[IPHEADER + 5], c.expectedidentifier);
    if (!c.truncated) {
      EXPECT_EQ(Checksum(&out[IPHEADER], message.size()), 0);
      EXPECT_EQ(std::memcmp(&out[IPHEADER + 8], payload.data(), payload.size()), 0);
    }
  }

  // Too short to carry an identifier: copied as it is, and nothing is read past its end.
  const uint8_t stub[4] = {0, 0, 0xFF, 0xFF};
  std::vector<uint8_t> out(64, 0);
  bool truncated = true;
  EXPECT_EQ(w32host::IcmpRawImage(stub, sizeof(stub), source, destination, 1, 0xCAFE, out.data(), out.size(), &truncated),
            IPHEADER + sizeof(stub));
  EXPECT_FALSE(truncated);
  EXPECT_EQ(std::memcmp(&out[IPHEADER], stub, sizeof(stub)), 0);
}
