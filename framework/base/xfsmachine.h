// XFSMACHINE: table-driven finite-state machine with one pending event; XFSMACHINESTATE: one state's pairs.
#pragma once

#include <atomic>
#include <type_traits>

#include "xmap.h"

/// One state of a machine: its id and a fixed number of (event, next state) pair slots.
/// A next state of 0 marks a slot, and every slot after it, as free.
class XFSMACHINESTATE {
 public:
  /// `npairs` below 1 counts as 1. When the slots cannot be allocated the state has none.
  XFSMACHINESTATE(int stateid, int npairs);
  virtual ~XFSMACHINESTATE();

  XFSMACHINESTATE(const XFSMACHINESTATE&) = delete;
  XFSMACHINESTATE& operator=(const XFSMACHINESTATE&) = delete;

  int GetState() const { return stateid; }
  int GetCapacity() const { return capacity; }

  /// Stores a pair in the first free slot; false when none is free.
  bool Add(int event, int nextstate);
  /// Next state of the first pair with `event`; the state's own id when no pair has it.
  int GetNextState(int event) const;

 private:
  void Clean();

  int stateid;
  int capacity;
  int* events;
  int* nextstates;
};

/// The machine. The owner declares every state with AddState before its worker starts; any
/// thread may then call SetEvent and GetCurrentState, while only the owner's worker calls
/// CheckTransition and ApplyEvent. The pending event and the current state are atomic.
class XFSMACHINE {
 public:
  explicit XFSMACHINE(int initialstate);
  virtual ~XFSMACHINE();

  XFSMACHINE(const XFSMACHINE&) = delete;
  XFSMACHINE& operator=(const XFSMACHINE&) = delete;

  /// Declares `stateid` with the pair (event, nextstate) and further (event, next state)
  /// pairs, the list ended by -1: AddState(1, 2, 2, 3, 3, -1). False, with nothing changed,
  /// when the further values are odd in number, the state is already declared or memory is
  /// short.
  template <class... MORE>
  bool AddState(int stateid, int event, int nextstate, MORE... more) {
    static_assert((std::is_convertible_v<MORE, int> && ...), "states and events are integers");
    const int list[] = {static_cast<int>(more)..., -1};
    return AddStateList(stateid, event, nextstate, list);
  }

  /// AddState with the further pairs in an array ended by -1.
  bool AddStateList(int stateid, int event, int nextstate, const int* more);

  /// Adds a built state (the machine then owns it); false when its id is already present.
  bool InsertState(XFSMACHINESTATE* state);
  XFSMACHINESTATE* GetState(int stateid) const { return states.Get(stateid); }

  int GetEvent() const { return pendingevent.load(); }
  bool SetEvent(int event) {
    pendingevent.store(event);
    return true;
  }

  int GetCurrentState() const { return currentstate.load(); }
  /// Jumps to `stateid` without looking at the table.
  void SetCurrentState(int stateid) { currentstate.store(stateid); }

  /// Moves the current state by `event` and returns the new one. In a state without a
  /// state object the machine falls back to 0.
  int ApplyEvent(int event);
  /// Takes the pending event (leaving 0) and applies it; true when the state changed.
  bool CheckTransition();

  /// Deletes every state object; false when there was none.
  bool DeleteAllStates();

 private:
  void Clean();

  std::atomic<int> pendingevent;
  std::atomic<int> currentstate;
  XMAP<int, XFSMACHINESTATE*> states;
};
