// DIOSTREAMICMPCONFIG: what an ICMP stream is opened with (local address, remote URL, mode).
#pragma once

#include "dioip.h"
#include "diostreamconfig.h"

class DIOURL;

/// Configuration of an ICMP stream. A server, or a client with a local IP, binds that
/// address (a server without one binds every local address); a client resolves the remote
/// URL once when it connects and sends datagrams without an address of their own there.
/// Of the base's settings the stream reads only the mode.
class DIOSTREAMICMPCONFIG : public DIOSTREAMCONFIG {
 public:
  DIOSTREAMICMPCONFIG();
  ~DIOSTREAMICMPCONFIG() override;

  /// 0.0.0.0 (empty) binds no local address.
  DIOIP* GetLocalIP() { return &localip; }
  /// The remote host (a dotted address or a name); empty for none. Owned; null only when
  /// memory ran out.
  DIOURL* GetRemoteURL() { return remoteurl; }

  DIOSTREAMICMPCONFIG(const DIOSTREAMICMPCONFIG&) = delete;
  DIOSTREAMICMPCONFIG& operator=(const DIOSTREAMICMPCONFIG&) = delete;

 private:
  void Clean();

  DIOIP localip;
  DIOURL* remoteurl;
};
