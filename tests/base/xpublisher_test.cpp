// XPUBLISHER, XSUBJECT and XEVENT: registrations, posting to subscribed observers, and what
// deregistering takes away with it.
#include "xpublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "xevent.h"
#include "xobserver.h"
#include "xsubject.h"

namespace {

struct WATCHER : public XOBSERVER {
  bool HandleEvent(XEVENT* event) override {
    seen.push_back(event->GetEventType());
    subjects.push_back(event->GetSubject());
    return true;
  }
  std::vector<XDWORD> seen;
  std::vector<XSUBJECT*> subjects;
};

class XPublisherTest : public ::testing::Test {
 protected:
  XPUBLISHER bus;  // a private bus per test; the process-wide one is tested separately
  XSUBJECT a, b;
};

}  // namespace

TEST_F(XPublisherTest, RegistrationPairsAreUnique) {
  EXPECT_TRUE(bus.IsActive());
  EXPECT_TRUE(bus.RegisterEvent(0x3001, &a));
  EXPECT_FALSE(bus.RegisterEvent(0x3001, &a));
  EXPECT_EQ(bus.GetNRegistrations(), 1u);
  EXPECT_TRUE(bus.RegisterEvent(0x3001, &b));  // same type, other subject
  EXPECT_TRUE(bus.RegisterEvent(0x3002, &a));  // same subject, other type
  EXPECT_EQ(bus.GetNRegistrations(), 3u);
  EXPECT_FALSE(bus.DeRegisterEvent(0x3003, &a));
  EXPECT_EQ(bus.GetNRegistrations(), 3u);
  EXPECT_TRUE(bus.DeRegisterEvent(0x3001, &a));
  EXPECT_FALSE(bus.DeRegisterEvent(0x3001, &a));
  EXPECT_EQ(bus.GetNRegistrations(), 2u);
}

TEST_F(XPublisherTest, PostReachesOnlyMatchingSubscriptionsInOrder) {
  WATCHER w1, w2;
  XEVENT event(&a, 0x3001, 0x3000);
  EXPECT_FALSE(bus.PostEvent(&event, &a));  // nobody subscribed
  ASSERT_TRUE(bus.SubscribeEvent(0x3001, &a, &w1));
  ASSERT_TRUE(bus.SubscribeEvent(0x3002, &a, &w2));
  ASSERT_TRUE(bus.SubscribeEvent(0x3001, &b, &w2));
  ASSERT_TRUE(bus.SubscribeEvent(0x3001, &a, &w1));  // twice: called twice
  EXPECT_FALSE(bus.SubscribeEvent(0x3001, &a, nullptr));

  // Posting needs no registration, and the poster, not the event's field, is matched.
  EXPECT_TRUE(bus.PostEvent(&event, &a));
  EXPECT_EQ(w1.seen, (std::vector<XDWORD>{0x3001, 0x3001}));
  EXPECT_TRUE(w2.seen.empty());
  EXPECT_TRUE(bus.PostEvent(&event, &b));
  EXPECT_EQ(w2.seen, (std::vector<XDWORD>{0x3001}));
  EXPECT_EQ(w2.subjects[0], &a);  // the event itself is passed untouched

  EXPECT_TRUE(bus.UnSubscribeEvent(0x3001, &a, &w1));
  EXPECT_TRUE(bus.UnSubscribeEvent(0x3001, &a, &w1));
  EXPECT_FALSE(bus.UnSubscribeEvent(0x3001, &a, &w1));
  EXPECT_FALSE(bus.PostEvent(&event, &a));
}

TEST_F(XPublisherTest, DeRegisterTakesThePairsSubscriptionsOnly) {
  WATCHER w;
  XEVENT e1(&a, 0x3001, 0x3000), e2(&a, 0x3002, 0x3000);
  bus.SubscribeEvent(0x3001, &a, &w);
  bus.SubscribeEvent(0x3002, &a, &w);
  // Not registered: the subscriptions stay.
  EXPECT_FALSE(bus.DeRegisterEvent(0x3001, &a));
  EXPECT_EQ(bus.GetNSubscriptions(), 2u);
  bus.RegisterEvent(0x3001, &a);
  EXPECT_TRUE(bus.DeRegisterEvent(0x3001, &a));
  EXPECT_EQ(bus.GetNSubscriptions(), 1u);
  EXPECT_FALSE(bus.PostEvent(&e1, &a));
  EXPECT_TRUE(bus.PostEvent(&e2, &a));
  EXPECT_TRUE(bus.DeRegisterAllEvents());
  EXPECT_EQ(bus.GetNSubscriptions(), 0u);
  EXPECT_EQ(bus.GetNRegistrations(), 0u);
}

