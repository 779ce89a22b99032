// DIOSTREAMCONFIG: what every stream configuration holds (type, mode, buffer size, worker settings).
#pragma once

#include "xbase.h"
#include "xsubject.h"

/// The kind of stream a configuration describes; each configuration subclass sets its own.
enum DIOSTREAMTYPE : XBYTE {
  DIOSTREAMTYPE_UNKNOWN = 0,
  DIOSTREAMTYPE_UART = 1,
  DIOSTREAMTYPE_ICMP = 3,
  DIOSTREAMTYPE_UDP = 4,
  DIOSTREAMTYPE_TCPIP = 5,
};

/// Server or client; any value but server acts as a client.
enum DIOSTREAMMODE : XBYTE {
  DIOSTREAMMODE_NONE = 0,
  DIOSTREAMMODE_SERVER = 1,
  DIOSTREAMMODE_CLIENT = 3,
};

/// Base of the stream configurations. A configuration outlives its stream: the stream
/// keeps a pointer to it, and its owner deletes it after deleting the stream.
class DIOSTREAMCONFIG : public XSUBJECT {
 public:
  DIOSTREAMCONFIG() { Clean(); }
  ~DIOSTREAMCONFIG() override { Clean(); }

  XBYTE GetType() const { return type; }

  XBYTE GetMode() const { return mode; }
  void SetMode(XBYTE mode) { this->mode = mode; }
  bool IsServer() const { return mode == DIOSTREAMMODE_SERVER; }

  /// Receive-buffer size asked of the platform; 0 leaves its default.
  XDWORD GetSizeBufferSO() const { return sizebufferso; }
  void SetSizeBufferSO(XDWORD size) { sizebufferso = size; }

  /// Worker-thread priority as XTHREAD takes it (1 lowest, 2 normal, 3 highest, 4 time-critical).
  XBYTE GetThreadPriority() const { return threadpriority; }
  void SetThreadPriority(XBYTE priority) { threadpriority = priority; }

  /// Milliseconds between two passes of the worker.
  XDWORD GetThreadWaitYield() const { return threadwaityield; }
  void SetThreadWaitYield(XDWORD milliseconds) { threadwaityield = milliseconds; }

  DIOSTREAMCONFIG(const DIOSTREAMCONFIG&) = delete;
  DIOSTREAMCONFIG& operator=(const DIOSTREAMCONFIG&) = delete;

 protected:
  XBYTE type;
  XBYTE mode;
  XDWORD sizebufferso;
  XBYTE threadpriority;
  XDWORD threadwaityield;

 private:
  void Clean() {
    type = DIOSTREAMTYPE_UNKNOWN;
    mode = DIOSTREAMMODE_NONE;
    sizebufferso = 0;
    threadpriority = 2;
    threadwaityield = 10;
  }
};
