// TCopyDataPort: the abstract-namespace socket of a window, its requests on the GUI thread, and the sender.
#include "vclcopydata.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "vclform.h"
#include "vclqt.h"

namespace {

// A request: magic, caption length in UTF-16 units, the number, the block's size (all in the
// machine's own byte order: both ends run on this machine), then the caption and the block.
// The answer is the window procedure's result as a 64-bit number.
const char kMagic[4] = {'N', 'V', 'C', 'D'};
// Header layout: the magic in bytes 0-3, the caption's units at 4, the number at 8 and the block's
// size at 16, 20 bytes in all.
constexpr size_t kHeaderSize = 4 + 4 + 8 + 4;
constexpr std::uint32_t kMaxCaptionUnits = 4096;
constexpr int kMaxConnections = 32;

std::string NameOf(std::u16string_view caption) {
  // FNV-1a over the caption's units keeps the name short whatever the caption; a request
  // carries the caption itself, so two captions of the same hash are still told apart.
  std::uint64_t hash = 0xcbf29ce484222325ull;
  for (char16_t unit : caption) {
    // Each unit goes in as its low byte, then its high byte, so the name does not depend on how
    // the machine stores a char16_t.
    hash ^= static_cast<std::uint64_t>(unit & 0xFF);
    hash *= 0x100000001b3ull;
    hash ^= static_cast<std::uint64_t>(unit >> 8);
    hash *= 0x100000001b3ull;
  }
  char name[64];
  // The effective user id keeps the names of different users apart: for user 1000 the name is the
  // fixed prefix, 1000, a dash and the hash as 16 hex digits.
  std::snprintf(name, sizeof(name), "norvane-window-%u-%016llx", static_cast<unsigned>(geteuid()),
                static_cast<unsigned long long>(hash));
  return name;
}

socklen_t AbstractAddress(const std::string& name, sockaddr_un& address) {
  std::memset(&address, 0, sizeof(address));
  address.sun_family = AF_UNIX;
  // sun_path[0] stays 0: the abstract namespace, which leaves no file behind.
  size_t length = std::min(name.size(), sizeof(address.sun_path) - 1);
  std::memcpy(address.sun_path + 1, name.data(), length);
  // Only the bytes used are counted: in the abstract namespace trailing zeros belong to the name,
  // so both ends must give the same length to reach each other.
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length);
}

bool PeerIsSameUser(int fd) {
  ucred credentials;
  socklen_t size = sizeof(credentials);
  // SO_PEERCRED gives the other end's credentials; a failed call or an answer of the wrong size
  // counts as another user.
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) != 0 || size != sizeof(credentials)) return false;
  return credentials.uid == geteuid();
}

/// Sends everything, waiting at most until `deadline`.
bool SendAll(int fd, const char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
  while (size) {
    // MSG_NOSIGNAL turns a closed peer into an error instead of SIGPIPE; MSG_DONTWAIT lets the
    // wait go through poll, which keeps the deadline.
    ssize_t sent = send(fd, data, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent > 0) {
      data += sent;
      size -= static_cast<size_t>(sent);
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd wait = {fd, POLLOUT, 0};
      // Only a failed poll ends the send; a timeout or readiness loops back, where the next send
      // or the deadline check decides.
      if (poll(&wait, 1, static_cast<int>(left.count())) < 0 && errno != EINTR) return false;
      continue;
    }
    return false;
  }
  return true;
}

