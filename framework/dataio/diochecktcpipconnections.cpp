// DIOCHECKTCPIPCONNECTIONS: the targets, the worker's rounds and pauses, and the waits on the first check.
#include "diochecktcpipconnections.h"

#include <new>

#include "diochecktcpipconnection.h"
#include "diofactory.h"
#include "dioping.h"
#include "diourl.h"
#include "xstring.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xsleep.h"
#include "xthread.h"
#include "xtimer.h"

namespace {

const int DEFAULTPERIOD = 10;
const int PAUSESTEPMILLISECONDS = 100;
const int PAUSESTEPSPERSECOND = 10;

/// The target the next round of a one-target-per-round pool checks; one for the process.
std::atomic<XDWORD> g_roundrobin{0};

void Sleep(int milliseconds) {
  XSLEEP* sleep = XSLEEP::GetInstance();
  if (sleep) sleep->MilliSeconds(milliseconds);
}

}  // namespace

DIOCHECKTCPIPCONNECTIONS::DIOCHECKTCPIPCONNECTIONS() { Clean(); }

DIOCHECKTCPIPCONNECTIONS::~DIOCHECKTCPIPCONNECTIONS() {
  End();
  Clean();
}

bool DIOCHECKTCPIPCONNECTIONS::Lock() { return mutex && mutex->Lock(); }

void DIOCHECKTCPIPCONNECTIONS::UnLock() {
  if (mutex) mutex->UnLock();
}

bool DIOCHECKTCPIPCONNECTIONS::Ini(int newperiod, bool stopatfirst, bool onebyround) {
  SetParams(newperiod, stopatfirst, onebyround);

  DIOFACTORY* diofactory = DIOFACTORY::GetInstance();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (!ping && diofactory) ping = diofactory->CreatePing();
  if (!mutex && factory) mutex = factory->CreateMutex();
  if (!thread && factory) {
    thread = factory->CreateThread(DIOCHECKTCPIPCONNECTIONS_THREADGROUP, u"DIOCHECKTCPIPCONNECTIONS::Ini",
                                   ThreadCheckConnections, this);
  }
  if (!ping || !mutex || !thread) return false;

  SetPauseActive(true);
  return thread->Ini(true);
}

void DIOCHECKTCPIPCONNECTIONS::SetParams(int newperiod, bool stopatfirst, bool onebyround) {
  period.store(newperiod);
  stopatfirstconnected.store(stopatfirst);
  onetargetbyround.store(onebyround);
}

bool DIOCHECKTCPIPCONNECTIONS::AddConnection(const XCHAR* url, XDWORD& id) {
  DIOCHECKTCPIPCONNECTION* connection = new (std::nothrow) DIOCHECKTCPIPCONNECTION();
  if (!connection) return false;
  XDWORD newid = connection->SetURL(url) ? connection->GetID() : 0;
  if (newid) id = newid;

  bool added = false;
  if (newid) {
    bool locked = Lock();
    added = connections.Add(connection);
    if (locked) UnLock();
  }
  if (!added) delete connection;
  return added;
}

DIOCHECKTCPIPCONNECTION* DIOCHECKTCPIPCONNECTIONS::GetConnection(XDWORD id) {
  bool locked = Lock();
  DIOCHECKTCPIPCONNECTION* found = nullptr;
  for (XDWORD c = 0; c < connections.GetSize() && !found; c++) {
    DIOCHECKTCPIPCONNECTION* connection = connections.GetUnchecked(c);
    if (connection && connection->GetID() == id) found = connection;
  }
  if (locked) UnLock();
  return found;
}

bool DIOCHECKTCPIPCONNECTIONS::DeleteConnection(XDWORD id) {
  bool locked = Lock();
  bool deleted = false;
  for (XDWORD c = 0; c < connections.GetSize(); c++) {
    DIOCHECKTCPIPCONNECTION* connection = connections.GetUnchecked(c);
    if (!connection || connection->GetID() != id) continue;
    connections.DeleteIndex(c);
    delete connection;
    deleted = true;
    break;
  }
  if (locked) UnLock();
  return deleted;
}

XDWORD DIOCHECKTCPIPCONNECTIONS::GetNConnections() {
  bool locked = Lock();
  XDWORD count = connections.GetSize();
  if (locked) UnLock();
  return count;
}

bool DIOCHECKTCPIPCONNECTIONS::IsAnyConnectionChecked() {
  bool locked = Lock();
  bool any = false;
  for (XDWORD c = 0; c < connections.GetSize() && !any; c++) {
    DIOCHECKTCPIPCONNECTION* connection = connections.GetUnchecked(c);
    any = connection && connection->GetNChecks() != 0;
  }
  if (locked) UnLock();
  return any;
}

bool DIOCHECKTCPIPCONNECTIONS::WaitToAnyConnectionIsChecked(int timeout) {
  if (!GetNConnections()) return false;
  XFACTORY* factory = XFACTORY::GetInstance();
  XTIMER* timer = factory ? factory->CreateTimer() : nullptr;
  if (!timer) return false;
  timer->Reset();

  // The worker goes from target to target meanwhile, without its pause.
  SetPauseActive(false);
  bool checked = false;
  while (true) {
    if (timeout != -1 && static_cast<long long>(timer->GetMeasureSeconds()) >= timeout) break;
    if (IsAnyConnectionChecked()) {
      checked = true;
      break;
    }
    Sleep(PAUSESTEPMILLISECONDS);
  }
  factory->DeleteTimer(timer);
  SetPauseActive(true);
  return checked;
}

