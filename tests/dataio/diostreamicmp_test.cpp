// Tests of the ICMP configuration and of the ICMP stream's packet list and its reads and writes (no socket involved).
#include "diostreamicmp.h"

#include <gtest/gtest.h>

#include <string>

#include "diostreamicmpconfig.h"
#include "diostreamudpconfig.h"
#include "diourl.h"
#include "xbuffer.h"

namespace {

/// The portable stream alone: its platform operations do nothing.
class LISTONLY : public DIOSTREAMICMP {
 public:
  bool Open() override { return false; }
  bool Close() override { return false; }

  /// What the worker does with a packet it received.
  void Arrive(const char* sender, const std::string& bytes) {
    AddDatagram(false, XSTRING(sender), reinterpret_cast<const XBYTE*>(bytes.data()), static_cast<XDWORD>(bytes.size()));
    EXPECT_TRUE(inbuffer->Add(reinterpret_cast<const XBYTE*>(bytes.data()), static_cast<XDWORD>(bytes.size())));
  }
};

std::string Content(XBUFFER* buffer) {
  if (!buffer || buffer->IsEmpty()) return std::string();
  return std::string(reinterpret_cast<const char*>(buffer->Get()), buffer->GetSize());
}

const XBYTE* Bytes(const char* text) { return reinterpret_cast<const XBYTE*>(text); }

}  // namespace

TEST(DIOSTREAMICMPCONFIG, StartsAsAnIcmpClientWithoutAddresses) {
  DIOSTREAMICMPCONFIG config;
  EXPECT_EQ(config.GetType(), DIOSTREAMTYPE_ICMP);
  EXPECT_FALSE(config.IsServer());
  EXPECT_TRUE(config.GetLocalIP()->IsEmpty());
  ASSERT_NE(config.GetRemoteURL(), nullptr);
  EXPECT_TRUE(config.GetRemoteURL()->IsEmpty());
}

TEST(DIOSTREAMICMP, TakesOnlyAnIcmpConfigurationAndStartsDisconnected) {
  LISTONLY stream;
  EXPECT_TRUE(stream.IsDisconnected());
  EXPECT_EQ(stream.GetConfig(), nullptr);
  DIOSTREAMICMPCONFIG config;
  EXPECT_TRUE(stream.SetConfig(&config));
  EXPECT_FALSE(stream.SetConfig(nullptr));
  DIOSTREAMUDPCONFIG other;
  EXPECT_FALSE(stream.SetConfig(&other));
  EXPECT_EQ(stream.GetConfig(), &config);
}

TEST(DIOSTREAMICMP, ListKeepsOrderFindsByDirectionAndIgnoresIndicesOutOfRange) {
  LISTONLY stream;
  EXPECT_FALSE(stream.AddDatagram(false, static_cast<const XCHAR*>(nullptr), Bytes("x"), 1));
  EXPECT_FALSE(stream.AddDatagram(false, u"1.2.3.4", nullptr, 1));
  EXPECT_EQ(stream.GetFirstDatagram(false), -1);
  EXPECT_FALSE(stream.DeleteAllDatagrams());

  ASSERT_TRUE(stream.AddDatagram(true, u"", Bytes("out1"), 4));
  ASSERT_TRUE(stream.AddDatagram(false, XSTRING(u"10.0.0.9"), Bytes("in1"), 3));
  ASSERT_TRUE(stream.AddDatagram(true, u"10.0.0.8", Bytes("out2"), 4));
  EXPECT_EQ(stream.GetFirstDatagram(true), 0);
  EXPECT_EQ(stream.GetFirstDatagram(false), 1);
  DIOSTREAMICMPDATAGRAM* in = stream.GetDatagram(1);
  ASSERT_NE(in, nullptr);
  EXPECT_FALSE(in->IsToSend());
  EXPECT_EQ(std::u16string(in->GetAddress()->Get()), u"10.0.0.9");
  EXPECT_EQ(Content(in->GetData()), "in1");
  EXPECT_EQ(stream.GetDatagram(3), nullptr);
  EXPECT_EQ(stream.GetDatagram(-1), nullptr);

  EXPECT_TRUE(stream.DeleteDatagram(3));  // out of range: nothing changes, still true
  EXPECT_TRUE(stream.DeleteDatagram(-1));
  EXPECT_EQ(stream.GetNDatagrams(), 3u);
  EXPECT_TRUE(stream.DeleteDatagram(0));
  EXPECT_EQ(stream.GetFirstDatagram(true), 1);
  EXPECT_EQ(Content(stream.GetDatagram(1)->GetData()), "out2");

  EXPECT_TRUE(stream.DeleteAllDatagrams());
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
  EXPECT_FALSE(stream.DeleteAllDatagrams());
}

