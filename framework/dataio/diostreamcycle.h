// DIOSTREAMCYCLE: the worker cycle by which a stream kind's thread drives its state machine.
#pragma once

#include "xbase.h"

class DIOSTREAM;
class XFSMACHINE;
class XTHREAD;

/// What one pass of the worker asks the kind to run.
enum DIOSTREAMCYCLESTEP {
  DIOSTREAMCYCLESTEP_NONE = 0,  ///< nothing: the pending event is above the highest state and stays
  DIOSTREAMCYCLESTEP_ENTRY,     ///< the entry action of the current state (an event was applied)
  DIOSTREAMCYCLESTEP_STEADY,    ///< the steady action of the current state (no event was pending)
};

/// Longest time a Disconnect waits for the worker to reach the disconnected status.
#define DIOSTREAMCYCLE_DISCONNECTTIMEOUT 10

/// The pattern every stream kind follows. Its constructor declares the states with
/// XFSMACHINE::AddState so that event n leads to state n, and the machine starts in state 0.
/// Open sets the first pending event and starts the worker thread, whose function (the
/// kind's ThreadConnection) runs one cycle per pass:
///
///   void KIND::ThreadConnection(void* param) {
///     KIND* stream = static_cast<KIND*>(param);
///     switch (DIOSTREAMCYCLE::Step(stream, stream, KIND_HIGHESTSTATE, KIND_DISCONNECTINGSTATE)) {
///       case DIOSTREAMCYCLESTEP_ENTRY:  stream->EntryAction(stream->GetCurrentState());  break;
///       case DIOSTREAMCYCLESTEP_STEADY: stream->SteadyAction(stream->GetCurrentState()); break;
///       default: break;
///     }
///   }
///
/// An action asks for the next state only by setting the pending event; the next cycle
/// applies it. The connected state's entry action is EnterConnected, the disconnecting
/// state's EnterDisconnecting; a kind whose Disconnect waits for its worker uses Disconnect
/// below, which also makes sure the request is not lost to the worker's own events.
class DIOSTREAMCYCLE {
 public:
  /// One cycle's decision. A disconnect request taken from the stream first becomes the
  /// pending event (it wins over whatever the worker asked for itself). Then a pending event
  /// above `higheststate` ends the cycle and stays pending; another is applied
  /// (XFSMACHINE::CheckTransition) and the entry action is due, whether or not the state
  /// changed; with no event pending the steady action is due.
  static DIOSTREAMCYCLESTEP Step(DIOSTREAM* stream, XFSMACHINE* machine, int higheststate, int disconnectingstate);

  /// Entry action of the connected state: posts "connected" and asks for `exchangestate`.
  static void EnterConnected(DIOSTREAM* stream, XFSMACHINE* machine, int exchangestate);
  /// Entry action of the disconnecting state: posts "disconnected", stops the worker
  /// thread's calls (the thread keeps looping) and sets the status to disconnected.
  static void EnterDisconnecting(DIOSTREAM* stream, XTHREAD* thread);

  /// Asks the worker to go to `disconnectingstate` and waits (polling every 10 ms) until the
  /// status is disconnected. Returns at once when the stream is neither connected nor
  /// connecting. When the worker does not call its function (its thread never started or
  /// was stopped), nothing else can answer: the status is set to disconnected here. The wait
  /// ends after DIOSTREAMCYCLE_DISCONNECTTIMEOUT seconds at most. Always true. Never call
  /// it from the worker itself.
  static bool Disconnect(DIOSTREAM* stream, XFSMACHINE* machine, XTHREAD* thread, int disconnectingstate);

  /// Posts a stream event of `type` (a DIOSTREAMXEVENTTYPE) from the stream.
  static bool PostEvent(DIOSTREAM* stream, XDWORD type);
};
