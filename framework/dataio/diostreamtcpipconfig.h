// DIOSTREAMTCPIPCONFIG: what a TCP/IP stream is opened with (endpoint, local address) and the listening socket its servers share.
#pragma once

#include <atomic>

#include "dioip.h"
#include "diostreamconfig.h"
#include "diostreamconfigstring.h"

class XMUTEX;

/// Configuration of a TCP/IP stream. A client (mode 3) connects to the remote URL (a bare
/// host name or a dotted address) and the remote port, from the local IP when one is set; a
/// server (mode 1) listens on the remote port on the local IP, or on every local address
/// while the local IP is empty, and accepts one client.
///
/// Server streams built on one configuration share one listening socket: the handle, and
/// the count of the server streams using it, live here and change only under the
/// configuration's mutex (GetXMutexMultiServer). Both are atomic, as a server stream first
/// reads the handle without the lock and takes it only to make the socket. The handle is
/// the platform's socket number, -1 while there is none.
class DIOSTREAMTCPIPCONFIG : public DIOSTREAMCONFIG, public DIOSTREAMCONFIGSTRING {
 public:
  /// Takes the mutex from XFACTORY.
  DIOSTREAMTCPIPCONFIG();
  /// Gives the mutex back; the listening socket is the streams' to close.
  ~DIOSTREAMTCPIPCONFIG() override;

  /// 0.0.0.0 (empty) means any local address.
  DIOIP* GetLocalIP() { return &localip; }

  int GetCounterMultiServer() const { return countermultiserver.load(); }
  void SetCounterMultiServer(int count) { countermultiserver.store(count); }
  /// Null when the factory gave none; the server streams then share the socket unguarded.
  XMUTEX* GetXMutexMultiServer() { return xmutexmultiserver; }
  int GetHandleMultiServer() const { return handlemultiserver.load(); }
  void SetHandleMultiServer(int handle) { handlemultiserver.store(handle); }

  DIOSTREAMTCPIPCONFIG(const DIOSTREAMTCPIPCONFIG&) = delete;
  DIOSTREAMTCPIPCONFIG& operator=(const DIOSTREAMTCPIPCONFIG&) = delete;

 private:
  void Clean();

  DIOIP localip;
  XMUTEX* xmutexmultiserver;
  std::atomic<int> countermultiserver;
  std::atomic<int> handlemultiserver;
};
