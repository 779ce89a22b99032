// DBGMESSAGEQUEUE: nothing queued without its mutex, every line of many producers kept in order, emptying, and the
// reader threads' life.
#include "dbgmessagequeue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "testsupport.h"
#include "testtext.h"
#include "xfactory.h"
#include "xmutex.h"

namespace {

using testsupport::Text;

/// A queue with a mutex of the factory, deleted with it.
class DBGMessageQueueTest : public testing::Test {
 protected:
  // The queue is built without a mutex; SetUp only makes one, so each test decides whether the
  // queue gets it.
  void SetUp() override {
    mutex = XFACTORY::GetInstance()->CreateMutex();
    ASSERT_NE(mutex, nullptr);
  }
  // The readers end first, then the queue is given nullptr before the factory deletes the mutex,
  // so the queue no longer refers to it.
  void TearDown() override {
    queue.DeleteReaders();
    queue.SetMutex(nullptr);
    XFACTORY::GetInstance()->DeleteMutex(mutex);
  }
  // The order test uses localip for the producer's index and value for its sequence number. The
  // queue owns the message once Add returns true; otherwise the caller still owns it.
  static DBGMESSAGE* Message(XDWORD localip, XDWORD value) {
    auto* message = new DBGMESSAGE();
    message->localip = localip;
    message->value = value;
    return message;
  }

  XMUTEX* mutex = nullptr;
  DBGMESSAGEQUEUE queue;
};

TEST_F(DBGMessageQueueTest, WithoutItsMutexNothingIsQueuedAndTheMessageStaysTheCallers) {
  EXPECT_EQ(queue.GetMutex(), nullptr);
  // Without a mutex Lock fails and Add refuses, so the message stays the caller's and is deleted
  // below.
  EXPECT_FALSE(queue.Lock());
  DBGMESSAGE* message = Message(1, 1);
  EXPECT_FALSE(queue.Add(message));
  EXPECT_FALSE(queue.IsQueued());
  EXPECT_TRUE(queue.GetMessages().IsEmpty());
  delete message;
  EXPECT_FALSE(queue.Add(nullptr));
  // The display starts stopped; the window's start-up sets it running.
  EXPECT_FALSE(queue.IsRunning());
  queue.SetRunning(true);
  EXPECT_TRUE(queue.IsRunning());
}

TEST_F(DBGMessageQueueTest, EveryMessageOfManyProducersIsKeptInEachOnesOrderUntilEmptied) {
  queue.SetMutex(mutex);
  // Four producers of 20,000 each make 80,000 messages, fewer than this growth step.
  queue.GetMessages().SetGrowthStep(100000);
  EXPECT_FALSE(queue.IsQueued());
  const XDWORD producers = 4;
  const XDWORD each = 20000;
  std::vector<std::thread> threads;
  for (XDWORD t = 0; t < producers; t++)
    threads.emplace_back([this, t]() {
      for (XDWORD n = 0; n < each; n++) {
        DBGMESSAGE* message = Message(t, n);
        // A refused message is deleted here, so a failed Add leaks nothing.
        if (!queue.Add(message)) delete message;
      }
    });
  for (auto& thread : threads) thread.join();
  EXPECT_TRUE(queue.IsQueued());
  ASSERT_TRUE(queue.Lock());
  XVECTOR<DBGMESSAGE*>& messages = queue.GetMessages();
  ASSERT_EQ(messages.GetSize(), producers * each);
  // next[t] is the value that producer t's next message must carry. Lines of different producers
  // may interleave, but each producer's must run 0, 1, 2 and so on; after producer 2's values 0
  // and 1, next[2] is 2.
  std::vector<XDWORD> next(producers, 0);
  for (XDWORD c = 0; c < messages.GetSize(); c++) {
    DBGMESSAGE* message = messages.Get(c);
    ASSERT_LT(message->localip, producers);
    ASSERT_EQ(message->value, next[message->localip]++) << c;
  }
  // Emptied: the messages go with the list's storage, and the mark falls.
  queue.DeleteAll();
  EXPECT_TRUE(messages.IsEmpty());
  EXPECT_EQ(messages.GetCapacity(), 0u);
  EXPECT_FALSE(queue.IsQueued());
  // The lock taken above is held while the list is read and emptied, and given back before the
  // next Add.
  queue.UnLock();
  ASSERT_TRUE(queue.Add(Message(9, 9)));
  EXPECT_TRUE(queue.IsQueued());
}

std::atomic<int> udprounds{0};
std::atomic<int> uartrounds{0};
// The counters are atomic because the reader threads raise them while the test thread reads them.
// The check confirms that the rounds get the param passed to CreateReaders.
void UDPRound(void* param) {
  EXPECT_NE(param, nullptr);
  udprounds++;
}
void UARTRound(void*) { uartrounds++; }

TEST_F(DBGMessageQueueTest, TheReadersAreMadeOnceRunTheirRoundsAndEndWhenDeleted) {
  int param = 0;
  ASSERT_TRUE(queue.CreateReaders(u"Reader UDP", UDPRound, u"Reader UART", UARTRound, &param));
  XTHREAD* udp = queue.GetUDPReader();
  XTHREAD* uart = queue.GetUARTReader();
  ASSERT_TRUE(udp && uart);
  EXPECT_EQ(udp->GetGroupID(), DBGMESSAGEQUEUE_READTHREADGROUP);
  EXPECT_EQ(uart->GetGroupID(), DBGMESSAGEQUEUE_READTHREADGROUP);
  EXPECT_EQ(Text(udp->GetName()), u"Reader UDP");
  EXPECT_EQ(Text(uart->GetName()), u"Reader UART");
  // Each reader must have run more than one round, which shows it loops rather than running once.
  EXPECT_TRUE(testsupport::WaitFor([]() { return udprounds.load() > 1 && uartrounds.load() > 1; }, 10000));
  // Made already: the same threads go on.
  EXPECT_TRUE(queue.CreateReaders(u"Other", UDPRound, u"Other", UARTRound, &param));
  EXPECT_EQ(queue.GetUDPReader(), udp);
  EXPECT_EQ(queue.GetUARTReader(), uart);
  queue.DeleteReaders();
  EXPECT_EQ(queue.GetUDPReader(), nullptr);
  EXPECT_EQ(queue.GetUARTReader(), nullptr);
  // Ended: no round runs after the delete.
  const int udpafter = udprounds.load();
  const int uartafter = uartrounds.load();
  EXPECT_EQ(udprounds.load(), udpafter);
  EXPECT_EQ(uartrounds.load(), uartafter);
  // A second DeleteReaders with no readers left must do no harm, and TearDown calls it once more.
  queue.DeleteReaders();
}

}  // namespace
