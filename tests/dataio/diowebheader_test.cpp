// Tests of HTTP header lines: reading them from a stream within bounds, the first line's parts, Content-Length and ETag.
#include "diowebheader.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "diostream.h"
#include "diowebclient.h"
#include "xbuffer.h"

namespace {

/// A stream without a device: the test fills its input and sets its status.
class FAKESTREAM : public DIOSTREAM {
 public:
  FAKESTREAM() { status.store(DIOSTREAMSTATUS_CONNECTED); }
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }
  void SetStatus(XBYTE value) { status.store(value); }
  void Feed(const std::string& bytes) { EXPECT_TRUE(GetInXBuffer()->Add(reinterpret_cast<const XBYTE*>(bytes.data()), static_cast<XDWORD>(bytes.size()))); }
};

std::u16string Line(DIOWEBHEADER& header, XDWORD index) { return header.GetLines()->Get(index)->Get(); }

/// A header of the given lines.
void Fill(DIOWEBHEADER& header, std::initializer_list<const XCHAR*> lines) {
  header.DeleteAllLines();
  for (const XCHAR* line : lines) header.AddLine(line);
}

}  // namespace

TEST(DIOWEBHEADER, ReadsLinesUpToTheEmptyOneAndLeavesTheBody) {
  FAKESTREAM stream;
  stream.Feed("HTTP/1.0 200 OK\r\nServer: test\r\n\r\nbody bytes");
  DIOWEBHEADER header;
  ASSERT_TRUE(header.Read(&stream, 1));
  ASSERT_EQ(header.GetLines()->GetSize(), 2u);
  EXPECT_EQ(Line(header, 0), u"HTTP/1.0 200 OK");
  EXPECT_EQ(Line(header, 1), u"Server: test");
  EXPECT_EQ(stream.GetInXBuffer()->GetSize(), 10u);  // the body stays for the body loop
  EXPECT_TRUE(header.IsComplete());

  // A second read starts afresh.
  stream.GetInXBuffer()->Empty();
  stream.Feed("HTTP/1.0 404 No\r\n\r\n");
  ASSERT_TRUE(header.Read(&stream, 1));
  EXPECT_EQ(header.GetLines()->GetSize(), 1u);
  EXPECT_FALSE(header.Read(nullptr, 1));
}

TEST(DIOWEBHEADER, ALineEndsWithCRLFOrALoneLFButNotWithABareCR) {
  struct CASE {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
    bool complete;
    size_t left;  ///< bytes left for the body
  } cases[] = {
      {"LF alone", "HTTP/1.0 200 OK\nContent-Length: 5\n\nhello", {u"HTTP/1.0 200 OK", u"Content-Length: 5"}, true, 5},
      {"mixed", "HTTP/1.0 200 OK\r\nA: b\n\r\nhello", {u"HTTP/1.0 200 OK", u"A: b"}, true, 5},
      {"LF alone after CR LF", "HTTP/1.0 200 OK\r\nA: b\r\n\nhello", {u"HTTP/1.0 200 OK", u"A: b"}, true, 5},
      {"LF LF is two line ends", "HTTP/1.0 200 OK\n\n\nhello", {u"HTTP/1.0 200 OK"}, true, 6},
      {"bare CR inside a line", "HTTP/1.0 200 OK\r\nA: b\rC: d\r\n\r\nhello", {u"HTTP/1.0 200 OK", u"A: b\rC: d"}, true, 5},
      // The close comes after a CR: no line end, so no empty line ended the header.
      {"bare CR at the close", "HTTP/1.0 200 OK\r\n\r", {u"HTTP/1.0 200 OK"}, false, 1},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    FAKESTREAM stream;
    stream.Feed(c.bytes);
    stream.SetStatus(DIOSTREAMSTATUS_DISCONNECTED);
    DIOWEBHEADER header;
    EXPECT_TRUE(header.Read(&stream, 1));
    EXPECT_EQ(header.IsComplete(), c.complete);
    std::vector<std::u16string> lines;
    for (XDWORD i = 0; i < header.GetLines()->GetSize(); i++) lines.push_back(Line(header, i));
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(stream.GetInXBuffer()->GetSize(), c.left);
  }

  // Other readers keep the stream's own rule: LF LF is one line end there.
  FAKESTREAM stream;
  stream.Feed("a\n\nb\n");
  XSTRING line;
  ASSERT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(std::u16string(line.Get()), u"a");
  ASSERT_TRUE(stream.ReadStr(line));
  EXPECT_EQ(std::u16string(line.Get()), u"b");
}