bool DIOCHECKTCPIPCONNECTIONS::IsAnyConnected() {
  bool locked = Lock();
  bool any = false;
  for (XDWORD c = 0; c < connections.GetSize() && !any; c++) {
    DIOCHECKTCPIPCONNECTION* connection = connections.GetUnchecked(c);
    any = connection && connection->IsConnected();
  }
  if (locked) UnLock();
  return any;
}

bool DIOCHECKTCPIPCONNECTIONS::DeleteAllConnections() {
  bool locked = Lock();
  if (connections.DeleteContents()) connections.DeleteAll();
  if (locked) UnLock();
  return true;
}

bool DIOCHECKTCPIPCONNECTIONS::End() {
  XFACTORY* factory = XFACTORY::GetInstance();
  if (thread) {
    thread->End();
    if (factory) factory->DeleteThread(DIOCHECKTCPIPCONNECTIONS_THREADGROUP, thread);
    thread = nullptr;
  }
  DeleteAllConnections();
  if (mutex && factory) factory->DeleteMutex(mutex);
  mutex = nullptr;
  // The factory is asked only for a ping to delete: asking installs one when none is.
  if (ping) {
    DIOFACTORY* diofactory = DIOFACTORY::GetInstance();
    if (diofactory) diofactory->DeletePing(ping);
  }
  ping = nullptr;
  return true;
}

void DIOCHECKTCPIPCONNECTIONS::ThreadCheckConnections(void* param) {
  DIOCHECKTCPIPCONNECTIONS* pool = static_cast<DIOCHECKTCPIPCONNECTIONS*>(param);
  if (pool) pool->Round();
}

void DIOCHECKTCPIPCONNECTIONS::Round() {
  // A first look; the target itself is taken under the lock. The count is read under it
  // too, as the list may be growing in another thread.
  if (!ping || !mutex || !GetNConnections()) return;

  if (onetargetbyround.load()) {
    Lock();
    XDWORD index = g_roundrobin.load();
    if (index >= connections.GetSize()) index = 0;
    DIOCHECKTCPIPCONNECTION* connection = connections.Get(index);
    XDWORD id = 0;
    XSTRING url;
    if (connection) {
      id = connection->GetID();
      if (connection->GetURL()) url.Set(*connection->GetURL());
      g_roundrobin.store(index + 1);
    }
    UnLock();
    if (!connection) return;
    CheckConnection(connection, id, url);
  } else {
    const XDWORD count = GetNConnections();
    for (XDWORD c = 0; c < count; c++) {
      Lock();
      DIOCHECKTCPIPCONNECTION* connection = connections.Get(c);  // null once the list got shorter
      XDWORD id = 0;
      XSTRING url;
      if (connection) {
        id = connection->GetID();
        if (connection->GetURL()) url.Set(*connection->GetURL());
      }
      UnLock();
      if (!connection) continue;
      bool answered = CheckConnection(connection, id, url);
      if ((stopatfirstconnected.load() && answered) || !thread->IsRunning()) break;
    }
  }

  Pause();
}

void DIOCHECKTCPIPCONNECTIONS::ResetRoundRobin() { g_roundrobin.store(0); }

bool DIOCHECKTCPIPCONNECTIONS::CheckConnection(DIOCHECKTCPIPCONNECTION* connection, XDWORD id, const XSTRING& url) {
  // The ping runs without the lock, so that a question about the targets (the window's
  // check every few seconds) never waits for it; only the worker uses the ping object.
  ping->Set(url.Get());
  bool answered = ping->Do(DIOCHECKTCPIPCONNECTIONS_PINGCOUNT, DIOCHECKTCPIPCONNECTIONS_PINGPAUSE,
                           stopatfirstconnected.load());
  XDWORD meantime = answered ? ping->CalculateMeanTime() : 0;

  // Meanwhile the target may have been deleted (the checker deletes its targets while the
  // worker runs): the outcome goes only to a target still in the list, found by its
  // identity and id; the pointer is not followed before it has been found there.
  Lock();
  DIOCHECKTCPIPCONNECTION* target = nullptr;
  for (XDWORD c = 0; c < connections.GetSize() && !target; c++) {
    if (connections.GetUnchecked(c) == connection && connection->GetID() == id) target = connection;
  }
  if (target) {
    if (answered != target->IsConnected()) target->ResetTimer();
    target->SetIsConnected(answered);
    target->IncNChecks();
    target->SetMeanReplyTime(meantime);
  }
  UnLock();
  return answered;
}

void DIOCHECKTCPIPCONNECTIONS::Pause() {
  // In steps of 100 ms, so that End (and a wait that lifts the pause) is heard within one.
  const int seconds = period.load();
  for (int s = 0; s < seconds; s++) {
    if (!thread->IsRunning()) return;
    for (int step = 0; step < PAUSESTEPSPERSECOND; step++) {
      if (!pauseactive.load() || !thread->IsRunning()) return;
      Sleep(PAUSESTEPMILLISECONDS);
    }
  }
}

void DIOCHECKTCPIPCONNECTIONS::Clean() {
  period.store(DEFAULTPERIOD);
  stopatfirstconnected.store(false);
  onetargetbyround.store(false);
  pauseactive.store(false);
  ping = nullptr;
  mutex = nullptr;
  thread = nullptr;
}
