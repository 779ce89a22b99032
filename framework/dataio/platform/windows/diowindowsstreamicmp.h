// DIOWINDOWSSTREAMICMP: the Windows kind of the ICMP stream, a raw socket driven by a worker thread and a state machine.
#pragma once

#include "diostreamicmp.h"
#include "diowindowsstreamsocket.h"
#include "xfsmachine.h"
#include "xwindowsplatform.h"

class XTHREAD;
class XTIMER;

/// States of the worker; event n asks for state n. State 4 is declared by no row and
/// nothing asks for it.
enum DIOWINDOWSSTREAMICMPSTATE {
  DIOWINDOWSSTREAMICMPSTATE_IDLE = 0,
  DIOWINDOWSSTREAMICMPSTATE_CONNECTING = 1,     ///< entry: socket set-up; steady: readiness test
  DIOWINDOWSSTREAMICMPSTATE_CONNECTED = 2,      ///< entry: posts "connected", asks for exchanging
  DIOWINDOWSSTREAMICMPSTATE_EXCHANGING = 3,     ///< steady: the waiting packets taken, one sent at most
  DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING = 5,  ///< entry: posts "disconnected", stops the worker
};

#define DIOWINDOWSSTREAMICMP_THREADGROUP 12

/// Most packets one cycle takes from the socket.
#define DIOWINDOWSSTREAMICMP_MAXPACKETSPERCYCLE 256
/// Longest wait of an idle cycle for its socket, in microseconds.
#define DIOWINDOWSSTREAMICMP_IDLEWAIT 10000

/// A raw ICMP socket owned by the stream's worker thread (group 12, the XTHREAD default
/// priority). Open asks the worker to set the socket up: a server binds the local IP or
/// every local address, a client binds the local IP when there is one and resolves its
/// remote URL. Every cycle of the exchanging state then takes the packets that are waiting
/// (up to DIOWINDOWSSTREAMICMP_MAXPACKETSPERCYCLE), each stamped with the time it was taken,
/// and sends one at most, after which it takes what has come meanwhile (a reply on the
/// same host is there at once). The worker runs without a pause between its cycles: with
/// nothing to send a cycle waits for the socket up to DIOWINDOWSSTREAMICMP_IDLEWAIT, and a
/// packet, Write, WriteDatagram or Disconnect ends the wait at once. A packet longer than DIOSTREAMICMP_MAXPACKETSIZE is dropped
/// whole; any failure of the socket, and a packet to send without any destination, ends the
/// stream: the status becomes disconnected and stays so until it is closed and opened again.
class DIOWINDOWSSTREAMICMP : public DIOSTREAMICMP, public XFSMACHINE {
 public:
  DIOWINDOWSSTREAMICMP();
  /// Deletes the worker thread (which waits for it), then closes a socket that Close did not.
  ~DIOWINDOWSSTREAMICMP() override;

  /// False without a thread, buffers or configuration. Asks for the connecting state,
  /// empties buffers and list, restarts the statistics and starts the worker without a
  /// pause between its cycles; the result is the thread's start.
  bool Open() override;
  /// Asks the worker to disconnect and waits (at most 10 s) for the disconnected status;
  /// at once when already disconnected. Always true. Never call it from the worker.
  bool Disconnect() override;
  /// Ends the worker, and once it no longer runs, closes the socket. Posts no event and
  /// leaves the status as it is. False without a thread.
  bool Close() override;

  /// The readiness test of the connecting state: 1 ready (a server: readable or writable; a
  /// client: writable and not readable), 0 not yet, -1 no socket, a failed select or an
  /// exception on the socket.
  int IsReadyConnect(SOCKET socket);

  /// The worker's function: one cycle of the state machine for the stream in `param`.
  static void ThreadConnection(void* param);

  XTHREAD* GetThread() { return thread; }
  /// The dotted text the remote URL resolved to when the stream connected.
  const XSTRING& GetRemoteAddress() const { return remoteaddress; }

  DIOWINDOWSSTREAMICMP(const DIOWINDOWSSTREAMICMP&) = delete;
  DIOWINDOWSSTREAMICMP& operator=(const DIOWINDOWSSTREAMICMP&) = delete;

 private:
  void EntryAction(int state);
  void SteadyAction(int state);
  void SetUpSocket();
  void TestReadiness();
  /// Drops the packets waiting on a client's socket before it is connected.
  void DropWaitingPackets();
  void Exchange();
  /// The packets waiting, up to DIOWINDOWSSTREAMICMP_MAXPACKETSPERCYCLE; false for a
  /// failure of the socket.
  bool ReceiveRound();
  /// One receive; false for a failure of the socket. `received` tells that a packet was there.
  bool Receive(bool& received);
  void WakeWorker() override { wake.Wake(); }
  /// The first packet to send; false for a failure of the socket or a packet with nowhere to go.
  bool SendDatagram();
  void Fail() { SetEvent(DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING); }
  void CloseSocket();

  void Clean();

  XTHREAD* thread;
  SOCKET handlesocket;
  XSTRING remoteaddress;
  DIOWINDOWSSTREAMWAKE wake;
  /// The worker's clock for the stamps of received packets.
  XTIMER* clock;
  XBYTE receivebuffer[DIOSTREAMICMP_MAXPACKETSIZE];
};
