// DIOFACTORY: the base slots, which create nothing.
#include "diofactory.h"

// Each base slot makes nothing: every Create returns null and every Delete returns false without
// touching its argument, so objects come only from a platform kind's overrides.
DIOSTREAMENUMDEVICES* DIOFACTORY::CreateStreamEnumDevices(XBYTE) { return nullptr; }
bool DIOFACTORY::DeleteStreamEnumDevices(DIOSTREAMENUMDEVICES*) { return false; }
DIOSTREAM* DIOFACTORY::CreateStreamIO(DIOSTREAMCONFIG*) { return nullptr; }
bool DIOFACTORY::DeleteStreamIO(DIOSTREAM*) { return false; }
DIOPING* DIOFACTORY::CreatePing() { return nullptr; }
bool DIOFACTORY::DeletePing(DIOPING*) { return false; }
