// DIOWINDOWSSTREAMUART: state table, open and close of the port, line settings, direct reads and writes, modem lines, exchange.
#include "diowindowsstreamuart.h"

#include <cstring>

#include "diostreamcycle.h"
#include "diostreamuartconfig.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xstring.h"
#include "xthread.h"

namespace {

const int HIGHESTSTATE = DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING;

}  // namespace

DIOWINDOWSSTREAMUART::DIOWINDOWSSTREAMUART() : XFSMACHINE(DIOWINDOWSSTREAMUARTSTATE_IDLE) {
  Clean();

  const int IDLE = DIOWINDOWSSTREAMUARTSTATE_IDLE;
  const int CONNECTED = DIOWINDOWSSTREAMUARTSTATE_CONNECTED;
  const int EXCHANGING = DIOWINDOWSSTREAMUARTSTATE_EXCHANGING;
  const int DISCONNECTING = DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING;
  AddState(IDLE, CONNECTED, CONNECTED, DISCONNECTING, DISCONNECTING, -1);
  AddState(CONNECTED, EXCHANGING, EXCHANGING, DISCONNECTING, DISCONNECTING, -1);
  AddState(EXCHANGING, CONNECTED, CONNECTED, DISCONNECTING, DISCONNECTING, -1);
  AddState(DISCONNECTING, CONNECTED, CONNECTED, EXCHANGING, EXCHANGING, -1);

  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) {
    thread = factory->CreateThread(DIOWINDOWSSTREAMUART_THREADGROUP, u"DIOWINDOWSSTREAMUART::DIOWINDOWSSTREAMUART",
                                   ThreadConnection, this);
  }
}

DIOWINDOWSSTREAMUART::~DIOWINDOWSSTREAMUART() {
  Close();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && thread) factory->DeleteThread(DIOWINDOWSSTREAMUART_THREADGROUP, thread);
  thread = nullptr;
  Clean();
}

XBYTE DIOWINDOWSSTREAMUART::GetConnectStatus() {
  if (porthandle.load() == INVALID_HANDLE_VALUE || !config) return DIOSTREAMSTATUS_DISCONNECTED;
  return status.load();
}