TEST(DIOWEBHEADER, EndsOnAStreamThatDisconnectedWithAnUnfinishedLineEvenWithoutTimeOut) {
  FAKESTREAM stream;
  stream.Feed("HTTP/1.0 200 OK\r\nX-Cut: half a li");
  stream.SetStatus(DIOSTREAMSTATUS_DISCONNECTED);
  DIOWEBHEADER header;
  bool result = false;
  std::thread reader([&] { result = header.Read(&stream, 0); });
  reader.join();  // it must come back
  EXPECT_TRUE(result);
  EXPECT_EQ(header.GetLines()->GetSize(), 1u);
  EXPECT_FALSE(header.IsComplete());  // the close came before the empty line
}

TEST(DIOWEBHEADER, ATimeOutEndsAHeaderThatNeverEnds) {
  FAKESTREAM stream;
  stream.Feed("HTTP/1.0 200 OK\r\n");
  DIOWEBHEADER header;
  EXPECT_TRUE(header.Read(&stream, 1));  // one line came, the end never did
  EXPECT_EQ(header.GetLines()->GetSize(), 1u);
  EXPECT_FALSE(header.IsComplete());
  FAKESTREAM silent;
  EXPECT_FALSE(header.Read(&silent, 1));
}

TEST(DIOWEBHEADER, LinesAndCountsAreBounded) {
  struct CASE {
    const char* name;
    std::string bytes;
    bool result;
  };
  std::string many = "HTTP/1.0 200 OK\r\n";
  for (int i = 1; i < DIOWEBHEADER_MAXLINES; i++) many += "A: b\r\n";
  const CASE cases[] = {
      {"longest line", "HTTP/1.0 200 OK\r\nX: " + std::string(DIOWEBHEADER_MAXLINESIZE - 3, 'a') + "\r\n\r\n", true},
      {"one byte more", "HTTP/1.0 200 OK\r\nX: " + std::string(DIOWEBHEADER_MAXLINESIZE - 2, 'a') + "\r\n\r\n", false},
      {"no line end", "HTTP/1.0 200 OK\r\nX: " + std::string(DIOWEBHEADER_MAXLINESIZE, 'a'), false},
      {"most lines", many + "\r\n", true},
      {"one line more", many + "A: b\r\n\r\n", false},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.name);
    FAKESTREAM stream;
    stream.Feed(c.bytes);
    DIOWEBHEADER header;
    // Every case ends on its bytes, not on the time: the reader rests a millisecond between
    // lines, so the most lines take well over a second on a loaded machine.
    EXPECT_EQ(header.Read(&stream, 60), c.result);
    EXPECT_EQ(header.GetLines()->IsEmpty(), !c.result);
  }
}

/// A stream whose connection's worker delivers the rest of the response, header and a long
/// body at once, at the second look at its status: the one the line scan makes when the
/// first line's last byte so far is a CR. The bytes land between the reader's scan for a
/// line end and what it does after finding none.
class LATESTREAM : public FAKESTREAM {
 public:
  XBYTE GetConnectStatus() override {
    if (++looks == 2) {
      std::string now;
      now.swap(rest);
      Feed(now);
    }
    return FAKESTREAM::GetConnectStatus();
  }
  int looks = 0;
  std::string rest;
};

TEST(DIOWEBHEADER, ABodyThatArrivesWhileTheReaderFindsNoLineEndIsNoOverlongLine) {
  const std::string head = "HTTP/1.0 200 OK\r";
  const std::string body(DIOWEBHEADER_MAXLINESIZE * 4, 'b');
  LATESTREAM stream;
  stream.rest = "\nServer: test\r\n\r\n" + body;
  stream.Feed(head);
  DIOWEBHEADER header;
  ASSERT_TRUE(header.Read(&stream, 1));
  EXPECT_TRUE(header.IsComplete());
  ASSERT_EQ(header.GetLines()->GetSize(), 2u);
  EXPECT_EQ(Line(header, 0), u"HTTP/1.0 200 OK");
  EXPECT_EQ(Line(header, 1), u"Server: test");
  EXPECT_EQ(stream.GetInXBuffer()->GetSize(), body.size());
}

