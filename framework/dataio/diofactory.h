// DIOFACTORY: the process-wide factory of streams, device enumerators and ping objects.
#pragma once

#include "xbase.h"

class DIOSTREAMCONFIG;
class DIOSTREAM;
class DIOSTREAMENUMDEVICES;
class DIOPING;

/// The data input/output layer's factory. It holds no data. The base creates nothing:
/// every Create gives null and every Delete false (deleting nothing). The platform kind,
/// installed at start-up after the base layer's services, makes the real objects; what a
/// factory creates is deleted through the same factory.
class DIOFACTORY {
 public:
  DIOFACTORY() { Clean(); }
  virtual ~DIOFACTORY() { Clean(); }

  /// True when an instance is installed.
  static bool GetIsInstanced();
  /// The installed instance; when none is installed, installs and returns a base object,
  /// whose operations create nothing (null only when that allocation fails).
  static DIOFACTORY* GetInstance();
  /// Installs `factory` (null is refused). A previous instance is not deleted.
  static bool SetInstance(DIOFACTORY* factory);
  /// Deletes the installed instance and clears it; false when none is installed.
  static bool DelInstance();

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

  static DIOFACTORY* instance;
};
