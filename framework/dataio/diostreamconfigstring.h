// DIOSTREAMCONFIGSTRING: the endpoint of a socket configuration, split into remote URL and port.
#pragma once

#include "diourl.h"

/// Longest login, password or host that an endpoint text may carry.
#define DIOSTREAMCONFIGSTRING_MAXPARTSIZE 2560

/// Second base of the UDP and TCP/IP configurations. An endpoint text
/// [http://][login:password@]host[:port][/resource] becomes the remote URL
/// [login:password@]host[/resource] and, when a port other than 0 is given, the remote port.
class DIOSTREAMCONFIGSTRING {
 public:
  DIOSTREAMCONFIGSTRING() { Clean(); }
  virtual ~DIOSTREAMCONFIGSTRING() { Clean(); }

  DIOURL* GetRemoteURL() { return &remoteurl; }
  int GetRemotePort() const { return remoteport; }
  bool SetRemotePort(int port) {
    remoteport = port;
    return true;
  }
  /// Whether the remote port fits a socket address (0 to 65535); the streams refuse to open
  /// on any other rather than cut it to 16 bits.
  bool IsRemotePortInRange() const { return remoteport >= 0 && remoteport <= 65535; }

  /// Takes the endpoint text. False, with nothing changed, for a null text, when a login,
  /// password or host is longer than DIOSTREAMCONFIGSTRING_MAXPARTSIZE characters, or when a
  /// port is given that is not a number from 0 to 65535; any other text is taken as far as it
  /// scans (possibly giving an empty host).
  bool SetRemoteURL(const XCHAR* url);
  bool SetRemoteURL(XSTRING* url);

  DIOSTREAMCONFIGSTRING(const DIOSTREAMCONFIGSTRING&) = delete;
  DIOSTREAMCONFIGSTRING& operator=(const DIOSTREAMCONFIGSTRING&) = delete;

 protected:
  DIOURL remoteurl;
  int remoteport;

 private:
  void Clean() { remoteport = 0; }
};
