// DIOWINDOWSSTREAMTCPIP: state table, connect and accept, readiness test, exchange, open, disconnect and close.
#include "diowindowsstreamtcpip.h"

#include <cstring>
#include <memory>
#include <new>

#include "diostreamcycle.h"
#include "diostreamtcpipconfig.h"
#include "diostreamxevent.h"
#include "diowindowsstreamsocket.h"
#include "xbuffer.h"
#include "xmutex.h"
#include "xthread.h"

namespace {

const int HIGHESTSTATE = DIOWINDOWSSTREAMTCPIPSTATE_DISCONNECTING;
/// One cycle never waits longer for its socket, except a server waiting for a client.
const long CYCLEMICROSECONDS = 100;
const long ACCEPTMICROSECONDS = 50000;
/// Times one cycle waits for more bytes of a peer that keeps sending (each a select time).
const int MAXRECEIVEWAITS = 64;
const int LISTENBACKLOG = 1024;
/// Longest resolution of the remote host.
const XQWORD RESOLVEMILLISECONDS = 5000;

/// An IPv4 endpoint from an address held most significant byte first (network order).
SOCKADDR_IN Endpoint(const DIOIPADDRESS& ip, int port) {
  SOCKADDR_IN a;
  std::memset(&a, 0, sizeof(a));
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<USHORT>(port));
  std::memcpy(&a.sin_addr.s_addr, ip.Get(), 4);
  return a;
}

bool SetFlag(SOCKET s, int option) {
  BOOL on = TRUE;
  return ::setsockopt(s, SOL_SOCKET, option, reinterpret_cast<const char*>(&on), sizeof(on)) != SOCKET_ERROR;
}

bool SetNonBlocking(SOCKET s) {
  ULONG on = 1;
  return ::ioctlsocket(s, FIONBIO, &on) != SOCKET_ERROR;
}

/// The configuration's mutex, when it has one, for the length of a scope.
class MULTISERVERLOCK {
 public:
  explicit MULTISERVERLOCK(DIOSTREAMTCPIPCONFIG* config)
      : mutex(config ? config->GetXMutexMultiServer() : nullptr), locked(mutex && mutex->Lock()) {}
  ~MULTISERVERLOCK() {
    if (locked) mutex->UnLock();
  }
  MULTISERVERLOCK(const MULTISERVERLOCK&) = delete;
  MULTISERVERLOCK& operator=(const MULTISERVERLOCK&) = delete;

 private:
  XMUTEX* mutex;
  bool locked;
};

SOCKET ToSocket(int handle) { return handle < 0 ? INVALID_SOCKET : static_cast<SOCKET>(handle); }

}  // namespace

DIOWINDOWSSTREAMTCPIP::DIOWINDOWSSTREAMTCPIP() : XFSMACHINE(DIOWINDOWSSTREAMTCPIPSTATE_IDLE) {
  Clean();

  DIOWINDOWSSTREAMSOCKET::AddStates(this);
  thread = DIOWINDOWSSTREAMSOCKET::CreateWorker(DIOWINDOWSSTREAMTCPIP_THREADGROUP,
                                                u"DIOWINDOWSSTREAMTCPIP::DIOWINDOWSSTREAMTCPIP", ThreadConnection, this);
}

DIOWINDOWSSTREAMTCPIP::~DIOWINDOWSSTREAMTCPIP() {
  DIOWINDOWSSTREAMSOCKET::DeleteWorker(DIOWINDOWSSTREAMTCPIP_THREADGROUP, thread);
  // The worker is gone; a stream deleted without Close would otherwise keep its connection,
  // and its share would keep the listening socket open for good.
  ReleaseMultiServer();
  CloseSocket();
  Clean();
}

bool DIOWINDOWSSTREAMTCPIP::Open() {
  if (!thread || !inbuffer || !outbuffer) return false;
  // A port outside 16 bits would otherwise be cut to another one (70000 to 4464).
  if (config && !config->IsRemotePortInRange()) return false;

  cutresolution.store(false);
  receivefailed.store(false);
  SetEvent(DIOWINDOWSSTREAMTCPIPSTATE_CONNECTING);
  status.store(DIOSTREAMSTATUS_CONNECTING);
  SetLastDIOError(DIOSTREAMERROR_NONE);
  ResetXBuffers();
  ResetConnectionStatistics();
  if (config) {
    thread->SetWaitYield(config->GetThreadWaitYield());
    thread->SetPriority(config->GetThreadPriority());
  }
  return thread->Ini(true);
}

