// DIOCHECKINTERNETCONNECTION: whether the internet is reachable, from pings of three probe targets, with the history of cuts.
#pragma once

#include "xbase.h"
#include "xvector.h"

class DIOCHECKTCPIPCONNECTION_CUT;
class DIOCHECKTCPIPCONNECTIONS;
class XMUTEX;
class XSTRING;

#define DIOCHECKINTERNETCONNECTION_MAXCONNECTIONS 16
#define DIOCHECKINTERNETCONNECTION_MAXCUTS 250
#define DIOCHECKINTERNETCONNECTION_NPROBETARGETS 3

/// A pool of three probe targets (two public DNS resolvers of one operator, then a root name
/// server) pinged in turn by the pool's worker, one per round, every 10 s. The internet
/// counts as reachable while the last check of any of them was answered. Check, called
/// from one thread, records a cut when it finds the connection gone and closes it with its
/// duration when it finds it back; the newest 250 cuts are kept. The result of the previous
/// Check is kept once per process (one checker per process is assumed).
class DIOCHECKINTERNETCONNECTION {
 public:
  /// Starts the pool and blocks until the first target has been checked or 10 s (the
  /// pool's period) have passed. The first argument has no effect; `waitseconds` other
  /// than 0 replaces the 10 s, for tests that would otherwise wait them out.
  explicit DIOCHECKINTERNETCONNECTION(int unused, int waitseconds = 0);
  virtual ~DIOCHECKINTERNETCONNECTION();

  /// Whether the internet is reachable now; records the cuts. False without a pool.
  bool Check();
  /// Appends a copy of `cut`, dropping the oldest when 250 are held; false for null or
  /// when the copy could not be made.
  bool AddConnectionCut(DIOCHECKTCPIPCONNECTION_CUT* cut);
  /// Deletes every cut; false when there is none or no mutex.
  bool DeleteAllConnectionCuts();
  /// Oldest first; touched by Check without a lock.
  XVECTOR<DIOCHECKTCPIPCONNECTION_CUT*>* GetConnectionCuts() { return &cuts; }
  DIOCHECKTCPIPCONNECTIONS* GetConnections() { return connections; }
  /// The id of the target in `slot` (0 for a free slot).
  XDWORD GetConnectionID(int slot) const;

  /// Replaces the host of probe target `index` (0 to 2) for checkers made from now on; null
  /// restores the default (three public hosts). False for an index out of range or a host
  /// too long.
  static bool SetProbeTarget(int index, const XCHAR* host);
  /// The host of probe target `index`; false for an index out of range.
  static bool GetProbeTarget(int index, XSTRING& host);
  /// Puts what is kept once for the process back as at program start: the previous Check's
  /// result (not connected) and the pools' round-robin index. For test programs, which make
  /// many checkers one after the other in one process.
  static void ResetProcessState();

  DIOCHECKINTERNETCONNECTION(const DIOCHECKINTERNETCONNECTION&) = delete;
  DIOCHECKINTERNETCONNECTION& operator=(const DIOCHECKINTERNETCONNECTION&) = delete;

 private:
  void Clean();

  DIOCHECKTCPIPCONNECTIONS* connections;
  XDWORD connectionsID[DIOCHECKINTERNETCONNECTION_MAXCONNECTIONS];
  XMUTEX* mutex;
  XVECTOR<DIOCHECKTCPIPCONNECTION_CUT*> cuts;
};
