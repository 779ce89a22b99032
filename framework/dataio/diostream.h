// DIOSTREAM: the abstract stream with its input and output buffers, status, timers, counters and waits.
#pragma once

#include <atomic>

#include "xbase.h"
#include "xsubject.h"

class DIOSTREAMCONFIG;
class XBUFFER;
class XMUTEX;
class XSTRING;
class XTIMER;

enum DIOSTREAMSTATUS : XBYTE {
  DIOSTREAMSTATUS_DISCONNECTED = 0,
  DIOSTREAMSTATUS_CONNECTED = 1,
  DIOSTREAMSTATUS_CONNECTING = 2,
};

/// Why a stream failed; only the TCP/IP kind records it.
enum DIOSTREAMERROR : XBYTE {
  DIOSTREAMERROR_NONE = 0,
  DIOSTREAMERROR_SOCKET = 1,            ///< a socket operation failed
  DIOSTREAMERROR_HOSTNOTRESOLVED = 2,   ///< the remote host could not be resolved
  DIOSTREAMERROR_ADDRESSINUSE = 3,      ///< the local address is already in use
};

/// Milliseconds a CR that is the last byte of the input waits for an LF behind it before
/// ReadStr takes it as a line end of its own.
#define DIOSTREAM_LONECRMILLISECONDS 50

/// Every byte exchanged with a device goes through a stream. The stream kind's worker
/// thread moves bytes between the device and the two buffers and drives the kind's state
/// machine (see DIOSTREAMCYCLE); users take bytes from the input buffer and put bytes into
/// the output buffer. Both buffers lock themselves. A user's order: the factory's
/// CreateStreamIO, Open, optionally WaitToConnected, Read/Write, Disconnect (socket kinds),
/// Close, the factory's DeleteStreamIO.
///
/// A kind that overrides Read or Write brings the buffer forms back into view with
/// `using DIOSTREAM::Read; using DIOSTREAM::Write;`.
class DIOSTREAM : public XSUBJECT {
 public:
  DIOSTREAM();
  ~DIOSTREAM() override;

  virtual DIOSTREAMCONFIG* GetConfig() = 0;
  virtual bool SetConfig(DIOSTREAMCONFIG* config) = 0;
  virtual XBYTE GetConnectStatus() { return status.load(); }
  /// Asks the worker to connect; it returns before the work is done.
  [[nodiscard]] virtual bool Open() = 0;
  /// Takes up to `size` bytes from the front of the input buffer; the number taken.
  virtual XDWORD Read(XBYTE* buffer, XDWORD size);
  /// Queues the bytes in the output buffer (the worker sends them); `size`, or 0 on failure.
  [[nodiscard]] virtual XDWORD Write(const XBYTE* buffer, XDWORD size);
  /// Waits until the input buffer holds `count` bytes (-1: at least one), polling every
  /// 10 ms for at most `seconds` whole seconds (-1: without limit). Holds the stream mutex
  /// meanwhile, so two waiters on one stream wait one after the other.
  virtual bool WaitToFilledReadingBuffer(int count, int seconds);
  virtual bool Disconnect() { return false; }
  virtual bool Close() = 0;
  virtual XTIMER* GetXTimerConnection() { return xtimerconnection; }
  virtual XTIMER* GetXTimerNotActivity() { return xtimernotactivity; }
  virtual XDWORD GetNBytesRead() { return nbytesread.load(); }
  virtual XDWORD GetNBytesWrite() { return nbyteswrite.load(); }

  bool IsConnected() { return GetConnectStatus() == DIOSTREAMSTATUS_CONNECTED; }
  bool IsDisconnected() { return GetConnectStatus() == DIOSTREAMSTATUS_DISCONNECTED; }

  /// True once connected; false at once when the status falls to disconnected, or after
  /// `seconds`. Restarts the connection timer.
  bool WaitToConnected(int seconds);
  /// True once disconnected; false after `seconds`. Restarts the connection timer.
  bool WaitToDisconnected(int seconds);

