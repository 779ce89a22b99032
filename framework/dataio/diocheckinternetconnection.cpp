// DIOCHECKINTERNETCONNECTION: the probe targets, the first wait, the state check and the cut history.
#include "diocheckinternetconnection.h"

#include <atomic>
#include <mutex>
#include <new>

#include "diochecktcpipconnection.h"
#include "diochecktcpipconnections.h"
#include "xdatetime.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xstring.h"

namespace {

/// One probe target: the host pinged and a label for people.
struct PROBETARGET {
  const XCHAR* host;
  const XCHAR* label;
};

// An empty override slot in g_targets falls back to the entry with the same index here.
const PROBETARGET PROBETARGETS[DIOCHECKINTERNETCONNECTION_NPROBETARGETS] = {
    {u"8.8.8.8", u"public DNS resolver, first address"},
    {u"8.8.4.4", u"public DNS resolver, second address"},
    {u"198.41.0.4", u"root name server A"},
};

const XDWORD MAXHOST = 256;

/// Hosts put in place of the defaults; empty for the default.
std::mutex g_targetslock;
// Zero-initialised at namespace scope, so every slot starts empty; a slot holds up to 255
// characters plus the terminating zero.
XCHAR g_targets[DIOCHECKINTERNETCONNECTION_NPROBETARGETS][MAXHOST];

/// The previous Check's result, kept once for the process.
std::atomic<bool> g_previousconnected{false};

}  // namespace

bool DIOCHECKINTERNETCONNECTION::SetProbeTarget(int index, const XCHAR* host) {
  if (index < 0 || index >= DIOCHECKINTERNETCONNECTION_NPROBETARGETS) return false;
  XDWORD length = 0;
  if (host) {
    // A 255-character host fits, with its terminator at index 255; a 256th character makes the
    // count reach MAXHOST and the call fails before the slot is touched. A null or empty host
    // writes only the terminator, which restores the default.
    while (host[length]) {
      if (++length >= MAXHOST) return false;
    }
  }
  std::lock_guard<std::mutex> guard(g_targetslock);
  for (XDWORD c = 0; c < length; c++) g_targets[index][c] = host[c];
  g_targets[index][length] = 0;
  return true;
}

bool DIOCHECKINTERNETCONNECTION::GetProbeTarget(int index, XSTRING& host) {
  if (index < 0 || index >= DIOCHECKINTERNETCONNECTION_NPROBETARGETS) return false;
  std::lock_guard<std::mutex> guard(g_targetslock);
  host.Set(g_targets[index][0] ? g_targets[index] : PROBETARGETS[index].host);
  return true;
}

DIOCHECKINTERNETCONNECTION::DIOCHECKINTERNETCONNECTION(int unused, int waitseconds) {
  (void)unused;
  // Clean comes first, so every early return below leaves null pointers and zero ids for the
  // destructor to test.
  Clean();

  connections = new (std::nothrow) DIOCHECKTCPIPCONNECTIONS();
  if (!connections) return;
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) mutex = factory->CreateMutex();

  // A pool whose Ini failed checks nothing: the wait below then runs to its end.
  connections->Ini(connections->GetPeriod(), true, true);
  for (int c = 0; c < DIOCHECKINTERNETCONNECTION_NPROBETARGETS; c++) {
    XSTRING host;
    GetProbeTarget(c, host);
    XDWORD id = 0;
    // A target that could not be added keeps id 0, which the destructor skips; only the first
    // three slots are filled.
    if (connections->AddConnection(host.Get(), id)) connectionsID[c] = id;
  }
  // With waitseconds 0 this is the pool's period, 10 s after Ini.
  connections->WaitToAnyConnectionIsChecked(waitseconds ? waitseconds : connections->GetPeriod());
}

