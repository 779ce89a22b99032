// DIOSTREAMICMP: the configuration slot, the packet list and the reads and writes by packet; DIOSTREAMICMPDATAGRAM's bytes.
#include "diostreamicmp.h"

#include <new>

#include "diostreamicmpconfig.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xtimer.h"

DIOSTREAMICMPDATAGRAM::DIOSTREAMICMPDATAGRAM() {
  Clean();
  data = new (std::nothrow) XBUFFER(true);
}

DIOSTREAMICMPDATAGRAM::~DIOSTREAMICMPDATAGRAM() {
  delete data;
  Clean();
}

bool DIOSTREAMICMPDATAGRAM::SetAddress(const XCHAR* text) {
  if (!text) return false;
  return address.Set(text);
}

bool DIOSTREAMICMPDATAGRAM::SetData(const XBYTE* bytes, XDWORD size) {
  if (!data) return false;
  data->SetLocked(true);
  data->Empty();
  bool added = !size || (bytes && data->Add(bytes, size));
  data->SetLocked(false);
  return added;
}

void DIOSTREAMICMPDATAGRAM::Clean() {
  istosend = false;
  data = nullptr;
}

DIOSTREAMICMP::DIOSTREAMICMP() {
  Clean();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) datagramsmutex = factory->CreateMutex();
}

DIOSTREAMICMP::~DIOSTREAMICMP() {
  DeleteAllDatagrams();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && datagramsmutex) factory->DeleteMutex(datagramsmutex);
  Clean();
}

DIOSTREAMCONFIG* DIOSTREAMICMP::GetConfig() { return config; }

bool DIOSTREAMICMP::SetConfig(DIOSTREAMCONFIG* newconfig) {
  DIOSTREAMICMPCONFIG* icmpconfig = dynamic_cast<DIOSTREAMICMPCONFIG*>(newconfig);
  if (!icmpconfig) return false;
  config = icmpconfig;
  return true;
}

bool DIOSTREAMICMP::LockDatagrams() { return datagramsmutex && datagramsmutex->Lock(); }

void DIOSTREAMICMP::UnLockDatagrams() {
  if (datagramsmutex) datagramsmutex->UnLock();
}

XDWORD DIOSTREAMICMP::Read(XBYTE* buffer, XDWORD size) {
  if (!buffer || !size) return 0;

  // Found, copied and deleted under one hold of the list's lock, so the packet cannot go
  // away between the three.
  bool locked = LockDatagrams();
  XDWORD result = 0;
  bool taken = false;
  int index = GetFirstDatagram(false);
  DIOSTREAMICMPDATAGRAM* datagram = GetDatagram(index);
  XBUFFER* data = datagram ? datagram->GetData() : nullptr;
  if (data) {
    XDWORD available = data->GetSize();
    if (available < size) {
      result = available;
    } else if (data->Get(buffer, size, 0)) {
      DeleteDatagram(index);
      result = size;
      taken = true;
    }
  }
  if (locked) UnLockDatagrams();
  if (!taken) return result;

  nbytesread += size;
  if (GetXTimerNotActivity()) GetXTimerNotActivity()->Reset();
  // The same bytes leave the input buffer. They are not copied over the packet's: after a
  // ReadDatagram, which leaves its bytes there, the front of the input buffer belongs to an
  // earlier packet.
  if (inbuffer) inbuffer->Extract(nullptr, 0, size);
  return size;
}

XDWORD DIOSTREAMICMP::Write(const XBYTE* buffer, XDWORD size) {
  if (!buffer || !size || !outbuffer) return 0;
  if (!AddDatagram(true, u"", buffer, size)) return 0;
  if (!outbuffer->Add(buffer, size)) return 0;
  nbyteswrite += size;
  if (GetXTimerNotActivity()) GetXTimerNotActivity()->Reset();
  return size;
}

