// DIOWINDOWSSTREAMSOCKET: state table, worker making and ending, datagram socket closing and readiness.
#include "diowindowsstreamsocket.h"

#include <cstring>

#include "diostream.h"
#include "xfactory.h"
#include "xfsmachine.h"
#include "xthread.h"

namespace {

/// The longest a readiness test waits for its socket.
const long CYCLEMICROSECONDS = 100;

}  // namespace

// Each row names a state and then pairs of event and next state, ending at -1. Every pair has
// equal members, so event n leads to state n. No row lists its own state, and from disconnecting
// the only ways out are connecting, connected, exchanging and 4.
void DIOWINDOWSSTREAMSOCKET::AddStates(XFSMACHINE* machine) {
  const int IDLE = 0;
  const int CONNECTING = 1;
  const int CONNECTED = 2;
  const int EXCHANGING = 3;
  // 4 is a target in four rows but has no row of its own.
  const int UNUSED = 4;
  const int DISCONNECTING = 5;
  machine->AddState(IDLE, CONNECTING, CONNECTING, CONNECTED, CONNECTED, DISCONNECTING, DISCONNECTING, -1);
  machine->AddState(CONNECTING, CONNECTED, CONNECTED, EXCHANGING, EXCHANGING, UNUSED, UNUSED, DISCONNECTING,
                    DISCONNECTING, -1);
  machine->AddState(CONNECTED, CONNECTING, CONNECTING, EXCHANGING, EXCHANGING, UNUSED, UNUSED, DISCONNECTING,
                    DISCONNECTING, -1);
  machine->AddState(EXCHANGING, CONNECTING, CONNECTING, CONNECTED, CONNECTED, UNUSED, UNUSED, DISCONNECTING,
                    DISCONNECTING, -1);
  machine->AddState(DISCONNECTING, CONNECTING, CONNECTING, CONNECTED, CONNECTED, EXCHANGING, EXCHANGING, UNUSED,
                    UNUSED, -1);
}

XTHREAD* DIOWINDOWSSTREAMSOCKET::CreateWorker(XBYTE group, const XCHAR* name, void (*function)(void*), void* param) {
  XFACTORY* factory = XFACTORY::GetInstance();
  // Without a factory the worker is null, and the stream's Open then gives false.
  return factory ? factory->CreateThread(group, name, function, param) : nullptr;
}

void DIOWINDOWSSTREAMSOCKET::DeleteWorker(XBYTE group, XTHREAD*& thread) {
  XFACTORY* factory = XFACTORY::GetInstance();
  // `thread` is taken by reference, so the stream's pointer is nulled even when there is no
  // factory to delete through.
  if (factory && thread) factory->DeleteThread(group, thread);
  thread = nullptr;
}

void DIOWINDOWSSTREAMSOCKET::EndWorker(DIOSTREAM* stream, XTHREAD* thread, SOCKET socket) {
  // `thread` must not be null: it is used at once.
  thread->End();
  // A worker that End saw finish leaves the socket untouched.
  if (thread->GetStatus() == XTHREADSTATUS_END) return;
  // The shutdown makes a select or receive under way on the socket return, so the loop below ends.
  if (socket != INVALID_SOCKET) ::shutdown(socket, SD_BOTH);
  while (thread->GetStatus() != XTHREADSTATUS_END) stream->Wait(10);
}

void DIOWINDOWSSTREAMSOCKET::CloseDatagramSocket(SOCKET& socket) {
  // Closing twice is harmless: the first close leaves INVALID_SOCKET.
  if (socket == INVALID_SOCKET) return;
  ::shutdown(socket, SD_BOTH);
  ::closesocket(socket);
  socket = INVALID_SOCKET;
}

