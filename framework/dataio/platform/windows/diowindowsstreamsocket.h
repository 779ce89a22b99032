// DIOWINDOWSSTREAMSOCKET: what the socket-based Windows stream kinds (UDP, TCP/IP, ICMP) do alike.
#pragma once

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
