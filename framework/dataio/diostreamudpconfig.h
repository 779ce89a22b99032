// DIOSTREAMUDPCONFIG: what a UDP stream is opened with (endpoint, local address, datagram mode).
#pragma once

#include "dioip.h"
#include "diostreamconfig.h"
#include "diostreamconfigstring.h"
#include "diostreamudp.h"

/// The longest datagram a UDP stream can be set to take (SetMaxDatagramSize).
#define DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE 65535

/// Configuration of a UDP stream. A server binds to the remote port (`GetRemotePort`) on the
/// local IP, or on every local address while the local IP is empty; a client sends to the
/// remote URL and port. In datagram mode each datagram is kept whole, with its address, in
/// the stream's queue; otherwise received payloads are appended to the input buffer.
class DIOSTREAMUDPCONFIG : public DIOSTREAMCONFIG, public DIOSTREAMCONFIGSTRING {
 public:
  DIOSTREAMUDPCONFIG() { Clean(); }
  ~DIOSTREAMUDPCONFIG() override { Clean(); }

  /// 0.0.0.0 (empty) means every local address.
  DIOIP* GetLocalIP() { return &localip; }

  bool IsUsedDatagrams() const { return isuseddatagrams; }
  void SetIsUsedDatagrams(bool on) { isuseddatagrams = on; }

  /// Sends go to 255.255.255.255 when set. Nothing in the system sets it.
  bool IsBroadcastModeActive() const { return isbroadcastmodeactive; }

  /// The longest datagram the stream takes; a longer one is dropped whole and counted
  /// (DIOSTREAMUDP::GetNOversizedDatagrams). DIOSTREAMUDP_MAXDATAGRAMSIZE unless set; set
  /// to between 1 and DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE (a DNS client takes answers
  /// of up to 65,535 bytes, the monitor's trace stream keeps the default).
  XDWORD GetMaxDatagramSize() const { return maxdatagramsize; }
  void SetMaxDatagramSize(XDWORD size) {
    if (size < 1) size = 1;
    if (size > DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE) size = DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE;
    maxdatagramsize = size;
  }

  DIOSTREAMUDPCONFIG(const DIOSTREAMUDPCONFIG&) = delete;
  DIOSTREAMUDPCONFIG& operator=(const DIOSTREAMUDPCONFIG&) = delete;

 private:
  void Clean() {
    type = DIOSTREAMTYPE_UDP;
    isuseddatagrams = false;
    isbroadcastmodeactive = false;
    maxdatagramsize = DIOSTREAMUDP_MAXDATAGRAMSIZE;
  }

  DIOIP localip;
  bool isuseddatagrams;
  bool isbroadcastmodeactive;
  XDWORD maxdatagramsize;
};
