// DIOWINDOWSSTREAMUDP: the Windows kind of the UDP stream, a socket driven by a worker thread and a state machine.
#pragma once

#include "diostreamudp.h"
#include "xfsmachine.h"
#include "xwindowsplatform.h"

class XTHREAD;

/// States of the worker; event n asks for state n. State 4 is declared by no row and
/// nothing asks for it.
enum DIOWINDOWSSTREAMUDPSTATE {
  DIOWINDOWSSTREAMUDPSTATE_IDLE = 0,
  DIOWINDOWSSTREAMUDPSTATE_CONNECTING = 1,     ///< entry: socket set-up; steady: readiness test
  DIOWINDOWSSTREAMUDPSTATE_CONNECTED = 2,      ///< entry: posts "connected", asks for exchanging
  DIOWINDOWSSTREAMUDPSTATE_EXCHANGING = 3,     ///< steady: one receive and one send at most
  DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING = 5,  ///< entry: posts "disconnected", stops the worker
};

#define DIOWINDOWSSTREAMUDP_THREADGROUP 7

/// A UDP socket owned by the stream's worker thread (group 7). Open asks the worker to set
/// the socket up: a server binds the configured port on the local IP or on every local
/// address, a client resolves the remote URL. Every cycle of the
/// exchanging state then receives at most one datagram and sends at most one. A datagram
/// of no bytes is skipped and one longer than DIOSTREAMUDP_MAXDATAGRAMSIZE is dropped whole
/// and counted; neither ends the stream. Any failure of the socket ends it: the status
/// becomes disconnected and stays so until it is closed and opened again.
class DIOWINDOWSSTREAMUDP : public DIOSTREAMUDP, public XFSMACHINE {
 public:
  DIOWINDOWSSTREAMUDP();
  /// Deletes the worker thread (which waits for it), then closes a socket that Close did not.
  ~DIOWINDOWSSTREAMUDP() override;

  /// False without a thread or buffers, or with a remote port outside 0-65535 (nothing is
  /// changed then). Asks for the connecting state, empties buffers and
  /// queue, restarts the statistics and starts the worker with the configuration's wait
  /// and priority; the result is the thread's start.
  bool Open() override;
  /// Asks the worker to disconnect and waits (at most 10 s) for the disconnected status;
  /// at once when already disconnected. Always true.
  bool Disconnect() override;
  /// Ends the worker, and once it no longer runs, closes the socket. False without a thread.
  bool Close() override;

  /// The readiness test of the connecting state: 1 ready (a server: readable or writable; a
  /// client: writable and not readable), 0 not yet, -1 no socket, a failed select or an
  /// exception on the socket.
  int IsReadyConnect(SOCKET socket);

  /// The worker's function: one cycle of the state machine for the stream in `param`.
  static void ThreadConnection(void* param);

  XTHREAD* GetThread() { return thread; }

  DIOWINDOWSSTREAMUDP(const DIOWINDOWSSTREAMUDP&) = delete;
  DIOWINDOWSSTREAMUDP& operator=(const DIOWINDOWSSTREAMUDP&) = delete;

 private:
  void EntryAction(int state);
  void SteadyAction(int state);
  void SetUpSocket();
  void TestReadiness();
  void Exchange();
  /// What one receive did.
  enum RECEIVED { RECEIVED_DATAGRAM, RECEIVED_NOTHING, RECEIVED_FAILURE };
  RECEIVED Receive();
  /// Sends one datagram of the queue or one piece of the output buffer; false for a failure.
  bool Send();
  /// One datagram of the queue, or one piece of the output buffer; false for a failure.
  bool SendDatagram();
  bool SendBytes();
  bool HasSomethingToSend();
  /// Takes the socket's count of datagrams the system dropped into the stream's count.
  void ReadDroppedDatagrams();
  /// Fills `to` with the address text (or the broadcast address) and port; false when the
  /// text is no address.
  bool Target(const XSTRING& address, int port, SOCKADDR_IN& to);
  void Fail() { SetEvent(DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING); }
  void CloseSocket();

  void Clean();

  XTHREAD* thread;
  SOCKET handlesocket;
  /// The last cycle took a datagram: more are likely waiting, so the next cycle reads at
  /// once instead of asking select first.
  bool streaming;
  XSTRING remoteaddress;
  XBYTE receivebuffer[DIOSTREAMUDP_MAXDATAGRAMSIZE];
  XBYTE sendbuffer[DIOSTREAMUDP_MAXDATAGRAMSIZE];
};
