// DBGMESSAGEQUEUE: the decoded lines waiting for the drain, their mutex, the two reader threads and the running flag.
#pragma once

#include <atomic>

#include "dbgmessage.h"
#include "xbase.h"
#include "xthread.h"
#include "xvector.h"

class XMUTEX;

/// Thread group of the two reader threads.
constexpr XBYTE DBGMESSAGEQUEUE_READTHREADGROUP = 5;

/// The queue between the producers of lines (the reader threads, the window hook) and the GUI
/// thread's drain. Every use of the list is under the queue mutex, which its holder makes and
/// deletes through XFACTORY at the window's start-up and close; without one nothing is queued.
/// The queue owns the messages it holds and the reader threads it made.
class DBGMESSAGEQUEUE {
 public:
  DBGMESSAGEQUEUE();
  ~DBGMESSAGEQUEUE();

  DBGMESSAGEQUEUE(const DBGMESSAGEQUEUE&) = delete;
  DBGMESSAGEQUEUE& operator=(const DBGMESSAGEQUEUE&) = delete;

  /// The mutex of the queue (not owned); null: none, and nothing can be queued.
  void SetMutex(XMUTEX* mutex) { this->mutex = mutex; }
  XMUTEX* GetMutex() const { return mutex; }
  /// Locks the queue mutex; false when there is none or it failed.
  bool Lock();
  void UnLock();

  /// Appends a message under the queue mutex and takes it; false (the message still the
  /// caller's) when there is no mutex or it could not be stored. From any thread.
  bool Add(DBGMESSAGE* message);
  /// Raised with every message queued, lowered when the queue is emptied (both under the
  /// mutex); read without it, so that the drain takes the mutex only when it is up.
  bool IsQueued() const { return isqueued.load(std::memory_order_acquire); }
  /// The list itself (queue mutex held).
  XVECTOR<DBGMESSAGE*>& GetMessages() { return messages; }
  /// Deletes every message and releases the list's storage (queue mutex held).
  void DeleteAll();

  /// The display runs: the readers queue what they decode and the drain shows it. Written by
  /// the GUI thread, read by the readers without a lock.
  bool IsRunning() const { return isrunning.load(); }
  void SetRunning(bool running) { isrunning.store(running); }

  /// Creates the reader threads that are missing through XFACTORY (group 5, with the given names,
  /// functions and parameter) and starts them; false when either could not be created or
  /// started.
  bool CreateReaders(const XCHAR* udpname, XTHREADFUNCTION udp, const XCHAR* uartname, XTHREADFUNCTION uart,
                     void* param);
  /// Ends both reader threads (waiting up to 10 s each) and deletes them through XFACTORY.
  void DeleteReaders();
  XTHREAD* GetUDPReader() const { return udpreader; }
  XTHREAD* GetUARTReader() const { return uartreader; }

 private:
  XMUTEX* mutex = nullptr;
  XVECTOR<DBGMESSAGE*> messages;
  std::atomic<bool> isqueued{false};
  std::atomic<bool> isrunning{false};
  XTHREAD* udpreader = nullptr;
  XTHREAD* uartreader = nullptr;
};
