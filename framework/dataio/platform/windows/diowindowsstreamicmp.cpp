// DIOWINDOWSSTREAMICMP: state table, socket set-up, readiness test, exchange, open, disconnect and close.
#include "diowindowsstreamicmp.h"

#include <cstring>

#include "diostreamcycle.h"
#include "diostreamicmpconfig.h"
#include "diourl.h"
#include "diowindowsstreamsocket.h"
#include "xbuffer.h"
#include "xfactory.h"
#include "xthread.h"
#include "xtimer.h"

namespace {

const int HIGHESTSTATE = DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING;

/// One cycle never waits longer for the socket.
const long CYCLEMICROSECONDS = 100;

/// Bounds the packets dropped before one readiness test: a flood cannot hold the worker.
const int MAXDROPPEDPACKETS = 64;

/// The address of a dotted text in network order; false for a text that is no address.
bool ToAddress(const XSTRING& text, ULONG& address) {
  if (text.IsEmpty()) return false;
  char* ascii = nullptr;
  if (!text.CreateOEM(ascii)) return false;
  address = inet_addr(ascii);
  // inet_addr's answer for a text that is no address is the broadcast address itself.
  bool ok = address != INADDR_NONE || std::strcmp(ascii, "255.255.255.255") == 0;
  delete[] ascii;
  return ok;
}

}  // namespace

DIOWINDOWSSTREAMICMP::DIOWINDOWSSTREAMICMP() : XFSMACHINE(DIOWINDOWSSTREAMICMPSTATE_IDLE) {
  Clean();

  DIOWINDOWSSTREAMSOCKET::AddStates(this);
  thread = DIOWINDOWSSTREAMSOCKET::CreateWorker(DIOWINDOWSSTREAMICMP_THREADGROUP,
                                                u"DIOWINDOWSSTREAMICMP::DIOWINDOWSSTREAMICMP", ThreadConnection, this);
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory) clock = factory->CreateTimer();
}

DIOWINDOWSSTREAMICMP::~DIOWINDOWSSTREAMICMP() {
  DIOWINDOWSSTREAMSOCKET::DeleteWorker(DIOWINDOWSSTREAMICMP_THREADGROUP, thread);
  // The worker is gone; a raw socket its user did not close would go on collecting every
  // ICMP packet of the host.
  CloseSocket();
  wake.Close();
  XFACTORY* factory = XFACTORY::GetInstance();
  if (factory && clock) factory->DeleteTimer(clock);
  Clean();
}

bool DIOWINDOWSSTREAMICMP::Open() {
  if (!thread || !inbuffer || !outbuffer || !config) return false;

  SetEvent(DIOWINDOWSSTREAMICMPSTATE_CONNECTING);
  status.store(DIOSTREAMSTATUS_CONNECTING);
  ResetXBuffers();
  ResetConnectionStatistics();
  ResetDroppedDatagrams();
  // The select of an idle cycle paces the worker, and a pause would delay every packet.
  thread->SetWaitYield(0);
  return thread->Ini(true);
}

bool DIOWINDOWSSTREAMICMP::Disconnect() {
  XBYTE now = GetConnectStatus();
  if (now == DIOSTREAMSTATUS_CONNECTED || now == DIOSTREAMSTATUS_CONNECTING) {
    // The request is set again by the wait below; this one is there before the wake-up.
    SetEvent(DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING);
    wake.Wake();
  }
  return DIOSTREAMCYCLE::Disconnect(this, this, thread, DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING);
}

bool DIOWINDOWSSTREAMICMP::Close() {
  if (!thread) return false;
  // The worker may outlive End with a cycle that still uses the socket: it goes first.
  DIOWINDOWSSTREAMSOCKET::EndWorker(this, thread, handlesocket);
  CloseSocket();
  return true;
}

int DIOWINDOWSSTREAMICMP::IsReadyConnect(SOCKET socket) {
  return DIOWINDOWSSTREAMSOCKET::IsReadyDatagram(socket, config && config->IsServer());
}

