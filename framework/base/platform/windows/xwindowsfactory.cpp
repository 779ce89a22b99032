// XWINDOWSFACTORY: one pair of slots per platform object; each Create makes the Windows kind.
#include "xwindowsfactory.h"

#include <new>

#include "xwindowsconsole.h"
#include "xwindowsfile.h"
#include "xwindowsdatetime.h"
#include "xwindowsdir.h"
#include "xwindowsmutex.h"
#include "xwindowssharedmemory.h"
#include "xwindowsrand.h"
#include "xwindowsthread.h"
#include "xwindowstimer.h"

namespace {

/// The common Delete: false for null, otherwise the object goes through its virtual destructor.
template <class T>
bool XWINDOWSFACTORY_Delete(T* object) {
  if (!object) return false;
  delete object;
  return true;
}

}  // namespace

// A kind that is not built yet gives null from Create and false from Delete (nothing it
// could be given came from here); building the kind means including its header above and
// replacing the slot's two lines with `return new (std::nothrow) XWINDOWS...(...)` and
// `return XWINDOWSFACTORY_Delete(object)`.

XTIMER* XWINDOWSFACTORY::CreateTimer() { return new (std::nothrow) XWINDOWSTIMER(); }
bool XWINDOWSFACTORY::DeleteTimer(XTIMER* timer) { return XWINDOWSFACTORY_Delete(timer); }

XDATETIME* XWINDOWSFACTORY::CreateDateTime() { return new (std::nothrow) XWINDOWSDATETIME(); }
bool XWINDOWSFACTORY::DeleteDateTime(XDATETIME* datetime) { return XWINDOWSFACTORY_Delete(datetime); }

XRAND* XWINDOWSFACTORY::CreateRand() { return new (std::nothrow) XWINDOWSRAND(); }
bool XWINDOWSFACTORY::DeleteRand(XRAND* rand) { return XWINDOWSFACTORY_Delete(rand); }

XFILE* XWINDOWSFACTORY::CreateFile() { return new (std::nothrow) XWINDOWSFILE(); }
bool XWINDOWSFACTORY::DeleteFile(XFILE* file) { return XWINDOWSFACTORY_Delete(file); }

XDIR* XWINDOWSFACTORY::CreateDir() { return new (std::nothrow) XWINDOWSDIR(); }
bool XWINDOWSFACTORY::DeleteDir(XDIR* dir) { return XWINDOWSFACTORY_Delete(dir); }

XCONSOLE* XWINDOWSFACTORY::CreateConsole() { return new (std::nothrow) XWINDOWSCONSOLE(); }
bool XWINDOWSFACTORY::DeleteConsole(XCONSOLE* console) { return XWINDOWSFACTORY_Delete(console); }

XMUTEX* XWINDOWSFACTORY::CreateMutex() { return new (std::nothrow) XWINDOWSMUTEX(); }
bool XWINDOWSFACTORY::DeleteMutex(XMUTEX* mutex) { return XWINDOWSFACTORY_Delete(mutex); }

// DeleteThread ignores the group id and is true also for a null thread.
XTHREAD* XWINDOWSFACTORY::CreateThread(XBYTE groupid, const XCHAR* name, XTHREADFUNCTION function, void* param) { return new (std::nothrow) XWINDOWSTHREAD(groupid, name, function, param); }
bool XWINDOWSFACTORY::DeleteThread(XBYTE groupid, XTHREAD* thread) { (void)groupid; if (thread) delete thread; return true; }

XSHAREDMEMORY* XWINDOWSFACTORY::CreateSharedMemory() { return new (std::nothrow) XWINDOWSSHAREDMEMORY(); }
bool XWINDOWSFACTORY::DeleteSharedMemory(XSHAREDMEMORY* sharedmemory) { return XWINDOWSFACTORY_Delete(sharedmemory); }
