// DIOSTREAMIPLOCALENUMDEVICES: the enumerator of this machine's network adapters.
#pragma once

#include "diostreamenumdevices.h"

/// Lists the network adapters of this machine that have an IPv4 address as
/// DIOSTREAMDEVICEIP records of type 3. The platform kind searches; this one finds nothing.
class DIOSTREAMIPLOCALENUMDEVICES : public DIOSTREAMENUMDEVICES {
 public:
  DIOSTREAMIPLOCALENUMDEVICES() { Clean(); }
  ~DIOSTREAMIPLOCALENUMDEVICES() override { Clean(); }

  bool Search() override;
  bool StopSearch() override;
  /// The searching flag, which stays false: the platform kind's Search runs to its end.
  bool IsSearching() override;

 protected:
  bool issearching;

 private:
  void Clean() {
    type = DIOSTREAMENUMTYPE_IP_LOCAL;
    issearching = false;
  }
};
