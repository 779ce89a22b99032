// DBGMESSAGEQUEUE: appending under the mutex, emptying, and the reader threads' creation and end.
#include "dbgmessagequeue.h"

#include "xfactory.h"
#include "xmutex.h"

DBGMESSAGEQUEUE::DBGMESSAGEQUEUE() {}

DBGMESSAGEQUEUE::~DBGMESSAGEQUEUE() {
  // No reader may still run into the queue.
  DeleteReaders();
  DeleteAll();
}

bool DBGMESSAGEQUEUE::Lock() { return mutex && mutex->Lock(); }

void DBGMESSAGEQUEUE::UnLock() {
  if (mutex) mutex->UnLock();
}

bool DBGMESSAGEQUEUE::Add(DBGMESSAGE* message) {
  // A start-up that stopped before the mutex existed leaves nothing to queue into.
  if (!message || !Lock()) return false;
  bool added = messages.Add(message);
  // In one order with the drain's stop (see TMainForm::WakeDrain).
  if (added) isqueued.store(true);
  mutex->UnLock();
  return added;
}

void DBGMESSAGEQUEUE::DeleteAll() {
  messages.DeleteContents();
  messages.DeleteAll();
  isqueued.store(false, std::memory_order_release);
}

bool DBGMESSAGEQUEUE::CreateReaders(const XCHAR* udpname, XTHREADFUNCTION udp, const XCHAR* uartname,
                                    XTHREADFUNCTION uart, void* param) {
  XFACTORY* factory = XFACTORY::GetInstance();
  if (!factory) return false;
  bool started = true;
  if (!udpreader) udpreader = factory->CreateThread(DBGMESSAGEQUEUE_READTHREADGROUP, udpname, udp, param);
  if (udpreader)
    started = udpreader->Ini(true) && started;
  else
    started = false;
  if (!uartreader) uartreader = factory->CreateThread(DBGMESSAGEQUEUE_READTHREADGROUP, uartname, uart, param);
  if (uartreader)
    started = uartreader->Ini(true) && started;
  else
    started = false;
  return started;
}

void DBGMESSAGEQUEUE::DeleteReaders() {
  for (XTHREAD** thread : {&udpreader, &uartreader}) {
    if (!*thread) continue;
    (*thread)->End();
    // The factory is asked for only when there is a thread to delete: a window destroyed
    // after its close, whose factory is gone, would otherwise install a base one nobody deletes.
    XFACTORY* factory = XFACTORY::GetInstance();
    if (factory) factory->DeleteThread(DBGMESSAGEQUEUE_READTHREADGROUP, *thread);
    *thread = nullptr;
  }
}
