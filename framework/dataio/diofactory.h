// DIOFACTORY: the process-wide factory of streams, device enumerators and ping objects.
#pragma once

#include "xbase.h"
#include "xinstance.h"

class DIOSTREAMCONFIG;
class DIOSTREAM;
class DIOSTREAMENUMDEVICES;
class DIOPING;

/// The data input/output layer's factory. It holds no data. The base creates nothing:
/// every Create gives null and every Delete false (deleting nothing). The platform kind,
/// installed at start-up after the base layer's services, makes the real objects; what a
/// factory creates is deleted through the same factory.
class DIOFACTORY : public XPROCESSINSTANCE<DIOFACTORY> {
 public:
  DIOFACTORY() { Clean(); }
  virtual ~DIOFACTORY() { Clean(); }


  /// An enumerator of the devices of `type` (1 serial ports, 3 IP adapters), or null.
  virtual DIOSTREAMENUMDEVICES* CreateStreamEnumDevices(XBYTE type);
  virtual bool DeleteStreamEnumDevices(DIOSTREAMENUMDEVICES* enumdevices);
  /// The stream kind that matches the configuration's type, already given the
  /// configuration (which is not copied and must outlive the stream), or null.
  virtual DIOSTREAM* CreateStreamIO(DIOSTREAMCONFIG* config);
  virtual bool DeleteStreamIO(DIOSTREAM* stream);
  virtual DIOPING* CreatePing();
  virtual bool DeletePing(DIOPING* ping);

  DIOFACTORY(const DIOFACTORY&) = delete;
  DIOFACTORY& operator=(const DIOFACTORY&) = delete;

 private:
  void Clean() {}

};
