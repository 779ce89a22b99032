// DIOWINDOWSSTREAMTCPIP: the Windows kind of the TCP/IP stream, a connected socket driven by a worker thread and a state machine.
#pragma once

#include <atomic>

#include "diostreamtcpip.h"
#include "xfsmachine.h"
#include "xwindowsplatform.h"

class XTHREAD;

/// States of the worker; event n asks for state n. State 4 is declared by no row and
/// nothing asks for it.
enum DIOWINDOWSSTREAMTCPIPSTATE {
  DIOWINDOWSSTREAMTCPIPSTATE_IDLE = 0,
  DIOWINDOWSSTREAMTCPIPSTATE_CONNECTING = 1,     ///< entry: a server counts itself; steady: connect or accept, then readiness
  DIOWINDOWSSTREAMTCPIPSTATE_CONNECTED = 2,      ///< entry: posts "connected", asks for exchanging
  DIOWINDOWSSTREAMTCPIPSTATE_EXCHANGING = 3,     ///< steady: the bytes ready (up to a bound) in, 10240 out
  DIOWINDOWSSTREAMTCPIPSTATE_DISCONNECTING = 5,  ///< entry: posts "disconnected", stops the worker
};

#define DIOWINDOWSSTREAMTCPIP_THREADGROUP 8
/// Most bytes one cycle sends, and the size of each receive.
#define DIOWINDOWSSTREAMTCPIP_BLOCKSIZE 10240
/// Most bytes one cycle receives: what the socket holds is taken in one cycle up to this
/// bound, so that a download runs at the speed of the connection while the worker still
/// comes back to its events and its sending every cycle.
#define DIOWINDOWSSTREAMTCPIP_MAXRECEIVEPERCYCLE (4 * 1024 * 1024)
/// Most bytes the input buffer holds before the worker stops receiving: the peer then waits,
/// held by TCP's own flow control, until the reader has taken some. A peer that sends faster
/// than its reader reads cannot grow the stream past it (the bytes of one receive aside).
#define DIOWINDOWSSTREAMTCPIP_MAXINPUTBUFFER (1024 * 1024)

/// One TCP connection owned by the stream's worker thread (group 8). Open asks the worker to
/// connect: a client resolves the remote URL (DIOURL::ResolveURL), optionally binds to the
/// local IP, and connects without blocking; a server takes the listening socket it shares
/// with the other server streams of its configuration (making it when none exists) and
/// waits for one client. Every cycle of the exchanging state then receives what the socket
/// holds, up to DIOWINDOWSSTREAMTCPIP_MAXRECEIVEPERCYCLE bytes and while the input buffer
/// holds less than DIOWINDOWSSTREAMTCPIP_MAXINPUTBUFFER, and sends at most
/// DIOWINDOWSSTREAMTCPIP_BLOCKSIZE bytes. Any failure, and the peer closing, ends the
/// connection: the status becomes disconnected, and the last error (DIOSTREAMERROR) tells
/// a failed socket call, a host that did not resolve or an address in use.
class DIOWINDOWSSTREAMTCPIP : public DIOSTREAMTCPIP, public XFSMACHINE {
 public:
  DIOWINDOWSSTREAMTCPIP();
  /// Deletes the worker thread (which waits for it), then closes what Close did not.
  ~DIOWINDOWSSTREAMTCPIP() override;

  /// False without a thread or buffers, or with a remote port outside 0-65535 (nothing is
  /// changed then). Asks for the connecting state, empties the buffers,
  /// restarts the statistics and starts a fresh worker with the configuration's wait and
  /// priority; the result is the thread's start. The caller waits with WaitToConnected.
  bool Open() override;
  /// Asks the worker to disconnect and waits (at most 10 s) for the disconnected status;
  /// at once when already disconnected. A resolution of the remote host under way in the
  /// worker ends at once (the connect fails). Always true.
  bool Disconnect() override;
  /// Disconnects, ends the worker, gives up a server's share of the listening socket (the
  /// last one closes it) and closes the connection's socket. False without a thread.
  bool Close() override;

  /// One cycle of the worker for the stream in `param`.
  static void ThreadConnection(void* param);

  /// The server's step of the connecting state: makes the shared listening socket when
  /// there is none, then waits up to 50 ms for a client. False (with the disconnecting
  /// state asked for) on a failure; true also when no client came yet.
  bool AcceptClient();
  /// The client's step of the connecting state: socket, optional bind, resolution, keep-
  /// alive, non-blocking connect. False (with the disconnecting state asked for) on a failure.
  bool ConnectToServer();
  /// 1 when the connection is made, 0 while it is under way, -1 when it failed.
  int IsReadyConnect(SOCKET socket);
  /// Waits up to `timeout` microseconds for a connection on `listener` and accepts it; the
  /// new socket, or INVALID_SOCKET (the reason in WSAGetLastError, 0 when none came).
  SOCKET Accept(SOCKET listener, SOCKADDR* address, int* addresslength, long timeout);

  XTHREAD* GetThread() { return thread; }
  SOCKET GetSocket() const { return handlesocket; }

  DIOWINDOWSSTREAMTCPIP(const DIOWINDOWSSTREAMTCPIP&) = delete;
  DIOWINDOWSSTREAMTCPIP& operator=(const DIOWINDOWSSTREAMTCPIP&) = delete;

 private:
  void EntryAction(int state);
  void SteadyAction(int state);
  void TestReadiness();
  void Exchange();
  /// The bytes the socket holds, up to the bound of a cycle, into the input buffer in one
  /// piece; false for a failure or the peer's close (after what came before it is kept).
  bool Receive();
  /// One piece of the output buffer; false for a failure.
  bool SendBytes();
  /// Asks for the disconnecting state, records why, closes a socket this step made; false.
  bool Fail(XBYTE error);
  /// A server's count in the configuration's users of the listening socket.
  void CountMultiServer();
  void ReleaseMultiServer();
  void CloseSocket();

  void Clean();

  XTHREAD* thread;
  SOCKET handlesocket;
  /// Whether this stream is counted among the users of the shared listening socket.
  bool countedmultiserver;
  /// Set by Disconnect (and so by Close) for the worker's resolution, cleared by Open.
  std::atomic<bool> cutresolution{false};
  XBYTE receivebuffer[DIOWINDOWSSTREAMTCPIP_BLOCKSIZE];
  XBYTE sendbuffer[DIOWINDOWSSTREAMTCPIP_BLOCKSIZE];
};
