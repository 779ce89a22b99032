// A small HTTP server for tests on 127.0.0.1 (port picked by the system) that answers each connection with a scripted response.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testsockets.h"
#include "xwindowsplatform.h"

namespace httptest {

/// Bytes the server sends after a pause of its own.
struct PIECE {
  int pausemilliseconds = 0;
  std::string bytes;
};

/// What the server does with one connection, after it has read the whole request.
struct RESPONSE {
  std::string bytes;       ///< sent as they are (status line, header, body)
  std::vector<PIECE> later;  ///< then each piece after its pause, until the client closes
  int holdmilliseconds = 0;  ///< the connection stays open this long after sending
  bool readrequest = true;   ///< false: answer without waiting for the request
  /// Waits for the request to arrive but reads none of it, sends `bytes` and closes at
  /// once: the host resets a connection closed on bytes still unread. `later` and
  /// `holdmilliseconds` are not used then.
  bool reset = false;
};

/// Sends all `count` bytes; false once the connection takes no more.
inline bool SendAll(SOCKET s, const char* bytes, size_t count) {
  while (count) {
    int n = send(s, bytes, static_cast<int>(count), 0);
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

/// Pieces of one byte of `text` each, `pausemilliseconds` apart: a peer that dribbles.
inline std::vector<PIECE> Dribble(const std::string& text, int pausemilliseconds) {
  std::vector<PIECE> pieces;
  for (char c : text) pieces.push_back({pausemilliseconds, std::string(1, c)});
  return pieces;
}

/// A response of `status` with `body`, a Content-Length unless `withlength` is false, and
/// the extra header lines `more` (each ending in CR LF).
inline std::string Response(int status, const std::string& body, bool withlength = true, const std::string& more = "") {
  std::string text = "HTTP/1.0 " + std::to_string(status) + " Reason\r\n" + more;
  if (withlength) text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

/// Accepts connections one after the other in a thread of its own; each takes the next
/// queued response (none queued: the connection is closed at once). Every request it read
/// is kept, header and body, as received.
class SERVER {
 public:
  SERVER() : listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)) {
    port = testsupport::BindLoopback(listener);
    listen(listener, 16);
    worker = std::thread([this] { Run(); });
  }
  ~SERVER() {
    stop = true;
    worker.join();
    closesocket(listener);
  }
  SERVER(const SERVER&) = delete;
  SERVER& operator=(const SERVER&) = delete;

  int Port() const { return port; }

  void Queue(const RESPONSE& response) {
    std::lock_guard<std::mutex> guard(lock);
    responses.push_back(response);
  }
  void Queue(const std::string& bytes) {
    RESPONSE response;
    response.bytes = bytes;
    Queue(response);
  }

  /// Answers every connection for which no response is queued by `answer`, called with the
  /// connection after its request was read (that request is not kept): a peer that makes each
  /// body from its request, such as a size named in its path.
  void AnswerWith(std::function<void(SOCKET connection, const std::string& request)> answer) {
    std::lock_guard<std::mutex> guard(lock);
    answerer = std::move(answer);
  }

  std::vector<std::string> Requests() {
    std::lock_guard<std::mutex> guard(lock);
    return requests;
  }
  int Connections() const { return connections.load(); }

 private:
  static bool Readable(SOCKET s, int milliseconds) {
    FD_SET reads;
    FD_ZERO(&reads);
    FD_SET(s, &reads);
    timeval wait = {milliseconds / 1000, (milliseconds % 1000) * 1000};
    return select(0, &reads, nullptr, nullptr, &wait) == 1;
  }

  /// The request's header and, by its Content-Length, its body; within 5 s.
  static std::string ReadRequest(SOCKET s) {
    std::string got;
    char buffer[4096];
    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    size_t need = std::string::npos;
    while (std::chrono::steady_clock::now() < end) {
      if (need != std::string::npos && got.size() >= need) break;
      if (!Readable(s, 50)) continue;
      int n = recv(s, buffer, sizeof(buffer), 0);
      if (n <= 0) break;
      got.append(buffer, static_cast<size_t>(n));
      size_t headerend = got.find("\r\n\r\n");
      if (need == std::string::npos && headerend != std::string::npos) {
        size_t length = 0;
        size_t field = got.find("Content-Length: ");
        if (field != std::string::npos && field < headerend) length = std::stoul(got.substr(field + 16));
        need = headerend + 4 + length;
      }
    }
    return got;
  }

  static bool Send(SOCKET s, const std::string& bytes) { return SendAll(s, bytes.data(), bytes.size()); }

  /// Waits up to `milliseconds` for the client; true once it has closed (what it sends is
  /// read and dropped).
  static bool ClosedByClient(SOCKET s, int milliseconds) {
    if (!Readable(s, milliseconds)) return false;
    char drain[1024];
    return recv(s, drain, sizeof(drain), 0) <= 0;
  }

  void Run() {
    while (!stop) {
      if (!Readable(listener, 20)) continue;
      SOCKET s = accept(listener, nullptr, nullptr);
      if (s == INVALID_SOCKET) continue;
      connections++;
      RESPONSE response;
      bool answer = false;
      std::function<void(SOCKET, const std::string&)> answering;
      {
        std::lock_guard<std::mutex> guard(lock);
        if (!responses.empty()) {
          response = responses.front();
          responses.pop_front();
          answer = true;
        } else {
          answering = answerer;
        }
      }
      if (answer && response.reset) {
        Readable(s, 5000);  // a guard against a hang only
        Send(s, response.bytes);
        closesocket(s);
        continue;
      }
      if (answering) answering(s, ReadRequest(s));
      if (answer && response.readrequest) {
        std::string request = ReadRequest(s);
        std::lock_guard<std::mutex> guard(lock);
        requests.push_back(request);
      }
      if (answer) {
        bool open = Send(s, response.bytes);
        for (const PIECE& piece : response.later) {
          if (!open) break;
          auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(piece.pausemilliseconds);
          while (open && !stop && std::chrono::steady_clock::now() < until) open = !ClosedByClient(s, 5);
          if (open && !stop) open = Send(s, piece.bytes);
        }
        // Held, unless the client closes first.
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(response.holdmilliseconds);
        while (!stop && std::chrono::steady_clock::now() < end) {
          if (!Readable(s, 5)) continue;
          char drain[1024];
          if (recv(s, drain, sizeof(drain), 0) <= 0) break;
        }
      }
      // Whatever the client still sends is read first: closing on unread bytes would reset
      // the connection and could throw away the response on its way.
      shutdown(s, SD_SEND);
      while (Readable(s, 100)) {
        char drain[1024];
        if (recv(s, drain, sizeof(drain), 0) <= 0) break;
      }
      closesocket(s);
    }
  }

  SOCKET listener;
  int port = 0;
  std::thread worker;
  std::atomic<bool> stop{false};
  std::atomic<int> connections{0};
  std::mutex lock;
  std::deque<RESPONSE> responses;
  std::vector<std::string> requests;
  std::function<void(SOCKET, const std::string&)> answerer;
};

}  // namespace httptest
