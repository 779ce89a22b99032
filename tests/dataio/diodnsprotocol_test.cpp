// Tests of DIODNSPROTOCOL: names to labels, query bytes, reading names and answers, exchanges with a local server.
#include "diodnsprotocol.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <string>
#include <vector>

#include "diodnstestserver.h"
#include "diofactory.h"
#include "dioip.h"
#include "diowindowsfactory.h"
#include "testsupport.h"
#include "testtext.h"
#include "xbuffer.h"
#include "xstring.h"

namespace {

using testsupport::Text;

using dnstest::Bytes;

std::string Printed(const DIOIPADDRESS& address) {
  XSTRING text;
  address.GetXString(text);
  std::string out;
  for (XDWORD c = 0; c < text.GetSize(); c++) out += static_cast<char>(text.Get()[c]);
  return out;
}

Bytes Query(const char16_t* host, XWORD identifier = 0xAA55) {
  XBUFFER query(false);
  if (!DIODNSPROTOCOL::BuildQuery(XSTRING(host), 1, query, identifier)) return {};
  return Bytes(query.Get(), query.Get() + query.GetSize());
}

struct QNameCase {
  std::u16string host;
  bool result;
  std::u16string qname;
};

class DIODNSPROTOCOLQName : public testing::TestWithParam<QNameCase> {};

TEST_P(DIODNSPROTOCOLQName, WritesEachLabelAfterItsLength) {
  const QNameCase& c = GetParam();
  XSTRING qname(u"stale");
  EXPECT_EQ(DIODNSPROTOCOL::HostToQName(XSTRING(c.host.c_str()), qname), c.result);
  EXPECT_EQ(Text(qname), c.qname);
}

const std::u16string LABEL63(63, u'x');
const std::u16string LABEL64(64, u'x');
// Four labels: 63 + 63 + 63 + 61 characters, 253 in all with the dots: 255 bytes on the wire.
const std::u16string LONGEST = LABEL63 + u"." + LABEL63 + u"." + LABEL63 + u"." + std::u16string(61, u'y');

INSTANTIATE_TEST_SUITE_P(
    Table, DIODNSPROTOCOLQName,
    testing::Values(QNameCase{u"a.bc", true, u"\x01" u"a\x02" u"bc"},
                    // A trailing dot changes nothing; an empty label ends the name.
                    QNameCase{u"a.bc.", true, u"\x01" u"a\x02" u"bc"},
                    QNameCase{u"a..bc", true, u"\x01" u"a"},
                    QNameCase{u".a", true, u""},
                    QNameCase{u"", true, u""},
                    QNameCase{LABEL63, true, u"\x3F" + LABEL63},
                    // A length of 64 would read as a label kind nobody uses.
                    QNameCase{LABEL64 + u".com", false, u""},
                    QNameCase{LONGEST, true, u"\x3F" + LABEL63 + u"\x3F" + LABEL63 + u"\x3F" + LABEL63 + u"\x3D" +
                                                 std::u16string(61, u'y')},
                    QNameCase{LONGEST + u"y", false, u""}));

TEST(DIODNSPROTOCOL, BuildsTheQueryByteForByte) {
  const Bytes expected = {0xAA, 0x55, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
                          0x01, 'a',  0x02, 'b',  'c',  0x00, 0x00, 0x01, 0x00, 0x01};
  EXPECT_EQ(Query(u"a.bc"), expected);
  EXPECT_EQ(Query(u"a.bc."), expected);
  // The identifier goes first, high byte first.
  EXPECT_EQ(Query(u"a.bc", 0x1234)[0], 0x12);
  EXPECT_EQ(Query(u"a.bc", 0x1234)[1], 0x34);

  XBUFFER query(false);
  EXPECT_FALSE(DIODNSPROTOCOL::BuildQuery(XSTRING((LABEL64 + u".org").c_str()), 1, query, 0xAA55));
  EXPECT_EQ(query.GetSize(), 0u);
}

struct NameCase {
  const char* what;
  Bytes message;
  XDWORD at;
  bool result;
  int size;
  std::u16string text;
};

class DIODNSPROTOCOLReadName : public testing::TestWithParam<NameCase> {};

TEST_P(DIODNSPROTOCOLReadName, StaysInsideTheMessage) {
  const NameCase& c = GetParam();
  // A copy of exactly the message's size, so that a read past it is seen by the sanitizer.
  std::vector<XBYTE> message(c.message.begin(), c.message.end());
  int size = -1;
  XSTRING text(u"stale");
  EXPECT_EQ(DIODNSPROTOCOL::ReadName(message.data() + c.at, message.data(), static_cast<XDWORD>(message.size()),
                                     size, &text),
            c.result)
      << c.what;
  if (c.result) {
    EXPECT_EQ(size, c.size) << c.what;
    EXPECT_EQ(Text(text), c.text) << c.what;
  }
}

Bytes Concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// 12 bytes standing in for a header, so that names begin where they do in a message.
const Bytes HEADER(12, 0);
// Labels of 63 bytes chained backwards by pointers until the name passes 255 bytes.
Bytes LongChain() {
  Bytes m = HEADER;
  Bytes label(1, 63);
  label.insert(label.end(), 63, 'z');
  m.insert(m.end(), label.begin(), label.end());
  m.push_back(0);  // 12: z63, ending the name
  for (int c = 0; c < 4; c++) {
    size_t previous = (c == 0) ? 12 : m.size() - 66;
    m.insert(m.end(), label.begin(), label.end());
    m.push_back(static_cast<uint8_t>(0xC0 | (previous >> 8)));
    m.push_back(static_cast<uint8_t>(previous));
  }
  return m;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DIODNSPROTOCOLReadName,
    testing::Values(
        NameCase{"plain", Concat({HEADER, dnstest::Name("a.bc")}), 12, true, 6, u"a.bc"},
        NameCase{"root", Concat({HEADER, {0}}), 12, true, 1, u""},
        NameCase{"pointer only", Concat({HEADER, dnstest::Name("a.bc"), {0xC0, 0x0C}}), 18, true, 2, u"a.bc"},
        NameCase{"label then pointer", Concat({HEADER, dnstest::Name("a.bc"), {0x01, 'w', 0xC0, 0x0C}}), 18, true, 4,
                 u"w.a.bc"},
        // Bytes of 0xC0 and more inside a label are text, not pointers.
        NameCase{"high bytes in a label", Concat({HEADER, {0x02, 0xC1, 'x', 0x00}}), 12, true, 4, u"\u00C1x"},
        NameCase{"pointer to itself", Concat({HEADER, {0xC0, 0x0C}}), 12, false, 0, u""},
        NameCase{"forward pointer", Concat({HEADER, {0xC0, 0x0E, 0x00}}), 12, false, 0, u""},
        // 12: a, then a pointer to 16; 16: b, then a pointer back to 12.
        NameCase{"two pointers in a loop",
                 Concat({HEADER, {0x01, 'a', 0xC0, 0x10, 0x01, 'b', 0xC0, 0x0C}}), 16, false, 0, u""},
        NameCase{"label past the end", Concat({HEADER, {0x05, 'a', 'b'}}), 12, false, 0, u""},
        NameCase{"no zero byte", Concat({HEADER, {0x01, 'a'}}), 12, false, 0, u""},
        NameCase{"half a pointer", Concat({HEADER, {0xC0}}), 12, false, 0, u""},
        NameCase{"pointer past the end", Concat({HEADER, {0xC0, 0xFF}}), 12, false, 0, u""},
        NameCase{"reserved label kind", Concat({HEADER, {0x41, 'a', 0x00}}), 12, false, 0, u""},
        NameCase{"start past the end", HEADER, 12, false, 0, u""},
        NameCase{"longer than 255 bytes", LongChain(), static_cast<XDWORD>(LongChain().size() - 66), false, 0,
                 u""}));

TEST(DIODNSPROTOCOL, ReadsANameOfFourLabelsThroughPointers) {
  // From the chain's second link the name runs through three labels of 63 bytes: 193 bytes
  // on the wire, within the limit.
  Bytes m = LongChain();
  int size = 0;
  XSTRING text;
  ASSERT_TRUE(DIODNSPROTOCOL::ReadName(m.data() + 12 + 65 + 66, m.data(), static_cast<XDWORD>(m.size()), size, &text));
  EXPECT_EQ(size, 66);
  EXPECT_EQ(text.GetSize(), 63u * 3 + 2);
}

struct AnswerCase {
  const char* what;
  Bytes answer;
  DIODNSPROTOCOL_ANSWER result;
  std::string address;
};

class DIODNSPROTOCOLReadAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(DIODNSPROTOCOLReadAnswer, TakesTheFirstAddressOfItsOwnAnswer) {
  const AnswerCase& c = GetParam();
  const Bytes query = Query(u"host.test");
  std::vector<XBYTE> answer(c.answer.begin(), c.answer.end());
  DIOIP address;
  address.Set(9, 9, 9, 9);
  EXPECT_EQ(DIODNSPROTOCOL::ReadAnswer(answer.empty() ? nullptr : answer.data(), static_cast<XDWORD>(answer.size()),
                                       query.data(), static_cast<XDWORD>(query.size()), &address),
            c.result)
      << c.what;
  EXPECT_EQ(Printed(address), c.address) << c.what;
}

Bytes Q() { return Query(u"host.test"); }
Bytes Changed(Bytes b, size_t at, uint8_t value) {
  b[at] = value;
  return b;
}
Bytes Cut(Bytes b, size_t by) {
  b.resize(b.size() - by);
  return b;
}
Bytes CNAME() { return dnstest::Record(dnstest::ToQuestion(), 5, Concat({{0x05}, Bytes{'a', 'l', 'i', 'a', 's'}, {0xC0, 0x0C}})); }

INSTANTIATE_TEST_SUITE_P(
    Table, DIODNSPROTOCOLReadAnswer,
    testing::Values(
        AnswerCase{"one A record", dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), DIODNSPROTOCOL_ANSWER_ADDRESS,
                   "10.1.2.3"},
        AnswerCase{"CNAME then A", dnstest::Answer(Q(), {CNAME(), dnstest::A({10, 4, 5, 6})}),
                   DIODNSPROTOCOL_ANSWER_ADDRESS, "10.4.5.6"},
        // Records of other kinds are passed over by their length, whatever their data holds.
        AnswerCase{"AAAA then A",
                   dnstest::Answer(Q(), {dnstest::Record(dnstest::ToQuestion(), 28, Bytes(16, 0xC0)),
                                         dnstest::A({10, 7, 8, 9})}),
                   DIODNSPROTOCOL_ANSWER_ADDRESS, "10.7.8.9"},
        AnswerCase{"A with 16 bytes of data, then A",
                   dnstest::Answer(Q(), {dnstest::Record(dnstest::ToQuestion(), 1, Bytes(16, 1)),
                                         dnstest::A({10, 0, 0, 1})}),
                   DIODNSPROTOCOL_ANSWER_ADDRESS, "10.0.0.1"},
        AnswerCase{"no answer", dnstest::Answer(Q(), {}), DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"},
        AnswerCase{"only a CNAME", dnstest::Answer(Q(), {CNAME()}), DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"},
        AnswerCase{"the question in other case",
                   Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 1, 1})}), 13, 'H'), DIODNSPROTOCOL_ANSWER_ADDRESS,
                   "10.1.1.1"},
        AnswerCase{"more answers counted than sent", dnstest::Answer(Q(), {CNAME()}, 2),
                   DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"},
        AnswerCase{"65535 answers counted", dnstest::Answer(Q(), {CNAME()}, 65535), DIODNSPROTOCOL_ANSWER_NOADDRESS,
                   "9.9.9.9"},
        AnswerCase{"address cut short", Cut(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 1),
                   DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"},
        AnswerCase{"record header cut short", Cut(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 9),
                   DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"},
        AnswerCase{"owner name loops", dnstest::Answer(Q(), {dnstest::Record({0xC0, 0x1B}, 1, {10, 1, 2, 3})}),
                   DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"},
        AnswerCase{"another identifier", Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 1, 0x56),
                   DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"a query, not a response", Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 2, 0x01),
                   DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"another name", Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 14, 'x'),
                   DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"another type asked", Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 24, 28),
                   DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"no question", Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 5, 0),
                   DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"shorter than the query", Cut(Q(), 1), DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"header only", Cut(Q(), Q().size() - 12), DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        AnswerCase{"nothing", Bytes(), DIODNSPROTOCOL_ANSWER_NOTFORQUERY, "9.9.9.9"},
        // A server sets TC when the whole answer did not fit: what is there is no answer.
        AnswerCase{"truncated, with an A record", Changed(dnstest::Answer(Q(), {dnstest::A({10, 1, 2, 3})}), 2, 0x83),
                   DIODNSPROTOCOL_ANSWER_NOADDRESS, "9.9.9.9"}));