bool DIOSTREAMICMP::ReadDatagram(XSTRING* address, XBUFFER* data) {
  if (!address || !data) return false;

  bool locked = LockDatagrams();
  bool taken = false;
  XDWORD size = 0;
  int index = GetFirstDatagram(false);
  DIOSTREAMICMPDATAGRAM* datagram = GetDatagram(index);
  if (datagram && datagram->GetData()) {
    XBUFFER* bytes = datagram->GetData();
    address->Set(*datagram->GetAddress());
    data->SetLocked(true);
    data->Empty();
    size = bytes->GetSize();
    bool copied = !size || data->Add(*bytes);
    data->SetLocked(false);
    if (copied) {
      DeleteDatagram(index);
      taken = true;
    }
  }
  if (locked) UnLockDatagrams();
  if (!taken) return false;

  nbytesread += size;
  if (GetXTimerNotActivity()) GetXTimerNotActivity()->Reset();
  return true;
}

bool DIOSTREAMICMP::WriteDatagram(XSTRING* address, const XBYTE* data, XDWORD size) {
  if (!address || address->IsEmpty() || !data || !size || !outbuffer) return false;
  if (!AddDatagram(true, *address, data, size)) return false;
  return outbuffer->Add(data, size);
}

bool DIOSTREAMICMP::ResetXBuffers() {
  if (!DIOSTREAM::ResetXBuffers()) return false;
  return DeleteAllDatagrams();
}

bool DIOSTREAMICMP::DeleteAllDatagrams() {
  bool locked = LockDatagrams();
  bool deleted = datagrams.DeleteContents();
  if (deleted) datagrams.DeleteAll();
  if (locked) UnLockDatagrams();
  return deleted;
}

bool DIOSTREAMICMP::AddDatagram(bool istosend, const XCHAR* address, const XBYTE* data, XDWORD size) {
  if (!address || !data) return false;
  DIOSTREAMICMPDATAGRAM* datagram = new (std::nothrow) DIOSTREAMICMPDATAGRAM();
  if (!datagram) return false;
  datagram->SetIsToSend(istosend);
  if (!datagram->SetAddress(address) || !datagram->SetData(data, size)) {
    delete datagram;
    return false;
  }

  bool locked = LockDatagrams();
  bool added = datagrams.Add(datagram);
  if (locked) UnLockDatagrams();
  if (!added) delete datagram;
  return added;
}

bool DIOSTREAMICMP::AddDatagram(bool istosend, const XSTRING& address, const XBYTE* data, XDWORD size) {
  return AddDatagram(istosend, address.Get(), data, size);
}

DIOSTREAMICMPDATAGRAM* DIOSTREAMICMP::GetDatagram(int index) {
  // Under the lock as well: an Add of the other thread may move the array meanwhile.
  if (index < 0) return nullptr;
  bool locked = LockDatagrams();
  DIOSTREAMICMPDATAGRAM* datagram = datagrams.Get(static_cast<XDWORD>(index));
  if (locked) UnLockDatagrams();
  return datagram;
}

int DIOSTREAMICMP::GetFirstDatagram(bool istosend) {
  int found = -1;
  bool locked = LockDatagrams();
  for (XDWORD c = 0; c < datagrams.GetSize(); c++) {
    DIOSTREAMICMPDATAGRAM* datagram = datagrams.GetUnchecked(c);
    if (datagram && datagram->IsToSend() == istosend) {
      found = static_cast<int>(c);
      break;
    }
  }
  if (locked) UnLockDatagrams();
  return found;
}

bool DIOSTREAMICMP::DeleteDatagram(int index) {
  if (index < 0) return true;
  bool locked = LockDatagrams();
  DIOSTREAMICMPDATAGRAM* datagram = datagrams.Get(static_cast<XDWORD>(index));
  bool removed = datagram && datagrams.DeleteIndex(static_cast<XDWORD>(index));
  if (locked) UnLockDatagrams();
  if (removed) delete datagram;
  return true;
}

XDWORD DIOSTREAMICMP::GetNDatagrams() {
  bool locked = LockDatagrams();
  XDWORD count = datagrams.GetSize();
  if (locked) UnLockDatagrams();
  return count;
}

void DIOSTREAMICMP::Clean() {
  config = nullptr;
  datagramsmutex = nullptr;
  status.store(DIOSTREAMSTATUS_DISCONNECTED);
}
