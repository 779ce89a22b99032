// DIOSTREAMDEVICE: copying device records.
#include "diostreamdevice.h"

// Calls the source's CopyTo virtually, so the source's override decides what gets copied.
bool DIOSTREAMDEVICE::CopyFrom(DIOSTREAMDEVICE* device) {
  if (!device) return false;
  return device->CopyTo(this);
}

bool DIOSTREAMDEVICE::CopyTo(DIOSTREAMDEVICE* device) {
  if (!device) return false;
  // The type is not copied, so the destination keeps its own.
  device->index = index;
  device->name.Set(name);
  device->description.Set(description);
  device->resource.Set(resource);
  return true;
}