/// Sockets started and the Windows factory installed, so the protocol gets a real UDP stream.
class DIODNSPROTOCOLExchange : public testing::Test {
 protected:
  void SetUp() override {
    WSADATA data;
    ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    ASSERT_TRUE(DIOFACTORY::SetInstance(new DIOWINDOWSFACTORY()));
  }
  void TearDown() override {
    DIOFACTORY::DelInstance();
    WSACleanup();
  }

  /// Resolves `host` through a new protocol object asking the server on `port`.
  bool Resolve(const char16_t* host, int port, DIOIP& address) {
    DIODNSPROTOCOL protocol;
    EXPECT_TRUE(protocol.SetServer(u"127.0.0.1", static_cast<XWORD>(port)));
    return protocol.ResolveURL(host, &address, 1);
  }
};

TEST_F(DIODNSPROTOCOLExchange, SendsTheQueryAndTakesTheAddress) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  DIOIP address;
  ASSERT_TRUE(Resolve(u"host.test", server.Port(), address));
  EXPECT_EQ(Printed(address), "10.1.2.3");
  ASSERT_EQ(server.NQueries(), 1);
  const Bytes sent = server.Queries()[0];
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent, Query(u"host.test", static_cast<XWORD>((sent[0] << 8) | sent[1])));

  // The same object asks again: its stream is opened and closed for every attempt.
  DIODNSPROTOCOL protocol;
  ASSERT_TRUE(protocol.SetServer(u"127.0.0.1", static_cast<XWORD>(server.Port())));
  DIOIP again;
  EXPECT_TRUE(protocol.ResolveURL(u"other.test", &again, 1));
  EXPECT_TRUE(protocol.ResolveURL(u"third.test", &again, 1));
  EXPECT_EQ(server.NQueries(), 3);
}

