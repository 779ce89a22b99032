// A ping whose answers a test scripts, and the factory that makes it: the connectivity check without a network.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "dioping.h"
#include "diourl.h"
#include "diowindowsfactory.h"

namespace pingtest {

/// One Do of a scripted ping.
struct CALL {
  std::u16string target;
  int count;
  int pause;
  bool stopatfirst;
  std::chrono::steady_clock::time_point when;
};

/// What every scripted ping answers and what they were asked; one for the test program.
class SCRIPT {
 public:
  static SCRIPT& Get() {
    static SCRIPT script;
    return script;
  }

  void Answer(const std::u16string& target, bool answered) {
    std::lock_guard<std::mutex> guard(lock);
    answers[target] = answered;
  }
  void AnswerAll(bool answered) {
    std::lock_guard<std::mutex> guard(lock);
    for (auto& entry : answers) entry.second = answered;
    fallback = answered;
  }
  bool Answered(const std::u16string& target) {
    std::lock_guard<std::mutex> guard(lock);
    auto it = answers.find(target);
    return it == answers.end() ? fallback : it->second;
  }
  void Record(const CALL& call) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(call);
  }
  std::vector<CALL> Calls() {
    std::lock_guard<std::mutex> guard(lock);
    return calls;
  }
  void Reset() {
    std::lock_guard<std::mutex> guard(lock);
    answers.clear();
    calls.clear();
    fallback = false;
    delay = 0;
    hold = false;
  }

  /// Milliseconds each Do takes.
  std::atomic<int> delay{0};
  /// While set, a Do that has begun (and is recorded) does not end.
  std::atomic<bool> hold{false};
  /// How many Do's wait on `hold` now.
  std::atomic<int> held{0};

 private:
  std::mutex lock;
  std::map<std::u16string, bool> answers;
  std::vector<CALL> calls;
  bool fallback = false;
};

/// Answers as the script says, in 7 ms, after the script's delay.
class SCRIPTEDPING : public DIOPING {
 public:
  bool Do(int count, int pause, bool stopatfirst) override {
    std::u16string target(GetTarget()->Get(), GetTarget()->GetSize());
    SCRIPT::Get().Record({target, count, pause, stopatfirst, std::chrono::steady_clock::now()});
    if (int delay = SCRIPT::Get().delay.load()) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
    if (SCRIPT::Get().hold.load()) {
      SCRIPT::Get().held++;
      while (SCRIPT::Get().hold.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      SCRIPT::Get().held--;
    }
    DeleteAllReplys();
    if (!SCRIPT::Get().Answered(target)) return false;
    AddReply(target.c_str(), 32, 7, 64);
    return true;
  }
};

/// The Windows factory with scripted pings.
class SCRIPTEDPINGFACTORY : public DIOWINDOWSFACTORY {
 public:
  DIOPING* CreatePing() override { return new SCRIPTEDPING(); }
  bool DeletePing(DIOPING* ping) override {
    if (!ping) return false;
    delete ping;
    return true;
  }
};

}  // namespace pingtest
