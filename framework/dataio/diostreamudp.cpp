// DIOSTREAMUDP: the configuration slot and the datagram queue; DIOSTREAMUDPDATAGRAM's payload.
#include "diostreamudp.h"

#include <new>

#include "diostreamudpconfig.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xmutex.h"

DIOSTREAMUDPDATAGRAM::DIOSTREAMUDPDATAGRAM() {
  Clean();
  data = new (std::nothrow) XBUFFER(true);
}

DIOSTREAMUDPDATAGRAM::~DIOSTREAMUDPDATAGRAM() {
  delete data;
  Clean();
}

bool DIOSTREAMUDPDATAGRAM::SetData(const XBYTE* bytes, XDWORD size) {
  if (!data) return false;
  data->Empty();
  if (!size) return true;
  return bytes && data->Add(bytes, size);
}

void DIOSTREAMUDPDATAGRAM::Clean() {
  istosend = false;
  port = 0;
  data = nullptr;
}

DIOSTREAMUDP::DIOSTREAMUDP() {
  Clean();
  status.store(DIOSTREAMSTATUS_DISCONNECTED);
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) datagramsmutex = factory->CreateMutex();
}

DIOSTREAMUDP::~DIOSTREAMUDP() {
  DeleteAllDatagrams();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && datagramsmutex) factory->DeleteMutex(datagramsmutex);
  Clean();
}

DIOSTREAMCONFIG* DIOSTREAMUDP::GetConfig() { return config; }

bool DIOSTREAMUDP::SetConfig(DIOSTREAMCONFIG* newconfig) {
  DIOSTREAMUDPCONFIG* udpconfig = dynamic_cast<DIOSTREAMUDPCONFIG*>(newconfig);
  if (!udpconfig) return false;
  config = udpconfig;
  return true;
}

bool DIOSTREAMUDP::LockDatagrams() { return datagramsmutex && datagramsmutex->Lock(); }

void DIOSTREAMUDP::UnLockDatagrams() {
  if (datagramsmutex) datagramsmutex->UnLock();
}

bool DIOSTREAMUDP::AddDatagram(bool istosend, const XCHAR* address, XWORD port, const XBYTE* data, XDWORD size) {
  if (!address || !data) return false;
  DIOSTREAMUDPDATAGRAM* datagram = new (std::nothrow) DIOSTREAMUDPDATAGRAM();
  if (!datagram) return false;
  datagram->SetIsToSend(istosend);
  datagram->GetAddress()->Set(address);
  datagram->SetPort(port);
  if (!datagram->SetData(data, size)) {
    delete datagram;
    return false;
  }

  bool locked = LockDatagrams();
  bool added = datagrams.Add(datagram);
  if (locked) UnLockDatagrams();
  if (!added) delete datagram;
  return added;
}

DIOSTREAMUDPDATAGRAM* DIOSTREAMUDP::GetDatagram(int index) {
  // Under the lock as well: the worker's Add may move the array meanwhile.
  if (index < 0) return nullptr;
  bool locked = LockDatagrams();
  DIOSTREAMUDPDATAGRAM* datagram = datagrams.Get(static_cast<XDWORD>(index));
  if (locked) UnLockDatagrams();
  return datagram;
}

int DIOSTREAMUDP::GetFirstDatagram(bool istosend) {
  int found = -1;
  bool locked = LockDatagrams();
  for (XDWORD c = 0; c < datagrams.GetSize(); c++) {
    DIOSTREAMUDPDATAGRAM* datagram = datagrams.GetUnchecked(c);
    if (datagram && datagram->IsToSend() == istosend) {
      found = static_cast<int>(c);
      break;
    }
  }
  if (locked) UnLockDatagrams();
  return found;
}

bool DIOSTREAMUDP::DeleteDatagram(int index) {
  if (index < 0) return false;
  bool locked = LockDatagrams();
  DIOSTREAMUDPDATAGRAM* datagram = datagrams.Get(static_cast<XDWORD>(index));
  bool deleted = datagram && datagrams.DeleteIndex(static_cast<XDWORD>(index));
  if (locked) UnLockDatagrams();
  if (deleted) delete datagram;
  return deleted;
}

bool DIOSTREAMUDP::DeleteAllDatagrams() {
  bool locked = LockDatagrams();
  bool deleted = datagrams.DeleteContents();
  if (locked) UnLockDatagrams();
  return deleted;
}

XDWORD DIOSTREAMUDP::GetNDatagrams() {
  bool locked = LockDatagrams();
  XDWORD count = datagrams.GetSize();
  if (locked) UnLockDatagrams();
  return count;
}

bool DIOSTREAMUDP::ResetXBuffers() {
  if (!DIOSTREAM::ResetXBuffers()) return false;
  return DeleteAllDatagrams();
}

void DIOSTREAMUDP::Clean() {
  config = nullptr;
  datagramsmutex = nullptr;
  noversizeddatagrams.store(0);
}