bool ReceiveAll(int fd, char* data, size_t size, std::chrono::steady_clock::time_point deadline) {
  while (size) {
    // The time left is cut to whole milliseconds, so less than one left counts as expired.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wait = {fd, POLLIN, 0};
    int ready = poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    // Zero is poll's timeout: the deadline passed with nothing to read.
    if (ready <= 0) return false;
    ssize_t got = recv(fd, data, size, MSG_DONTWAIT);
    if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    // Zero bytes means the peer closed before the whole answer arrived.
    if (got <= 0) return false;
    data += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

}  // namespace

/// The listening socket and the requests in progress, all on the GUI thread.
class TCopyDataListener : public QObject {
 public:
  TCopyDataListener(TForm* form, std::u16string caption, int fd) : form(form), caption(std::move(caption)), fd(fd) {
    notifier = new QSocketNotifier(static_cast<qintptr>(fd), QSocketNotifier::Read, this);
    QObject::connect(notifier, &QSocketNotifier::activated, this, [this]() { Accept(); });
  }
  ~TCopyDataListener() override {
    // Each connection's notifier and timer go with its unique_ptr when the list is cleared.
    for (auto& connection : connections) close(connection->fd);
    connections.clear();
    delete notifier;
    close(fd);
  }
  TCopyDataListener(const TCopyDataListener&) = delete;
  TCopyDataListener& operator=(const TCopyDataListener&) = delete;

 private:
  struct CONNECTION {
    int fd = -1;
    std::vector<char> data;
    size_t expected = 0;  ///< the whole request's size once the header is in; 0 before
    std::unique_ptr<QSocketNotifier> notifier;
    std::unique_ptr<QTimer> deadline;
  };

  void Accept() {
    while (true) {
      // Accepts until the queue is empty; accept4 then fails with EAGAIN and the loop returns.
      int client = accept4(fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (client < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // A peer of another user, or one beyond kMaxConnections open requests, is closed at once,
      // and the loop goes on draining the queue.
      if (!PeerIsSameUser(client) || static_cast<int>(connections.size()) >= kMaxConnections) {
        close(client);
        continue;
      }
      auto connection = std::make_unique<CONNECTION>();
      CONNECTION* raw = connection.get();
      raw->fd = client;
      // The notifier has no Qt parent: the CONNECTION owns it, and Remove hands it to deleteLater.
      raw->notifier = std::make_unique<QSocketNotifier>(static_cast<qintptr>(client), QSocketNotifier::Read);
      QObject::connect(raw->notifier.get(), &QSocketNotifier::activated, this, [this, raw]() { Read(raw); });
      raw->deadline = std::make_unique<QTimer>();
      raw->deadline->setSingleShot(true);
      QObject::connect(raw->deadline.get(), &QTimer::timeout, this, [this, raw]() { Drop(raw); });
      // The whole request must arrive within RequestTimeoutMs of its accept, or Drop closes it.
      raw->deadline->start(TCopyDataPort::RequestTimeoutMs);
      connections.push_back(std::move(connection));
    }
  }

  void Read(CONNECTION* connection) {
    char chunk[65536];
    while (true) {
      size_t want = sizeof(chunk);
      // Once the request's size is known, no more than its remaining bytes are read; before that,
      // up to the chunk's size.
      if (connection->expected) want = std::min(want, connection->expected - connection->data.size());
      // Nothing more is wanted: the request is complete.
      if (!want) break;
      ssize_t got = recv(connection->fd, chunk, want, MSG_DONTWAIT);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
      if (got <= 0) {
        // The sender went before its request was complete.
        Drop(connection);
        return;
      }
      connection->data.insert(connection->data.end(), chunk, chunk + got);
      // The header is checked as soon as its 20 bytes are in; a wrong magic or a size over the
      // bounds drops the connection.
      if (!connection->expected && connection->data.size() >= kHeaderSize && !ReadHeader(connection)) {
        Drop(connection);
        return;
      }
      // A complete request leaves the loop for Deliver; an incomplete one returned above on EAGAIN
      // and waits for the notifier's next signal.
      if (connection->expected && connection->data.size() >= connection->expected) break;
    }
    Deliver(connection);
  }

  bool ReadHeader(CONNECTION* connection) {
    const char* header = connection->data.data();
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) return false;
    std::uint32_t units;
    std::uint32_t size;
    std::memcpy(&units, header + 4, sizeof(units));
    std::memcpy(&size, header + 16, sizeof(size));
    if (units > kMaxCaptionUnits || size > TCopyDataPort::MaxDataSize) return false;
    // A caption of 5 units and a block of 100 bytes give 20 + 5 × 2 + 100 = 130 bytes.
    connection->expected = kHeaderSize + units * sizeof(char16_t) + size;
    return true;
  }

  void Deliver(CONNECTION* connection) {
    // The window procedure may run the message loop; the request leaves the list first, so
    // that nothing of it is touched from there.
    std::vector<char> data;
    data.swap(connection->data);
    int client = connection->fd;
    connection->fd = -1;
    // Remove frees the CONNECTION, so from here only the local data and client are used.
    Remove(connection);

    std::uint32_t units;
    std::uint64_t number;
    std::uint32_t size;
    std::memcpy(&units, data.data() + 4, sizeof(units));
    std::memcpy(&number, data.data() + 8, sizeof(number));
    std::memcpy(&size, data.data() + 16, sizeof(size));
    std::u16string asked(units, u'\0');
    std::memcpy(asked.data(), data.data() + kHeaderSize, units * sizeof(char16_t));
    // Two captions of the same hash meet at one socket; a request for the other caption is closed
    // unanswered, and its sender's receive fails.
    if (asked != caption) {
      close(client);
      return;
    }
    TCopyData copydata;
    copydata.dwData = static_cast<std::uintptr_t>(number);
    copydata.cbData = size;
    // An empty block is passed as a null pointer.
    copydata.lpData = size ? data.data() + kHeaderSize + units * sizeof(char16_t) : nullptr;
    // The form may go while its procedure runs: nothing of this object is used afterwards.
    std::int64_t result = form->Perform(vclmsg::CopyData, 0, reinterpret_cast<std::intptr_t>(&copydata));
    // The answer goes in the machine's byte order; a failed send only leaves the sender without a
    // result.
    SendAll(client, reinterpret_cast<const char*>(&result), sizeof(result),
            std::chrono::steady_clock::now() + std::chrono::milliseconds(TCopyDataPort::RequestTimeoutMs));
    close(client);
  }

  void Drop(CONNECTION* connection) {
    // fd is already -1 when Deliver took the socket.
    if (connection->fd >= 0) close(connection->fd);
    connection->fd = -1;
    Remove(connection);
  }

  void Remove(CONNECTION* connection) {
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      if (it->get() != connection) continue;
      // Its notifier or timer may be the one whose signal runs now: they go at the loop's next turn.
      if (connection->notifier) {
        connection->notifier->setEnabled(false);
        // release() hands the object to deleteLater, so the unique_ptr does not delete it while
        // its own signal may still be running.
        connection->notifier.release()->deleteLater();
      }
      if (connection->deadline) {
        connection->deadline->stop();
        connection->deadline.release()->deleteLater();
      }
      // Erasing the unique_ptr frees the CONNECTION itself.
      connections.erase(it);
      return;
    }
  }

  TForm* form;
  std::u16string caption;
  int fd;
  QSocketNotifier* notifier;
  std::list<std::unique_ptr<CONNECTION>> connections;
};

TCopyDataListener* TCopyDataPort::NewListener(TForm* form, std::u16string_view caption) {
  vclqt::EnsureApplication();
  // Non-blocking, so Accept's loop ends with EAGAIN instead of waiting.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return nullptr;
  sockaddr_un address;
  socklen_t length = AbstractAddress(NameOf(caption), address);
  // bind fails when the name is already bound, by a window of the same caption or of the same
  // hash; the form then gets no listener.
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 16) != 0) {
    close(fd);
    return nullptr;
  }
  return new TCopyDataListener(form, std::u16string(caption), fd);
}

