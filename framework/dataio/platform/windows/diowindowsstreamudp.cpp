// DIOWINDOWSSTREAMUDP: state table, socket set-up, readiness test, exchange, open, disconnect and close.
#include "diowindowsstreamudp.h"

#include <cstring>

#include "diostreamcycle.h"
#include "diostreamudpconfig.h"
#include "diowindowsstreamsocket.h"
#include "xbuffer.h"
#include "xthread.h"

namespace {

const int HIGHESTSTATE = DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING;
const char BROADCASTADDRESS[] = "255.255.255.255";

/// One cycle never waits longer for the socket.
const long CYCLEMICROSECONDS = 100;

/// The low bytes of an address text; false when it does not fit (no IPv4 text is that long).
bool ToASCII(const XSTRING& text, char* out, XDWORD size) {
  XDWORD length = text.GetSize();
  if (length >= size) return false;
  const XCHAR* characters = text.Get();
  for (XDWORD c = 0; c < length; c++) out[c] = static_cast<char>(characters[c] & 0xFF);
  out[length] = 0;
  return true;
}

}  // namespace

DIOWINDOWSSTREAMUDP::DIOWINDOWSSTREAMUDP() : XFSMACHINE(DIOWINDOWSSTREAMUDPSTATE_IDLE) {
  Clean();

  DIOWINDOWSSTREAMSOCKET::AddStates(this);
  thread = DIOWINDOWSSTREAMSOCKET::CreateWorker(DIOWINDOWSSTREAMUDP_THREADGROUP,
                                                u"DIOWINDOWSSTREAMUDP::DIOWINDOWSSTREAMUDP", ThreadConnection, this);
}

DIOWINDOWSSTREAMUDP::~DIOWINDOWSSTREAMUDP() {
  DIOWINDOWSSTREAMSOCKET::DeleteWorker(DIOWINDOWSSTREAMUDP_THREADGROUP, thread);
  // The worker is gone; a socket its user did not close would hold the port for good.
  CloseSocket();
  wake.Close();
  Clean();
}

bool DIOWINDOWSSTREAMUDP::Open() {
  if (!thread || !inbuffer || !outbuffer) return false;
  // A port outside 16 bits would otherwise be cut to another one (70000 to 4464).
  if (config && !config->IsRemotePortInRange()) return false;
  // A server on port 0 would listen on a port the system picks and nobody sends to.
  if (config && config->IsServer() && !config->GetRemotePort()) return false;

  SetEvent(DIOWINDOWSSTREAMUDPSTATE_CONNECTING);
  status.store(DIOSTREAMSTATUS_CONNECTING);
  ResetXBuffers();
  ResetConnectionStatistics();
  noversizeddatagrams.store(0);
  ndroppeddatagrams.store(0);
  nunkeptdatagrams.store(0);
  datagrams.ResetDropped();
  if (config) {
    thread->SetWaitYield(config->GetThreadWaitYield());
    thread->SetPriority(config->GetThreadPriority());
  }
  return thread->Ini(true);
}

bool DIOWINDOWSSTREAMUDP::Disconnect() {
  XBYTE now = GetConnectStatus();
  if (now == DIOSTREAMSTATUS_CONNECTED || now == DIOSTREAMSTATUS_CONNECTING) {
    // The request is set again by the wait below; this one is there before the wake-up.
    SetEvent(DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING);
    WakeWorker();
  }
  return DIOSTREAMCYCLE::Disconnect(this, this, thread, DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING);
}

XDWORD DIOWINDOWSSTREAMUDP::Write(const XBYTE* buffer, XDWORD size) {
  XDWORD written = DIOSTREAM::Write(buffer, size);
  if (written) WakeWorker();
  return written;
}

bool DIOWINDOWSSTREAMUDP::Close() {
  if (!thread) return false;
  // The worker may outlive End with a cycle that still uses the socket: it goes first.
  DIOWINDOWSSTREAMSOCKET::EndWorker(this, thread, handlesocket);
  CloseSocket();
  return true;
}

int DIOWINDOWSSTREAMUDP::IsReadyConnect(SOCKET socket) {
  return DIOWINDOWSSTREAMSOCKET::IsReadyDatagram(socket, config && config->IsServer());
}