  /// Reads into `buffer`'s own storage, at most its current size, and resizes it to what
  /// came; 0 and `buffer` untouched when the input buffer is empty.
  XDWORD Read(XBUFFER& buffer);
  [[nodiscard]] XDWORD Write(XBUFFER& buffer);

  /// Takes one line (ended by LF or CR, with one more LF or CR right behind taken along) from
  /// the input buffer as 8-bit text. False, consuming nothing, while no complete line end is
  /// there. A CR that is the last byte may be the first half of a CR LF split across two
  /// arrivals: the first call that sees it notes the time and leaves it; a later call takes
  /// it as the line's end once DIOSTREAM_LONECRMILLISECONDS have passed with nothing behind
  /// it (at once when the stream is disconnected), and an LF that arrives after all is then
  /// dropped as the rest of that line end. Never waits itself.
  bool ReadStr(XSTRING& line);
  /// Queues the text's bytes without its terminator; false for null or empty text.
  [[nodiscard]] bool WriteStr(const char* text);
  /// Queues the low byte of each character.
  [[nodiscard]] bool WriteStr(const XSTRING& text);

  XBUFFER* GetInXBuffer() { return inbuffer; }
  XBUFFER* GetOutXBuffer() { return outbuffer; }

  /// Empties both buffers; false when neither exists.
  bool ResetXBuffers();
  bool ResetOutXBuffer();
  bool IsFlushOutXBuffer();
  /// Waits until the worker has sent everything (polling every 10 ms); after `seconds`
  /// (-1: without limit) the unsent bytes are discarded and the result is false.
  bool WaitToFlushOutXBuffer(int seconds);

  bool IsBlockRead() const { return isblockread.load(); }
  bool IsBlockWrite() const { return isblockwrite.load(); }

  XBYTE GetType() const { return type; }
  void SetType(XBYTE type) { this->type = type; }
  XBYTE GetLastDIOError() const { return lastdioerror.load(); }
  void SetLastDIOError(XBYTE error) { lastdioerror.store(error); }

  /// Sleeps the calling thread.
  void Wait(int milliseconds);

  /// Both counters 0, connection and no-activity timers restarted; true.
  bool ResetConnectionStatistics();

  DIOSTREAM(const DIOSTREAM&) = delete;
  DIOSTREAM& operator=(const DIOSTREAM&) = delete;

 protected:
  XBUFFER* inbuffer;
  XBUFFER* outbuffer;
  XBYTE type;
  /// Written by Open and the worker, read by everyone (a DIOSTREAMSTATUS).
  std::atomic<XBYTE> status;
  std::atomic<XBYTE> lastdioerror;
  XTIMER* xtimerconnection;
  XTIMER* xtimernotactivity;
  /// The clock of the two waits that poll a buffer; each wait keeps its own start.
  XTIMER* xtimerwait;
  /// Held only by the two waits that poll a buffer; the worker never takes it.
  XMUTEX* mutex;
  std::atomic<bool> isblockread;
  std::atomic<bool> isblockwrite;
  std::atomic<XDWORD> nbytesread;
  std::atomic<XDWORD> nbyteswrite;

 private:
  friend class DIOSTREAMCYCLE;

  void Clean();
  void RestartNotActivity();
  /// For ReadStr, under the input buffer's lock: whether the CR at `position`, the last
  /// byte of the input, has waited long enough to end a line by itself. The first call for
  /// a CR notes it and starts its wait.
  bool HasLoneCRWaited(XDWORD position);
  /// Forgets a noted CR and a pending LF to drop.
  void ForgetLineEnd();

  /// Set by a Disconnect that waits for the worker, taken by the worker's next cycle, so
  /// that the request survives the worker's own pending events.
  std::atomic<bool> disconnectrequest;

  /// ReadStr's memory of a CR that ended the input, guarded by the input buffer's lock:
  /// where it was, how many bytes had been read then (so that a CR at the same place after
  /// other reads is a new one), and since when it waits.
  XTIMER* xtimerlonecr;
  bool lonecrnoted;
  XDWORD lonecrposition;
  XDWORD lonecrnbytesread;
  /// A line was ended by a CR alone: an LF that comes next is the rest of its line end.
  bool droplf;
};
