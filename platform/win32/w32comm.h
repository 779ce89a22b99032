// Only the stand-in's serial ports: CreateFileW on a port name and the comm calls, on the host's terminals (termios).
//
// What differs from Windows, and why:
// - CreateFileW opens serial devices only (a COM name through the map of w32commmap.h, or a
//   device path that starts with "/"); regular files go through the file kind's streams.
//   A device that is not a terminal is refused with ERROR_NOT_SUPPORTED. Only OPEN_EXISTING
//   is taken, and FILE_FLAG_OVERLAPPED is refused (ERROR_NOT_SUPPORTED): the stand-in has no
//   asynchronous I/O (see w32io.h).
// - A port is always exclusive, whatever the share mode, as on Windows: the open takes an
//   exclusive flock (which binds root too, while the kernel's TIOCEXCL does not) and sets
//   TIOCEXCL for programs that do not lock; a port in use gives ERROR_ACCESS_DENIED. The
//   device is opened with O_NOCTTY, so it never becomes the process's controlling terminal.
// - The host's own line discipline (canonical mode, echo, signals, CR and LF translation),
//   which has no DCB field, is made raw at the open; every setting that has one (rate, size,
//   parity, stop bits, RTS/CTS and XON/XOFF flow with their characters) stays as the device
//   was left, as a Windows port keeps what its last handle set: GetCommState on a fresh
//   handle reports it. Without XON/XOFF no byte is changed, added or eaten (CR, XON 0x11 and
//   XOFF 0x13 pass as data). The DCB maps onto termios: rate (every named rate, and
//   others where the kernel takes them), data bits, parity none/odd/even/mark/space, stop
//   bits (ONE5STOPBITS is CSTOPB, which a UART sends as 1.5 with 5 data bits), CRTSCTS only
//   for fOutxCtsFlow or RTS_CONTROL_HANDSHAKE (RTS_CONTROL_ENABLE and DTR_CONTROL_ENABLE just
//   raise the line), IXON/IXOFF for fOutX/fInX with XonChar/XoffChar as VSTART/VSTOP (on
//   Linux a character 0 disables that function). fParity does not turn on input checking:
//   the host would change a bad byte to 0, where Windows delivers it; line errors show in
//   ClearCommError where the driver counts them. RTS_CONTROL_TOGGLE is not offered.
// - Queue sizes (SetupComm) are the driver's; the call checks the handle and is remembered.
// - A device without modem lines (a pseudo-terminal) has every input line off in
//   GetCommModemStatus, and EscapeCommFunction on its output lines does nothing; both
//   succeed. A device that is gone (unplugged, hung up) fails them with ERROR_GEN_FAILURE.
// Every operation consults the fault seam under its Win32 name.
#pragma once

#include "w32io.h"
#include "w32types.h"

// DCB field values.
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// Event mask bits (SetCommMask).
#define EV_RXCHAR 0x0001u
#define EV_RXFLAG 0x0002u
#define EV_TXEMPTY 0x0004u
#define EV_CTS 0x0008u
#define EV_DSR 0x0010u
#define EV_RLSD 0x0020u
#define EV_BREAK 0x0040u
#define EV_ERR 0x0080u
#define EV_RING 0x0100u

// EscapeCommFunction.
#define SETXOFF 1u
#define SETXON 2u
#define SETRTS 3u
#define CLRRTS 4u
#define SETDTR 5u
#define CLRDTR 6u
#define SETBREAK 8u
#define CLRBREAK 9u

// GetCommModemStatus.
#define MS_CTS_ON 0x0010u
#define MS_DSR_ON 0x0020u
#define MS_RING_ON 0x0040u
#define MS_RLSD_ON 0x0080u

// PurgeComm.
#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

// ClearCommError.
#define CE_RXOVER 0x0001u
#define CE_OVERRUN 0x0002u
#define CE_RXPARITY 0x0004u
#define CE_FRAME 0x0008u
#define CE_BREAK 0x0010u