void DIOWINDOWSSTREAMUDP::ThreadConnection(void* param) {
  DIOWINDOWSSTREAMUDP* stream = static_cast<DIOWINDOWSSTREAMUDP*>(param);
  if (!stream) return;
  switch (DIOSTREAMCYCLE::Step(stream, stream, HIGHESTSTATE, DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING)) {
    case DIOSTREAMCYCLESTEP_ENTRY: stream->EntryAction(stream->GetCurrentState()); break;
    case DIOSTREAMCYCLESTEP_STEADY: stream->SteadyAction(stream->GetCurrentState()); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMUDP::EntryAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMUDPSTATE_CONNECTING: SetUpSocket(); break;
    case DIOWINDOWSSTREAMUDPSTATE_CONNECTED:
      DIOSTREAMCYCLE::EnterConnected(this, this, DIOWINDOWSSTREAMUDPSTATE_EXCHANGING);
      break;
    case DIOWINDOWSSTREAMUDPSTATE_DISCONNECTING: DIOSTREAMCYCLE::EnterDisconnecting(this, thread); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMUDP::SteadyAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMUDPSTATE_CONNECTING: TestReadiness(); break;
    case DIOWINDOWSSTREAMUDPSTATE_EXCHANGING: Exchange(); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMUDP::SetUpSocket() {
  // A socket of an earlier Open that was not closed belongs to this worker: it goes first.
  CloseSocket();
  remoteaddress.Empty();
  streaming = false;
  if (!config) {
    Fail();
    return;
  }

  handlesocket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (handlesocket == INVALID_SOCKET) {
    Fail();
    return;
  }

  if (config->IsServer()) {
    SOCKADDR_IN local;
    std::memset(&local, 0, sizeof(local));
    local.sin_family = AF_INET;
    local.sin_port = htons(static_cast<USHORT>(config->GetRemotePort()));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (!config->GetLocalIP()->IsEmpty()) {
      XSTRING text;
      char ascii[32];
      config->GetLocalIP()->GetXString(text);
      if (ToASCII(text, ascii, sizeof(ascii))) local.sin_addr.s_addr = inet_addr(ascii);
    }
    if (::bind(handlesocket, reinterpret_cast<SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR) {
      Fail();
      return;
    }
  } else if (config->IsBroadcastModeActive()) {
    BOOL on = TRUE;
    ::setsockopt(handlesocket, SOL_SOCKET, SO_BROADCAST, reinterpret_cast<const char*>(&on), sizeof(on));
  } else if (!config->GetRemoteURL()->IsEmpty()) {
    // A dotted address stands for itself; a name goes to the resolver (its host table
    // answers "localhost"). A remote that does not resolve leaves the address empty, and the
    // first send then fails.
    config->GetRemoteURL()->ResolveURL(remoteaddress);
  }

  if (config->GetSizeBufferSO()) {
    int size = static_cast<int>(config->GetSizeBufferSO());
    ::setsockopt(handlesocket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*>(&size), sizeof(size));
  }

  ULONG nonblocking = 1;
  if (::ioctlsocket(handlesocket, FIONBIO, &nonblocking) == SOCKET_ERROR) {
    Fail();
    return;
  }
  // Without it the worker keeps to short waits, as nothing could wake it.
  wake.SetUp();
}

void DIOWINDOWSSTREAMUDP::TestReadiness() {
  switch (IsReadyConnect(handlesocket)) {
    case 1:
      SetEvent(DIOWINDOWSSTREAMUDPSTATE_CONNECTED);
      status.store(DIOSTREAMSTATUS_CONNECTED);
      break;
    case 0: status.store(DIOSTREAMSTATUS_CONNECTING); break;
    default: Fail(); break;
  }
}

bool DIOWINDOWSSTREAMUDP::HasSomethingToSend() {
  if (config && config->IsUsedDatagrams()) return GetFirstDatagram(true) != -1;
  return outbuffer && !outbuffer->IsEmpty();
}

void DIOWINDOWSSTREAMUDP::Exchange() {
  if (handlesocket == INVALID_SOCKET || !config) {
    Fail();
    return;
  }

  // While datagrams keep coming (the last cycle stopped at its bound), the next cycle reads
  // at once instead of asking select first; sending then needs no select either, as a send
  // that finds no room reports it and is tried again. Otherwise the cycle waits in select.
  bool readable = false;
  bool writable = false;
  if (streaming && !IsBlockRead()) {
    readable = true;
    writable = !IsBlockWrite() && HasSomethingToSend();
  } else if (!WaitForSocket(readable, writable)) {
    Fail();
    return;
  }

  streaming = false;
  if (readable) {
    RECEIVED received = ReceiveRound();
    if (received == RECEIVED_FAILURE) {
      Fail();
      return;
    }
    streaming = received == RECEIVED_DATAGRAM;
  }
  if (writable && !Send()) Fail();
}

bool DIOWINDOWSSTREAMUDP::WaitForSocket(bool& readable, bool& writable) {
  FD_SET reads, writes;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  if (!IsBlockRead()) FD_SET(handlesocket, &reads);

  long wait = CYCLEMICROSECONDS;
  bool sending = !IsBlockWrite() && HasSomethingToSend();
  const SOCKET wakesocket = wake.Socket();
  if (!sending && wakesocket != INVALID_SOCKET) {
    // From here on a Write, a datagram to send or Disconnect wakes the select; one that
    // came before is seen by the second look below.
    wake.BeginWait();
    sending = !IsBlockWrite() && HasSomethingToSend();
    if (!sending && !GetEvent()) wait = DIOWINDOWSSTREAMUDP_IDLEWAIT;
    FD_SET(wakesocket, &reads);
  }
  if (sending) FD_SET(handlesocket, &writes);
  // With nothing to watch, select would refuse its empty sets.
  if (!reads.fd_count && !writes.fd_count) return true;

  timeval timeout = DIOWINDOWSSTREAMSOCKET::TimeOut(wait);
  int result = ::select(0, &reads, &writes, nullptr, &timeout);
  if (!wake.EndWait(result == SOCKET_ERROR ? nullptr : &reads) || result == SOCKET_ERROR) return false;
  readable = FD_ISSET(handlesocket, &reads);
  writable = FD_ISSET(handlesocket, &writes);
  return true;
}

void DIOWINDOWSSTREAMUDP::ReadDroppedDatagrams() {
#ifdef SO_RXQ_OVFL
  // The stand-in's socket option: the host's count for this socket, which Open made new.
  int count = 0;
  int size = sizeof(count);
  if (::getsockopt(handlesocket, SOL_SOCKET, SO_RXQ_OVFL, reinterpret_cast<char*>(&count), &size) == 0 && count >= 0) {
    ndroppeddatagrams.store(static_cast<XDWORD>(count));
  }
#else
  // Windows Sockets tells no count of datagrams dropped for want of room: it stays 0.
#endif
}

bool DIOWINDOWSSTREAMUDP::Send() { return config->IsUsedDatagrams() ? SendDatagram() : SendBytes(); }

DIOWINDOWSSTREAMUDP::RECEIVED DIOWINDOWSSTREAMUDP::ReceiveRound() {
  const bool bytestream = !config->IsUsedDatagrams();
  RECEIVED result = RECEIVED_NOTHING;
  XDWORD used = 0;
  XDWORD batch = 0;  // the datagrams in `used`
  int count = 0;
  const XDWORD longest = LongestDatagram();
  for (; count < DIOWINDOWSSTREAMUDP_MAXDATAGRAMSPERCYCLE; count++) {
    // Every receive has room for the longest datagram taken, so that a longer one is still
    // told by its size and not cut.
    if (used + longest > sizeof(receivebuffer)) {
      KeepReceived(used, batch);
      used = 0;
      batch = 0;
    }
    XDWORD size = 0;
    RECEIVED received = Receive(receivebuffer + used, size);
    if (received != RECEIVED_DATAGRAM) {
      if (received == RECEIVED_FAILURE) result = RECEIVED_FAILURE;
      break;
    }
    if (bytestream) {
      used += size;
      batch++;
    }
  }
  if (count == DIOWINDOWSSTREAMUDP_MAXDATAGRAMSPERCYCLE) result = RECEIVED_DATAGRAM;
  // What came before a failure is kept, in its order.
  if (used) KeepReceived(used, batch);
  if (count) ReadDroppedDatagrams();
  return result;
}

void DIOWINDOWSSTREAMUDP::KeepReceived(XDWORD size, XDWORD datagrams) {
  // Datagrams the input buffer cannot take are lost as those the system drops, and counted
  // with them, so the reader's loss line tells of them.
  if (!inbuffer->Add(receivebuffer, size)) nunkeptdatagrams.fetch_add(datagrams);
}

DIOWINDOWSSTREAMUDP::RECEIVED DIOWINDOWSSTREAMUDP::Receive(XBYTE* into, XDWORD& size) {
  SOCKADDR_IN from;
  std::memset(&from, 0, sizeof(from));
  int fromsize = sizeof(from);
  size = 0;
  int received = ::recvfrom(handlesocket, reinterpret_cast<char*>(into), static_cast<int>(LongestDatagram()), 0,
                            reinterpret_cast<SOCKADDR*>(&from), &fromsize);
  if (received == SOCKET_ERROR) {
    switch (WSAGetLastError()) {
      // Longer than the receive buffer: a cut piece would pass for the start of the next
      // packets, so the whole datagram goes.
      case WSAEMSGSIZE: noversizeddatagrams++; return RECEIVED_DATAGRAM;
      // Nothing there (the host may also call a socket readable whose datagram then fails
      // its checksum).
      case WSAEWOULDBLOCK: return RECEIVED_NOTHING;
      // Windows hands an ICMP port-unreachable (or time exceeded) that an earlier send drew
      // to the next receive; the socket is fine and the datagrams behind it still come.
      case WSAECONNRESET:
      case WSAENETRESET: return RECEIVED_NOTHING;
      default: return RECEIVED_FAILURE;
    }
  }
  // An empty datagram carries nothing; any host could send one, so it must not end the stream.
  if (received == 0) return RECEIVED_DATAGRAM;

  if (config->IsUsedDatagrams()) {
    XSTRING address;
    DIOWINDOWSSTREAMSOCKET::AddressToText(from.sin_addr, address);
    AddDatagram(false, address.Get(), ntohs(from.sin_port), into, static_cast<XDWORD>(received));
  } else {
    size = static_cast<XDWORD>(received);
  }
  return RECEIVED_DATAGRAM;
}

XDWORD DIOWINDOWSSTREAMUDP::LongestDatagram() const {
  XDWORD longest = config ? config->GetMaxDatagramSize() : DIOSTREAMUDP_MAXDATAGRAMSIZE;
  if (longest > sizeof(receivebuffer)) longest = sizeof(receivebuffer);
  return longest;
}

bool DIOWINDOWSSTREAMUDP::Target(const XSTRING& address, int port, SOCKADDR_IN& to) {
  std::memset(&to, 0, sizeof(to));
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<USHORT>(port));
  if (config->IsBroadcastModeActive()) {
    to.sin_addr.s_addr = htonl(INADDR_BROADCAST);
    return true;
  }
  char ascii[32];
  if (!ToASCII(address, ascii, sizeof(ascii))) return false;
  to.sin_addr.s_addr = inet_addr(ascii);
  // inet_addr's answer for a text that is no address is the broadcast address itself.
  return to.sin_addr.s_addr != INADDR_NONE || std::strcmp(ascii, BROADCASTADDRESS) == 0;
}

bool DIOWINDOWSSTREAMUDP::SendDatagram() {
  // The whole step under the queue's lock: between finding the datagram and deleting it no
  // other thread may move it to another index.
  bool locked = LockDatagrams();
  bool ok = true;
  int index = GetFirstDatagram(true);
  DIOSTREAMUDPDATAGRAM* datagram = GetDatagram(index);
  if (datagram) {
    const XSTRING& address = datagram->GetAddress()->IsEmpty() ? remoteaddress : *datagram->GetAddress();
    int port = datagram->GetPort() ? datagram->GetPort() : config->GetRemotePort();
    SOCKADDR_IN to;
    XBUFFER* data = datagram->GetData();
    if (!data || !Target(address, port, to)) {
      ok = false;
    } else {
      data->SetLocked(true);
      XDWORD size = data->GetSize();
      int sent = ::sendto(handlesocket, reinterpret_cast<const char*>(size ? data->Get() : sendbuffer),
                          static_cast<int>(size), 0, reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
      data->SetLocked(false);
      if (sent == SOCKET_ERROR) {
        ok = WSAGetLastError() == WSAEWOULDBLOCK;  // no room now: again next cycle
      } else {
        // Also an empty datagram, which sends as 0 bytes: kept, it would block the queue.
        DeleteDatagram(index);
      }
    }
  }
  if (locked) UnLockDatagrams();
  return ok;
}

bool DIOWINDOWSSTREAMUDP::SendBytes() {
  // Size, send and removal under one hold of the buffer's lock: a caller's flush time-out
  // may empty the buffer at any moment, and what was sent must be what is removed.
  outbuffer->SetLocked(true);
  bool ok = true;
  XDWORD size = outbuffer->GetSize();
  if (size > sizeof(sendbuffer)) size = sizeof(sendbuffer);
  if (size && outbuffer->Get(sendbuffer, size, 0)) {
    SOCKADDR_IN to;
    if (!Target(remoteaddress, config->GetRemotePort(), to)) {
      ok = false;
    } else {
      int sent = ::sendto(handlesocket, reinterpret_cast<const char*>(sendbuffer), static_cast<int>(size), 0,
                          reinterpret_cast<SOCKADDR*>(&to), sizeof(to));
      if (sent == SOCKET_ERROR) {
        ok = WSAGetLastError() == WSAEWOULDBLOCK;
      } else {
        outbuffer->Extract(nullptr, 0, size);
      }
    }
  }
  outbuffer->SetLocked(false);
  return ok;
}

void DIOWINDOWSSTREAMUDP::CloseSocket() { DIOWINDOWSSTREAMSOCKET::CloseDatagramSocket(handlesocket); }

void DIOWINDOWSSTREAMUDP::Clean() {
  thread = nullptr;
  handlesocket = INVALID_SOCKET;
  streaming = false;
  status.store(DIOSTREAMSTATUS_DISCONNECTED);
}
