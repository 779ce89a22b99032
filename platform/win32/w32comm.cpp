// Only POSIX code that stands in for Win32 serial ports: the port open, line settings on termios, modem lines, reads and writes with time-outs.
#include "w32comm.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "w32commbaud.h"
#include "w32commline.h"
#include "w32commmap.h"
#include "w32errno.h"
#include "w32fault.h"
#include "w32kernel.h"

namespace {

// A steady clock keeps read and write time-outs unaffected by changes of the wall clock.
typedef std::chrono::steady_clock CLOCK;

/// Longest single sleep of a waiting read or write, so that a close is noticed soon.
const int POLLSLICEMS = 50;

/// The request does not exist for this device: a pseudo-terminal has no modem lines, no
/// break and no error counters.
bool NotOfferedByDevice(int error) { return error == ENOTTY || error == EINVAL; }

// Sets the thread's last error and returns FALSE, so a failing path can return in one expression.
BOOL Fail(DWORD error) {
  SetLastError(error);
  return FALSE;
}

// One open port per handle: it owns the descriptor, keeps the settings Windows callers expect
// under lock_, and lets a close from another thread stop waiting reads and writes through
// closing_.
class COMMOBJECT : public w32::IOOBJECT {
 public:
  // The port takes ownership of `fd` at once, so the destructor closes it even when Prepare fails.
  COMMOBJECT(int fd, bool canread, bool canwrite) : fd_(fd), canread_(canread), canwrite_(canwrite) {
    dcb_ = {};
    timeouts_ = {};
    counts_ = {};
  }

  ~COMMOBJECT() override {
    // The exclusive flag outlives the descriptor on a pseudo-terminal whose other side stays
    // open; without clearing it, nobody but root could open the port again.
    ioctl(fd_, TIOCNXCL);
    close(fd_);
  }

  // Only raises the flag; the descriptor stays open until the last reference goes, so a read in
  // progress keeps a valid descriptor and sees the flag within one POLLSLICEMS slice.
  void OnClose() override { closing_.store(true); }

  int Descriptor() const { return fd_; }

  /// The host's own line discipline made raw; every setting with a DCB field (rate, size,
  /// parity, stop bits, both kinds of flow and their characters) kept as the device was left,
  /// as a Windows port keeps what its last handle set. The settings remembered as a DCB.
  bool Prepare() {
    termios t;
    // Fails on a descriptor that is not a terminal.
    if (tcgetattr(fd_, &t) != 0) return false;
    w32::MakeLineRaw(&t);
    // Reading the settings back makes the DCB reflect what the driver accepted, not what was
    // asked.
    if (tcsetattr(fd_, TCSANOW, &t) != 0 || tcgetattr(fd_, &t) != 0) return false;
    DCB d = {};
    d.fDtrControl = DTR_CONTROL_ENABLE;  // the host raised DTR and RTS on the open
    d.fRtsControl = RTS_CONTROL_ENABLE;
    w32::DcbFromLine(t, &d);
    // A rate set outside the termios constants is reported in place of the termios rate; 0 means
    // none is set.
    unsigned own = w32::GetOwnLineRate(fd_);
    if (own) d.BaudRate = own;
    dcb_ = d;
    // The error counters at open are the baseline TakeErrors compares against; if they cannot be
    // read, counts_ stays zeroed.
    ReadCounts(&counts_);
    return true;
  }

  BOOL GetState(DCB* dcb) {
    std::lock_guard<std::mutex> guard(lock_);
    termios t;
    if (tcgetattr(fd_, &t) != 0) return Fail(ERROR_GEN_FAILURE);
    // Starts from the remembered DCB, so fields DcbFromLine does not fill come back as last set,
    // and then takes the device's live line settings over it.
    DCB d = dcb_;
    w32::DcbFromLine(t, &d);
    unsigned own = w32::GetOwnLineRate(fd_);
    if (own) d.BaudRate = own;
    *dcb = d;
    return TRUE;
  }