bool DIOWINDOWSSTREAMTCPIP::Disconnect() {
  cutresolution.store(true);
  return DIOSTREAMCYCLE::Disconnect(this, this, thread, DIOWINDOWSSTREAMTCPIPSTATE_DISCONNECTING);
}

bool DIOWINDOWSSTREAMTCPIP::Close() {
  if (!thread) return false;
  Disconnect();
  // The worker may outlive End with a cycle (a resolution, say) that still uses the
  // socket: it goes first.
  DIOWINDOWSSTREAMSOCKET::EndWorker(this, thread, handlesocket);
  ReleaseMultiServer();
  CloseSocket();
  return true;
}

void DIOWINDOWSSTREAMTCPIP::ThreadConnection(void* param) {
  DIOWINDOWSSTREAMTCPIP* stream = static_cast<DIOWINDOWSSTREAMTCPIP*>(param);
  if (!stream) return;
  switch (DIOSTREAMCYCLE::Step(stream, stream, HIGHESTSTATE, DIOWINDOWSSTREAMTCPIPSTATE_DISCONNECTING)) {
    case DIOSTREAMCYCLESTEP_ENTRY: stream->EntryAction(stream->GetCurrentState()); break;
    case DIOSTREAMCYCLESTEP_STEADY: stream->SteadyAction(stream->GetCurrentState()); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMTCPIP::EntryAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMTCPIPSTATE_CONNECTING:
      // A socket of an earlier Open that was not closed belongs to this worker: it goes
      // first, or the readiness test would look at the old connection.
      CloseSocket();
      remoteaddress.Set(static_cast<XBYTE>(0), 0, 0, 0);
      if (config && config->IsServer()) CountMultiServer();
      break;
    case DIOWINDOWSSTREAMTCPIPSTATE_CONNECTED:
      DIOSTREAMCYCLE::EnterConnected(this, this, DIOWINDOWSSTREAMTCPIPSTATE_EXCHANGING);
      break;
    case DIOWINDOWSSTREAMTCPIPSTATE_DISCONNECTING: DIOSTREAMCYCLE::EnterDisconnecting(this, thread); break;
    default: break;
  }
}

void DIOWINDOWSSTREAMTCPIP::SteadyAction(int state) {
  switch (state) {
    case DIOWINDOWSSTREAMTCPIPSTATE_CONNECTING:
      if (handlesocket != INVALID_SOCKET) {
        TestReadiness();
      } else if (!config) {
        Fail(DIOSTREAMERROR_SOCKET);
      } else if (config->IsServer()) {
        AcceptClient();
      } else {
        ConnectToServer();
      }
      break;
    case DIOWINDOWSSTREAMTCPIPSTATE_EXCHANGING: Exchange(); break;
    default: break;
  }
}

bool DIOWINDOWSSTREAMTCPIP::Fail(XBYTE error) {
  SetEvent(DIOWINDOWSSTREAMTCPIPSTATE_DISCONNECTING);
  if (error != DIOSTREAMERROR_NONE) SetLastDIOError(error);
  return false;
}

bool DIOWINDOWSSTREAMTCPIP::ConnectToServer() {
  if (!config || config->GetRemoteURL()->IsEmpty()) return Fail(DIOSTREAMERROR_NONE);

  // Every failure below closes the socket at once: nothing else would use it.
  handlesocket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handlesocket == INVALID_SOCKET) return Fail(DIOSTREAMERROR_SOCKET);

  if (!config->GetLocalIP()->IsEmpty()) {
    SOCKADDR_IN local = Endpoint(*config->GetLocalIP(), 0);
    if (::bind(handlesocket, reinterpret_cast<SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR) {
      CloseSocket();
      return Fail(DIOSTREAMERROR_SOCKET);
    }
  }

  // Resolved here in the worker; Disconnect and Close cut it short instead of waiting for
  // silent name servers.
  DIOIP resolved;
  if (!config->GetRemoteURL()->ResolveURL(resolved, RESOLVEMILLISECONDS, &cutresolution) || resolved.IsEmpty()) {
    CloseSocket();
    return Fail(DIOSTREAMERROR_HOSTNOTRESOLVED);
  }
  remoteaddress.Set(resolved.Get());

  if (!SetFlag(handlesocket, SO_KEEPALIVE) || !SetNonBlocking(handlesocket)) {
    CloseSocket();
    return Fail(DIOSTREAMERROR_SOCKET);
  }

  SOCKADDR_IN remote = Endpoint(resolved, config->GetRemotePort());
  if (::connect(handlesocket, reinterpret_cast<SOCKADDR*>(&remote), sizeof(remote)) == SOCKET_ERROR) {
    const int error = WSAGetLastError();
    // Under way is the normal answer of a non-blocking connect. Any other answer is a
    // connect that never started: its socket has no peer to wait for.
    if (error != WSAEWOULDBLOCK && error != WSAEINPROGRESS) {
      CloseSocket();
      return Fail(error == WSAEADDRINUSE ? DIOSTREAMERROR_ADDRESSINUSE : DIOSTREAMERROR_SOCKET);
    }
  }

  DIOSTREAMCYCLE::PostEvent(this, DIOSTREAMXEVENTTYPE_CONNECTING);
  return true;
}

