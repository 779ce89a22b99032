// DIOWINDOWSSTREAMUARTLOCALENUMDEVICES: the Windows kind of the serial-port enumerator, reading the registry's serial-port map.
#pragma once

#include "diostreamuartlocalenumdevices.h"

/// Room for one value name of the serial-port map, in characters, and for its data, in bytes.
#define DIOWINDOWSSTREAMUARTLOCALENUMDEVICES_NAMESIZE 256
#define DIOWINDOWSSTREAMUARTLOCALENUMDEVICES_DATASIZE 256

/// Search lists one device per value of the registry key "HARDWARE\DEVICEMAP\SERIALCOMM"
/// of HKEY_LOCAL_MACHINE, in the key's order: index = the value's index, resource = its
/// data, the port name (COM3); name and description stay empty.
class DIOWINDOWSSTREAMUARTLOCALENUMDEVICES : public DIOSTREAMUARTLOCALENUMDEVICES {
 public:
  DIOWINDOWSSTREAMUARTLOCALENUMDEVICES() { Clean(); }
  ~DIOWINDOWSSTREAMUARTLOCALENUMDEVICES() override { Clean(); }

  /// True, with the list empty, when the key is missing (a machine without serial ports);
  /// a value that cannot be read ends the list there.
  bool Search() override;

 private:
  void Clean() {}
};
