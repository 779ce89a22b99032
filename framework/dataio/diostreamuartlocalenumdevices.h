// DIOSTREAMUARTLOCALENUMDEVICES: the enumerator of this machine's serial ports.
#pragma once

#include "diostreamenumdevices.h"

/// Lists the serial ports of this machine as DIOSTREAMDEVICE records of type 1 whose
/// resource is the port name (COM3). The platform kind searches; this one finds nothing.
class DIOSTREAMUARTLOCALENUMDEVICES : public DIOSTREAMENUMDEVICES {
 public:
  DIOSTREAMUARTLOCALENUMDEVICES() { Clean(); }
  ~DIOSTREAMUARTLOCALENUMDEVICES() override { Clean(); }

  bool Search() override;
  bool StopSearch() override;
  /// The searching flag, which stays false: the platform kind's Search runs to its end.
  bool IsSearching() override;

 protected:
  bool issearching;

 private:
  void Clean() {
    type = DIOSTREAMENUMTYPE_UART_LOCAL;
    issearching = false;
  }
};