bool DIOWINDOWSSTREAMTCPIP::AcceptClient() {
  if (!config) return Fail(DIOSTREAMERROR_SOCKET);

  SOCKET listener = ToSocket(config->GetHandleMultiServer());
  if (listener == INVALID_SOCKET) {
    MULTISERVERLOCK lock(config);
    // Another server stream of the configuration may have made it meanwhile.
    listener = ToSocket(config->GetHandleMultiServer());
    if (listener == INVALID_SOCKET) {
      SOCKET made = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
      if (made == INVALID_SOCKET) return Fail(DIOSTREAMERROR_SOCKET);
      XBYTE error = DIOSTREAMERROR_NONE;
      SOCKADDR_IN local = Endpoint(*config->GetLocalIP(), config->GetRemotePort());
      // Exclusive use, not address reuse: on Windows the latter would let another socket
      // bind the port of the listener (and take its clients).
      if (!SetFlag(made, SO_EXCLUSIVEADDRUSE)) {
        error = DIOSTREAMERROR_SOCKET;
      } else if (::bind(made, reinterpret_cast<SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR) {
        // Windows refuses a port held exclusively, or by a socket of another user, with
        // WSAEACCES: the port is in use all the same.
        const int bounderror = WSAGetLastError();
        error = bounderror == WSAEADDRINUSE || bounderror == WSAEACCES ? DIOSTREAMERROR_ADDRESSINUSE
                                                                        : DIOSTREAMERROR_SOCKET;
      } else if (::listen(made, LISTENBACKLOG) == SOCKET_ERROR || !SetNonBlocking(made)) {
        error = DIOSTREAMERROR_SOCKET;
      }
      if (error != DIOSTREAMERROR_NONE) {
        ::closesocket(made);
        return Fail(error);
      }
      config->SetHandleMultiServer(static_cast<int>(made));
      listener = made;
    }
  }

  SOCKADDR_IN client;
  std::memset(&client, 0, sizeof(client));
  int clientsize = sizeof(client);
  SOCKET accepted = Accept(listener, reinterpret_cast<SOCKADDR*>(&client), &clientsize, ACCEPTMICROSECONDS);
  if (accepted == INVALID_SOCKET) {
    if (WSAGetLastError() == WSAEADDRINUSE) return Fail(DIOSTREAMERROR_ADDRESSINUSE);
    return true;  // no client yet: the next cycle waits again
  }

  handlesocket = accepted;
  if (!SetFlag(handlesocket, SO_KEEPALIVE) || !SetNonBlocking(handlesocket)) {
    CloseSocket();
    return Fail(DIOSTREAMERROR_SOCKET);
  }
  remoteaddress.Set(::inet_ntoa(client.sin_addr));
  return true;
}

SOCKET DIOWINDOWSSTREAMTCPIP::Accept(SOCKET listener, SOCKADDR* address, int* addresslength, long timeout) {
  // A stale code of an earlier call must not pass for this call's reason.
  WSASetLastError(0);
  if (listener == INVALID_SOCKET) return INVALID_SOCKET;
  FD_SET reads;
  FD_ZERO(&reads);
  FD_SET(listener, &reads);
  timeval wait = DIOWINDOWSSTREAMSOCKET::TimeOut(timeout);
  int ready = ::select(0, &reads, nullptr, nullptr, &wait);
  if (ready == SOCKET_ERROR || !FD_ISSET(listener, &reads)) return INVALID_SOCKET;
  // Another server stream on the same listening socket may have taken the client first:
  // then the non-blocking accept says "would block" and this one waits again.
  return ::accept(listener, address, addresslength);
}

int DIOWINDOWSSTREAMTCPIP::IsReadyConnect(SOCKET socket) {
  if (socket == INVALID_SOCKET) return -1;

  FD_SET reads, writes, exceptions;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&exceptions);
  FD_SET(socket, &reads);
  FD_SET(socket, &writes);
  FD_SET(socket, &exceptions);
  timeval wait = DIOWINDOWSSTREAMSOCKET::TimeOut(CYCLEMICROSECONDS);
  if (::select(0, &reads, &writes, &exceptions, &wait) == SOCKET_ERROR) return -1;

  if (FD_ISSET(socket, &reads) || FD_ISSET(socket, &writes)) {
    if (config && config->IsServer()) return 1;
    // Where a failed connect shows as writable, only its pending error tells it apart.
    int pending = 0;
    int size = sizeof(pending);
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&pending), &size) == SOCKET_ERROR) return -1;
    return pending == 0 ? 1 : -1;
  }
  return FD_ISSET(socket, &exceptions) ? -1 : 0;
}