TEST(DIOWEBHEADER, FirstLinePartsOfResponsesAndRequests) {
  DIOWEBHEADER header;
  int value = -1;
  XSTRING text;
  EXPECT_FALSE(header.GetMethodOrStatus(true, 2, &value));  // no lines
  Fill(header, {u"HTTP/1.1 302 Found Elsewhere"});
  EXPECT_FALSE(header.GetMethodOrStatus(true, 2, static_cast<int*>(nullptr)));

  struct CASE {
    const XCHAR* line;
    bool response;
    int numbers[4];
    const XCHAR* texts[4];
  };
  const std::u16string longreason = u"HTTP/1.0 200 " + std::u16string(2000, u'r');
  const CASE cases[] = {
      {u"HTTP/1.1 302 Found Elsewhere", true, {1, 1, 302, 0}, {u"", u"", u"", u"Found Elsewhere"}},
      {u"HTTP/1.0 200", true, {1, 0, 200, 0}, {u"", u"", u"", u""}},
      {u"garbage", true, {0, 0, 0, 0}, {u"", u"", u"", u""}},
      {u"GET /a/b.html HTTP/1.0", false, {0, 0, 1, 0}, {u"GET", u"/a/b.html", u"", u""}},
      {u"POST / HTTP/1.1", false, {0, 0, 1, 1}, {u"POST", u"/", u"", u""}},
      {u"GET /no-version", false, {0, 0, 0, 0}, {u"", u"", u"", u""}},
      // A reason longer than its room stays empty; the numbers before it still count.
      {longreason.c_str(), true, {1, 0, 200, 0}, {u"", u"", u"", u""}},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(std::string(c.line, c.line + std::char_traits<char16_t>::length(c.line)).substr(0, 30));
    Fill(header, {c.line});
    for (int i = 0; i < 4; i++) {
      ASSERT_TRUE(header.GetMethodOrStatus(c.response, i, &value));
      EXPECT_EQ(value, c.numbers[i]) << i;
      ASSERT_TRUE(header.GetMethodOrStatus(c.response, i, &text));
      EXPECT_EQ(std::u16string(text.Get()), std::u16string(c.texts[i])) << i;
    }
  }
}

TEST(DIOWEBCLIENT_HEADER, StatusContentLengthAndETag) {
  DIOWEBCLIENT_HEADER header;
  EXPECT_EQ(header.GetResultServer(), 0);
  EXPECT_EQ(header.GetContentLength(), 0);

  struct STATUS {
    const XCHAR* line;
    int status;
  };
  for (const STATUS& s : {STATUS{u"HTTP/1.0 200 OK", 200}, STATUS{u"HTTP/1.0 599 x", 599}, STATUS{u"HTTP/1.0 99 x", 0},
                          STATUS{u"HTTP/1.0 600 x", 0}, STATUS{u"HTTP/1.0 -200 x", 0}, STATUS{u"ICY 200 OK", 0}}) {
    Fill(header, {s.line});
    EXPECT_EQ(header.GetResultServer(), s.status) << std::u16string(s.line).size();
  }

  struct LENGTH {
    std::initializer_list<const XCHAR*> lines;
    long long length;
  };
  const LENGTH lengths[] = {
      {{u"HTTP/1.0 200 OK", u"Content-Length: 1234"}, 1234},
      {{u"HTTP/1.0 200 OK", u"content-length:\t 12 34 "}, 1234},
      {{u"HTTP/1.0 200 OK", u"Content-Length: abc"}, -1},
      {{u"HTTP/1.0 200 OK", u"Content-Length: -5"}, -1},
      {{u"HTTP/1.0 200 OK", u"Content-Length:"}, -1},
      {{u"HTTP/1.0 200 OK", u"Content-Length: 1234567890123456789"}, -1},  // past 18 digits
      {{u"HTTP/1.0 200 OK", u"Content-Length: x", u"Content-Length: 7"}, 7},
      {{u"HTTP/1.0 200 OK", u"Content-Length: 7", u"Content-Length: 9"}, 7},
      {{u"HTTP/1.0 200 OK", u"X-Original-Content-Length: 99"}, 0},  // another field
      {{u"HTTP/1.0 200 OK", u"X-Note: Content-Length: 99"}, 0},
  };
  for (const LENGTH& l : lengths) {
    Fill(header, l.lines);
    EXPECT_EQ(header.GetContentLength(), l.length) << std::u16string(*(l.lines.begin() + 1)).size();
  }

  // A length of 0 is told from none.
  struct PRESENT {
    std::initializer_list<const XCHAR*> lines;
    long long length;
    bool present;
  };
  const PRESENT presents[] = {
      {{u"HTTP/1.0 200 OK", u"Content-Length: 0"}, 0, true},
      {{u"HTTP/1.0 200 OK"}, 0, false},
      {{u"HTTP/1.0 200 OK", u"Content-Length: abc"}, -1, false},
      {{u"HTTP/1.0 200 OK", u"Content-Length: x", u"Content-Length: 12"}, 12, true},
  };
  for (const PRESENT& p : presents) {
    Fill(header, p.lines);
    EXPECT_EQ(header.GetContentLength(), p.length) << p.lines.size();
    EXPECT_EQ(header.HasContentLength(), p.present) << p.lines.size();
  }

  XSTRING etag(u"stale");
  Fill(header, {u"HTTP/1.0 200 OK", u"ETag: \"a\"", u"etag:\"b\" ", u"X-ETag-Info: c"});
  EXPECT_TRUE(header.GetETag(etag));
  EXPECT_EQ(std::u16string(etag.Get()), u"\"b\" ");  // the last one, untrimmed
  Fill(header, {u"HTTP/1.0 200 OK", u"ETag:"});
  EXPECT_FALSE(header.GetETag(etag));
  EXPECT_TRUE(etag.IsEmpty());
}
