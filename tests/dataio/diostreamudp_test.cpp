// Tests of the UDP configuration and of the UDP stream's datagram queue (no socket involved).
#include "diostreamudp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "diostreamudpconfig.h"
#include "xbuffer.h"

namespace {

/// The portable stream alone: its platform operations do nothing.
class QUEUEONLY : public DIOSTREAMUDP {
 public:
  bool Open() override { return false; }
  bool Close() override { return false; }
};

std::string Payload(DIOSTREAMUDPDATAGRAM* datagram) {
  XBUFFER* data = datagram->GetData();
  if (!data || data->IsEmpty()) return std::string();
  return std::string(reinterpret_cast<const char*>(data->Get()), data->GetSize());
}

const XBYTE* Bytes(const char* text) { return reinterpret_cast<const XBYTE*>(text); }

}  // namespace

TEST(DIOSTREAMUDPCONFIG, StartsAsAUdpClientOfNoEndpoint) {
  DIOSTREAMUDPCONFIG config;
  EXPECT_EQ(config.GetType(), DIOSTREAMTYPE_UDP);
  EXPECT_FALSE(config.IsServer());
  EXPECT_FALSE(config.IsUsedDatagrams());
  EXPECT_FALSE(config.IsBroadcastModeActive());
  EXPECT_TRUE(config.GetLocalIP()->IsEmpty());
  EXPECT_EQ(config.GetRemotePort(), 0);

  ASSERT_TRUE(config.SetRemoteURL(u"10.0.0.2:7000"));
  EXPECT_EQ(std::u16string(config.GetRemoteURL()->Get()), u"10.0.0.2");
  EXPECT_EQ(config.GetRemotePort(), 7000);
  config.SetIsUsedDatagrams(true);
  EXPECT_TRUE(config.IsUsedDatagrams());
}

TEST(DIOSTREAMUDP, TakesOnlyAUdpConfiguration) {
  QUEUEONLY stream;
  EXPECT_TRUE(stream.IsDisconnected());
  DIOSTREAMUDPCONFIG config;
  EXPECT_TRUE(stream.SetConfig(&config));
  EXPECT_FALSE(stream.SetConfig(nullptr));
  DIOSTREAMCONFIG other;
  EXPECT_FALSE(stream.SetConfig(&other));
  EXPECT_EQ(stream.GetConfig(), &config);
}

TEST(DIOSTREAMUDP, QueueKeepsArrivalOrderAndFindsByDirection) {
  QUEUEONLY stream;
  EXPECT_FALSE(stream.AddDatagram(false, nullptr, 1, Bytes("x"), 1));
  EXPECT_FALSE(stream.AddDatagram(false, u"1.2.3.4", 1, nullptr, 1));
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
  EXPECT_EQ(stream.GetFirstDatagram(false), -1);

  ASSERT_TRUE(stream.AddDatagram(true, u"", 0, Bytes("out1"), 4));
  ASSERT_TRUE(stream.AddDatagram(false, u"10.0.0.9", 4000, Bytes("in1"), 3));
  ASSERT_TRUE(stream.AddDatagram(true, u"10.0.0.8", 53, Bytes("out2"), 4));
  ASSERT_TRUE(stream.AddDatagram(false, u"10.0.0.9", 4001, Bytes(""), 0));  // empty is allowed
  EXPECT_EQ(stream.GetNDatagrams(), 4u);

  EXPECT_EQ(stream.GetFirstDatagram(true), 0);
  EXPECT_EQ(stream.GetFirstDatagram(false), 1);
  DIOSTREAMUDPDATAGRAM* in = stream.GetDatagram(1);
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->IsToSend());
  EXPECT_EQ(std::u16string(in->GetAddress()->Get()), u"10.0.0.9");
  EXPECT_EQ(in->GetPort(), 4000);
  EXPECT_EQ(Payload(in), "in1");
  EXPECT_EQ(stream.GetDatagram(4), nullptr);
  EXPECT_EQ(stream.GetDatagram(-1), nullptr);

  EXPECT_FALSE(stream.DeleteDatagram(4));
  EXPECT_FALSE(stream.DeleteDatagram(-1));
  EXPECT_TRUE(stream.DeleteDatagram(0));
  EXPECT_EQ(stream.GetFirstDatagram(true), 1);  // out2 moved up behind in1
  EXPECT_EQ(Payload(stream.GetDatagram(1)), "out2");
  EXPECT_EQ(Payload(stream.GetDatagram(2)), "");

  EXPECT_TRUE(stream.DeleteAllDatagrams());
  EXPECT_FALSE(stream.DeleteAllDatagrams());
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
}

