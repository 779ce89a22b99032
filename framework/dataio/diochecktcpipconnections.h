// DIOCHECKTCPIPCONNECTIONS: the pool of probe targets that a worker thread pings one after the other.
#pragma once

#include <atomic>

#include "xbase.h"
#include "xvector.h"

class DIOCHECKTCPIPCONNECTION;
class DIOPING;
class XMUTEX;
class XSTRING;
class XTHREAD;

#define DIOCHECKTCPIPCONNECTIONS_THREADGROUP 17
/// What each check of a target asks of the ping: up to 5 requests, 100 ms apart.
#define DIOCHECKTCPIPCONNECTIONS_PINGCOUNT 5
#define DIOCHECKTCPIPCONNECTIONS_PINGPAUSE 100

/// The targets and the worker ("DIOCHECKTCPIPCONNECTIONS::Ini", group 17) that pings them.
/// Each round checks one target in turn (one target per round) or all of them in order
/// (stopping at the first answered one when asked), then pauses `period` seconds while the
/// pause is active. The mutex guards the list and every target's state. The worker holds it
/// only to take a target's URL and, after the ping, to record the outcome on the target if
/// it is still in the list: a question about the targets never waits for a ping, and
/// answers with the latest outcome of each. The round-robin position is kept once per process.
class DIOCHECKTCPIPCONNECTIONS {
 public:
  /// Period 10 s, flags false; nothing runs until Ini.
  DIOCHECKTCPIPCONNECTIONS();
  /// End.
  virtual ~DIOCHECKTCPIPCONNECTIONS();

  /// Stores the parameters, takes the ping object, the mutex and the worker, activates the
  /// pause and starts the worker; false when one of them could not be had (End gives back
  /// what was taken) or the worker did not start.
  bool Ini(int period, bool stopatfirstconnected, bool onetargetbyround);

  int GetPeriod() const { return period.load(); }
  bool IsPauseActive() const { return pauseactive.load(); }
  void SetPauseActive(bool on) { pauseactive.store(on); }
  void SetParams(int period, bool stopatfirstconnected, bool onetargetbyround);

  /// Adds a target for `url`; `id` gets its id. False when its id would be 0. Targets with
  /// the same URL are not refused.
  bool AddConnection(const XCHAR* url, XDWORD& id);
  /// The first target with `id`, or null. The target stays valid until it is deleted.
  DIOCHECKTCPIPCONNECTION* GetConnection(XDWORD id);
  /// Removes and deletes the first target with `id`; false when there is none.
  bool DeleteConnection(XDWORD id);
  XDWORD GetNConnections();
  /// Whether some target has been checked at least once.
  bool IsAnyConnectionChecked();
  /// Waits, without the worker's pause in between, until some target has been checked;
  /// false after `timeout` seconds (-1: without limit), without targets or without a timer.
  /// The pause is active again afterwards.
  bool WaitToAnyConnectionIsChecked(int timeout);
  /// Whether the last check of some target was answered.
  bool IsAnyConnected();
  /// Deletes every target; always true.
  bool DeleteAllConnections();
  /// Ends and deletes the worker, deletes every target, gives back the mutex and the ping
  /// object; always true.
  bool End();

  XTHREAD* GetThread() { return thread; }

  /// The worker's function: one round for the pool in `param`.
  static void ThreadCheckConnections(void* param);

  DIOCHECKTCPIPCONNECTIONS(const DIOCHECKTCPIPCONNECTIONS&) = delete;
  DIOCHECKTCPIPCONNECTIONS& operator=(const DIOCHECKTCPIPCONNECTIONS&) = delete;

 private:
  void Round();
  /// Pings `url`, the URL of the target `connection` with `id` as taken under the mutex,
  /// without holding it; then, under it, records the outcome on that target when it is
  /// still in the list. Whether the ping was answered. The caller does not hold the mutex.
  bool CheckConnection(DIOCHECKTCPIPCONNECTION* connection, XDWORD id, const XSTRING& url);
  void Pause();
  bool Lock();
  void UnLock();
  void Clean();

  // Written before the worker starts or by SetParams; the worker reads them without a lock.
  std::atomic<int> period;
  std::atomic<bool> stopatfirstconnected;
  std::atomic<bool> onetargetbyround;
  std::atomic<bool> pauseactive;
  DIOPING* ping;
  XMUTEX* mutex;
  XVECTOR<DIOCHECKTCPIPCONNECTION*> connections;
  XTHREAD* thread;
};
