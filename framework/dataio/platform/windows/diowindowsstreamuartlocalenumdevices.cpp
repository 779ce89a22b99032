// DIOWINDOWSSTREAMUARTLOCALENUMDEVICES: the serial ports from the registry's serial-port map.
#include "diowindowsstreamuartlocalenumdevices.h"

#include <new>

#include "xwindowsplatform.h"

bool DIOWINDOWSSTREAMUARTLOCALENUMDEVICES::Search() {
  DelAllDevices();

  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, WinText(u"HARDWARE\\DEVICEMAP\\SERIALCOMM"), 0, KEY_QUERY_VALUE, &key) !=
      ERROR_SUCCESS) {
    return true;
  }

  for (DWORD index = 0;; index++) {
    // The value's name is the driver's device path, which is not kept.
    WCHAR name[DIOWINDOWSSTREAMUARTLOCALENUMDEVICES_NAMESIZE];
    XCHAR data[DIOWINDOWSSTREAMUARTLOCALENUMDEVICES_DATASIZE / sizeof(XCHAR)];
    // Both sizes are in-out: each call needs its room given again.
    DWORD namelength = DIOWINDOWSSTREAMUARTLOCALENUMDEVICES_NAMESIZE;
    DWORD size = sizeof(data);
    DWORD valuetype = REG_NONE;
    if (RegEnumValueW(key, index, name, &namelength, nullptr, &valuetype, reinterpret_cast<LPBYTE>(data), &size) !=
        ERROR_SUCCESS) {
      break;
    }

    DIOSTREAMDEVICE* device = new (std::nothrow) DIOSTREAMDEVICE();
    if (!device) continue;
    device->SetIndex(index);
    device->SetType(DIOSTREAMENUMTYPE_UART_LOCAL);
    // The data is text as it was stored, which need not end in a zero: take the characters
    // it holds up to the first zero.
    XDWORD count = 0;
    XDWORD characters = size / sizeof(XCHAR);
    if (characters > sizeof(data) / sizeof(XCHAR)) characters = sizeof(data) / sizeof(XCHAR);
    while (count < characters && data[count]) count++;
    device->GetResource()->Set(data, count);
    if (!devices.Add(device)) delete device;
  }

  RegCloseKey(key);
  return true;
}