  BOOL SetState(const DCB& dcb) {
    // The DCB is checked before the lock is taken, and CheckDcb's error code is what the caller
    // sees.
    if (DWORD error = w32::CheckDcb(dcb)) return Fail(error);

    std::lock_guard<std::mutex> guard(lock_);
    termios old;
    if (tcgetattr(fd_, &old) != 0) return Fail(ERROR_GEN_FAILURE);
    // The old settings are kept to roll back a rate the driver refuses.
    termios t = old;
    w32::LineFromDcb(dcb, &t);
    speed_t named = w32::NamedLineRate(dcb.BaudRate);
    // NamedLineRate gives B0 for a rate with no termios constant; such a rate is set after the
    // other settings through SetOwnLineRate, and its failure restores the old settings and fails
    // with ERROR_INVALID_PARAMETER.
    if (named != B0) {
      cfsetispeed(&t, named);
      cfsetospeed(&t, named);
    }
    if (tcsetattr(fd_, TCSANOW, &t) != 0) return Fail(errno == EINVAL ? ERROR_INVALID_PARAMETER : ERROR_GEN_FAILURE);
    if (named == B0 && !w32::SetOwnLineRate(fd_, dcb.BaudRate)) {
      tcsetattr(fd_, TCSANOW, &old);
      return Fail(ERROR_INVALID_PARAMETER);
    }

    // The output lines follow the control modes; a device without them ignores this.
    int dtr = TIOCM_DTR;
    // The result of the line change is not checked.
    ioctl(fd_, dcb.fDtrControl == DTR_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &dtr);
    // Under RTS_CONTROL_HANDSHAKE the RTS line is left alone.
    if (dcb.fRtsControl != RTS_CONTROL_HANDSHAKE) {
      int rts = TIOCM_RTS;
      ioctl(fd_, dcb.fRtsControl == RTS_CONTROL_DISABLE ? TIOCMBIC : TIOCMBIS, &rts);
    }
    // The DCB is remembered only after the device took every setting.
    dcb_ = dcb;
    dcb_.DCBlength = sizeof(DCB);
    dcb_.fBinary = 1;  // the only mode there is
    return TRUE;
  }

  // Returns a copy, so a read or write works with one set of time-outs even if another thread
  // changes them meanwhile.
  COMMTIMEOUTS Timeouts() {
    std::lock_guard<std::mutex> guard(lock_);
    return timeouts_;
  }
  void SetTimeouts(const COMMTIMEOUTS& t) {
    std::lock_guard<std::mutex> guard(lock_);
    timeouts_ = t;
  }
  DWORD Mask() {
    std::lock_guard<std::mutex> guard(lock_);
    return mask_;
  }
  void SetMask(DWORD mask) {
    std::lock_guard<std::mutex> guard(lock_);
    mask_ = mask;
  }
  // The queue sizes are only stored.
  void SetQueues(DWORD in, DWORD out) {
    std::lock_guard<std::mutex> guard(lock_);
    inqueue_ = in;
    outqueue_ = out;
  }

