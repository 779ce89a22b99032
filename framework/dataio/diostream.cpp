// DIOSTREAM: buffers, reads and writes, lines, waits and statistics shared by every stream kind.
#include "diostream.h"

#include <cstring>
#include <new>
#include <vector>

#include "diostreamxevent.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xsleep.h"
#include "xstring.h"
#include "xtimer.h"

namespace {

const int POLLMILLISECONDS = 10;

bool IsLineEnd(XBYTE byte) { return byte == '\n' || byte == '\r'; }

/// True when `seconds` whole seconds have passed on the clock of `timer` since it read
/// `start` (microseconds; at once for a negative number). A wait keeps its own start, so that
/// waiters on one stream, which share the timer, never move each other's deadline.
bool ElapsedSince(XTIMER* timer, XQWORD start, int seconds) {
  return static_cast<long long>((timer->GetMicroSecondsTickCounter() - start) / 1000000) >= seconds;
}

}  // namespace

DIOSTREAM::DIOSTREAM() {
  Clean();

  inbuffer = new (std::nothrow) XBUFFER(true);
  outbuffer = new (std::nothrow) XBUFFER(true);

  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) {
    mutex = factory->CreateMutex();
    xtimerconnection = factory->CreateTimer();
    xtimernotactivity = factory->CreateTimer();
    xtimerwait = factory->CreateTimer();
    xtimerlonecr = factory->CreateTimer();
  }

  RegisterEvent(DIOSTREAMXEVENTTYPE_CONNECTING);
  RegisterEvent(DIOSTREAMXEVENTTYPE_CONNECTED);
  RegisterEvent(DIOSTREAMXEVENTTYPE_DISCONNECTED);
}

DIOSTREAM::~DIOSTREAM() {
  // A waiter still polling a buffer holds the mutex: the buffers and the wait timer go only
  // once it has let go.
  bool locked = mutex && mutex->Lock();
  delete inbuffer;
  inbuffer = nullptr;
  delete outbuffer;
  outbuffer = nullptr;

  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) factory->DeleteTimer(xtimerwait);
  xtimerwait = nullptr;
  if (locked) mutex->UnLock();
  if (factory) {
    factory->DeleteTimer(xtimerconnection);
    factory->DeleteTimer(xtimernotactivity);
    factory->DeleteTimer(xtimerlonecr);
    factory->DeleteMutex(mutex);
  }

  DeRegisterEvent(DIOSTREAMXEVENTTYPE_CONNECTING);
  DeRegisterEvent(DIOSTREAMXEVENTTYPE_CONNECTED);
  DeRegisterEvent(DIOSTREAMXEVENTTYPE_DISCONNECTED);

  Clean();
}

void DIOSTREAM::Clean() {
  inbuffer = nullptr;
  outbuffer = nullptr;
  type = 0;
  status.store(DIOSTREAMSTATUS_CONNECTING);
  lastdioerror.store(DIOSTREAMERROR_NONE);
  xtimerconnection = nullptr;
  xtimernotactivity = nullptr;
  xtimerwait = nullptr;
  mutex = nullptr;
  isblockread.store(false);
  isblockwrite.store(false);
  nbytesread.store(0);
  nbyteswrite.store(0);
  disconnectrequest.store(false);
  xtimerlonecr = nullptr;
  lonecrnoted = false;
  lonecrposition = 0;
  lonecrnbytesread = 0;
  droplf = false;
}

bool DIOSTREAM::HasLoneCRWaited(XDWORD position) {
  // Without a clock the CR waits for the byte behind it or the disconnect, as before.
  if (!xtimerlonecr) return false;
  const XDWORD nread = nbytesread.load();
  if (!lonecrnoted || lonecrposition != position || lonecrnbytesread != nread) {
    lonecrnoted = true;
    lonecrposition = position;
    lonecrnbytesread = nread;
    xtimerlonecr->Reset();
    return false;
  }
  return xtimerlonecr->GetMeasureMilliSeconds() >= DIOSTREAM_LONECRMILLISECONDS;
}

void DIOSTREAM::ForgetLineEnd() {
  lonecrnoted = false;
  droplf = false;
}

void DIOSTREAM::RestartNotActivity() {
  if (xtimernotactivity) xtimernotactivity->Reset();
}

XDWORD DIOSTREAM::Read(XBYTE* buffer, XDWORD size) {
  if (!inbuffer) return 0;
  XDWORD count = inbuffer->Extract(buffer, 0, size);
  if (count) {
    nbytesread += count;
    RestartNotActivity();
  }
  return count;
}

XDWORD DIOSTREAM::Write(const XBYTE* buffer, XDWORD size) {
  if (!outbuffer) return 0;
  if (!outbuffer->Add(buffer, size)) return 0;
  nbyteswrite += size;
  RestartNotActivity();
  return size;
}

bool DIOSTREAM::WaitToFilledReadingBuffer(int count, int seconds) {
  if (!xtimerwait || !mutex || !inbuffer) return false;
  const XQWORD start = xtimerwait->GetMicroSecondsTickCounter();
  mutex->Lock();
  bool filled = false;
  while (true) {
    XDWORD size = inbuffer->GetSize();
    if (count == -1 ? size > 0 : size >= static_cast<XDWORD>(count)) {
      filled = true;
      break;
    }
    if (seconds != -1 && ElapsedSince(xtimerwait, start, seconds)) break;
    Wait(POLLMILLISECONDS);
  }
  mutex->UnLock();
  return filled;
}

