// DIOWINDOWSSTREAMUART: the Windows kind of the serial stream, a COM port driven by a worker thread and a state machine.
#pragma once

#include <atomic>

#include "diostreamuart.h"
#include "xfsmachine.h"
#include "xwindowsplatform.h"

class XTHREAD;

/// States of the worker; event n asks for state n.
enum DIOWINDOWSSTREAMUARTSTATE {
  DIOWINDOWSSTREAMUARTSTATE_IDLE = 0,
  DIOWINDOWSSTREAMUARTSTATE_CONNECTED = 1,      ///< entry: posts "connected", asks for exchanging
  DIOWINDOWSSTREAMUARTSTATE_EXCHANGING = 2,     ///< steady: one read and one write of the port
  DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING = 3,  ///< entry: posts "disconnected", stops the worker
};

#define DIOWINDOWSSTREAMUART_THREADGROUP 6
/// Read and write time-out of a new stream, in milliseconds.
#define DIOWINDOWSSTREAMUART_TIMEOUT 3000
/// Size of the port's queues and most bytes read in one cycle.
#define DIOWINDOWSSTREAMUART_QUEUESIZE 10240
/// Event mask set by Open: EV_RXCHAR, EV_TXEMPTY and EV_ERR.
#define DIOWINDOWSSTREAMUART_EVENTMASK 0x85

/// A serial port owned by the stream's worker thread (group 6). Open opens the port (the
/// configuration's device name as it is, or "\\.\COM<port>"), sets its time-outs so that a
/// read returns at once with what has arrived, its queues and line settings (a line that
/// does not take them is closed again and Open fails), and starts the worker, which from then on moves the received bytes into the input buffer and the output
/// buffer to the port, one read and one write per cycle. A write that the port does not
/// take ends after the write time-out with what it took; the rest goes in later cycles, so
/// a stalled port never holds the worker (nor Close) for longer than that. Read and write
/// failures only move nothing; the stream stays connected until Close. A modem-line query
/// that fails closes the stream.
class DIOWINDOWSSTREAMUART : public DIOSTREAMUART, public XFSMACHINE {
 public:
  DIOWINDOWSSTREAMUART();
  /// Closes the stream (and so the port), then deletes the worker thread.
  ~DIOWINDOWSSTREAMUART() override;

  /// The status while the port is open and a configuration is set; otherwise 0.
  XBYTE GetConnectStatus() override;
  /// False without a thread, buffers or configuration, or when the port cannot be opened
  /// and prepared (then nothing stays open). Sets the status to connected before the worker
  /// starts; the result is the worker's start.
  bool Open() override;
  /// The name Open opens for `config`: the device name when it is not empty, "\\.\COM<n>"
  /// with the port number otherwise. A device name that is "COM" (any case) followed only by
  /// decimal digits is given the "\\.\" prefix too, as Windows opens ports above COM9 only
  /// in that form; any other device name is used as it is.
  static void GetPortName(DIOSTREAMUARTCONFIG& config, XSTRING& name);
  /// Does nothing: the serial stream is ended by Close.
  bool Disconnect() override { return false; }
  /// Ends the worker and closes the port; true. The stream can be opened again.
  bool Close() override;

  bool Config(XWORD mask) override;
  XDWORD ReadDirect(XBYTE* buffer, XDWORD size) override;
  XDWORD WriteDirect(const XBYTE* buffer, XDWORD size) override;
  bool GetCTS() override;
  bool GetDSR() override;
  bool GetRing() override;
  bool GetRLSD() override;
  bool SetRTS(bool on = true) override;
  bool SetDTR(bool on = true) override;
  bool CleanBuffers() override;

  /// Sets the port's event mask and remembers it (a step of Open).
  bool SetMask(XDWORD mask);
  /// Sets the port's time-outs: reads return at once with what has arrived, writes end
  /// after the write time-out (a step of Open).
  bool SetTimeouts();

  XDWORD GetEventMask() const { return eventmask; }
  XDWORD GetReadTimeout() const { return readtimeout; }
  XDWORD GetWriteTimeout() const { return writetimeout; }
  /// Milliseconds; taken by the port at the next Open.
  void SetWriteTimeout(XDWORD milliseconds) { writetimeout = milliseconds; }
  XTHREAD* GetThread() { return thread; }

  /// The worker's function: one cycle of the state machine for the stream in `param`.
  static void ThreadConnection(void* param);

  DIOWINDOWSSTREAMUART(const DIOWINDOWSSTREAMUART&) = delete;
  DIOWINDOWSSTREAMUART& operator=(const DIOWINDOWSSTREAMUART&) = delete;

 private:
  void EntryAction(int state);
  void SteadyAction(int state);
  void Exchange();
  /// Waits for the read in progress, at most the read time-out; the count it read.
  XDWORD WaitForRead(HANDLE port);
  /// Notes a read that failed: a read still in progress is no failure of the device, nor is
  /// one the port aborted (after a line error, with fAbortOnError), whose error is cleared
  /// so that the next read goes on.
  void NoteReadFailure(DWORD error);
  /// The device behind the port is gone: the worker closes the port and goes to the
  /// disconnecting state (it cannot run Close, which waits for the worker).
  void EndLostPort();
  /// One modem input line (an MS_*_ON bit); a failed query closes the stream.
  bool GetModemLine(DWORD bit);

  void Clean();

  XTHREAD* thread;
  /// INVALID_HANDLE_VALUE while closed. Read by user threads (modem lines) while the owner
  /// closes it.
  std::atomic<HANDLE> porthandle;
  XDWORD eventmask;
  HANDLE readevent;
  OVERLAPPED overlapped;
  /// Set by a read that failed, taken by the exchange.
  std::atomic<bool> readfailed;
  XDWORD readtimeout;
  XDWORD writetimeout;
  XBYTE readbuffer[DIOWINDOWSSTREAMUART_QUEUESIZE];
};