TEST(DIOSTREAMICMP, ReadTakesAShortPacketWholeAndAPacketOfTheSizeAskedFor) {
  LISTONLY stream;
  XBYTE buffer[16] = {0};
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 0u);

  stream.Arrive("127.0.0.1", "hello");
  stream.Arrive("127.0.0.2", "world!");
  stream.Arrive("127.0.0.3", "third");
  // Larger than the first packet: the whole packet, from the list and from the input buffer.
  EXPECT_EQ(stream.Read(buffer, sizeof(buffer)), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "hello");
  EXPECT_EQ(buffer[5], 0);
  EXPECT_EQ(stream.GetNDatagrams(), 2u);
  EXPECT_EQ(stream.GetNBytesRead(), 5u);
  EXPECT_EQ(Content(stream.GetInXBuffer()), "world!third");
  // Smaller than the packet: the size asked for, and the rest of that packet is lost.
  EXPECT_EQ(stream.Read(buffer, 3), 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 3), "wor");
  EXPECT_EQ(stream.GetNDatagrams(), 1u);
  EXPECT_EQ(stream.GetNBytesRead(), 8u);

  // Into a buffer sized to the most it wants: it holds the packet's own bytes, not its old ones.
  XBUFFER into;
  const std::string stale(16, 's');
  ASSERT_TRUE(into.Add(Bytes(stale.c_str()), 16));
  EXPECT_EQ(stream.Read(into), 5u);
  EXPECT_EQ(Content(&into), "third");
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
  EXPECT_EQ(stream.GetNBytesRead(), 13u);
  // Exactly a packet's size: taken as before.
  stream.Arrive("127.0.0.4", "exact");
  EXPECT_EQ(stream.Read(buffer, 5), 5u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 5), "exact");
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
  EXPECT_EQ(stream.GetNBytesRead(), 18u);
}

TEST(DIOSTREAMICMP, ReadDatagramLeavesTheInputBufferAndReadAfterItStillGivesThePacketsOwnBytes) {
  LISTONLY stream;
  XSTRING address;
  XBUFFER data;
  EXPECT_FALSE(stream.ReadDatagram(&address, &data));

  stream.Arrive("127.0.0.3", "first");
  stream.Arrive("127.0.0.4", "second");
  ASSERT_TRUE(data.Add(Bytes("old"), 3));
  ASSERT_TRUE(stream.ReadDatagram(&address, &data));
  EXPECT_EQ(std::u16string(address.Get()), u"127.0.0.3");
  EXPECT_EQ(Content(&data), "first");
  EXPECT_EQ(Content(stream.GetInXBuffer()), "firstsecond");
  EXPECT_EQ(stream.GetNBytesRead(), 5u);

  // The front of the input buffer is still the first packet's; the second's bytes are read.
  XBYTE buffer[6];
  EXPECT_EQ(stream.Read(buffer, 6), 6u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 6), "second");
}

TEST(DIOSTREAMICMP, WritesQueuePacketsAndMirrorTheirBytesInTheOutputBuffer) {
  LISTONLY stream;
  XSTRING empty;
  XSTRING target(u"127.0.0.1");
  EXPECT_FALSE(stream.WriteDatagram(&empty, Bytes("abc"), 3));
  EXPECT_FALSE(stream.WriteDatagram(&target, Bytes("abc"), 0));  // an empty packet is refused
  EXPECT_EQ(stream.Write(Bytes("abc"), 0), 0u);
  EXPECT_EQ(stream.GetNDatagrams(), 0u);

  ASSERT_TRUE(stream.WriteDatagram(&target, Bytes("abc"), 3));
  EXPECT_EQ(stream.GetNBytesWrite(), 0u);  // a packet by address does not count
  ASSERT_EQ(stream.Write(Bytes("defg"), 4), 4u);
  EXPECT_EQ(stream.GetNBytesWrite(), 4u);
  EXPECT_EQ(Content(stream.GetOutXBuffer()), "abcdefg");

  DIOSTREAMICMPDATAGRAM* first = stream.GetDatagram(0);
  DIOSTREAMICMPDATAGRAM* second = stream.GetDatagram(1);
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->IsToSend());
  EXPECT_EQ(std::u16string(first->GetAddress()->Get()), u"127.0.0.1");
  EXPECT_TRUE(second->GetAddress()->IsEmpty());  // to the stream's remote address
  EXPECT_EQ(Content(second->GetData()), "defg");

  stream.Arrive("127.0.0.1", "in");
  EXPECT_TRUE(stream.ResetXBuffers());
  EXPECT_TRUE(stream.GetInXBuffer()->IsEmpty());
  EXPECT_TRUE(stream.GetOutXBuffer()->IsEmpty());
  EXPECT_EQ(stream.GetNDatagrams(), 0u);
  EXPECT_FALSE(stream.ResetXBuffers());  // nothing of the list left to delete
}