int DIOWINDOWSSTREAMSOCKET::IsReadyDatagram(SOCKET socket, bool server) {
  if (socket == INVALID_SOCKET) return -1;

  FD_SET reads, writes, exceptions;
  FD_ZERO(&reads);
  FD_ZERO(&writes);
  FD_ZERO(&exceptions);
  FD_SET(socket, &reads);
  FD_SET(socket, &writes);
  FD_SET(socket, &exceptions);
  timeval wait = TimeOut(CYCLEMICROSECONDS);
  // One look, at most CYCLEMICROSECONDS long.
  if (::select(0, &reads, &writes, &exceptions, &wait) == SOCKET_ERROR) return -1;

  const bool readable = FD_ISSET(socket, &reads);
  const bool writable = FD_ISSET(socket, &writes);
  // Example: a client with an ICMP packet waiting is readable and writable, so it gets 0; a server
  // in the same case gets 1.
  if (server) {
    if (readable || writable) return 1;
  } else if (writable && !readable) {
    return 1;
  }
  // The exception set is only consulted when the socket is not ready.
  return FD_ISSET(socket, &exceptions) ? -1 : 0;
}

DIOWINDOWSSTREAMWAKE::DIOWINDOWSSTREAMWAKE() {
  wakesocket.store(INVALID_SOCKET);
  waiting.store(false);
}

DIOWINDOWSSTREAMWAKE::~DIOWINDOWSSTREAMWAKE() { Close(); }

void DIOWINDOWSSTREAMWAKE::SetUp() {
  // Called again, SetUp keeps the existing socket.
  if (wakesocket.load() != INVALID_SOCKET) return;
  SOCKET wake = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (wake == INVALID_SOCKET) return;
  SOCKADDR_IN local;
  std::memset(&local, 0, sizeof(local));
  local.sin_family = AF_INET;
  // Port 0 lets the system pick a port; getsockname reads it back, and connecting to that address
  // lets Wake and EndWait use plain send and recv.
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  int size = sizeof(local);
  ULONG nonblocking = 1;
  if (::bind(wake, reinterpret_cast<SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR ||
      ::getsockname(wake, reinterpret_cast<SOCKADDR*>(&local), &size) == SOCKET_ERROR ||
      ::connect(wake, reinterpret_cast<SOCKADDR*>(&local), sizeof(local)) == SOCKET_ERROR ||
      ::ioctlsocket(wake, FIONBIO, &nonblocking) == SOCKET_ERROR) {
    ::closesocket(wake);
    return;
  }
  wakesocket.store(wake);
}

void DIOWINDOWSSTREAMWAKE::Close() {
  // The exchange means two Close calls never close the same handle.
  SOCKET wake = wakesocket.exchange(INVALID_SOCKET);
  if (wake != INVALID_SOCKET) DIOWINDOWSSTREAMSOCKET::CloseDatagramSocket(wake);
}

// Both sides change `waiting` by an exchange: of two exchanges one reads what the other
// wrote, so either the worker's acquire sees the caller's change or the caller sees the
// worker waiting and wakes it. A fence would do the same, but ThreadSanitizer cannot see one.
void DIOWINDOWSSTREAMWAKE::BeginWait() { waiting.exchange(true, std::memory_order_acq_rel); }

bool DIOWINDOWSSTREAMWAKE::EndWait(FD_SET* reads) {
  // Cleared first, so a Wake after this point sends nothing until the next BeginWait.
  waiting.store(false);
  const SOCKET wake = wakesocket.load();
  if (wake == INVALID_SOCKET || !reads || !FD_ISSET(wake, reads)) return true;
  char bytes[16];
  // Bounded at 64 reads; normally one byte is waiting, and WSAEWOULDBLOCK means the socket is
  // empty.
  for (int c = 0; c < 64; c++) {
    if (::recv(wake, bytes, sizeof(bytes), 0) != SOCKET_ERROR) continue;
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) break;
    if (error != WSAEMSGSIZE) return false;
  }
  return true;
}

void DIOWINDOWSSTREAMWAKE::Wake() {
  // Only the first Wake of a wait finds `waiting` true. Two writes during one wait therefore send
  // a single byte.
  if (!waiting.exchange(false, std::memory_order_acq_rel)) return;
  const SOCKET wake = wakesocket.load();
  if (wake == INVALID_SOCKET) return;
  const char byte = 0;
  ::send(wake, &byte, 1, 0);
}
