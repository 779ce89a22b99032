// TThread on the Win32 message loop: calls from any thread queued for the GUI thread.
#include "vclthread.h"

#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "vclcontrol.h"
#include "vclwin32.h"

namespace {
const std::thread::id mainthread = std::this_thread::get_id();

struct QUEUED {
  TControl* context;
  TThreadProcedure procedure;
};

std::mutex queuelock;
std::deque<QUEUED> queued;
}  // namespace

bool TThread::IsMainThread() { return std::this_thread::get_id() == mainthread; }

bool TThread::Queue(TControl* context, TThreadProcedure procedure) {
  if (!procedure) return false;
  HWND parking = vclwin::Parking();
  if (!parking) return false;
  {
    std::lock_guard<std::mutex> lock(queuelock);
    queued.push_back({context, std::move(procedure)});
  }
  // One wake-up may carry many calls: the loop runs every call queued when it gets there.
  PostMessageW(parking, WM_APP, 0, 0);
  return true;
}

namespace vclwin {

void DropQueued(TControl* context) {
  std::lock_guard<std::mutex> lock(queuelock);
  for (QUEUED& entry : queued) {
    if (entry.context == context) entry.procedure = nullptr;
  }
}

void RunQueued() {
  while (true) {
    QUEUED entry;
    {
      std::lock_guard<std::mutex> lock(queuelock);
      if (queued.empty()) return;
      entry = std::move(queued.front());
      queued.pop_front();
    }
    if (entry.procedure) entry.procedure();
  }
}

}  // namespace vclwin
