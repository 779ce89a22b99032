// DIOSTREAMENUMDEVICES: the abstract enumerator of the devices of one kind, owner of the records it finds.
#pragma once

#include "diostreamdevice.h"
#include "xbase.h"
#include "xvector.h"

/// Lists the devices of one kind (its type, a DIOSTREAMENUMTYPE). Search replaces the list
/// by the devices found now; the records belong to the enumerator and stay valid until the
/// next Search or until it is deleted (keep one longer by copying it with CopyTo). The base
/// finds nothing. Enumerators take no lock: one thread at a time uses one.
class DIOSTREAMENUMDEVICES {
 public:
  DIOSTREAMENUMDEVICES() { Clean(); }
  /// Deletes the devices.
  virtual ~DIOSTREAMENUMDEVICES() {
    DelAllDevices();
    Clean();
  }

  /// Replaces the list by the devices found now; the base finds nothing and gives false.
  virtual bool Search() { return false; }
  virtual bool StopSearch() { return false; }
  /// True while a search runs in the background; the searches here run to their end inside Search.
  virtual bool IsSearching() { return false; }
  /// Whether the device a stream would open on `resource` is there now. Reserved: no kind
  /// answers it, each gives false.
  virtual bool IsDeviceAvailable(const XCHAR* resource) {
    (void)resource;
    return false;
  }

  XBYTE GetType() const { return type; }
  void SetType(XBYTE type) { this->type = type; }

  /// The devices in the order found (read-only: the enumerator owns them).
  const XVECTOR<DIOSTREAMDEVICE*>* GetDevices() const { return &devices; }

  /// Deletes every device and frees the list's storage; false when the list was empty.
  bool DelAllDevices();

  DIOSTREAMENUMDEVICES(const DIOSTREAMENUMDEVICES&) = delete;
  DIOSTREAMENUMDEVICES& operator=(const DIOSTREAMENUMDEVICES&) = delete;

 protected:
  XBYTE type;
  XVECTOR<DIOSTREAMDEVICE*> devices;

 private:
  void Clean() { type = DIOSTREAMENUMTYPE_UNKNOWN; }
};
