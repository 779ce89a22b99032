// DIOSTREAMXEVENT: the event a stream's worker posts when the stream connects or disconnects.
#pragma once

#include "diostreamdevice.h"
#include "xevent.h"

class DIOSTREAM;

#define DIOSTREAMXEVENT_FAMILY 0x3000

enum DIOSTREAMXEVENTTYPE : XDWORD {
  DIOSTREAMXEVENTTYPE_CONNECTING = 0x3001,  ///< a TCP/IP client issued its connect
  DIOSTREAMXEVENTTYPE_CONNECTED = 0x3002,
  DIOSTREAMXEVENTTYPE_DISCONNECTED = 0x3003,
};

/// Posted in the worker thread on a record built for that one post. The device member is
/// left empty by the stream kinds.
class DIOSTREAMXEVENT : public XEVENT {
 public:
  DIOSTREAMXEVENT(XSUBJECT* subject, XDWORD type) : XEVENT(subject, type, DIOSTREAMXEVENT_FAMILY) { Clean(); }
  ~DIOSTREAMXEVENT() override { Clean(); }

  DIOSTREAM* GetDIOStream() const { return diostream; }
  void SetDIOStream(DIOSTREAM* stream) { diostream = stream; }
  DIOSTREAMDEVICE* GetDevice() { return &device; }

  DIOSTREAMXEVENT(const DIOSTREAMXEVENT&) = delete;
  DIOSTREAMXEVENT& operator=(const DIOSTREAMXEVENT&) = delete;

 private:
  void Clean() { diostream = nullptr; }

  DIOSTREAM* diostream;
  DIOSTREAMDEVICE device;
};
