// DIOSTREAMTCPIP: the TCP/IP stream, one connection as client or server, with its configuration and its peer's address.
#pragma once

#include <atomic>

#include "dioip.h"
#include "diostream.h"

class DIOSTREAMTCPIPCONFIG;

/// The TCP/IP kind of stream: the bytes of one connection, received into the input buffer
/// and sent from the output buffer by the platform kind's worker. The configuration's mode
/// says whether the stream connects (client) or accepts one connection (server). Open,
/// Disconnect and Close come with the platform kind; a stream is opened again after Close
/// for each new connection.
class DIOSTREAMTCPIP : public DIOSTREAM {
 public:
  DIOSTREAMTCPIP() { Clean(); }
  ~DIOSTREAMTCPIP() override { Clean(); }

  DIOSTREAMCONFIG* GetConfig() override;
  /// False, keeping the configuration, for null or for a configuration of another kind.
  bool SetConfig(DIOSTREAMCONFIG* config) override;

  /// The peer: the resolved server of a client, the accepted client of a server.
  DIOIP* GetRemoteAddress() { return &remoteaddress; }

  /// Whether the connection of the last Open ended on a failed receive (a reset, say) rather
  /// than on the peer's orderly close: a body that runs to the end of the connection is
  /// whole only after the latter.
  bool HasReceiveFailed() const { return receivefailed.load(); }

  DIOSTREAMTCPIP(const DIOSTREAMTCPIP&) = delete;
  DIOSTREAMTCPIP& operator=(const DIOSTREAMTCPIP&) = delete;

 protected:
  DIOSTREAMTCPIPCONFIG* config;
  DIOIP remoteaddress;
  /// Set by the worker when a receive fails; cleared by Open.
  std::atomic<bool> receivefailed;

 private:
  void Clean() {
    config = nullptr;
    receivefailed.store(false);
  }
};
