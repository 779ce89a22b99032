// XPUBLISHER, XSUBJECT and XEVENT: registrations, posting to subscribed observers, and what
// deregistering takes away with it.
#include "xpublisher.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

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