bool DIOWINDOWSSTREAMUART::Open() {
  if (!thread || !inbuffer || !outbuffer || !config) return false;

  XSTRING name;
  GetPortName(*config, name);
  HANDLE port = CreateFileW(WinText(name.Get()), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (port == INVALID_HANDLE_VALUE) return false;
  porthandle.store(port);

  if (!SetTimeouts() || !SetMask(DIOWINDOWSSTREAMUART_EVENTMASK) ||
      !SetupComm(port, DIOWINDOWSSTREAMUART_QUEUESIZE, DIOWINDOWSSTREAMUART_QUEUESIZE)) {
    Close();
    return false;
  }

  // Open starts from the connected status, which the line operations below need: a stream
  // that its worker ended stands at 0 until then.
  status.store(DIOSTREAMSTATUS_CONNECTED);
  // A line without modem lines still carries bytes: their results do not count.
  SetRTS(false);
  SetDTR(false);
  // A line that does not take its settings would carry garbled bytes with no cause shown.
  if (!Config(DIOSTREAMUARTMASK_ALL)) {
    Close();
    return false;
  }

  std::memset(&overlapped, 0, sizeof(overlapped));
  SetEvent(DIOWINDOWSSTREAMUARTSTATE_CONNECTED);
  ResetXBuffers();
  ResetConnectionStatistics();

  if (!thread->Ini(true)) {
    // Without a worker nothing would ever read the port: do not keep it open as if connected.
    Close();
    return false;
  }
  return true;
}

void DIOWINDOWSSTREAMUART::GetPortName(DIOSTREAMUARTCONFIG& config, XSTRING& name) {
  XSTRING* device = config.GetLocalDeviceName();
  if (device->IsEmpty()) {
    name.Format(u"\\\\.\\COM%d", static_cast<int>(config.GetPort()));
    return;
  }
  const XCHAR* text = device->Get();
  const XDWORD size = device->GetSize();
  bool numbered = size > 3 && (text[0] == u'C' || text[0] == u'c') && (text[1] == u'O' || text[1] == u'o') &&
                  (text[2] == u'M' || text[2] == u'm');
  for (XDWORD index = 3; numbered && index < size; index++) {
    numbered = text[index] >= u'0' && text[index] <= u'9';
  }
  if (numbered) {
    name.Set(u"\\\\.\\COM");
    name.Add(text + 3);
  } else {
    name.Set(*device);
  }
}

bool DIOWINDOWSSTREAMUART::Close() {
  if (thread) thread->End();
  HANDLE port = porthandle.exchange(INVALID_HANDLE_VALUE);
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  return true;
}

bool DIOWINDOWSSTREAMUART::SetTimeouts() {
  HANDLE port = porthandle.load();
  if (port == INVALID_HANDLE_VALUE) return false;
  COMMTIMEOUTS timeouts;
  timeouts.ReadIntervalTimeout = MAXDWORD;  // with both read totals 0: return at once
  timeouts.ReadTotalTimeoutMultiplier = 0;
  timeouts.ReadTotalTimeoutConstant = 0;
  // A port that takes nothing (a peer holding the flow, a full queue) must not hold the
  // worker for good: the write ends after the write time-out with what the port took.
  timeouts.WriteTotalTimeoutMultiplier = 0;
  timeouts.WriteTotalTimeoutConstant = writetimeout;
  return SetCommTimeouts(port, &timeouts) != FALSE;
}

bool DIOWINDOWSSTREAMUART::SetMask(XDWORD mask) {
  HANDLE port = porthandle.load();
  if (port == INVALID_HANDLE_VALUE) return false;
  if (!SetCommMask(port, mask)) return false;
  eventmask = mask;
  return true;
}

bool DIOWINDOWSSTREAMUART::Config(XWORD mask) {
  if (!config || !GetConnectStatus()) return false;
  HANDLE port = porthandle.load();
  DCB dcb;
  std::memset(&dcb, 0, sizeof(dcb));
  dcb.DCBlength = sizeof(dcb);
  if (!GetCommState(port, &dcb)) return false;

  if (mask & DIOSTREAMUARTMASK_BAUDRATE) dcb.BaudRate = config->GetBaudRate();

  if (mask & DIOSTREAMUARTMASK_DATABITS) {
    XBYTE bits = config->GetDataBits();
    if (bits >= 5 && bits <= 8) dcb.ByteSize = bits;
  }

  if (mask & DIOSTREAMUARTMASK_PARITY) {
    dcb.fParity = TRUE;
    switch (config->GetParity()) {
      case DIOSTREAMUARTPARITY_NONE:
        dcb.Parity = NOPARITY;
        dcb.fParity = FALSE;
        break;
      case DIOSTREAMUARTPARITY_ODD: dcb.Parity = ODDPARITY; break;
      case DIOSTREAMUARTPARITY_EVEN: dcb.Parity = EVENPARITY; break;
      case DIOSTREAMUARTPARITY_MARK: dcb.Parity = MARKPARITY; break;
      case DIOSTREAMUARTPARITY_SPACE: dcb.Parity = SPACEPARITY; break;
      default: break;
    }
  }

  if (mask & DIOSTREAMUARTMASK_STOPBITS) {
    switch (config->GetStopBits()) {
      case DIOSTREAMUARTSTOPBITS_ONE: dcb.StopBits = ONESTOPBIT; break;
      // One and a half is sent as two; with 5 data bits both are one and a half, the only
      // longer stop Windows takes for that size (5 data bits with 2 stop bits is refused).
      case DIOSTREAMUARTSTOPBITS_ONEANDAHALF:
      case DIOSTREAMUARTSTOPBITS_TWO: dcb.StopBits = dcb.ByteSize == 5 ? ONE5STOPBITS : TWOSTOPBITS; break;
      default: break;
    }
  }

  // A port keeps its settings from one handle to the next: flags another program, a mode
  // command or the driver left on would drop or stop bytes of a binary line (0x00 taken out,
  // bytes lost while DSR is low, every read aborted after a line error, bytes replaced).
  dcb.fBinary = TRUE;
  dcb.fNull = FALSE;
  dcb.fDsrSensitivity = FALSE;
  dcb.fAbortOnError = FALSE;
  dcb.fErrorChar = FALSE;

  if (mask & DIOSTREAMUARTMASK_FLOWCONTROL) {
    // "Hardware" only raises DTR and RTS, and "software" only lowers them: neither turns on
    // a handshake (fOutxCtsFlow, fOutX and fInX stay as they are, so what a peer must speak
    // stays the same). "None" turns every handshake off, or XonChar 1 below would be eaten.
    switch (config->GetFlowControl()) {
      case DIOSTREAMUARTFLOWCONTROL_NONE:
        dcb.fOutX = FALSE;
        dcb.fInX = FALSE;
        dcb.fOutxCtsFlow = FALSE;
        dcb.fOutxDsrFlow = FALSE;
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        break;
      case DIOSTREAMUARTFLOWCONTROL_SOFT:
        dcb.fDtrControl = DTR_CONTROL_DISABLE;
        dcb.fRtsControl = RTS_CONTROL_DISABLE;
        break;
      case DIOSTREAMUARTFLOWCONTROL_HARD:
        dcb.fDtrControl = DTR_CONTROL_ENABLE;
        dcb.fRtsControl = RTS_CONTROL_ENABLE;
        break;
      default: break;
    }
  }

  dcb.XonChar = 1;
  dcb.XoffChar = 0;
  return SetCommState(port, &dcb) != FALSE;
}

XDWORD DIOWINDOWSSTREAMUART::ReadDirect(XBYTE* buffer, XDWORD size) {
  if (!GetConnectStatus() || !size || !buffer) return 0;
  HANDLE port = porthandle.load();

  XDWORD count = 0;
  if (readevent) {
    count = WaitForRead(port);
  } else {
    readevent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!readevent) return 0;
    overlapped.hEvent = readevent;
    DWORD read = 0;
    if (ReadFile(port, buffer, size, &read, &overlapped)) {
      count = read;
    } else if (GetLastError() == ERROR_IO_PENDING) {
      count = WaitForRead(port);
    } else {
      NoteReadFailure(GetLastError());
    }
  }

  std::memset(&overlapped, 0, sizeof(overlapped));
  CloseHandle(readevent);
  readevent = nullptr;
  return count;
}

