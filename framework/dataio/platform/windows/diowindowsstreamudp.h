// DIOWINDOWSSTREAMUDP: the Windows kind of the UDP stream, a socket driven by a worker thread and a state machine.
#pragma once

#include "diostreamudp.h"
#include "diostreamudpconfig.h"
#include "diowindowsstreamsocket.h"
#include "xfsmachine.h"
#include "xwindowsplatform.h"

class XTHREAD;

/// States of the worker; event n asks for state n. State 4 is declared by no row and
/// nothing asks for it.
enum DIOWINDOWSSTREAMUDPSTATE {
  DIOWINDOWSSTREAMUDPSTATE_IDLE = 0,
  DIOWINDOWSSTREAMUDPSTATE_CONNECTING = 1,     ///< entry: socket set-up; steady: readiness test
  DIOWINDOWSSTREAMUDPSTATE_CONNECTED = 2,      ///< entry: posts "connected", asks for exchanging
  DIOWINDOWSSTREAMUDPSTATE_EXCHANGING = 3,     ///< steady: the waiting datagrams taken, one sent at most
  DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING = 5,  ///< entry: posts "disconnected", stops the worker
};

#define DIOWINDOWSSTREAMUDP_THREADGROUP 7

/// Most datagrams one cycle takes from the socket: a flood still leaves every cycle its send
/// and its look at a Disconnect.
#define DIOWINDOWSSTREAMUDP_MAXDATAGRAMSPERCYCLE 256
/// Longest wait of an idle cycle for its socket, in microseconds.
#define DIOWINDOWSSTREAMUDP_IDLEWAIT 10000

/// A UDP socket owned by the stream's worker thread (group 7). Open asks the worker to set
/// the socket up: a server binds the configured port on the local IP or on every local
/// address, a client resolves the remote URL. Every cycle of the exchanging state then
/// takes the datagrams that are waiting, in arrival order and up to
/// DIOWINDOWSSTREAMUDP_MAXDATAGRAMSPERCYCLE, and sends one at most. A datagram of no bytes
/// is skipped and one longer than DIOSTREAMUDP_MAXDATAGRAMSIZE is dropped whole and
/// counted; neither ends the stream. With nothing to send, a cycle waits for the socket up
/// to DIOWINDOWSSTREAMUDP_IDLEWAIT: a datagram ends the wait at once, and so do Write,
/// AddDatagram of one to send and Disconnect, through a second socket of the worker on
/// 127.0.0.1 that only carries such wake-ups (made at the first Open, kept until the stream
/// is deleted). Any failure of the socket ends the stream:
/// the status becomes disconnected and stays so until it is closed and opened again.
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
  /// Asks the worker to disconnect (waking it) and waits (at most 10 s) for the
  /// disconnected status; at once when already disconnected. Always true.
  bool Disconnect() override;
  /// Queues the bytes as DIOSTREAM::Write does and wakes an idle worker to send them.
  XDWORD Write(const XBYTE* buffer, XDWORD size) override;
  using DIOSTREAM::Write;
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
  /// Waits in select for the socket (reading unless blocked, writing when there is something
  /// to send) and the wake-up socket; false for a failure.
  bool WaitForSocket(bool& readable, bool& writable);
  /// What one receive did.
  enum RECEIVED { RECEIVED_DATAGRAM, RECEIVED_NOTHING, RECEIVED_FAILURE };
  /// Takes the datagrams waiting, up to DIOWINDOWSSTREAMUDP_MAXDATAGRAMSPERCYCLE: in
  /// byte-stream mode their payloads reach the input buffer in one append. RECEIVED_DATAGRAM
  /// when the bound was reached (more may be waiting), RECEIVED_NOTHING when the socket has
  /// none left.
  RECEIVED ReceiveRound();
  /// Appends `size` bytes of the receive buffer, `datagrams` datagrams, to the input buffer.
  void KeepReceived(XDWORD size, XDWORD datagrams);
  /// One recvfrom; the payload stays in `into` (up to LongestDatagram bytes)
  /// and, in datagram mode, goes to the queue. `size` gets the payload's length (0 for a
  /// datagram that was dropped or empty).
  RECEIVED Receive(XBYTE* into, XDWORD& size);
  /// The longest datagram one receive takes: the configuration's, within the receive buffer.
  XDWORD LongestDatagram() const;
  void WakeWorker() override { wake.Wake(); }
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
  DIOWINDOWSSTREAMWAKE wake;
  /// Payloads of one cycle in byte-stream mode, appended to the input buffer together; room
  /// for at least one datagram of DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE.
  XBYTE receivebuffer[8 * DIOSTREAMUDP_MAXDATAGRAMSIZE];
  static_assert(sizeof(receivebuffer) >= DIOSTREAMUDPCONFIG_LARGESTDATAGRAMSIZE, "a receive takes any datagram allowed");
  XBYTE sendbuffer[DIOSTREAMUDP_MAXDATAGRAMSIZE];
};