/// Line settings of a port.
typedef struct _DCB {
  DWORD DCBlength;
  DWORD BaudRate;
  DWORD fBinary : 1;
  DWORD fParity : 1;
  DWORD fOutxCtsFlow : 1;
  DWORD fOutxDsrFlow : 1;
  DWORD fDtrControl : 2;
  DWORD fDsrSensitivity : 1;
  DWORD fTXContinueOnXoff : 1;
  DWORD fOutX : 1;
  DWORD fInX : 1;
  DWORD fErrorChar : 1;
  DWORD fNull : 1;
  DWORD fRtsControl : 2;
  DWORD fAbortOnError : 1;
  DWORD fDummy2 : 17;
  WORD wReserved;
  WORD XonLim;
  WORD XoffLim;
  BYTE ByteSize;
  BYTE Parity;
  BYTE StopBits;
  char XonChar;
  char XoffChar;
  char ErrorChar;
  char EofChar;
  char EvtChar;
  WORD wReserved1;
} DCB, *LPDCB;

/// Read and write time-outs in milliseconds. A read with ReadIntervalTimeout MAXDWORD and
/// both read totals 0 returns at once with what has arrived; with the multiplier MAXDWORD as
/// well and a constant between, it waits that long for a first byte. Otherwise a read waits
/// for all its bytes, at most multiplier x size + constant (0 and 0: no limit) and at most
/// the interval between two bytes once one came (0: no limit). A write ends after
/// multiplier x size + constant (0 and 0: never), with what the port took by then.
typedef struct _COMMTIMEOUTS {
  DWORD ReadIntervalTimeout;
  DWORD ReadTotalTimeoutMultiplier;
  DWORD ReadTotalTimeoutConstant;
  DWORD WriteTotalTimeoutMultiplier;
  DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

/// Queue state of a port. The hold flags are always 0 here.
typedef struct _COMSTAT {
  DWORD fCtsHold : 1;
  DWORD fDsrHold : 1;
  DWORD fRlsdHold : 1;
  DWORD fXoffHold : 1;
  DWORD fXoffSent : 1;
  DWORD fEof : 1;
  DWORD fTxim : 1;
  DWORD fReserved : 25;
  DWORD cbInQue;   ///< bytes received and not yet read
  DWORD cbOutQue;  ///< bytes written and not yet sent
} COMSTAT, *LPCOMSTAT;

/// Opens a serial port (see above). INVALID_HANDLE_VALUE on failure: ERROR_FILE_NOT_FOUND
/// for a name without a device, ERROR_ACCESS_DENIED for a port in use or without the
/// right to open it, ERROR_INVALID_PARAMETER for a creation other than OPEN_EXISTING.
HANDLE CreateFileW(LPCWSTR name, DWORD access, DWORD sharemode, LPSECURITY_ATTRIBUTES attributes,
                   DWORD creation, DWORD flags, HANDLE templatefile);

BOOL GetCommState(HANDLE port, LPDCB dcb);
/// Applies the line settings; ERROR_INVALID_PARAMETER for values outside the DCB's ranges
/// (rate 0, ByteSize outside 5-8, Parity above 4, StopBits above 2), for what Microsoft
/// documents as invalid (XonChar equal to XoffChar, 5 data bits with 2 stop bits, 6-8 with
/// 1.5) or a rate the kernel does not take, with the line as it was; ERROR_NOT_SUPPORTED for
/// RTS_CONTROL_TOGGLE.
BOOL SetCommState(HANDLE port, LPDCB dcb);
BOOL GetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL SetCommTimeouts(HANDLE port, LPCOMMTIMEOUTS timeouts);
BOOL GetCommMask(HANDLE port, LPDWORD mask);
BOOL SetCommMask(HANDLE port, DWORD mask);
BOOL SetupComm(HANDLE port, DWORD inqueue, DWORD outqueue);
BOOL EscapeCommFunction(HANDLE port, DWORD function);
BOOL GetCommModemStatus(HANDLE port, LPDWORD status);
/// Discards received (PURGE_RXCLEAR) and unsent (PURGE_TXCLEAR) bytes; the abort flags have
/// nothing to abort on a synchronous handle.
BOOL PurgeComm(HANDLE port, DWORD flags);
/// Line errors since the last call (where the driver counts them) and the queue state.
BOOL ClearCommError(HANDLE port, LPDWORD errors, LPCOMSTAT stat);