void DIOWINDOWSSTREAMICMP::ThreadConnection(void* param) {
  DIOWINDOWSSTREAMICMP* stream = static_cast<DIOWINDOWSSTREAMICMP*>(param);
  if (!stream) return;
  switch (DIOSTREAMCYCLE::Step(stream, stream, HIGHESTSTATE, DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING)) {
    case DIOSTREAMCYCLESTEP_ENTRY: stream->EntryAction(stream->GetCurrentState()); break;
    case DIOSTREAMCYCLESTEP_STEADY: stream->SteadyAction(stream->GetCurrentState()); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMICMP::EntryAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMICMPSTATE_CONNECTING: SetUpSocket(); break;
    case DIOWINDOWSSTREAMICMPSTATE_CONNECTED:
      DIOSTREAMCYCLE::EnterConnected(this, this, DIOWINDOWSSTREAMICMPSTATE_EXCHANGING);
      break;
    case DIOWINDOWSSTREAMICMPSTATE_DISCONNECTING: DIOSTREAMCYCLE::EnterDisconnecting(this, thread); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMICMP::SteadyAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMICMPSTATE_CONNECTING: TestReadiness(); break;
    case DIOWINDOWSSTREAMICMPSTATE_EXCHANGING: Exchange(); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMICMP::SetUpSocket() {
  // A socket of an earlier Open that was not closed belongs to this worker: it goes first.
  CloseSocket();
  remoteaddress.Empty();
  if (!config) {
    Fail();
    return;
  }

  handlesocket = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (handlesocket == INVALID_SOCKET) {
    Fail();
    return;
  }

  if (config->IsServer() || !config->GetLocalIP()->IsEmpty()) {
    SOCKADDR_IN local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = 0;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!config->GetLocalIP()->IsEmpty()) {
      XSTRING text;
      ULONG address = 0;
      if (!config->GetLocalIP()->GetXString(text) || !ToAddress(text, address)) {
        Fail();
        return;
      }
      local.sin_addr.s_addr = address;
    }
    if (::bind(handlesocket, reinterpret_cast<SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR) {
      Fail();
      return;
    }
  }

  // A failed resolution leaves the text empty: a packet for the remote then has nowhere to go.
  if (!config->IsServer() && config->GetRemoteURL() && !config->GetRemoteURL()->IsEmpty()) {
    config->GetRemoteURL()->ResolveURL(remoteaddress);
  }

  ULONG nonblocking = 1;
  if (::ioctlsocket(handlesocket, FIONBIO, &nonblocking) == SOCKET_ERROR) {
    Fail();
    return;
  }
  // Without it the worker keeps to short waits, as nothing could wake it.
  wake.SetUp();
}

void DIOWINDOWSSTREAMICMP::TestReadiness() {
  if (config && !config->IsServer()) DropWaitingPackets();
  switch (IsReadyConnect(handlesocket)) {
    case 1:
      SetEvent(DIOWINDOWSSTREAMICMPSTATE_CONNECTED);
      status.store(DIOSTREAMSTATUS_CONNECTED);
      break;
    case 0: status.store(DIOSTREAMSTATUS_CONNECTING); break;
    default: Fail(); break;
  }
}

void DIOWINDOWSSTREAMICMP::DropWaitingPackets() {
  // A client is ready when its socket is writable and not readable. A raw socket is offered
  // every ICMP packet of the host for its address, so another program's pings would keep a
  // bound client readable, and never ready, for as long as the packets stayed; a client has
  // sent nothing yet, so none of them is an answer to it.
  if (handlesocket == INVALID_SOCKET) return;
  for (int c = 0; c < MAXDROPPEDPACKETS; c++) {
    SOCKADDR_IN from;
    int fromsize = sizeof(from);
    int received = ::recvfrom(handlesocket, reinterpret_cast<char*>(receivebuffer), sizeof(receivebuffer), 0,
                              reinterpret_cast<SOCKADDR*>(&from), &fromsize);
    // A packet longer than the buffer is dropped all the same; anything else (nothing
    // waiting, a socket not bound yet, a fault) is for the readiness test to judge.
    if (received == SOCKET_ERROR && WSAGetLastError() != WSAEMSGSIZE) break;
  }
}

void DIOWINDOWSSTREAMICMP::Exchange() {
  if (handlesocket == INVALID_SOCKET) {
    Fail();
    return;
  }

  FD_SET reads, writes;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  if (!IsBlockRead()) FD_SET(handlesocket, &reads);
  long wait = CYCLEMICROSECONDS;
  bool sending = !IsBlockWrite() && GetFirstDatagram(true) != -1;
  const SOCKET wakesocket = wake.Socket();
  if (!sending && wakesocket != INVALID_SOCKET) {
    // From here on Write, WriteDatagram or Disconnect wakes the select; one that came before
    // is seen by the second look below.
    wake.BeginWait();
    sending = !IsBlockWrite() && GetFirstDatagram(true) != -1;
    if (!sending && !GetEvent()) wait = DIOWINDOWSSTREAMICMP_IDLEWAIT;
    FD_SET(wakesocket, &reads);
  }
  if (sending) FD_SET(handlesocket, &writes);
  // With nothing to watch, select would refuse its empty sets.
  if (!reads.fd_count && !writes.fd_count) return;

  timeval timeout = DIOWINDOWSSTREAMSOCKET::TimeOut(wait);
  int result = ::select(0, &reads, &writes, nullptr, &timeout);
  if (!wake.EndWait(result == SOCKET_ERROR ? nullptr : &reads) || result == SOCKET_ERROR) {
    Fail();
    return;
  }

  if (FD_ISSET(handlesocket, &reads) && !ReceiveRound()) {
    Fail();
    return;
  }
  if (FD_ISSET(handlesocket, &writes)) {
    if (!SendDatagram()) {
      Fail();
      return;
    }
    // What the send brought back at once (an answer of this host) gets its stamp now.
    if (!IsBlockRead() && !ReceiveRound()) Fail();
  }
}

bool DIOWINDOWSSTREAMICMP::ReceiveRound() {
  for (int c = 0; c < DIOWINDOWSSTREAMICMP_MAXPACKETSPERCYCLE; c++) {
    bool received = false;
    if (!Receive(received)) return false;
    if (!received) break;
  }
  return true;
}

bool DIOWINDOWSSTREAMICMP::Receive(bool& taken) {
  SOCKADDR_IN from;
  std::memset(&from, 0, sizeof(from));
  int fromsize = sizeof(from);
  taken = false;
  int received = ::recvfrom(handlesocket, reinterpret_cast<char*>(receivebuffer), sizeof(receivebuffer), 0,
                            reinterpret_cast<SOCKADDR*>(&from), &fromsize);
  if (received == SOCKET_ERROR) {
    switch (WSAGetLastError()) {
      // Longer than the buffer: any host may send such a packet, and a cut one would pass
      // for a whole one, so it goes without ending the stream.
      case WSAEMSGSIZE: taken = true; return true;
      // Readable, and then nothing to take (the host dropped the packet meanwhile).
      case WSAEWOULDBLOCK: return true;
      default: return false;
    }
  }
  if (received == 0) return false;
  taken = true;

  // Beyond the bounds the packet is kept nowhere (and counted): a flood of the host's ICMP
  // traffic must not grow the stream, and the packets already kept are the older ones.
  if (!HasRoomForReceived(static_cast<XDWORD>(received))) return true;
  const XQWORD now = clock ? clock->GetMicroSecondsTickCounter() : 0;
  XSTRING sender;
  DIOWINDOWSSTREAMSOCKET::AddressToText(from.sin_addr, sender);
  AddDatagram(false, sender, receivebuffer, static_cast<XDWORD>(received), now);
  // A packet the input buffer cannot take ends the stream as a failed receive does.
  return inbuffer->Add(receivebuffer, static_cast<XDWORD>(received));
}

bool DIOWINDOWSSTREAMICMP::SendDatagram() {
  // The whole step under the list's lock: between finding the packet and deleting it no
  // other thread may move or delete it.
  bool locked = LockDatagrams();
  bool ok = true;
  int index = GetFirstDatagram(true);
  DIOSTREAMICMPDATAGRAM* datagram = GetDatagram(index);
  XBUFFER* data = datagram ? datagram->GetData() : nullptr;
  if (datagram && !data) {
    DeleteDatagram(index);  // nothing to send: it would block the list
  } else if (datagram) {
    const XSTRING& address = datagram->GetAddress()->IsEmpty() ? remoteaddress : *datagram->GetAddress();
    SOCKADDR_IN to;
    std::memset(&to, 0, sizeof(to));
    to.sin_family = AF_INET;
    to.sin_port = 0;
    ULONG destination = 0;
    XDWORD size = data->GetSize();
    if (!size) {
      DeleteDatagram(index);
    } else if (!ToAddress(address, destination)) {
      ok = false;
    } else {
      to.sin_addr.s_addr = destination;
      data->SetLocked(true);
      int sent = ::sendto(handlesocket, reinterpret_cast<const char*>(data->Get()), static_cast<int>(size), 0,
                          reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
      data->SetLocked(false);
      if (sent == SOCKET_ERROR) {
        ok = WSAGetLastError() == WSAEWOULDBLOCK;  // no room now: again next cycle
      } else if (sent > 0) {
        outbuffer->Extract(nullptr, 0, size);
        DeleteDatagram(index);
      }
    }
  }
  if (locked) UnLockDatagrams();
  return ok;
}

void DIOWINDOWSSTREAMICMP::CloseSocket() { DIOWINDOWSSTREAMSOCKET::CloseDatagramSocket(handlesocket); }

void DIOWINDOWSSTREAMICMP::Clean() {
  thread = nullptr;
  clock = nullptr;
  handlesocket = INVALID_SOCKET;
  status.store(DIOSTREAMSTATUS_DISCONNECTED);
}