TEST_F(DIODNSPROTOCOLExchange, EveryQueryHasAnIdentifierOfItsOwn) {
  // An off-path forger must guess the identifier as well as the port: a fixed one, or one
  // that repeats from query to query, would leave only the port to guess.
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  const int NQUERIES = 8;
  for (int c = 0; c < NQUERIES; c++) {
    DIOIP address;
    ASSERT_TRUE(Resolve(u"host.test", server.Port(), address));
  }
  ASSERT_EQ(server.NQueries(), NQUERIES);
  std::set<int> identifiers;
  for (const Bytes& query : server.Queries()) identifiers.insert((query[0] << 8) | query[1]);
  // Eight draws of 16 bits are all alike only by a chance of 2^-112.
  EXPECT_GT(identifiers.size(), 1u);
}

TEST_F(DIODNSPROTOCOLExchange, PassesOverDatagramsThatAreNotTheAnswer) {
  // Before the answer: a reply to another query, a malformed datagram, and the right answer
  // sent from another port than the server's.
  dnstest::SOCKETUDP stranger;
  dnstest::SERVER server([&stranger](const Bytes& query, int from) {
    Bytes answer = dnstest::Answer(query, {dnstest::A({10, 1, 2, 3})});
    stranger.SendTo(dnstest::Answer(query, {dnstest::A({6, 6, 6, 6})}), from);
    return std::vector<Bytes>{Changed(dnstest::Answer(query, {dnstest::A({6, 6, 6, 7})}), 0, static_cast<uint8_t>(query[0] ^ 0xFF)), Bytes{0xAA},
                              answer};
  });
  DIOIP address;
  ASSERT_TRUE(Resolve(u"host.test", server.Port(), address));
  EXPECT_EQ(Printed(address), "10.1.2.3");
}

