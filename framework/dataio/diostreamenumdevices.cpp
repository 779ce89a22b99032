// DIOSTREAMENUMDEVICES: deleting the devices an enumerator owns.
#include "diostreamenumdevices.h"

bool DIOSTREAMENUMDEVICES::DelAllDevices() {
  if (devices.IsEmpty()) {
    devices.DeleteAll();
    return false;
  }
  devices.DeleteContents();
  devices.DeleteAll();
  return true;
}
