// XFSMACHINE and XFSMACHINESTATE: declaring states and applying events.
#include "xfsmachine.h"

#include <new>

XFSMACHINESTATE::XFSMACHINESTATE(int stateid, int npairs) {
  Clean();
  this->stateid = stateid;
  if (npairs < 1) npairs = 1;
  // The trailing () zeroes both arrays, so every slot starts free, with next state 0.
  events = new (std::nothrow) int[npairs]();
  nextstates = new (std::nothrow) int[npairs]();
  // If either allocation fails, both are freed and capacity stays 0; AddStateList detects this
  // through GetCapacity.
  if (!events || !nextstates) {
    delete[] events;
    delete[] nextstates;
    events = nullptr;
    nextstates = nullptr;
    return;
  }
  capacity = npairs;
}

XFSMACHINESTATE::~XFSMACHINESTATE() {
  delete[] events;
  delete[] nextstates;
  Clean();
}

// Slots fill in order, so GetNextState can stop at the first free one. A pair whose next state is
// 0 leaves its slot looking free.
bool XFSMACHINESTATE::Add(int event, int nextstate) {
  for (int c = 0; c < capacity; c++) {
    if (nextstates[c] == 0) {
      events[c] = event;
      nextstates[c] = nextstate;
      return true;
    }
  }
  return false;
}

int XFSMACHINESTATE::GetNextState(int event) const {
  for (int c = 0; c < capacity && nextstates[c] != 0; c++) {
    if (events[c] == event) return nextstates[c];
  }
  return stateid;
}

void XFSMACHINESTATE::Clean() {
  stateid = 0;
  capacity = 0;
  events = nullptr;
  nextstates = nullptr;
}

XFSMACHINE::XFSMACHINE(int initialstate) {
  Clean();
  currentstate.store(initialstate);
}

XFSMACHINE::~XFSMACHINE() {
  DeleteAllStates();
  Clean();
}

bool XFSMACHINE::AddStateList(int stateid, int event, int nextstate, const int* more) {
  // Counts the further values before the -1. AddState(1, 2, 2, 3, 3, -1) gives the list {3, 3, -1,
  // -1}, so count is 2 and the state gets 2 slots.
  int count = 0;
  if (more) {
    while (more[count] != -1) count++;
  }
  if (count % 2) return false;

  XFSMACHINESTATE* state = new (std::nothrow) XFSMACHINESTATE(stateid, count / 2 + 1);
  if (!state) return false;
  if (state->GetCapacity() != count / 2 + 1) {  // its slots could not be allocated
    delete state;
    return false;
  }
  // The slots are sized exactly, so every Add here finds room. With a repeated event, the earlier
  // pair wins in GetNextState.
  state->Add(event, nextstate);
  for (int c = 0; c < count; c += 2) state->Add(more[c], more[c + 1]);

  if (!InsertState(state)) {
    delete state;
    return false;
  }
  return true;
}

bool XFSMACHINE::InsertState(XFSMACHINESTATE* state) {
  if (!state) return false;
  if (GetState(state->GetState())) return false;
  return states.Add(state->GetState(), state);
}

int XFSMACHINE::ApplyEvent(int event) {
  XFSMACHINESTATE* state = GetState(currentstate.load());
  int next = state ? state->GetNextState(event) : 0;
  currentstate.store(next);
  return next;
}

bool XFSMACHINE::CheckTransition() {
  // One exchange, so that an event another thread sets while this runs is kept for the
  // next call instead of being cleared unseen.
  int event = pendingevent.exchange(0);
  // An event without a pair returns the state's own id, so this compare gives false.
  int before = currentstate.load();
  ApplyEvent(event);
  return currentstate.load() != before;
}

bool XFSMACHINE::DeleteAllStates() {
  if (!states.GetSize()) return false;
  // Deletes the state objects before emptying the map, which held their only pointers.
  states.DeleteElementContents();
  states.DeleteAll();
  return true;
}

void XFSMACHINE::Clean() {
  pendingevent.store(0);
  currentstate.store(0);
}
