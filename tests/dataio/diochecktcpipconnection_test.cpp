// Tests of one probe target (URL, id, checks) and of one connection cut (start, duration, copies).
#include "diochecktcpipconnection.h"

#include <gtest/gtest.h>

#include <string>

#include "diourl.h"
#include "hashcrc32.h"
#include "xdatetime.h"

namespace {

// CRC32 of the bytes of a narrow string, without its terminator.
XDWORD CRC(const char* text) {
  HASHCRC32 hash;
  hash.Do(reinterpret_cast<const XBYTE*>(text), std::char_traits<char>::length(text));
  return hash.GetResultCRC32();
}

}  // namespace

TEST(DIOCHECKTCPIPCONNECTION, TheIdIsTheCrcOfTheUrlWithoutTrailingSeparators) {
  struct CASE {
    const XCHAR* url;
    const char* kept;
  };
  const CASE cases[] = {
      {u"8.8.8.8", "8.8.8.8"},
      {u"host.example/", "host.example"},
      {u"host.example//", "host.example"},
      {u"host.example\\", "host.example"},
      {u"\u0141b", "Ab"},  // one byte per character: its low 8 bits
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.kept);
    DIOCHECKTCPIPCONNECTION target;
    ASSERT_TRUE(target.SetURL(c.url));
    EXPECT_EQ(target.GetID(), CRC(c.kept));
    // GenerateID recomputes the same value from the stored URL.
    EXPECT_EQ(target.GenerateID(), target.GetID());
    EXPECT_EQ(target.GetURL()->GetSize(), std::char_traits<char>::length(c.kept));
  }

  // An empty URL, one that is only a separator, and null are all refused, and the id stays 0.
  DIOCHECKTCPIPCONNECTION empty;
  EXPECT_EQ(empty.GetID(), 0u);
  EXPECT_FALSE(empty.SetURL(u""));
  EXPECT_FALSE(empty.SetURL(u"/"));
  EXPECT_FALSE(empty.SetURL(nullptr));
  EXPECT_EQ(empty.GetID(), 0u);
}

// A fresh target is not connected, with 0 checks and mean reply 0. IncNChecks returns the new
// count.
TEST(DIOCHECKTCPIPCONNECTION, StartsUncheckedAndCountsItsChecks) {
  DIOCHECKTCPIPCONNECTION target;
  EXPECT_FALSE(target.IsConnected());
  EXPECT_EQ(target.GetNChecks(), 0u);
  EXPECT_EQ(target.GetMeanReplyTime(), 0u);
  EXPECT_EQ(target.IncNChecks(), 1u);
  EXPECT_EQ(target.IncNChecks(), 2u);
  target.SetIsConnected(true);
  target.SetMeanReplyTime(12);
  EXPECT_TRUE(target.IsConnected());
  EXPECT_EQ(target.GetMeanReplyTime(), 12u);
  EXPECT_TRUE(target.ResetTimer());
}

// A cut starts with a date object and duration 0. Both copy directions must carry every date field
// down to the milliseconds, and the duration -1.
TEST(DIOCHECKTCPIPCONNECTION_CUT, CopiesItsStartAndDuration) {
  DIOCHECKTCPIPCONNECTION_CUT cut;
  ASSERT_NE(cut.GetStartDateTime(), nullptr);
  EXPECT_EQ(cut.GetDuration(), 0);
  XDATETIME* start = cut.GetStartDateTime();
  start->SetYear(2024);
  start->SetMonth(2);
  start->SetDay(29);
  start->SetHours(23);
  start->SetMinutes(59);
  start->SetSeconds(58);
  start->SetMilliSeconds(999);
  cut.SetDuration(-1);

  DIOCHECKTCPIPCONNECTION_CUT to, from;
  // A null source or destination is refused.
  EXPECT_FALSE(cut.CopyTo(nullptr));
  EXPECT_FALSE(to.CopyFrom(nullptr));
  ASSERT_TRUE(cut.CopyTo(&to));
  ASSERT_TRUE(from.CopyFrom(&cut));
  for (DIOCHECKTCPIPCONNECTION_CUT* copy : {&to, &from}) {
    XDATETIME* d = copy->GetStartDateTime();
    EXPECT_EQ(d->GetYear(), 2024);
    EXPECT_EQ(d->GetMonth(), 2);
    EXPECT_EQ(d->GetDay(), 29);
    EXPECT_EQ(d->GetHours(), 23);
    EXPECT_EQ(d->GetMinutes(), 59);
    EXPECT_EQ(d->GetSeconds(), 58);
    EXPECT_EQ(d->GetMilliSeconds(), 999);
    EXPECT_EQ(copy->GetDuration(), -1);
  }
}