namespace {

// A handler that uses the bus itself: it runs without the publisher's lock.
struct REENTRANT : public XOBSERVER {
  XPUBLISHER* bus;
  XSUBJECT* subject;
  int calls = 0;
  bool HandleEvent(XEVENT* event) override {
    calls++;
    bus->RegisterEvent(event->GetEventType(), subject);
    bus->UnSubscribeEvent(event->GetEventType(), subject, this);
    if (calls == 1) {  // from another thread, so a held lock would block it for good
      bool posted = true;
      std::thread other([&] { posted = bus->PostEvent(event, subject); });
      other.join();
      EXPECT_FALSE(posted);
    }
    return true;
  }
};

}  // namespace

TEST_F(XPublisherTest, HandlersMayUseTheBus) {
  REENTRANT r;
  r.bus = &bus;
  r.subject = &a;
  bus.SubscribeEvent(0x6001, &a, &r);
  XEVENT event(&a, 0x6001, 0x6000);
  EXPECT_TRUE(bus.PostEvent(&event, &a));
  EXPECT_EQ(r.calls, 1);
  EXPECT_EQ(bus.GetNRegistrations(), 1u);
}

TEST(XPublisher, SubjectsUseTheProcessWidePublisher) {
  XPUBLISHER* bus = XPUBLISHER::GetInstance();
  ASSERT_NE(bus, nullptr);
  EXPECT_EQ(XPUBLISHER::GetInstance(), bus);
  XSUBJECT s;
  WATCHER w;
  EXPECT_TRUE(s.RegisterEvent(0x7001));
  EXPECT_FALSE(s.RegisterEvent(0x7001));
  XEVENT event(&s, 0x7001, 0x7000);
  EXPECT_FALSE(s.PostEvent(&event));
  bus->SubscribeEvent(0x7001, &s, &w);
  EXPECT_TRUE(s.PostEvent(&event));
  EXPECT_EQ(event.GetEventFamily(), 0x7000u);
  event.SetEventType(0x7002);
  EXPECT_FALSE(s.PostEvent(&event));
  EXPECT_EQ(w.seen.size(), 1u);
  EXPECT_TRUE(s.DeRegisterEvent(0x7001));
  EXPECT_EQ(bus->GetNSubscriptions(), 0u);
}

// The first streams of a process may be made by several threads at once (name resolution from
// many threads): they must all get the one publisher.
TEST(XPublisher, ThreadsThatAskFirstAtOnceGetOnePublisher) {
  constexpr int nthreads = 16;
  std::vector<XPUBLISHER*> got(nthreads, nullptr);
  std::atomic<int> ready{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < nthreads; t++) {
    threads.emplace_back([&, t] {
      ready++;
      while (ready.load() < nthreads) std::this_thread::yield();
      got[t] = XPUBLISHER::GetInstance();
    });
  }
  for (std::thread& thread : threads) thread.join();
  ASSERT_NE(got[0], nullptr);
  for (XPUBLISHER* bus : got) EXPECT_EQ(bus, got[0]);
  EXPECT_EQ(XPUBLISHER::GetInstance(), got[0]);
}

namespace {

/// An observer whose call holds until the test opens its gate; it notes when it returned.
struct GATED : public XOBSERVER {
  explicit GATED(std::atomic<int>& sequence) : sequence(sequence) {}
  bool HandleEvent(XEVENT*) override {
    calls++;
    entered = true;
    testsupport::WaitFor([&] { return open.load(); }, 30000);
    returnedat = ++sequence;
    return true;
  }
  std::atomic<int>& sequence;
  std::atomic<int> calls{0};
  std::atomic<bool> entered{false}, open{false};
  std::atomic<int> returnedat{0};
};

/// An observer that counts its calls in a counter it does not own, so the count survives it.
struct COUNTING : public XOBSERVER {
  explicit COUNTING(std::atomic<int>& calls) : calls(calls) {}
  bool HandleEvent(XEVENT*) override {
    calls++;
    return true;
  }
  std::atomic<int>& calls;
};

/// The three ways a subscription goes, all of the pair (0x3001, subject).
struct REMOVAL {
  const char* name;
  bool (*remove)(XPUBLISHER& bus, XSUBJECT* subject, XOBSERVER* observer);
  bool takesall;  // every subscription of the pair goes, not just the observer's
};
const REMOVAL REMOVALS[] = {
    {"UnSubscribeEvent", [](XPUBLISHER& bus, XSUBJECT* s, XOBSERVER* o) { return bus.UnSubscribeEvent(0x3001, s, o); }, false},
    {"DeRegisterEvent", [](XPUBLISHER& bus, XSUBJECT* s, XOBSERVER*) { return bus.DeRegisterEvent(0x3001, s); }, true},
    {"DeRegisterAllEvents", [](XPUBLISHER& bus, XSUBJECT*, XOBSERVER*) { return bus.DeRegisterAllEvents(); }, true},
};

}  // namespace