// A flood of stray datagrams to the asker's port just before the answer: the answer behind
// them is found within the time-out. The burst fits the socket's default receive queue
// (about 200 KB, some 160 such datagrams), so whether the answer is kept does not hang on how
// soon the worker is scheduled on a busy machine; how fast the stream takes a backlog is the
// UDP intake benchmark's.
TEST_F(DIODNSPROTOCOLExchange, AnAnswerBehindABurstOfStrayDatagramsStillArrives) {
  // Wine takes each datagram through a round trip to its server: the burst outruns the reads,
  // the host's socket buffer fills and the answer behind it is lost in about half the runs,
  // even with the case running alone. It shows nothing of the Windows kind there.
  if (testsupport::RunningUnderWine()) GTEST_SKIP() << "a burst of 10,000 datagrams a second outruns Wine's socket reads";
  dnstest::SOCKETUDP stranger;
  dnstest::SERVER server([&stranger](const Bytes& query, int from) {
    const Bytes stray(100, 0x5A);
    for (int i = 0; i < 100; i++) {
      stranger.SendTo(stray, from);
      const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(100);
      while (std::chrono::steady_clock::now() < until) {
      }
    }
    return std::vector<Bytes>{dnstest::Answer(query, {dnstest::A({10, 1, 2, 3})})};
  });
  DIOIP address;
  ASSERT_TRUE(Resolve(u"host.test", server.Port(), address));
  EXPECT_EQ(Printed(address), "10.1.2.3");
}