// Deleting the listener closes its socket and every request still open.
void TCopyDataPort::DropListener(TCopyDataListener* listener) { delete listener; }

std::string TCopyDataPort::GetSocketName(std::u16string_view caption) { return NameOf(caption); }

bool TCopyDataPort::Send(std::u16string_view caption, std::uintptr_t dwdata, const void* data, std::uint32_t size,
                         std::intptr_t* result, int timeoutms) {
  // Bad arguments fail before any socket is made.
  if (caption.empty() || caption.size() > kMaxCaptionUnits || size > MaxDataSize || (size && !data)) return false;
  // A timeout of zero or less becomes no time at all.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutms > 0 ? timeoutms : 0);

  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address;
  socklen_t length = AbstractAddress(NameOf(caption), address);
  // The peer must be of the same user: an abstract name has no file permissions, so any user could
  // bind it first.
  bool done = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 && PeerIsSameUser(fd);
  if (done) {
    std::vector<char> request(kHeaderSize + caption.size() * sizeof(char16_t) + size);
    std::uint32_t units = static_cast<std::uint32_t>(caption.size());
    std::uint64_t number = dwdata;
    std::memcpy(request.data(), kMagic, sizeof(kMagic));
    std::memcpy(request.data() + 4, &units, sizeof(units));
    std::memcpy(request.data() + 8, &number, sizeof(number));
    std::memcpy(request.data() + 16, &size, sizeof(size));
    std::memcpy(request.data() + kHeaderSize, caption.data(), caption.size() * sizeof(char16_t));
    if (size) std::memcpy(request.data() + kHeaderSize + caption.size() * sizeof(char16_t), data, size);
    std::int64_t answer = 0;
    done = SendAll(fd, request.data(), request.size(), deadline) &&
           ReceiveAll(fd, reinterpret_cast<char*>(&answer), sizeof(answer), deadline);
    // result is written only when the whole request went out and the whole answer came back.
    if (done && result) *result = static_cast<std::intptr_t>(answer);
  }
  close(fd);
  return done;
}
