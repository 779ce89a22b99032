// A small DNS server for tests on 127.0.0.1 (port picked by the system) and builders of its answers.
#pragma once

#include <atomic>
#include <cstring>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsockets.h"
#include "xwindowsplatform.h"

namespace dnstest {

using Bytes = std::vector<uint8_t>;

inline void AddWord(Bytes& b, int value) {
  b.push_back(static_cast<uint8_t>(value >> 8));
  b.push_back(static_cast<uint8_t>(value));
}

/// A name as length-prefixed labels with its zero byte ("a.bc" -> 1 a 2 b c 0).
inline Bytes Name(const std::string& dotted) {
  Bytes b;
  size_t start = 0;
  while (start < dotted.size()) {
    size_t dot = dotted.find('.', start);
    if (dot == std::string::npos) dot = dotted.size();
    b.push_back(static_cast<uint8_t>(dot - start));
    b.insert(b.end(), dotted.begin() + static_cast<long>(start), dotted.begin() + static_cast<long>(dot));
    start = dot + 1;
  }
  b.push_back(0);
  return b;
}

/// A pointer to offset 12, where the question's name starts.
inline Bytes ToQuestion() { return {0xC0, 0x0C}; }

/// One answer record: owner name bytes, type, class IN, a TTL and the data.
inline Bytes Record(const Bytes& owner, int type, const Bytes& data) {
  Bytes b = owner;
  AddWord(b, type);
  AddWord(b, 1);
  b.insert(b.end(), {0, 0, 0x0E, 0x10});
  AddWord(b, static_cast<int>(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

inline Bytes A(std::initializer_list<uint8_t> ip) { return Record(ToQuestion(), 1, Bytes(ip)); }

/// The answer to `query`: its identifier, response flags, its question echoed, then the
/// records; ANCOUNT is the number of records unless `ancount` says otherwise.
inline Bytes Answer(const Bytes& query, const std::vector<Bytes>& records, int ancount = -1) {
  Bytes b(query.begin(), query.begin() + 2);
  b.push_back(0x81);  // a response, recursion asked for and available
  b.push_back(0x80);
  AddWord(b, 1);
  AddWord(b, ancount < 0 ? static_cast<int>(records.size()) : ancount);
  AddWord(b, 0);
  AddWord(b, 0);
  b.insert(b.end(), query.begin() + 12, query.end());
  for (const Bytes& r : records) b.insert(b.end(), r.begin(), r.end());
  return b;
}

/// The name asked in a query, dotted (empty when it cannot be read).
inline std::string QueryName(const Bytes& query) {
  std::string name;
  size_t p = 12;
  while (p < query.size() && query[p]) {
    size_t n = query[p];
    if (p + 1 + n > query.size()) return "";
    if (!name.empty()) name += '.';
    name.append(query.begin() + static_cast<long>(p) + 1, query.begin() + static_cast<long>(p + 1 + n));
    p += 1 + n;
  }
  return name;
}

/// A UDP socket on 127.0.0.1 with a port the system picked (sockets must be started).
class SOCKETUDP {
 public:
  SOCKETUDP() {
    s = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    port = testsupport::BindLoopback(s);
  }
  ~SOCKETUDP() { ::closesocket(s); }
  SOCKETUDP(const SOCKETUDP&) = delete;
  SOCKETUDP& operator=(const SOCKETUDP&) = delete;

  static SOCKADDR_IN Loopback(int port) { return testsupport::Address(INADDR_LOOPBACK, port); }

  bool SendTo(const Bytes& data, int to) {
    SOCKADDR_IN a = Loopback(to);
    return ::sendto(s, reinterpret_cast<const char*>(data.data()), static_cast<int>(data.size()), 0,
                    reinterpret_cast<SOCKADDR*>(&a), sizeof(a)) == static_cast<int>(data.size());
  }

  /// The next datagram within `ms` milliseconds, with its sender's port.
  bool Receive(Bytes& data, int& fromport, int ms) {
    FD_SET reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    timeval wait = {ms / 1000, (ms % 1000) * 1000};
    if (::select(0, &reads, nullptr, nullptr, &wait) != 1) return false;
    Bytes buffer(65536);
    SOCKADDR_IN from;
    int size = sizeof(from);
    int n = ::recvfrom(s, reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0,
                       reinterpret_cast<SOCKADDR*>(&from), &size);
    if (n < 0) return false;
    buffer.resize(static_cast<size_t>(n));
    data.swap(buffer);
    fromport = ntohs(from.sin_port);
    return true;
  }

  SOCKET s = INVALID_SOCKET;
  int port = 0;
};

/// A DNS server on 127.0.0.1: for every query it receives it records the query and sends
/// back what the handler returns (any number of datagrams, in order). It stops with the
/// object.
class SERVER {
 public:
  /// The handler gets the query and the asker's port (so it can also send from elsewhere).
  using HANDLER = std::function<std::vector<Bytes>(const Bytes& query, int fromport)>;

  explicit SERVER(HANDLER handler) : handler(std::move(handler)) {
    worker = std::thread([this] { Run(); });
  }
  ~SERVER() {
    stop = true;
    worker.join();
  }
  SERVER(const SERVER&) = delete;
  SERVER& operator=(const SERVER&) = delete;

  int Port() const { return socket.port; }
  int NQueries() {
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(queries.size());
  }
  std::vector<Bytes> Queries() {
    std::lock_guard<std::mutex> lock(mutex);
    return queries;
  }

 private:
  void Run() {
    while (!stop) {
      Bytes query;
      int from = 0;
      if (!socket.Receive(query, from, 20)) continue;
      {
        std::lock_guard<std::mutex> lock(mutex);
        queries.push_back(query);
      }
      for (const Bytes& reply : handler(query, from)) socket.SendTo(reply, from);
    }
  }

  HANDLER handler;
  SOCKETUDP socket;
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<Bytes> queries;
  std::thread worker;
};

/// A handler that answers every query with one A record.
inline SERVER::HANDLER AnswerA(std::initializer_list<uint8_t> ip) {
  Bytes address(ip);
  return [address](const Bytes& query, int) {
    return std::vector<Bytes>{Answer(query, {Record(ToQuestion(), 1, address)})};
  };
}

}  // namespace dnstest