XDWORD DIOWINDOWSSTREAMUART::WaitForRead(HANDLE port) {
  if (WaitForSingleObject(readevent, readtimeout) != WAIT_OBJECT_0) {
    CancelIo(port);
    return 0;
  }
  DWORD read = 0;
  if (!GetOverlappedResult(port, &overlapped, &read, FALSE)) {
    NoteReadFailure(GetLastError());
    return 0;
  }
  return read;
}

void DIOWINDOWSSTREAMUART::NoteReadFailure(DWORD error) {
  if (error == ERROR_OPERATION_ABORTED) {
    // The stream's own cancel (a read that timed out) never gets here: this abort is the
    // port's, after a line error with fAbortOnError on, and every read would end so until
    // the error is cleared.
    DWORD errors = 0;
    COMSTAT stat;
    ClearCommError(porthandle.load(), &errors, &stat);
    return;
  }
  if (error != ERROR_IO_PENDING) readfailed.store(true);
}

void DIOWINDOWSSTREAMUART::EndLostPort() {
  readfailed.store(false);
  HANDLE port = porthandle.exchange(INVALID_HANDLE_VALUE);
  if (port != INVALID_HANDLE_VALUE) CloseHandle(port);
  SetEvent(DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING);
}

XDWORD DIOWINDOWSSTREAMUART::WriteDirect(const XBYTE* buffer, XDWORD size) {
  if (!GetConnectStatus() || !size || !buffer) return 0;
  HANDLE port = porthandle.load();

  OVERLAPPED record;
  std::memset(&record, 0, sizeof(record));
  record.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!record.hEvent) return 0;

  XDWORD count = 0;
  DWORD written = 0;
  if (WriteFile(port, buffer, size, &written, &record)) {
    count = written;
  } else if (GetLastError() == ERROR_IO_PENDING) {
    if (WaitForSingleObject(record.hEvent, writetimeout) == WAIT_OBJECT_0) {
      if (GetOverlappedResult(port, &record, &written, TRUE)) count = written;
    } else {
      CancelIo(port);
    }
  }
  CloseHandle(record.hEvent);
  return count;
}