// A removal on one thread while a post on another is inside the observer's call: it returns
// only after that call, so the owner may then delete the observer.
TEST_F(XPublisherTest, RemovalsWaitForACallRunningOnAnotherThread) {
  for (const REMOVAL& r : REMOVALS) {
    SCOPED_TRACE(r.name);
    XPUBLISHER own;
    ASSERT_TRUE(own.RegisterEvent(0x3001, &a));
    std::atomic<int> sequence{0};
    GATED* observer = new GATED(sequence);
    ASSERT_TRUE(own.SubscribeEvent(0x3001, &a, observer));
    XEVENT event(&a, 0x3001, 0x3000);
    std::thread poster([&] { own.PostEvent(&event, &a); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return observer->entered.load(); }));

    std::atomic<bool> removed{false};
    std::atomic<int> removedat{0};
    std::thread remover([&] {
      EXPECT_TRUE(r.remove(own, &a, observer));
      removedat = ++sequence;
      removed = true;
      delete observer;  // as an owner does right after removing it
    });
    // Either the removal is seen waiting, or (wrongly) it has returned already.
    EXPECT_TRUE(testsupport::WaitFor([&] { return removed.load() || own.GetNWaitingRemovals() == 1; }));
    EXPECT_FALSE(removed.load());
    observer->open = true;  // the observer lives: the removal has not returned
    remover.join();
    poster.join();
    EXPECT_EQ(own.GetNWaitingRemovals(), 0u);
    EXPECT_EQ(own.GetNSubscriptions(), 0u);
    EXPECT_GT(removedat.load(), 0);
    EXPECT_EQ(removedat.load(), 2);  // after the call's return, which was 1
  }
}

// A post that collected an observer and has not called it yet skips it once it is removed;
// the removal does not wait for a call that has not begun.
TEST_F(XPublisherTest, APostSkipsObserversRemovedAfterItCollectedThem) {
  for (const REMOVAL& r : REMOVALS) {
    SCOPED_TRACE(r.name);
    XPUBLISHER own;
    ASSERT_TRUE(own.RegisterEvent(0x3001, &a));
    std::atomic<int> sequence{0}, latercalls{0};
    GATED first(sequence);
    COUNTING* later = new COUNTING(latercalls);
    ASSERT_TRUE(own.SubscribeEvent(0x3001, &a, &first));
    ASSERT_TRUE(own.SubscribeEvent(0x3001, &a, later));
    XEVENT event(&a, 0x3001, 0x3000);
    bool posted = false;
    std::thread poster([&] { posted = own.PostEvent(&event, &a); });
    ASSERT_TRUE(testsupport::WaitFor([&] { return first.entered.load(); }));

    std::atomic<bool> removed{false};
    std::thread remover([&] {
      EXPECT_TRUE(r.remove(own, &a, later));
      removed = true;
      delete later;
    });
    if (!r.takesall) {
      // Only the later observer goes, and no call of it is running: no wait.
      EXPECT_TRUE(testsupport::WaitFor([&] { return removed.load(); }));
    } else {
      // The first observer goes too, and its call is running: the removal waits for it.
      EXPECT_TRUE(testsupport::WaitFor([&] { return removed.load() || own.GetNWaitingRemovals() == 1; }));
    }
    first.open = true;
    remover.join();
    poster.join();
    EXPECT_TRUE(posted);
    EXPECT_EQ(first.calls.load(), 1);
    EXPECT_EQ(latercalls.load(), 0);
  }
}

namespace {

/// A handler that removes, from inside its own call, itself or an observer later in the same
/// post; it runs on a thread of its own.
struct SELFREMOVING : public XOBSERVER {
  XPUBLISHER* bus;
  XSUBJECT* subject;
  XOBSERVER* target;
  const REMOVAL* removal;
  bool result = false;
  bool HandleEvent(XEVENT*) override {
    result = removal->remove(*bus, subject, target);
    return true;
  }
};

}  // namespace