  BOOL Read(void* buffer, DWORD size, DWORD* read) override {
    *read = 0;
    if (!canread_) return Fail(ERROR_ACCESS_DENIED);
    const COMMTIMEOUTS t = Timeouts();
    // MAXDWORD, 0, 0 means return at once with whatever has arrived.
    const bool atonce = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == 0 &&
                        t.ReadTotalTimeoutConstant == 0;
    // MAXDWORD, MAXDWORD and a constant means wait up to the constant for the first byte, then
    // return what came.
    const bool firstbyte = t.ReadIntervalTimeout == MAXDWORD && t.ReadTotalTimeoutMultiplier == MAXDWORD &&
                           t.ReadTotalTimeoutConstant != 0 && t.ReadTotalTimeoutConstant != MAXDWORD;
    long long totalms = -1;  // -1: no limit
    long long intervalms = -1;
    if (firstbyte) {
      totalms = t.ReadTotalTimeoutConstant;
    } else if (!atonce) {
      if (t.ReadTotalTimeoutMultiplier || t.ReadTotalTimeoutConstant) {
        // Otherwise the limit is multiplier times size plus constant, and both zero means no
        // limit; multiplier 10, constant 100 and size 20 give 300 ms.
        totalms = static_cast<long long>(t.ReadTotalTimeoutMultiplier) * size + t.ReadTotalTimeoutConstant;
      }
      // The gap between bytes counts only once a byte has arrived, as the `got` test below
      // requires.
      if (t.ReadIntervalTimeout && t.ReadIntervalTimeout != MAXDWORD) intervalms = t.ReadIntervalTimeout;
    }

    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    const CLOCK::time_point start = CLOCK::now();
    CLOCK::time_point last = start;
    DWORD got = 0;
    while (got < size) {
      // The descriptor is non-blocking, so an empty port answers EAGAIN instead of blocking.
      ssize_t n = ::read(fd_, bytes + got, size - got);
      if (n > 0) {
        got += static_cast<DWORD>(n);
        last = CLOCK::now();
        if (firstbyte) break;
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // 0 means the other side hung up; bytes already read are still reported as a success.
      if (n == 0 || errno != EAGAIN) return EndWith(got, read, ERROR_GEN_FAILURE);  // 0: hung up
      if (atonce) break;
      if (closing_.load()) return EndWith(got, read, ERROR_OPERATION_ABORTED);
      long long wait = POLLSLICEMS;
      CLOCK::time_point now = CLOCK::now();
      // Each sleep is the slice or the time left, whichever is less: with a 300 ms limit and 280
      // ms gone, it waits 20 ms.
      if (totalms >= 0) wait = std::min(wait, totalms - Milliseconds(start, now));
      if (intervalms >= 0 && got) wait = std::min(wait, intervalms - Milliseconds(last, now));
      // A time-out returns TRUE with the count so far, which may be zero.
      if (wait <= 0) break;
      pollfd p = {fd_, POLLIN, 0};
      // The poll result is not checked; the loop simply tries the read again.
      poll(&p, 1, static_cast<int>(wait));
    }
    *read = got;
    return TRUE;
  }

  // Writes use only the total time-out: multiplier 2, constant 50 and 100 bytes give 250 ms, and
  // both zero means no limit.
  BOOL Write(const void* buffer, DWORD size, DWORD* written) override {
    *written = 0;
    if (!canwrite_) return Fail(ERROR_ACCESS_DENIED);
    const COMMTIMEOUTS t = Timeouts();
    long long totalms = -1;
    if (t.WriteTotalTimeoutMultiplier || t.WriteTotalTimeoutConstant) {
      totalms = static_cast<long long>(t.WriteTotalTimeoutMultiplier) * size + t.WriteTotalTimeoutConstant;
    }
    const unsigned char* bytes = static_cast<const unsigned char*>(buffer);
    const CLOCK::time_point start = CLOCK::now();
    DWORD put = 0;
    while (put < size) {
      ssize_t n = ::write(fd_, bytes + put, size - put);
      if (n > 0) {
        put += static_cast<DWORD>(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n == 0 || errno != EAGAIN) return EndWith(put, written, ERROR_GEN_FAILURE);
      if (closing_.load()) return EndWith(put, written, ERROR_OPERATION_ABORTED);
      long long wait = POLLSLICEMS;
      if (totalms >= 0) wait = std::min(wait, totalms - Milliseconds(start, CLOCK::now()));
      if (wait <= 0) break;  // timed out: the count says how much the port took
      pollfd p = {fd_, POLLOUT, 0};
      poll(&p, 1, static_cast<int>(wait));
    }
    *written = put;
    return TRUE;
  }

  /// The line errors the driver counted since the last call, as CE_* bits.
  DWORD TakeErrors() {
    std::lock_guard<std::mutex> guard(lock_);
    serial_icounter_struct now;
    if (!ReadCounts(&now)) return 0;
    DWORD errors = 0;
    if (now.frame != counts_.frame) errors |= CE_FRAME;
    if (now.overrun != counts_.overrun) errors |= CE_OVERRUN;
    if (now.parity != counts_.parity) errors |= CE_RXPARITY;
    if (now.brk != counts_.brk) errors |= CE_BREAK;
    if (now.buf_overrun != counts_.buf_overrun) errors |= CE_RXOVER;
    counts_ = now;
    return errors;
  }

 private:
  static long long Milliseconds(CLOCK::time_point from, CLOCK::time_point to) {
    // Truncates to whole milliseconds.
    return std::chrono::duration_cast<std::chrono::milliseconds>(to - from).count();
  }

  /// Bytes moved before a failure are reported now; the failure shows on the next call.
  static BOOL EndWith(DWORD count, DWORD* out, DWORD error) {
    *out = count;
    // A count of zero turns into the failure itself.
    if (count) return TRUE;
    return Fail(error);
  }

  // On failure `counts` is left untouched.
  bool ReadCounts(serial_icounter_struct* counts) {
    serial_icounter_struct c = {};
    if (ioctl(fd_, TIOCGICOUNT, &c) != 0) return false;
    *counts = c;
    return true;
  }

  const int fd_;
  const bool canread_;
  const bool canwrite_;
  std::atomic<bool> closing_{false};
  std::mutex lock_;
  DCB dcb_;
  COMMTIMEOUTS timeouts_;
  DWORD mask_ = 0;
  DWORD inqueue_ = 0;
  DWORD outqueue_ = 0;
  serial_icounter_struct counts_;
};

/// The port behind a handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<COMMOBJECT> Port(HANDLE handle) {
  // Null when the handle does not name a port; the last error is then ERROR_INVALID_HANDLE.
  std::shared_ptr<COMMOBJECT> port = w32::HandleAs<COMMOBJECT>(handle);
  if (!port) SetLastError(ERROR_INVALID_HANDLE);
  return port;
}

/// A request to the device; a device without it counts as done.
BOOL DeviceRequest(int fd, unsigned long request, void* argument) {
  // ENOTTY and EINVAL count as done, so a pseudo-terminal accepts line and break requests it has
  // no use for.
  if (ioctl(fd, request, argument) == 0 || NotOfferedByDevice(errno)) return TRUE;
  return Fail(ERROR_GEN_FAILURE);
}

// Windows refuses a port another program holds as ERROR_ACCESS_DENIED, and a name with no
// device behind it as a port that is not there.
DWORD OpenError(int error) {
  // Any other errno goes through the shared errno mapping.
  if (error == EBUSY) return ERROR_ACCESS_DENIED;
  if (error == ENXIO || error == ENODEV) return ERROR_FILE_NOT_FOUND;
  return w32::ErrorFromErrno(error);
}

}  // namespace

HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD, LPSECURITY_ATTRIBUTES, DWORD creation, DWORD flags, HANDLE) {
  if (w32::InjectedFault("CreateFileW")) return INVALID_HANDLE_VALUE;
  // Only opening an existing port is accepted, and overlapped I/O is refused.
  if (creation != OPEN_EXISTING) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (flags & FILE_FLAG_OVERLAPPED) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  std::string path;
  if (!w32::ResolveCommName(name, &path)) return INVALID_HANDLE_VALUE;

  const bool canread = (access & GENERIC_READ) != 0;
  const bool canwrite = (access & GENERIC_WRITE) != 0;
  // Access without read or write still opens read-only, but both flags stay false, so Read and
  // Write refuse with ERROR_ACCESS_DENIED.
  int mode = canread && canwrite ? O_RDWR : canwrite ? O_WRONLY : O_RDONLY;
  // O_NONBLOCK is what the read and write loops rely on; O_NOCTTY keeps the port from becoming the
  // process's controlling terminal.
  int fd = open(path.c_str(), mode | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    SetLastError(OpenError(errno));
    return INVALID_HANDLE_VALUE;
  }
  // A path that opens but is not a terminal is refused.
  if (!isatty(fd)) {
    close(fd);
    SetLastError(ERROR_NOT_SUPPORTED);
    return INVALID_HANDLE_VALUE;
  }
  // The lock is held by this descriptor only; a second open in any process that also locks fails
  // here.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);  // what Windows says of a port in use
    return INVALID_HANDLE_VALUE;
  }
  // The exclusive flag refuses later opens of the device by non-root processes; the result is not
  // checked, and the port clears the flag when destroyed.
  ioctl(fd, TIOCEXCL);

  auto port = std::make_shared<COMMOBJECT>(fd, canread, canwrite);
  // On failure the shared pointer is the only owner, so the port is destroyed here.
  if (!port->Prepare()) {
    SetLastError(ERROR_GEN_FAILURE);
    return INVALID_HANDLE_VALUE;  // the port object closes the descriptor
  }
  return w32::NewHandle(port);
}