void DIOWINDOWSSTREAMTCPIP::TestReadiness() {
  switch (IsReadyConnect(handlesocket)) {
    case 1:
      SetEvent(DIOWINDOWSSTREAMTCPIPSTATE_CONNECTED);
      status.store(DIOSTREAMSTATUS_CONNECTED);
      break;
    case 0: status.store(DIOSTREAMSTATUS_CONNECTING); break;
    default: Fail(DIOSTREAMERROR_NONE); break;
  }
}

void DIOWINDOWSSTREAMTCPIP::Exchange() {
  if (handlesocket == INVALID_SOCKET) {
    Fail(DIOSTREAMERROR_NONE);
    return;
  }

  FD_SET reads, writes;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  // A full input buffer is not added to: the bytes wait in the connection, and the peer
  // with them, until the reader has taken some.
  const bool room = inbuffer->GetSize() < DIOWINDOWSSTREAMTCPIP_MAXINPUTBUFFER;
  if (!IsBlockRead() && room) FD_SET(handlesocket, &reads);
  if (!IsBlockWrite() && !outbuffer->IsEmpty()) FD_SET(handlesocket, &writes);
  // With nothing to watch, select would refuse its empty sets; a cycle that only waits for
  // room pauses a little rather than spin.
  if (!reads.fd_count && !writes.fd_count) {
    if (!room) ::Sleep(1);
    return;
  }

  timeval wait = DIOWINDOWSSTREAMSOCKET::TimeOut(CYCLEMICROSECONDS);
  if (::select(0, &reads, &writes, nullptr, &wait) == SOCKET_ERROR) {
    Fail(DIOSTREAMERROR_NONE);
    return;
  }
  if (FD_ISSET(handlesocket, &reads) && !Receive()) {
    Fail(DIOSTREAMERROR_NONE);
    return;
  }
  if (FD_ISSET(handlesocket, &writes) && !SendBytes()) Fail(DIOSTREAMERROR_NONE);
}