DIOCHECKINTERNETCONNECTION::~DIOCHECKINTERNETCONNECTION() {
  DeleteAllConnectionCuts();
  if (connections) {
    // Targets are deleted before the pool; a ping already in flight records its outcome only on a
    // target still in the list.
    for (XDWORD id : connectionsID) {
      if (id) connections->DeleteConnection(id);
    }
    delete connections;
  }
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && mutex) factory->DeleteMutex(mutex);
  // A cut left by a failed DeleteAllConnectionCuts (no mutex) is not leaked.
  cuts.DeleteContents();
  Clean();
}

XDWORD DIOCHECKINTERNETCONNECTION::GetConnectionID(int slot) const {
  if (slot < 0 || slot >= DIOCHECKINTERNETCONNECTION_MAXCONNECTIONS) return 0;
  return connectionsID[slot];
}

void DIOCHECKINTERNETCONNECTION::ResetProcessState() {
  g_previousconnected.store(false);
  DIOCHECKTCPIPCONNECTIONS::ResetRoundRobin();
}

bool DIOCHECKINTERNETCONNECTION::Check() {
  if (!connections) return false;
  const bool now = connections->IsAnyConnected();
  // A cut is recorded only on a change; since the previous result starts false, a first Check that
  // finds no connection records nothing.
  if (now == g_previousconnected.load()) return now;

  XFACTORY* factory = XFACTORY::GetInstance();
  if (!now) {
    DIOCHECKTCPIPCONNECTION_CUT cut;
    if (cut.GetStartDateTime()) cut.GetStartDateTime()->Read();
    cut.SetDuration(-1);
    // The list keeps a copy, so this local cut may end with the block; -1 marks it open.
    AddConnectionCut(&cut);
  } else if (!cuts.IsEmpty()) {
    DIOCHECKTCPIPCONNECTION_CUT* last = cuts.Get(cuts.GetSize() - 1);
    XDATETIME* datetime = factory ? factory->CreateDateTime() : nullptr;
    if (last && last->GetDuration() == -1 && datetime && last->GetStartDateTime()) {
      datetime->Read();
      // The two second counts are taken in 32 bits, as the duration is.
      XDWORD end = static_cast<XDWORD>(datetime->GetSecondsFromDate(true));
      XDWORD start = static_cast<XDWORD>(last->GetStartDateTime()->GetSecondsFromDate(true));
      // Example: a cut read at 1000 s and closed at 1075 s gets 75; unsigned subtraction stays
      // right if the 32-bit counts wrap in between. An already closed last cut, or no date-time
      // from the factory, leaves the duration unchanged.
      last->SetDuration(static_cast<int>(end - start));
    }
    if (datetime) factory->DeleteDateTime(datetime);
  }

  g_previousconnected.store(now);
  return now;
}

bool DIOCHECKINTERNETCONNECTION::AddConnectionCut(DIOCHECKTCPIPCONNECTION_CUT* cut) {
  if (!cut) return false;
  DIOCHECKTCPIPCONNECTION_CUT* copy = new (std::nothrow) DIOCHECKTCPIPCONNECTION_CUT();
  if (!copy) return false;
  copy->CopyFrom(cut);

  // The oldest is at index 0, so with 250 held the list is still 250 after the add.
  if (cuts.GetSize() >= DIOCHECKINTERNETCONNECTION_MAXCUTS) {
    DIOCHECKTCPIPCONNECTION_CUT* oldest = cuts.Get(0);
    cuts.DeleteIndex(0);
    delete oldest;
  }
  if (!cuts.Add(copy)) {
    delete copy;
    return false;
  }
  return true;
}

bool DIOCHECKINTERNETCONNECTION::DeleteAllConnectionCuts() {
  if (cuts.IsEmpty() || !mutex) return false;
  mutex->Lock();
  cuts.DeleteContents();
  cuts.DeleteAll();
  mutex->UnLock();
  return true;
}

void DIOCHECKINTERNETCONNECTION::Clean() {
  connections = nullptr;
  for (XDWORD& id : connectionsID) id = 0;
  mutex = nullptr;
}