bool DIOWINDOWSSTREAMUART::GetModemLine(DWORD bit) {
  if (!GetConnectStatus()) return false;
  DWORD lines = 0;
  if (!GetCommModemStatus(porthandle.load(), &lines)) {
    Close();
    return false;
  }
  return (lines & bit) != 0;
}

bool DIOWINDOWSSTREAMUART::GetCTS() { return GetModemLine(MS_CTS_ON); }

bool DIOWINDOWSSTREAMUART::GetDSR() { return GetModemLine(MS_DSR_ON); }

bool DIOWINDOWSSTREAMUART::GetRing() { return GetModemLine(MS_RING_ON); }

bool DIOWINDOWSSTREAMUART::GetRLSD() { return GetModemLine(MS_RLSD_ON); }

bool DIOWINDOWSSTREAMUART::SetRTS(bool on) {
  if (!GetConnectStatus()) return false;
  return EscapeCommFunction(porthandle.load(), on ? SETRTS : CLRRTS) != FALSE;
}

bool DIOWINDOWSSTREAMUART::SetDTR(bool on) {
  if (!GetConnectStatus()) return false;
  return EscapeCommFunction(porthandle.load(), on ? SETDTR : CLRDTR) != FALSE;
}

bool DIOWINDOWSSTREAMUART::CleanBuffers() {
  if (!GetConnectStatus()) return false;
  HANDLE port = porthandle.load();
  if (!PurgeComm(port, PURGE_TXCLEAR | PURGE_RXCLEAR)) return false;
  DWORD errors = 0;
  COMSTAT stat;
  return ClearCommError(port, &errors, &stat) != FALSE;
}

void DIOWINDOWSSTREAMUART::ThreadConnection(void* param) {
  DIOWINDOWSSTREAMUART* stream = static_cast<DIOWINDOWSSTREAMUART*>(param);
  if (!stream) return;
  switch (DIOSTREAMCYCLE::Step(stream, stream, HIGHESTSTATE, DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING)) {
    case DIOSTREAMCYCLESTEP_ENTRY: stream->EntryAction(stream->GetCurrentState()); break;
    case DIOSTREAMCYCLESTEP_STEADY: stream->SteadyAction(stream->GetCurrentState()); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMUART::EntryAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMUARTSTATE_CONNECTED:
      DIOSTREAMCYCLE::EnterConnected(this, this, DIOWINDOWSSTREAMUARTSTATE_EXCHANGING);
      break;
    case DIOWINDOWSSTREAMUARTSTATE_DISCONNECTING: DIOSTREAMCYCLE::EnterDisconnecting(this, thread); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMUART::SteadyAction(int state) {
  if (state == DIOWINDOWSSTREAMUARTSTATE_EXCHANGING) Exchange();
}

void DIOWINDOWSSTREAMUART::Exchange() {
  if (!IsBlockRead()) {
    XDWORD read = ReadDirect(readbuffer, sizeof(readbuffer));
    // A port whose device went (an adapter pulled, the other side of the line closed) would
    // fail every read while the stream still looked open. Bytes the input buffer cannot take
    // end the exchange the same way: the line would go on with a hole nobody sees.
    if (readfailed.load() || (read && !inbuffer->Add(readbuffer, read))) {
      EndLostPort();
      return;
    }
  }

  if (IsBlockWrite() || outbuffer->IsEmpty()) return;
  // Held for the whole write, so a writer in another thread waits; what went out is
  // removed before the lock is given back.
  outbuffer->SetLocked(true);
  XDWORD size = outbuffer->GetSize();
  XDWORD written = size ? WriteDirect(outbuffer->Get(), size) : 0;
  if (written) outbuffer->Extract(nullptr, 0, written);
  outbuffer->SetLocked(false);
}

void DIOWINDOWSSTREAMUART::Clean() {
  thread = nullptr;
  porthandle.store(INVALID_HANDLE_VALUE);
  eventmask = 0;
  readevent = nullptr;
  std::memset(&overlapped, 0, sizeof(overlapped));
  readfailed.store(false);
  readtimeout = DIOWINDOWSSTREAMUART_TIMEOUT;
  writetimeout = DIOWINDOWSSTREAMUART_TIMEOUT;
}