bool DIOWINDOWSSTREAMTCPIP::Receive() {
  std::memset(receivebuffer, 0, sizeof(receivebuffer));
  int received = ::recv(handlesocket, reinterpret_cast<char*>(receivebuffer), sizeof(receivebuffer), 0);
  // A socket the host called readable may still have nothing (a checksum that failed).
  if (received == SOCKET_ERROR) {
    if (WSAGetLastError() == WSAEWOULDBLOCK) return true;
    // Not the peer's close: what came so far may be cut anywhere.
    receivefailed.store(true);
    return false;
  }
  if (received == 0) return false;  // the peer closed the connection
  // Bytes the input buffer cannot take would leave a hole in the stream: the connection
  // ends as on a failed receive.
  if (received < static_cast<int>(sizeof(receivebuffer))) return inbuffer->Add(receivebuffer, static_cast<XDWORD>(received));

  // A full first piece: the socket may hold more, and a fast peer refills it as soon as it is
  // read. The cycle goes on taking what comes, waiting a cycle's select time for more each
  // time the socket runs dry, up to the bound of bytes and a bound of such waits. What it
  // took is added to the input buffer at once, which then grows once per cycle.
  // The burst goes no further than the input buffer's room.
  const XDWORD held = inbuffer->GetSize();
  XDWORD most = held < DIOWINDOWSSTREAMTCPIP_MAXINPUTBUFFER ? DIOWINDOWSSTREAMTCPIP_MAXINPUTBUFFER - held : 0;
  if (most > DIOWINDOWSSTREAMTCPIP_MAXRECEIVEPERCYCLE) most = DIOWINDOWSSTREAMTCPIP_MAXRECEIVEPERCYCLE;
  if (most <= static_cast<XDWORD>(received)) return inbuffer->Add(receivebuffer, static_cast<XDWORD>(received));
  std::unique_ptr<XBYTE[]> block(new (std::nothrow) XBYTE[most]);
  if (!block) return inbuffer->Add(receivebuffer, static_cast<XDWORD>(received));
  std::memcpy(block.get(), receivebuffer, static_cast<size_t>(received));
  XDWORD total = static_cast<XDWORD>(received);
  bool open = true;
  int waits = 0;
  while (total < most) {
    int want = static_cast<int>(most - total);
    received = ::recv(handlesocket, reinterpret_cast<char*>(block.get() + total), want, 0);
    if (received == SOCKET_ERROR) {
      if (WSAGetLastError() != WSAEWOULDBLOCK) {
        receivefailed.store(true);
        open = false;
        break;
      }
      if (waits++ >= MAXRECEIVEWAITS) break;
      FD_SET reads;
      FD_ZERO(&reads);
      FD_SET(handlesocket, &reads);
      timeval wait = DIOWINDOWSSTREAMSOCKET::TimeOut(CYCLEMICROSECONDS);
      if (::select(0, &reads, nullptr, nullptr, &wait) != 1) break;  // nothing more for now
      continue;
    }
    if (received == 0) {
      open = false;  // the peer closed the connection
      break;
    }
    total += static_cast<XDWORD>(received);
  }
  return inbuffer->Add(block.get(), total) && open;
}

bool DIOWINDOWSSTREAMTCPIP::SendBytes() {
  // Size, send and removal under one hold of the buffer's lock: a caller's flush time-out
  // may empty the buffer at any moment, and what was sent must be what is removed.
  outbuffer->SetLocked(true);
  bool ok = true;
  XDWORD size = outbuffer->GetSize();
  if (size > sizeof(sendbuffer)) size = sizeof(sendbuffer);
  if (size && outbuffer->Get(sendbuffer, size, 0)) {
    int sent = ::send(handlesocket, reinterpret_cast<const char*>(sendbuffer), static_cast<int>(size), 0);
    if (sent == SOCKET_ERROR) {
      ok = WSAGetLastError() == WSAEWOULDBLOCK;  // no room now: again next cycle
    } else if (sent > 0) {
      // The connection may take fewer bytes than offered; the rest goes next cycle.
      outbuffer->Extract(nullptr, 0, static_cast<XDWORD>(sent));
    }
  }
  outbuffer->SetLocked(false);
  return ok;
}

void DIOWINDOWSSTREAMTCPIP::CountMultiServer() {
  if (countedmultiserver || !config) return;
  MULTISERVERLOCK lock(config);
  config->SetCounterMultiServer(config->GetCounterMultiServer() + 1);
  countedmultiserver = true;
}

void DIOWINDOWSSTREAMTCPIP::ReleaseMultiServer() {
  if (!countedmultiserver || !config) return;
  // Count and close under the lock, so that no other server stream finds the handle of a
  // socket that is being closed.
  MULTISERVERLOCK lock(config);
  config->SetCounterMultiServer(config->GetCounterMultiServer() - 1);
  countedmultiserver = false;
  if (config->GetCounterMultiServer() < 1 && config->GetHandleMultiServer() != -1) {
    ::closesocket(ToSocket(config->GetHandleMultiServer()));
    config->SetHandleMultiServer(-1);
  }
}

void DIOWINDOWSSTREAMTCPIP::CloseSocket() {
  if (handlesocket == INVALID_SOCKET) return;
  ::closesocket(handlesocket);
  handlesocket = INVALID_SOCKET;
}

void DIOWINDOWSSTREAMTCPIP::Clean() {
  thread = nullptr;
  handlesocket = INVALID_SOCKET;
  countedmultiserver = false;
}
