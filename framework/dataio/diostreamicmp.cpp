// DIOSTREAMICMP: the configuration slot, the packet list and the reads and writes by packet; DIOSTREAMICMPDATAGRAM's bytes.
#include "diostreamicmp.h"

#include <new>

#include "diostreamicmpconfig.h"
#include "xbuffer.h"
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
  receivedmicroseconds = 0;
}

DIOSTREAMICMP::DIOSTREAMICMP() {
  Clean();
  datagrams.SetLimits(DIOSTREAMICMP_MAXDATAGRAMS, DIOSTREAMICMP_MAXBYTES);
}

DIOSTREAMICMP::~DIOSTREAMICMP() {
  DeleteAllDatagrams();
  Clean();
}

DIOSTREAMCONFIG* DIOSTREAMICMP::GetConfig() { return config; }

bool DIOSTREAMICMP::SetConfig(DIOSTREAMCONFIG* newconfig) {
  DIOSTREAMICMPCONFIG* icmpconfig = dynamic_cast<DIOSTREAMICMPCONFIG*>(newconfig);
  if (!icmpconfig) return false;
  config = icmpconfig;
  return true;
}

bool DIOSTREAMICMP::LockDatagrams() { return datagrams.Lock(); }

void DIOSTREAMICMP::UnLockDatagrams() { datagrams.UnLock(); }

XDWORD DIOSTREAMICMP::Read(XBYTE* buffer, XDWORD size) {
  if (!buffer || !size) return 0;

  // Found, copied and deleted under one hold of the list's lock, so the packet cannot go
  // away between the three.
  bool locked = LockDatagrams();
  XDWORD taken = 0;
  int index = GetFirstDatagram(false);
  DIOSTREAMICMPDATAGRAM* datagram = GetDatagram(index);
  XBUFFER* data = datagram ? datagram->GetData() : nullptr;
  if (data) {
    // A shorter packet is taken whole: handing back only its size would leave the caller's
    // own bytes in the buffer as if they were the packet's.
    XDWORD count = data->GetSize() < size ? data->GetSize() : size;
    if (!count || data->Get(buffer, count, 0)) {
      DeleteDatagram(index);
      taken = count;
    }
  }
  if (locked) UnLockDatagrams();
  if (!taken) return 0;

  nbytesread += taken;
  if (GetXTimerNotActivity()) GetXTimerNotActivity()->Reset();
  // The same bytes leave the input buffer. They are not copied over the packet's: after a
  // ReadDatagram, which leaves its bytes there, the front of the input buffer belongs to an
  // earlier packet.
  if (inbuffer) inbuffer->Extract(nullptr, 0, taken);
  return taken;
}

XDWORD DIOSTREAMICMP::Write(const XBYTE* buffer, XDWORD size) {
  if (!buffer || !size || !outbuffer) return 0;
  if (!AddDatagram(true, u"", buffer, size)) return 0;
  if (!outbuffer->Add(buffer, size)) return 0;
  // Only now: the worker removes the packet's bytes from the output buffer once it is sent.
  WakeWorker();
  nbyteswrite += size;
  if (GetXTimerNotActivity()) GetXTimerNotActivity()->Reset();
  return size;
}

bool DIOSTREAMICMP::ReadDatagram(XSTRING* address, XBUFFER* data, XQWORD* receivedmicroseconds) {
  if (!address || !data) return false;

  bool locked = LockDatagrams();
  bool taken = false;
  XDWORD size = 0;
  int index = GetFirstDatagram(false);
  DIOSTREAMICMPDATAGRAM* datagram = GetDatagram(index);
  if (datagram && datagram->GetData()) {
    XBUFFER* bytes = datagram->GetData();
    address->Set(*datagram->GetAddress());
    if (receivedmicroseconds) *receivedmicroseconds = datagram->GetReceivedMicroSeconds();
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
  if (!outbuffer->Add(data, size)) return false;
  // Only now: the worker removes the packet's bytes from the output buffer once it is sent.
  WakeWorker();
  return true;
}

bool DIOSTREAMICMP::ResetXBuffers() {
  if (!DIOSTREAM::ResetXBuffers()) return false;
  return DeleteAllDatagrams();
}

bool DIOSTREAMICMP::DeleteAllDatagrams() { return datagrams.DeleteAll(true); }

bool DIOSTREAMICMP::AddDatagram(bool istosend, const XCHAR* address, const XBYTE* data, XDWORD size,
                                XQWORD receivedmicroseconds) {
  if (!address || !data) return false;
  DIOSTREAMICMPDATAGRAM* datagram = new (std::nothrow) DIOSTREAMICMPDATAGRAM();
  if (!datagram) return false;
  datagram->SetIsToSend(istosend);
  datagram->SetReceivedMicroSeconds(receivedmicroseconds);
  if (!datagram->SetAddress(address) || !datagram->SetData(data, size)) {
    delete datagram;
    return false;
  }

  return datagrams.Add(datagram);
}

bool DIOSTREAMICMP::AddDatagram(bool istosend, const XSTRING& address, const XBYTE* data, XDWORD size,
                                XQWORD receivedmicroseconds) {
  return AddDatagram(istosend, address.Get(), data, size, receivedmicroseconds);
}

DIOSTREAMICMPDATAGRAM* DIOSTREAMICMP::GetDatagram(int index) { return datagrams.Get(index); }

int DIOSTREAMICMP::GetFirstDatagram(bool istosend) { return datagrams.GetFirst(istosend); }

bool DIOSTREAMICMP::DeleteDatagram(int index) {
  datagrams.Delete(index);  // an index out of range changes nothing
  return true;
}

XDWORD DIOSTREAMICMP::GetNDatagrams() { return datagrams.GetSize(); }

XDWORD DIOSTREAMICMP::GetNDroppedDatagrams() { return datagrams.GetNDropped(false) + nroomdropped.load(); }

bool DIOSTREAMICMP::HasRoomForReceived(XDWORD size) {
  // Only the worker adds received packets and the user only takes them: room found here is
  // still there when the worker adds the packet.
  const bool room = datagrams.HasRoom(false, size) &&
                    (!inbuffer || static_cast<XQWORD>(inbuffer->GetSize()) + size <= DIOSTREAMICMP_MAXBYTES);
  if (!room) nroomdropped++;
  return room;
}

void DIOSTREAMICMP::ResetDroppedDatagrams() {
  datagrams.ResetDropped();
  nroomdropped.store(0);
}

void DIOSTREAMICMP::Clean() {
  config = nullptr;
  nroomdropped.store(0);
  status.store(DIOSTREAMSTATUS_DISCONNECTED);
}
