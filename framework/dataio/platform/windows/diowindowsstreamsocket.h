// DIOWINDOWSSTREAMSOCKET: what the socket-based Windows stream kinds (UDP, TCP/IP, ICMP) do alike.
#pragma once

#include <atomic>

#include "xbase.h"
#include "xstring.h"
#include "xwindowsplatform.h"

class DIOSTREAM;
class XFSMACHINE;
class XTHREAD;

/// The pieces the socket stream kinds share: their state table, the making and deleting of
/// their worker thread, the end of the worker with its socket still open, and the closing
/// and readiness test of a datagram socket. Only static functions; the kinds keep their
/// own state, socket and thread.
class DIOWINDOWSSTREAMSOCKET {
 public:
  /// A select time-out of `microseconds`. Inline: the exchange of every cycle builds one.
  static timeval TimeOut(long microseconds) {
    timeval wait;
    wait.tv_sec = microseconds / 1000000;
    wait.tv_usec = microseconds % 1000000;
    return wait;
  }

  /// Declares the states 0 idle, 1 connecting, 2 connected, 3 exchanging and 5
  /// disconnecting so that event n leads to state n; state 4 is declared by no row.
  static void AddStates(XFSMACHINE* machine);

  /// The worker of a stream: a thread of `group` from the factory, or null without one.
  static XTHREAD* CreateWorker(XBYTE group, const XCHAR* name, void (*function)(void*), void* param);
  /// Deletes the worker (the factory waits for it) and sets `thread` to null.
  static void DeleteWorker(XBYTE group, XTHREAD*& thread);

  /// Ends the worker. End gives up after 10 s while a cycle is still under way; that cycle
  /// may use `socket`, whose number closed under it could meanwhile belong to a new socket
  /// or file. So the worker is woken (a shutdown keeps the number) and waited for, polling
  /// every 10 ms, until it has left its loop. The socket is still open afterwards.
  static void EndWorker(DIOSTREAM* stream, XTHREAD* thread, SOCKET socket);

  /// Shuts down and closes a datagram socket, then sets it to INVALID_SOCKET.
  static void CloseDatagramSocket(SOCKET& socket);

  /// The readiness test of a datagram socket: 1 ready (a server: readable or writable; a
  /// client: writable and not readable), 0 not yet, -1 no socket, a failed select or an
  /// exception on the socket.
  static int IsReadyDatagram(SOCKET socket, bool server);

  /// The dotted text ("%d.%d.%d.%d") of an IPv4 address. Inline: a receive uses it.
  static void AddressToText(const IN_ADDR& a, XSTRING& text) {
    text.Format(u"%d.%d.%d.%d", a.S_un.S_un_b.s_b1, a.S_un.S_un_b.s_b2, a.S_un.S_un_b.s_b3, a.S_un.S_un_b.s_b4);
  }
};

/// What lets a stream's caller wake its worker out of a select: a datagram socket on
/// 127.0.0.1, connected to itself, that the worker watches beside its own socket and a
/// caller sends one byte to (send and recv, never the sendto and recvfrom of the stream's
/// own socket).
/// A wake-up is sent only while the worker waits (BeginWait to EndWait), at most one per
/// wait. The worker makes the socket (SetUp) and it stays until Close, which the stream's
/// destructor calls once the worker is gone.
class DIOWINDOWSSTREAMWAKE {
 public:
  DIOWINDOWSSTREAMWAKE();
  ~DIOWINDOWSSTREAMWAKE();

  /// Makes the socket unless there is one; without it (a failure) Socket stays
  /// INVALID_SOCKET and nothing can be woken.
  void SetUp();
  void Close();
  SOCKET Socket() const { return wakesocket.load(); }

  /// The worker is about to wait: from here on Wake sends. Whatever the worker looks at
  /// after this call, a caller's change made before its Wake is seen.
  void BeginWait();
  /// The wait is over; empties the socket when `reads` (the select's read set) holds it.
  /// False when a receive on it failed, a failure of the worker's sockets like any other.
  bool EndWait(FD_SET* reads);
  /// A caller's change is made: wakes the worker if it waits.
  void Wake();

  DIOWINDOWSSTREAMWAKE(const DIOWINDOWSSTREAMWAKE&) = delete;
  DIOWINDOWSSTREAMWAKE& operator=(const DIOWINDOWSSTREAMWAKE&) = delete;

 private:
  std::atomic<SOCKET> wakesocket;
  std::atomic<bool> waiting;
};