BOOL GetCommState(HANDLE handle, LPDCB dcb) {
  // Each entry point checks in the same order: injected fault, then handle, then null output
  // pointer.
  if (w32::InjectedFault("GetCommState")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  return port->GetState(dcb);
}

BOOL SetCommState(HANDLE handle, LPDCB dcb) {
  if (w32::InjectedFault("SetCommState")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  if (!dcb) return Fail(ERROR_INVALID_PARAMETER);
  return port->SetState(*dcb);
}

BOOL GetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
  if (w32::InjectedFault("GetCommTimeouts")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  *timeouts = port->Timeouts();
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, LPCOMMTIMEOUTS timeouts) {
  if (w32::InjectedFault("SetCommTimeouts")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  if (!timeouts) return Fail(ERROR_INVALID_PARAMETER);
  port->SetTimeouts(*timeouts);
  return TRUE;
}

BOOL GetCommMask(HANDLE handle, LPDWORD mask) {
  if (w32::InjectedFault("GetCommMask")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  if (!mask) return Fail(ERROR_INVALID_PARAMETER);
  *mask = port->Mask();
  return TRUE;
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
  if (w32::InjectedFault("SetCommMask")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  port->SetMask(mask);
  return TRUE;
}

BOOL SetupComm(HANDLE handle, DWORD inqueue, DWORD outqueue) {
  if (w32::InjectedFault("SetupComm")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  port->SetQueues(inqueue, outqueue);
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
  if (w32::InjectedFault("EscapeCommFunction")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  const int fd = port->Descriptor();
  int dtr = TIOCM_DTR;
  int rts = TIOCM_RTS;
  // The line and break requests go through DeviceRequest and so succeed on devices without them;
  // flow changes use tcflow, which reports its own failure.
  switch (function) {
    case SETRTS: return DeviceRequest(fd, TIOCMBIS, &rts);
    case CLRRTS: return DeviceRequest(fd, TIOCMBIC, &rts);
    case SETDTR: return DeviceRequest(fd, TIOCMBIS, &dtr);
    case CLRDTR: return DeviceRequest(fd, TIOCMBIC, &dtr);
    case SETBREAK: return DeviceRequest(fd, TIOCSBRK, nullptr);
    case CLRBREAK: return DeviceRequest(fd, TIOCCBRK, nullptr);
    case SETXOFF:
    case SETXON:
      if (tcflow(fd, function == SETXOFF ? TCOOFF : TCOON) == 0) return TRUE;
      return Fail(ERROR_GEN_FAILURE);
    default: return Fail(ERROR_INVALID_PARAMETER);
  }
}

BOOL GetCommModemStatus(HANDLE handle, LPDWORD status) {
  if (w32::InjectedFault("GetCommModemStatus")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  if (!status) return Fail(ERROR_INVALID_PARAMETER);
  int lines = 0;
  if (ioctl(port->Descriptor(), TIOCMGET, &lines) != 0) {
    if (!NotOfferedByDevice(errno)) return Fail(ERROR_GEN_FAILURE);  // gone: unplugged or hung up
    // A device without modem lines reports every line off instead of failing.
    lines = 0;  // no modem lines at all: every one reads off
  }
  DWORD s = 0;
  if (lines & TIOCM_CTS) s |= MS_CTS_ON;
  if (lines & TIOCM_DSR) s |= MS_DSR_ON;
  if (lines & TIOCM_RNG) s |= MS_RING_ON;
  if (lines & TIOCM_CAR) s |= MS_RLSD_ON;
  *status = s;
  return TRUE;
}

BOOL PurgeComm(HANDLE handle, DWORD flags) {
  if (w32::InjectedFault("PurgeComm")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  // Bits outside the four PURGE flags fail; the two ABORT flags are accepted and need no action
  // here.
  if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR)) return Fail(ERROR_INVALID_PARAMETER);
  if ((flags & PURGE_RXCLEAR) && tcflush(port->Descriptor(), TCIFLUSH) != 0) return Fail(ERROR_GEN_FAILURE);
  if ((flags & PURGE_TXCLEAR) && tcflush(port->Descriptor(), TCOFLUSH) != 0) return Fail(ERROR_GEN_FAILURE);
  return TRUE;
}

BOOL ClearCommError(HANDLE handle, LPDWORD errors, LPCOMSTAT stat) {
  if (w32::InjectedFault("ClearCommError")) return FALSE;
  std::shared_ptr<COMMOBJECT> port = Port(handle);
  if (!port) return FALSE;
  int inqueue = 0;
  int outqueue = 0;
  // Both queue counts are read before the errors, so a failed count leaves the error counters
  // untaken.
  if (ioctl(port->Descriptor(), TIOCINQ, &inqueue) != 0 || ioctl(port->Descriptor(), TIOCOUTQ, &outqueue) != 0) {
    return Fail(ERROR_GEN_FAILURE);
  }
  DWORD e = port->TakeErrors();
  // Both outputs are optional; the errors are taken and reset even when the caller passes no place
  // for them.
  if (errors) *errors = e;
  if (stat) {
    *stat = {};
    stat->cbInQue = static_cast<DWORD>(inqueue);
    stat->cbOutQue = static_cast<DWORD>(outqueue);
  }
  return TRUE;
}