// A removal inside a handler does not wait for the post it runs in, and that post then skips
// what was removed.
TEST_F(XPublisherTest, RemovalsInsideAHandlerDoNotWaitForTheirOwnPost) {
  for (const REMOVAL& r : REMOVALS) {
    for (bool itself : {true, false}) {
      SCOPED_TRACE(std::string(r.name) + (itself ? " of itself" : " of a later observer"));
      XPUBLISHER own;
      ASSERT_TRUE(own.RegisterEvent(0x3001, &a));
      std::atomic<int> latercalls{0};
      COUNTING later(latercalls);
      SELFREMOVING handler;
      handler.bus = &own;
      handler.subject = &a;
      handler.target = itself ? static_cast<XOBSERVER*>(&handler) : &later;
      handler.removal = &r;
      ASSERT_TRUE(own.SubscribeEvent(0x3001, &a, &handler));
      ASSERT_TRUE(own.SubscribeEvent(0x3001, &a, &later));
      XEVENT event(&a, 0x3001, 0x3000);
      std::atomic<bool> done{false};
      std::thread poster([&] {
        own.PostEvent(&event, &a);
        done = true;
      });
      bool returned = testsupport::WaitFor([&] { return done.load(); }, 30000);
      EXPECT_TRUE(returned);
      if (!returned) std::_Exit(1);  // a post waiting for itself: nothing would end it
      poster.join();
      EXPECT_TRUE(handler.result);
      EXPECT_EQ(latercalls.load(), (itself && !r.takesall) ? 1 : 0);
    }
  }
}

namespace {

/// On two threads at once, each handler removes the other's observer while the other's call
/// runs.
struct CROSSING : public XOBSERVER {
  XPUBLISHER* bus;
  XSUBJECT* othersubject;
  XOBSERVER* other;
  std::atomic<bool>* mine;
  std::atomic<bool>* theirs;
  bool result = false;
  bool HandleEvent(XEVENT*) override {
    *mine = true;
    testsupport::WaitFor([&] { return theirs->load(); }, 30000);
    result = bus->UnSubscribeEvent(0x3001, othersubject, other);
    return true;
  }
};

}  // namespace

// Two handlers that each remove the other's observer while both calls run do not wait for
// each other for good.
TEST_F(XPublisherTest, HandlersRemovingEachOthersObserversOnTwoThreadsBothReturn) {
  XPUBLISHER own;
  std::atomic<bool> ina{false}, inb{false}, donea{false}, doneb{false};
  CROSSING x, y;
  x.bus = &own;
  x.othersubject = &b;
  x.other = &y;
  x.mine = &ina;
  x.theirs = &inb;
  y.bus = &own;
  y.othersubject = &a;
  y.other = &x;
  y.mine = &inb;
  y.theirs = &ina;
  ASSERT_TRUE(own.SubscribeEvent(0x3001, &a, &x));
  ASSERT_TRUE(own.SubscribeEvent(0x3001, &b, &y));
  XEVENT eventa(&a, 0x3001, 0x3000), eventb(&b, 0x3001, 0x3000);
  std::thread posta([&] {
    own.PostEvent(&eventa, &a);
    donea = true;
  });
  std::thread postb([&] {
    own.PostEvent(&eventb, &b);
    doneb = true;
  });
  bool returned = testsupport::WaitFor([&] { return donea.load() && doneb.load(); }, 30000);
  EXPECT_TRUE(returned);
  if (!returned) std::_Exit(1);  // two posts waiting for each other: nothing would end them
  posta.join();
  postb.join();
  EXPECT_TRUE(x.result);
  EXPECT_TRUE(y.result);
  EXPECT_EQ(own.GetNSubscriptions(), 0u);
}

// An owner that deletes its observer right after unsubscribing it, again and again, while
// another thread posts without pause: no call may reach a deleted observer (the sanitizer
// builds see any that would).
TEST_F(XPublisherTest, AnObserverMayBeDeletedRightAfterItWasRemoved) {
  XPUBLISHER own;
  XEVENT event(&a, 0x3001, 0x3000);
  std::atomic<bool> stop{false};
  std::vector<std::thread> posters;
  for (int p = 0; p < 4; p++) {
    posters.emplace_back([&] {
      while (!stop.load()) own.PostEvent(&event, &a);
    });
  }
  for (int round = 0; round < 1000; round++) {
    std::atomic<int> calls{0};
    COUNTING* observer = new COUNTING(calls);
    EXPECT_TRUE(own.SubscribeEvent(0x3001, &a, observer));
    bool reached = testsupport::WaitFor([&] { return calls.load() > 0; });
    EXPECT_TRUE(reached);
    EXPECT_TRUE(own.UnSubscribeEvent(0x3001, &a, observer));
    delete observer;
    if (!reached) break;
  }
  stop = true;
  for (std::thread& poster : posters) poster.join();
}