TEST(DIOSTREAMUDP, ResetEmptiesBuffersAndQueue) {
  QUEUEONLY stream;
  ASSERT_EQ(stream.Write(Bytes("abc"), 3), 3u);
  ASSERT_TRUE(stream.GetInXBuffer()->Add(Bytes("def"), 3));
  ASSERT_TRUE(stream.AddDatagram(false, u"1.2.3.4", 1, Bytes("x"), 1));
  EXPECT_TRUE(stream.ResetXBuffers());
  EXPECT_TRUE(stream.GetInXBuffer()->IsEmpty());
  EXPECT_TRUE(stream.GetOutXBuffer()->IsEmpty());
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
  // With the queue already empty there was nothing of it to reset.
  EXPECT_FALSE(stream.ResetXBuffers());
}

// The queue finds the first datagram of each direction without walking it; a seeded run of
// adds and deletes (at the front, in the middle, of the first of a direction, everything)
// must give the answers of a plain walk after every step.
TEST(DIOSTREAMUDP, FirstOfEachDirectionFollowsAddsAndDeletes) {
  QUEUEONLY stream;
  std::vector<bool> model;  // the is-to-send flags in queue order
  auto walk = [&](bool istosend) {
    for (size_t i = 0; i < model.size(); i++) {
      if (model[i] == istosend) return static_cast<int>(i);
    }
    return -1;
  };
  unsigned seed = 12345;
  auto next = [&](unsigned range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % range;
  };
  for (int step = 0; step < 4000; step++) {
    SCOPED_TRACE(step);
    const unsigned what = next(100);
    if (what < 50 || model.empty()) {
      // Runs of one direction, as a burst of received datagrams or of queries makes them.
      const bool istosend = next(3) == 0;
      const unsigned run = 1 + next(4);
      for (unsigned r = 0; r < run; r++) {
        ASSERT_TRUE(stream.AddDatagram(istosend, u"127.0.0.1", 1, Bytes("d"), 1));
        model.push_back(istosend);
      }
    } else if (what < 80) {
      // The first of a direction, as the worker sends and a consumer takes.
      const bool istosend = next(2) == 0;
      const int index = walk(istosend);
      EXPECT_EQ(stream.DeleteDatagram(index), index != -1);
      if (index != -1) model.erase(model.begin() + index);
    } else if (what < 98) {
      const int index = static_cast<int>(next(static_cast<unsigned>(model.size())));
      ASSERT_TRUE(stream.DeleteDatagram(index));
      model.erase(model.begin() + index);
    } else {
      stream.DeleteAllDatagrams();
      model.clear();
    }
    ASSERT_EQ(stream.GetNDatagrams(), model.size());
    ASSERT_EQ(stream.GetFirstDatagram(true), walk(true));
    ASSERT_EQ(stream.GetFirstDatagram(false), walk(false));
  }

  // A flag changed while queued is found by a walk.
  stream.DeleteAllDatagrams();
  ASSERT_TRUE(stream.AddDatagram(false, u"127.0.0.1", 1, Bytes("a"), 1));
  ASSERT_TRUE(stream.AddDatagram(false, u"127.0.0.1", 1, Bytes("b"), 1));
  stream.GetDatagram(0)->SetIsToSend(true);
  EXPECT_EQ(stream.GetFirstDatagram(false), 1);
  EXPECT_EQ(stream.GetFirstDatagram(true), 0);
}
