// DIOSTREAMCYCLE: one worker cycle, the common entry actions and the waiting disconnect.
#include "diostreamcycle.h"

#include "diostream.h"
#include "diostreamxevent.h"
#include "xfsmachine.h"
#include "xthread.h"

namespace {

const int POLLMILLISECONDS = 10;
const int DISCONNECTPOLLS = DIOSTREAMCYCLE_DISCONNECTTIMEOUT * 1000 / POLLMILLISECONDS;

}  // namespace

DIOSTREAMCYCLESTEP DIOSTREAMCYCLE::Step(DIOSTREAM* stream, XFSMACHINE* machine, int higheststate,
                                        int disconnectingstate) {
  if (!stream || !machine) return DIOSTREAMCYCLESTEP_NONE;

  if (stream->disconnectrequest.exchange(false)) machine->SetEvent(disconnectingstate);

  int event = machine->GetEvent();
  if (!event) return DIOSTREAMCYCLESTEP_STEADY;
  if (event > higheststate) return DIOSTREAMCYCLESTEP_NONE;
  machine->CheckTransition();
  return DIOSTREAMCYCLESTEP_ENTRY;
}

void DIOSTREAMCYCLE::EnterConnected(DIOSTREAM* stream, XFSMACHINE* machine, int exchangestate) {
  PostEvent(stream, DIOSTREAMXEVENTTYPE_CONNECTED);
  if (machine) machine->SetEvent(exchangestate);
}

void DIOSTREAMCYCLE::EnterDisconnecting(DIOSTREAM* stream, XTHREAD* thread) {
  PostEvent(stream, DIOSTREAMXEVENTTYPE_DISCONNECTED);
  if (thread) thread->Run(false);
  if (stream) stream->status.store(DIOSTREAMSTATUS_DISCONNECTED);
}

bool DIOSTREAMCYCLE::Disconnect(DIOSTREAM* stream, XFSMACHINE* machine, XTHREAD* thread, int disconnectingstate) {
  if (!stream) return true;
  XBYTE status = stream->GetConnectStatus();
  if (status != DIOSTREAMSTATUS_CONNECTED && status != DIOSTREAMSTATUS_CONNECTING) return true;

  // The request flag is what the worker acts on; the pending event is set as well for a
  // worker that looks only at its machine.
  stream->disconnectrequest.store(true);
  if (machine) machine->SetEvent(disconnectingstate);

  for (int poll = 0; poll < DISCONNECTPOLLS; poll++) {
    if (stream->IsDisconnected()) break;
    if (!thread || (!thread->IsRunning() && !thread->IsInFunction())) {
      stream->status.store(DIOSTREAMSTATUS_DISCONNECTED);
      break;
    }
    stream->Wait(POLLMILLISECONDS);
  }

  // Served, or given up: either way a later Open must not find it.
  stream->disconnectrequest.store(false);
  return true;
}

bool DIOSTREAMCYCLE::PostEvent(DIOSTREAM* stream, XDWORD type) {
  if (!stream) return false;
  DIOSTREAMXEVENT event(stream, type);
  event.SetDIOStream(stream);
  return stream->PostEvent(&event);
}
