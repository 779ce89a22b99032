// Only for the stand-in's own socket files: the socket table and the helpers of w32sock.cpp that further socket kinds reuse.
//
// Not part of the public header: the Windows kinds never see it. A file that adds socket
// operations (w32socktcp.cpp, say) takes a hold on a socket with SOCKETUSE, reports with
// Fail and WinsockError, enters every operation through Entry and registers a new socket
// (one that accept made) with Register, so that every socket goes through one table.
#pragma once

#include <mutex>
#include <unordered_map>

#include "w32sock.h"
#include "w32sockhost.h"

namespace w32sockimpl {

/// What the stand-in knows of one of its sockets.
struct SOCKRECORD {
  int type = 0;             ///< a w32host::HOSTSOCKTYPE
  bool bound = false;       ///< bound by bind, implicitly by a send or a connect, or accepted
  bool shutrecv = false;    ///< SD_RECEIVE or SD_BOTH was asked for
  bool closing = false;     ///< closesocket was called while calls were still inside
  bool connecting = false;  ///< a non-blocking connect is under way and select has not seen it end
  bool listening = false;   ///< listen was called
  bool connected = false;   ///< a stream socket with a peer: connected, or made by accept
  bool icmp = false;        ///< a raw ICMP socket, opened through w32sockicmp.h
  /// The Winsock error of a non-blocking connect that the host refused at once; select
  /// then shows the socket in the exception set and SO_ERROR reads it (once).
  int connecterror = 0;
  int inflight = 0;         ///< calls of any thread inside an operation on it
  /// Datagrams the host dropped for want of room, as the last received datagram told.
  unsigned dropped = 0;
};

/// The table of sockets and the lock that guards it.
std::mutex& TableLock();
std::unordered_map<SOCKET, SOCKRECORD>& Table();

/// Sets the last error; SOCKET_ERROR.
int Fail(int error);
/// The Winsock code for a host errno.
int WinsockError(int error);
/// Fault seam and start-up check shared by every operation; 0 when the call may go on,
/// else the Winsock error to fail with.
int Entry(const char* operation);

/// Enters a host descriptor of `type` into the table; INVALID_SOCKET (the descriptor
/// closed, the last error set) when the table already holds its number.
SOCKET Register(int fd, int type, bool bound);

/// Takes a hold on a socket for one call: while any hold lasts, the descriptor stays the
/// socket's. False for a number that is not, or no longer, a socket.
bool Hold(SOCKET s, SOCKRECORD* snapshot);
/// Gives a hold back; the last one out of a closing socket releases its descriptor.
void Unhold(SOCKET s);
/// The record as it is now; false when the socket was closed meanwhile.
bool Current(SOCKET s, SOCKRECORD* snapshot);

/// A hold for the length of one operation.
class SOCKETUSE {
 public:
  explicit SOCKETUSE(SOCKET s) : s_(s), held_(Hold(s, &record_)) {}
  ~SOCKETUSE() {
    if (held_) Unhold(s_);
  }
  SOCKETUSE(const SOCKETUSE&) = delete;
  SOCKETUSE& operator=(const SOCKETUSE&) = delete;

  bool Ok() const { return held_; }
  int Fd() const { return static_cast<int>(s_); }
  /// The record as it was when the hold began.
  const SOCKRECORD& Record() const { return record_; }
  /// True when another thread closed the socket during the call.
  bool Closed() const { return !Current(s_, nullptr); }
  template <class F>
  void Update(F change) {
    std::lock_guard<std::mutex> guard(TableLock());
    auto it = Table().find(s_);
    if (it != Table().end()) change(it->second);
  }

 private:
  SOCKET s_;
  SOCKRECORD record_;
  bool held_;
};

/// Copies a Winsock IPv4 address (any alignment) into the host's form; false with the
/// Winsock error in `*error` for a short or null address or another family.
bool ReadAddress(const struct sockaddr* name, int namelen, w32host::HOSTADDRESS* out, int* error);
/// Writes the host's form as a Winsock address; `*namelen` becomes its size.
void WriteAddress(const w32host::HOSTADDRESS& in, struct sockaddr* name, int* namelen);

/// The work of recvfrom after its entry check (recv shares it).
int Receive(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen);
/// The work of sendto after its entry check (send shares it); never raises a signal.
int Send(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen);

}  // namespace w32sockimpl