bool DIOSTREAM::WaitToConnected(int seconds) {
  if (!xtimerconnection) return false;
  // The shared timer restarts for whoever reads it next; this wait's own deadline runs from
  // the start it keeps, so another waiter's restart does not move it.
  xtimerconnection->Reset();
  const XQWORD start = xtimerconnection->GetMicroSecondsTickCounter();
  while (true) {
    if (IsConnected()) return true;
    if (IsDisconnected()) return false;
    if (ElapsedSince(xtimerconnection, start, seconds)) return false;
    Wait(POLLMILLISECONDS);
  }
}

bool DIOSTREAM::WaitToDisconnected(int seconds) {
  if (!xtimerconnection) return false;
  xtimerconnection->Reset();
  const XQWORD start = xtimerconnection->GetMicroSecondsTickCounter();
  while (true) {
    if (IsDisconnected()) return true;
    if (ElapsedSince(xtimerconnection, start, seconds)) return false;
    Wait(POLLMILLISECONDS);
  }
}

XDWORD DIOSTREAM::Read(XBUFFER& buffer) {
  if (!inbuffer || inbuffer->IsEmpty()) return 0;
  XDWORD wanted = buffer.GetSize();
  XDWORD count = wanted ? Read(buffer.Get(), wanted) : 0;
  if (!count) {
    buffer.Empty();
  } else if (count < wanted) {
    buffer.Resize(count);
  }
  return buffer.GetSize();
}

XDWORD DIOSTREAM::Write(XBUFFER& buffer) { return Write(buffer.Get(), buffer.GetSize()); }

bool DIOSTREAM::ReadStr(XSTRING& line) {
  if (!inbuffer) return false;

  // The scan and the read are one step: nobody else may take bytes in between.
  inbuffer->SetLocked(true);
  if (droplf && !inbuffer->IsEmpty()) {
    // The CR of this CR LF already ended the line before its LF came.
    if (inbuffer->Get()[0] == '\n') {
      XBYTE lf = 0;
      Read(&lf, 1);
    }
    droplf = false;
  }
  XBYTE* data = inbuffer->Get();
  XDWORD size = inbuffer->GetSize();
  XDWORD length = 0;
  bool lonecr = false;
  for (XDWORD c = 0; c < size; c++) {
    if (!IsLineEnd(data[c])) continue;
    if (c + 1 < size) {
      length = c + (IsLineEnd(data[c + 1]) ? 2 : 1);
    } else if (data[c] == '\n' || IsDisconnected()) {
      length = c + 1;
    } else if (HasLoneCRWaited(c)) {
      // A device that ends its lines with CR alone and then waits: nothing came behind it.
      length = c + 1;
      lonecr = true;
    }
    break;
  }
  if (!length) {
    inbuffer->SetLocked(false);
    return false;
  }

  std::vector<char> copy(length + 1, 0);
  XDWORD count = Read(reinterpret_cast<XBYTE*>(copy.data()), length);
  lonecrnoted = false;
  droplf = lonecr && count == length;
  inbuffer->SetLocked(false);
  if (count < length) return false;

  for (XDWORD c = 0; c < length; c++) {
    if (IsLineEnd(static_cast<XBYTE>(copy[c]))) copy[c] = 0;
  }
  line.Empty();
  line.Set(copy.data());
  return true;
}

bool DIOSTREAM::WriteStr(const char* text) {
  if (!text) return false;
  return Write(reinterpret_cast<const XBYTE*>(text), static_cast<XDWORD>(strlen(text))) != 0;
}

bool DIOSTREAM::WriteStr(const XSTRING& text) {
  char* oem = nullptr;
  if (!text.CreateOEM(oem)) return false;
  bool written = WriteStr(oem);
  delete[] oem;
  return written;
}

bool DIOSTREAM::ResetXBuffers() {
  if (!inbuffer && !outbuffer) return false;
  if (inbuffer) {
    inbuffer->SetLocked(true);
    inbuffer->Empty();
    ForgetLineEnd();
    inbuffer->SetLocked(false);
  }
  if (outbuffer) outbuffer->Empty();
  return true;
}

bool DIOSTREAM::ResetOutXBuffer() {
  if (!outbuffer) return false;
  outbuffer->Empty();
  return true;
}

bool DIOSTREAM::IsFlushOutXBuffer() { return outbuffer && outbuffer->IsEmpty(); }

bool DIOSTREAM::WaitToFlushOutXBuffer(int seconds) {
  if (!xtimerwait || !mutex || !outbuffer) return false;
  const XQWORD start = xtimerwait->GetMicroSecondsTickCounter();
  mutex->Lock();
  bool flushed = false;
  while (true) {
    if (outbuffer->IsEmpty()) {
      flushed = true;
      break;
    }
    if (seconds != -1 && ElapsedSince(xtimerwait, start, seconds)) {
      outbuffer->Empty();
      break;
    }
    Wait(POLLMILLISECONDS);
  }
  mutex->UnLock();
  return flushed;
}

void DIOSTREAM::Wait(int milliseconds) {
  XSLEEP* sleep = XSLEEP::GetInstance();
  if (sleep) sleep->MilliSeconds(milliseconds);
}

bool DIOSTREAM::ResetConnectionStatistics() {
  nbytesread.store(0);
  nbyteswrite.store(0);
  if (xtimerconnection) xtimerconnection->Reset();
  if (xtimernotactivity) xtimernotactivity->Reset();
  return true;
}
