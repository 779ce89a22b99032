// DIOSTREAMUDP: the configuration slot and the datagram queue; DIOSTREAMUDPDATAGRAM's payload.
#include "diostreamudp.h"

#include <new>

#include "diostreamudpconfig.h"
#include "xbuffer.h"

DIOSTREAMUDPDATAGRAM::DIOSTREAMUDPDATAGRAM() {
  // Clean runs first so data is null; the buffer is allocated with nothrow, so data stays null
  // when memory runs out and SetData then returns false.
  Clean();
  data = new (std::nothrow) XBUFFER(true);
}

DIOSTREAMUDPDATAGRAM::~DIOSTREAMUDPDATAGRAM() {
  delete data;
  Clean();
}

bool DIOSTREAMUDPDATAGRAM::SetData(const XBYTE* bytes, XDWORD size) {
  if (!data) return false;
  // The old payload is emptied first, so a size of 0 leaves an empty payload and returns true
  // whatever bytes points to.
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
}

DIOSTREAMUDP::~DIOSTREAMUDP() {
  DeleteAllDatagrams();
  Clean();
}

DIOSTREAMCONFIG* DIOSTREAMUDP::GetConfig() { return config; }

bool DIOSTREAMUDP::SetConfig(DIOSTREAMCONFIG* newconfig) {
  // A null configuration, or one of another kind, fails the cast, so the stored configuration
  // stays.
  DIOSTREAMUDPCONFIG* udpconfig = dynamic_cast<DIOSTREAMUDPCONFIG*>(newconfig);
  if (!udpconfig) return false;
  config = udpconfig;
  return true;
}

bool DIOSTREAMUDP::LockDatagrams() { return datagrams.Lock(); }

void DIOSTREAMUDP::UnLockDatagrams() { datagrams.UnLock(); }

bool DIOSTREAMUDP::AddDatagram(bool istosend, const XCHAR* address, XWORD port, const XBYTE* data, XDWORD size) {
  if (!address || !data) return false;
  DIOSTREAMUDPDATAGRAM* datagram = new (std::nothrow) DIOSTREAMUDPDATAGRAM();
  if (!datagram) return false;
  datagram->SetIsToSend(istosend);
  datagram->GetAddress()->Set(address);
  datagram->SetPort(port);
  // The datagram never reached the queue, so it is deleted here.
  if (!datagram->SetData(data, size)) {
    delete datagram;
    return false;
  }

  if (!datagrams.Add(datagram)) return false;
  // The worker is woken only after the datagram is queued, so it finds it there; received
  // datagrams wake nothing.
  if (istosend) WakeWorker();
  return true;
}

DIOSTREAMUDPDATAGRAM* DIOSTREAMUDP::GetDatagram(int index) { return datagrams.Get(index); }

int DIOSTREAMUDP::GetFirstDatagram(bool istosend) { return datagrams.GetFirst(istosend); }

bool DIOSTREAMUDP::DeleteDatagram(int index) { return datagrams.Delete(index); }

bool DIOSTREAMUDP::DeleteAllDatagrams() { return datagrams.DeleteAll(false); }

XDWORD DIOSTREAMUDP::GetNDatagrams() { return datagrams.GetSize(); }

bool DIOSTREAMUDP::ResetXBuffers() {
  // The base buffers are emptied first; when that fails, the datagrams stay queued.
  if (!DIOSTREAM::ResetXBuffers()) return false;
  return DeleteAllDatagrams();
}

void DIOSTREAMUDP::Clean() {
  // The configuration is only forgotten here, not deleted; all three counters restart at 0.
  config = nullptr;
  noversizeddatagrams.store(0);
  ndroppeddatagrams.store(0);
  nunkeptdatagrams.store(0);
}
