// XFACTORY: the base slots, which create nothing.
#include "xfactory.h"

// Clean is empty, so constructing and destroying the base factory sets up and releases nothing of
// its own.
XFACTORY::XFACTORY() { Clean(); }

XFACTORY::~XFACTORY() { Clean(); }

// Each base slot creates and deletes nothing: Create gives null and Delete gives false. A caller
// such as XFILECONTAINER::CreatePrimaryFile therefore sees a failure until a platform factory
// overrides the slot.
XTIMER* XFACTORY::CreateTimer() { return nullptr; }
bool XFACTORY::DeleteTimer(XTIMER*) { return false; }
XDATETIME* XFACTORY::CreateDateTime() { return nullptr; }
bool XFACTORY::DeleteDateTime(XDATETIME*) { return false; }
XRAND* XFACTORY::CreateRand() { return nullptr; }
bool XFACTORY::DeleteRand(XRAND*) { return false; }
XFILE* XFACTORY::CreateFile() { return nullptr; }
bool XFACTORY::DeleteFile(XFILE*) { return false; }
XDIR* XFACTORY::CreateDir() { return nullptr; }
bool XFACTORY::DeleteDir(XDIR*) { return false; }
XCONSOLE* XFACTORY::CreateConsole() { return nullptr; }
bool XFACTORY::DeleteConsole(XCONSOLE*) { return false; }
XMUTEX* XFACTORY::CreateMutex() { return nullptr; }
bool XFACTORY::DeleteMutex(XMUTEX*) { return false; }
// The group, name, function and parameter are all ignored here, so no thread exists and no name is
// copied.
XTHREAD* XFACTORY::CreateThread(XBYTE, const XCHAR*, XTHREADFUNCTION, void*) { return nullptr; }
bool XFACTORY::DeleteThread(XBYTE, XTHREAD*) { return false; }
XSHAREDMEMORY* XFACTORY::CreateSharedMemory() { return nullptr; }
bool XFACTORY::DeleteSharedMemory(XSHAREDMEMORY*) { return false; }
void* XFACTORY::Reserved1() { return nullptr; }
void* XFACTORY::Reserved2() { return nullptr; }