// An answer longer than the monitor's datagrams (800 CNAME records, some 11 KB) comes whole,
// in the datagram of up to 65,535 bytes the DNS client takes.
TEST_F(DIODNSPROTOCOLExchange, ALongAnswerOf800AliasesResolvesAtOnce) {
  dnstest::SERVER server([](const Bytes& query, int) {
    std::vector<Bytes> records(800, CNAME());
    records.push_back(dnstest::A({10, 8, 0, 0}));
    return std::vector<Bytes>{dnstest::Answer(query, records)};
  });
  DIOIP address;
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(Resolve(u"host.test", server.Port(), address));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  EXPECT_EQ(Printed(address), "10.8.0.0");
  EXPECT_LT(took.count(), 1000);
  EXPECT_EQ(server.NQueries(), 1);
}

// A conforming server answers a query without EDNS in 512 bytes at most and sets TC when
// more would not fit: such an answer fails the server at once, its partial records unused.
TEST_F(DIODNSPROTOCOLExchange, ATruncatedAnswerFailsTheServer) {
  dnstest::SERVER server([](const Bytes& query, int) {
    Bytes answer = dnstest::Answer(query, {dnstest::A({10, 1, 2, 3})});
    answer[2] |= 0x02;
    return std::vector<Bytes>{answer};
  });
  DIOIP address;
  address.Set(9, 9, 9, 9);
  EXPECT_FALSE(Resolve(u"host.test", server.Port(), address));
  EXPECT_EQ(Printed(address), "9.9.9.9");
}

TEST_F(DIODNSPROTOCOLExchange, AnAnswerWithoutAddressFailsAtOnce) {
  dnstest::SERVER server([](const Bytes& query, int) { return std::vector<Bytes>{dnstest::Answer(query, {})}; });
  DIOIP address;
  address.Set(9, 9, 9, 9);
  EXPECT_FALSE(Resolve(u"host.test", server.Port(), address));
  EXPECT_EQ(Printed(address), "9.9.9.9");
}

TEST_F(DIODNSPROTOCOLExchange, DottedHostsNeedNoQuery) {
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  DIOIP address;
  EXPECT_TRUE(Resolve(u"192.168.1.10", server.Port(), address));
  EXPECT_EQ(Printed(address), "192.168.1.10");

  // Digits and dots that are no address are not asked for either, and do not resolve.
  for (const char16_t* host : {u"1.2.3", u"", u"1.2.3.4.5"}) {
    EXPECT_FALSE(Resolve(host, server.Port(), address));
    EXPECT_EQ(Printed(address), "192.168.1.10");
  }
  EXPECT_EQ(server.NQueries(), 0);
}

TEST_F(DIODNSPROTOCOLExchange, RefusesWhatItCannotAsk) {
  DIODNSPROTOCOL protocol;
  EXPECT_FALSE(protocol.SetServer(nullptr, 53));
  EXPECT_FALSE(protocol.SetServer(u"dns.test", 53));
  DIOIP address;
  // No server set: a name fails without a query; a dotted address still resolves.
  EXPECT_FALSE(protocol.ResolveURL(u"host.test", &address, 1));
  EXPECT_TRUE(protocol.ResolveURL(u"10.0.0.9", &address, 1));
  EXPECT_FALSE(protocol.ResolveURL(nullptr, &address, 1));
  EXPECT_FALSE(protocol.ResolveURL(u"10.0.0.9", nullptr, 1));

  // A name that makes no query is not sent.
  dnstest::SERVER server(dnstest::AnswerA({10, 1, 2, 3}));
  ASSERT_TRUE(protocol.SetServer(u"127.0.0.1", static_cast<XWORD>(server.Port())));
  EXPECT_FALSE(protocol.ResolveURL((LABEL64 + u".test").c_str(), &address, 1));
  EXPECT_EQ(server.NQueries(), 0);
}

TEST(DIODNSPROTOCOLNoFactory, WithoutUDPStreamsOnlyDottedAddressesResolve) {
  // Nothing installed the Windows factory: the base makes no stream.
  DIODNSPROTOCOL protocol;
  ASSERT_TRUE(protocol.SetServer(u"127.0.0.1", 53));
  DIOIP address;
  EXPECT_FALSE(protocol.ResolveURL(u"host.test", &address, 1));
  EXPECT_TRUE(protocol.ResolveURL(u"10.0.0.9", &address, 1));
  EXPECT_EQ(Printed(address), "10.0.0.9");
  DIOFACTORY::DelInstance();
}

}  // namespace
