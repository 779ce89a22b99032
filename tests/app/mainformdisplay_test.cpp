// TMainForm's drain: routing to origins, address prefixes, time marks, level colours, text and level filters, page limit, buffer gauges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "diostream.h"
#include "mainformfixture.h"
#include "xbuffer.h"

using namespace mainformtest;

namespace {

const XDWORD P = IP(203, 0, 113, 7);
const XDWORD L = IP(192, 168, 1, 20);
const XDWORD SERIAL = 0xFFFFFFFF;

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }

class MainFormDisplayTest : public MainFormPartsTest {
 protected:
  void SetUp() override {
    MainFormPartsTest::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(form->CreateOriginsTree(true));
    // Plain lines unless a test asks for prefixes or time marks.
    form->GetConfiguration()->SetIsShowIPs(false);
    form->GetConfiguration()->SetIsAddTimeMark(false);
  }

  /// Lines per origin now.
  std::map<ORIGIN*, int> Counts() {
    std::map<ORIGIN*, int> counts;
    for (XDWORD c = 0; c < form->GetOrigins().GetSize(); c++) {
      ORIGIN* origin = form->GetOrigins().Get(c);
      counts[origin] = origin->page ? origin->page->GetLines()->GetCount() : 0;
    }
    return counts;
  }
  /// Shows one line and gives the origins whose pages received it.
  std::vector<ORIGIN*> Receivers(XDWORD publicip, XDWORD localip) {
    std::map<ORIGIN*, int> before = Counts();
    Show(publicip, localip, 0, u"line");
    std::vector<ORIGIN*> receivers;
    for (auto& [origin, count] : Counts()) {
      if (count > before[origin]) receivers.push_back(origin);
    }
    std::sort(receivers.begin(), receivers.end());
    return receivers;
  }
  static std::vector<ORIGIN*> Sorted(std::vector<ORIGIN*> origins) {
    std::sort(origins.begin(), origins.end());
    return origins;
  }
  ORIGIN* Root() { return form->GetRootOrigin(); }
  ORIGIN* NoPublic() { return form->GetLocalNoInternetOrigin(); }
};

TEST_F(MainFormDisplayTest, LinesGoToTheOriginsOfTheirAddresses) {
  // First line of a sender with both addresses: its public and its own origin appear.
  EXPECT_EQ(Receivers(P, L).size(), 3u);
  ORIGIN* publicorigin = form->FindOrigin(P, 0);
  ORIGIN* own = form->FindOrigin(P, L);
  ASSERT_TRUE(publicorigin && own);
  EXPECT_EQ(publicorigin->node->GetText(), u"IP [203.0.113.7]");
  EXPECT_EQ(publicorigin->node->GetParent(), Root()->node);
  EXPECT_EQ(own->node->GetText(), u"IP [192.168.1.20]");
  EXPECT_EQ(own->node->GetParent(), publicorigin->node);
  EXPECT_EQ(Receivers(P, L), Sorted({Root(), publicorigin, own}));
  EXPECT_EQ(form->GetOrigins().GetSize(), 6u);

  // A second sender behind the same public address adds only its own origin.
  std::vector<ORIGIN*> second = Receivers(P, IP(192, 168, 1, 21));
  ORIGIN* own2 = form->FindOrigin(P, IP(192, 168, 1, 21));
  ASSERT_NE(own2, nullptr);
  EXPECT_EQ(own2->node->GetParent(), publicorigin->node);
  EXPECT_EQ(second, Sorted({Root(), publicorigin, own2}));
  EXPECT_EQ(form->GetOrigins().GetSize(), 7u);

  // A sender without a public address: root, the no-public-address page and its own under it.
  std::vector<ORIGIN*> local = Receivers(0, IP(10, 0, 0, 5));
  ORIGIN* own3 = form->FindOrigin(0, IP(10, 0, 0, 5));
  ASSERT_NE(own3, nullptr);
  EXPECT_EQ(own3->node->GetParent(), NoPublic()->node);
  EXPECT_EQ(local, Sorted({Root(), NoPublic(), own3}));

  // Only a public address not seen before: the root alone, and no origin is made.
  EXPECT_EQ(Receivers(IP(198, 51, 100, 1), 0), std::vector<ORIGIN*>{Root()});
  EXPECT_EQ(form->FindOrigin(IP(198, 51, 100, 1), 0), nullptr);
  // ... one already seen: the root and its page.
  EXPECT_EQ(Receivers(P, 0), Sorted({Root(), publicorigin}));

  // Neither address: the root, and a status line says so.
  EXPECT_EQ(Receivers(0, 0), std::vector<ORIGIN*>{Root()});
  EXPECT_EQ(StatusLines().back(), u"Origin of the message Unknown!");

  // Serial lines (and lines that carry the serial addresses) reach the serial page alone.
  EXPECT_EQ(Receivers(SERIAL, SERIAL), std::vector<ORIGIN*>{form->GetUARTOrigin()});
  ASSERT_TRUE(form->DeleteUARTOrigin());
  EXPECT_TRUE(Receivers(SERIAL, SERIAL).empty());
}

TEST_F(MainFormDisplayTest, LocalProgramsGetTheirOwnOrigin) {
  Show(0, IP(1, 1, 1, 1), 0, u"from a program");
  ORIGIN* windows = form->FindOrigin(0, IP(1, 1, 1, 1));
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(windows->node->GetText(), u"Windows messages");
  EXPECT_EQ(windows->node->GetParent(), NoPublic()->node);
  Show(P, IP(1, 1, 1, 1), 0, u"from a program behind P");
  ORIGIN* behind = form->FindOrigin(P, IP(1, 1, 1, 1));
  ASSERT_NE(behind, nullptr);
  EXPECT_EQ(behind->node->GetText(), u"Windows messages");
  EXPECT_EQ(behind->node->GetParent(), form->FindOrigin(P, 0)->node);
}

TEST_F(MainFormDisplayTest, AFloodOfNewAddressPairsMakesOriginsOnlyUpToTheBound) {
  const XDWORD bound = 16384;
  const std::u16string limitline =
      u"Origin limit of 16384 reached: lines of further new addresses go only to the pages that exist.";
  auto limitlines = [&]() {
    std::vector<std::u16string> status = StatusLines();
    return std::count(status.begin(), status.end(), limitline);
  };
  // 100,000 senders, each with a public and a local address nobody sent before, in one queue.
  const XDWORD senders = 100000;
  const XDWORD configured = form->GetOrigins().GetSize();
  for (XDWORD n = 0; n < senders; n++) ASSERT_TRUE(Queue(IP(11, 0, 0, 0) + n, IP(10, 0, 0, 0) + n, 0, u"x"));
  form->ProcessDBGMessages();
  EXPECT_EQ(form->GetOrigins().GetSize(), configured + bound);
  EXPECT_EQ(Root()->page->GetLines()->GetCount(), static_cast<int>(senders));
  EXPECT_EQ(limitlines(), 1);

  // Past the bound a line reaches every page that exists for it, and no new one is made.
  ORIGIN* seenpublic = form->FindOrigin(IP(11, 0, 0, 0), 0);
  ORIGIN* seenown = form->FindOrigin(IP(11, 0, 0, 0), IP(10, 0, 0, 0));
  ASSERT_TRUE(seenpublic && seenown);
  struct {
    XDWORD publicip, localip;
    std::vector<ORIGIN*> receivers;
  } cases[] = {
      {IP(12, 0, 0, 1), IP(10, 9, 9, 9), {Root()}},
      {IP(11, 0, 0, 0), IP(10, 9, 9, 9), {Root(), seenpublic}},
      {IP(11, 0, 0, 0), IP(10, 0, 0, 0), {Root(), seenpublic, seenown}},
      {0, IP(10, 9, 9, 9), {Root(), NoPublic()}},
  };
  for (auto& c : cases) {
    EXPECT_EQ(Receivers(c.publicip, c.localip), Sorted(c.receivers)) << c.publicip << " " << c.localip;
    EXPECT_EQ(form->GetOrigins().GetSize(), configured + bound);
  }
  EXPECT_EQ(limitlines(), 1);

  // A new tree lets the routing make origins again.
  ASSERT_TRUE(form->CreateOriginsTree(false));
  EXPECT_EQ(Receivers(IP(12, 0, 0, 1), IP(10, 9, 9, 9)).size(), 3u);
  EXPECT_NE(form->FindOrigin(IP(12, 0, 0, 1), IP(10, 9, 9, 9)), nullptr);
}

TEST_F(MainFormDisplayTest, ManyNewSendersInOneDrainAllGetTheirPagesWithoutAWidgetUntilShown) {
  const TColor colours[] = {clBlack,
                            ColorFromRGB(0, 0, 255),
                            ColorFromRGB(0, 128, 0),
                            ColorFromRGB(128, 0, 128),
                            ColorFromRGB(255, 0, 0),
                            ColorFromRGB(128, 128, 128)};
  struct LINE {
    std::u16string text;
    TColor colour;
  };
  struct SENDER {
    XDWORD publicip;
    XDWORD localip;
  };
  // 100 public addresses with four senders each, a local program behind one of them and 50
  // senders without a public address; every sender sends twice, in one queue.
  std::vector<SENDER> senders;
  for (int j = 1; j <= 4; j++)
    for (int k = 1; k <= 100; k++) senders.push_back({IP(11, 0, 0, k), IP(10, 0, k, j)});
  senders.push_back({IP(11, 0, 0, 1), IP(1, 1, 1, 1)});
  for (int m = 1; m <= 50; m++) senders.push_back({0, IP(172, 16, 0, m)});
  std::map<ORIGIN*, std::vector<LINE>> expected;
  std::vector<LINE> all;
  std::vector<std::pair<SENDER, LINE>> queued;
  int n = 0;
  for (int lap = 0; lap < 2; lap++) {
    for (const SENDER& sender : senders) {
      XBYTE level = static_cast<XBYTE>(0x80 | (n % 6));
      LINE line{Wide("line " + std::to_string(n)), colours[n % 6]};
      ASSERT_TRUE(Queue(sender.publicip, sender.localip, level, line.text));
      queued.push_back({sender, line});
      all.push_back(line);
      n++;
    }
  }
  long widgets = TControl::GetNativeCount();
  XDWORD before = form->GetOrigins().GetSize();
  form->ProcessDBGMessages();
  EXPECT_EQ(TControl::GetNativeCount(), widgets);
  ASSERT_EQ(form->GetOrigins().GetSize(), before + 100 + 400 + 1 + 50);

  for (auto& [sender, line] : queued) {
    ORIGIN* own = form->FindOrigin(sender.publicip, sender.localip);
    ASSERT_NE(own, nullptr);
    expected[own].push_back(line);
    if (sender.publicip) {
      ORIGIN* publicorigin = form->FindOrigin(sender.publicip, 0);
      ASSERT_NE(publicorigin, nullptr);
      EXPECT_EQ(own->node->GetParent(), publicorigin->node);
      expected[publicorigin].push_back(line);
    } else {
      EXPECT_EQ(own->node->GetParent(), NoPublic()->node);
      expected[NoPublic()].push_back(line);
    }
  }
  expected[Root()] = all;
  for (XDWORD c = 0; c < form->GetOrigins().GetSize(); c++) {
    ORIGIN* origin = form->GetOrigins().Get(c);
    ASSERT_NE(origin->page, nullptr);
    const std::vector<LINE>& lines = expected[origin];
    ASSERT_EQ(origin->page->GetLines()->GetCount(), static_cast<int>(lines.size())) << Narrow(origin->node->GetText());
    for (size_t i = 0; i < lines.size(); i++) {
      EXPECT_EQ(origin->page->GetLines()->GetString(static_cast<int>(i)), lines[i].text);
      EXPECT_EQ(origin->page->GetLines()->GetColor(static_cast<int>(i)), lines[i].colour);
    }
  }
  ORIGIN* windows = form->FindOrigin(IP(11, 0, 0, 1), IP(1, 1, 1, 1));
  ASSERT_NE(windows, nullptr);
  EXPECT_EQ(windows->node->GetText(), u"Windows messages");
  EXPECT_EQ(form->FindOrigin(IP(11, 0, 0, 42), IP(10, 0, 42, 3))->node->GetText(), u"IP [10.0.42.3]");
  EXPECT_EQ(form->FindOrigin(IP(11, 0, 0, 42), 0)->node->GetText(), u"IP [11.0.0.42]");

  // The tree is in the order a sort of the whole tree gives.
  auto texts = [&]() {
    std::vector<std::u16string> out;
    std::function<void(TTreeNode*)> walk = [&](TTreeNode* node) {
      for (; node; node = node->GetNextSibling()) {
        out.push_back(node->GetText());
        walk(node->GetFirstChild());
      }
    };
    walk(form->OriginsTreeView->GetItems()->GetFirstNode());
    return out;
  };
  std::vector<std::u16string> inserted = texts();
  EXPECT_EQ(inserted.size(), static_cast<size_t>(form->GetOrigins().GetSize()));
  form->OriginsTreeView->AlphaSort();
  EXPECT_EQ(texts(), inserted);

  // A page that was never shown, selected: it shows its lines, and saved it is the file of a
  // page that was shown from its first line on.
  ORIGIN* own = form->FindOrigin(IP(11, 0, 0, 7), IP(10, 0, 7, 2));
  own->node->SetSelected(true);
  EXPECT_TRUE(own->page->GetVisible());
  EXPECT_FALSE(Root()->page->GetVisible());
  EXPECT_TRUE(own->page->IsVisibleIn(form->TextPanel));
  form->ButtonSaveClick(nullptr);
  EXPECT_EQ(StatusLines().back(), u"Save node \"IP_10.0.7.2\" in [.rtf] file : Ok.");
  TRichEdit* reference = form->CreateRichEdit();
  reference->Show();
  for (const LINE& line : expected[own]) {
    reference->GetSelAttributes()->SetColor(line.colour);
    reference->GetLines()->Add(line.text);
  }
  std::string path = dir.File("reference.rtf");
  ASSERT_TRUE(reference->GetLines()->SaveToFile(Wide(path)));
  auto slurp = [](const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  };
  std::string saved = slurp(dir.File("savedir/IP_10.0.7.2.rtf"));
  EXPECT_NE(saved.find("line 106"), std::string::npos);
  EXPECT_NE(saved.find("line 557"), std::string::npos);
  EXPECT_EQ(saved, slurp(path));
  delete reference;
}

TEST_F(MainFormDisplayTest, AddressPrefixesDependOnThePage) {
  form->GetConfiguration()->SetIsShowIPs(true);
  Show(P, L, 0, u"hello");
  Show(0, IP(10, 0, 0, 5), 0, u"local");
  EXPECT_EQ(Lines(Root()->page), (std::vector<std::u16string>{u"[203.000.113.007][192.168.001.020]hello",
                                                             u"[000.000.000.000][010.000.000.005]local"}));
  EXPECT_EQ(Lines(form->FindOrigin(P, 0)->page), std::vector<std::u16string>{u"[192.168.001.020]hello"});
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page), std::vector<std::u16string>{u"hello"});
  EXPECT_EQ(Lines(NoPublic()->page), std::vector<std::u16string>{u"[010.000.000.005]local"});
  EXPECT_EQ(Lines(form->FindOrigin(0, IP(10, 0, 0, 5))->page), std::vector<std::u16string>{u"local"});
}

TEST_F(MainFormDisplayTest, ControlCharactersShowAsPicturesAndEveryPacketStaysOneLine) {
  form->GetConfiguration()->SetIsShowIPs(true);
  const std::u16string prefix = u"[203.000.113.007][192.168.001.020]";
  struct {
    std::u16string text;
    std::u16string shown;
  } cases[] = {
      // A text that would write a line of its own, as if another sender had sent it.
      {u"ok\r\n[011.000.000.001][010.000.000.001]forged", u"ok\u240D\u240A[011.000.000.001][010.000.000.001]forged"},
      {u"cr\ronly", u"cr\u240Donly"},
      {u"lf\nonly", u"lf\u240Aonly"},
      {u"\x01\x1B[31mred\x1F", u"\u2401\u241B[31mred\u241F"},
      {u"tab\tstays", u"tab\tstays"},
      {u"\x7F and \u00E9 stay", u"\x7F and \u00E9 stay"},
  };
  std::vector<std::u16string> expected;
  for (auto& c : cases) {
    Show(P, L, 0, c.text);
    expected.push_back(prefix + c.shown);
    EXPECT_EQ(Lines(Root()->page), expected) << Narrow(c.shown);
    EXPECT_EQ(Lines(form->FindOrigin(P, L)->page).back(), c.shown);
    EXPECT_EQ(form->FindOrigin(P, L)->page->GetLines()->GetCount(), static_cast<int>(expected.size()));
  }

  // Saved, the page keeps one paragraph per packet, the pictures written as characters.
  ASSERT_EQ(form->GetSelectedOrigin(), Root());
  form->ButtonSaveClick(nullptr);
  std::ifstream in(dir.File("savedir/All.rtf"), std::ios::binary);
  std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  size_t paragraphs = 0;
  for (size_t at = saved.find("\\par"); at != std::string::npos; at = saved.find("\\par", at + 1))
    if (saved.compare(at, 5, "\\pard") != 0) paragraphs++;
  EXPECT_EQ(paragraphs, expected.size());
  EXPECT_NE(saved.find("ok\\u9229?\\u9226?[011.000.000.001]"), std::string::npos);
}

TEST_F(MainFormDisplayTest, TimeMarkIsTheMomentOfDisplay) {
  form->GetConfiguration()->SetIsAddTimeMark(true);
  form->GetConfiguration()->SetIsShowIPs(true);
  XDATETIME* now = XFACTORY::GetInstance()->CreateDateTime();
  ASSERT_TRUE(now->Read());
  Show(P, L, 0, u"hello");
  std::vector<std::u16string> root = Lines(Root()->page);
  ASSERT_EQ(root.size(), 1u);
  const std::string prefix = "[203.000.113.007][192.168.001.020][";
  std::string line = Narrow(root[0]);
  ASSERT_EQ(line.compare(0, prefix.size(), prefix), 0) << line;
  std::string mark = line.substr(prefix.size());
  // "dd/mm/yyyy hh:mm:ss.mmm] hello", the milliseconds padded with blanks.
  ASSERT_EQ(mark.size(), std::string("17/05/2024 13:45:30.250] hello").size()) << line;
  EXPECT_EQ(mark.substr(23), "] hello");
  for (size_t c : {0u, 1u, 3u, 4u, 6u, 7u, 8u, 9u, 11u, 12u, 14u, 15u, 17u, 18u, 22u}) {
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(mark[c]))) << line;
  }
  EXPECT_EQ(mark.substr(2, 1) + mark.substr(5, 1) + mark.substr(10, 1) + mark.substr(13, 1) + mark.substr(16, 1) +
                mark.substr(19, 1),
            "// ::.");
  // The sender's own date (17/05/2024) is not what the mark shows.
  EXPECT_EQ(std::stoi(mark.substr(6, 4)), now->GetYear());
  EXPECT_EQ(std::stoi(mark.substr(3, 2)), now->GetMonth());
  EXPECT_EQ(std::stoi(mark.substr(0, 2)), now->GetDay());
  XFACTORY::GetInstance()->DeleteDateTime(now);
  std::vector<std::u16string> own = Lines(form->FindOrigin(P, L)->page);
  ASSERT_EQ(own.size(), 1u);
  EXPECT_EQ(own[0].front(), u'[');
  EXPECT_EQ(Narrow(own[0]).substr(own[0].size() - 7), "] hello");
  EXPECT_EQ(own[0].size(), mark.size() + 1);

  // Without a date-time for the mark nothing is shown.
  XDATETIME* timemark = form->SetTimeMark(nullptr);
  DBGMESSAGE message;
  EXPECT_FALSE(form->ShowDBGMessage(Root(), &message));
  form->SetTimeMark(timemark);
  EXPECT_FALSE(form->ShowDBGMessage(nullptr, &message));
  EXPECT_FALSE(form->ShowDBGMessage(Root(), nullptr));
}

/// A clock that reads the times it is given, one per Read.
class SCRIPTEDCLOCK : public XDATETIME {
 public:
  struct TIME {
    int year, month, day, hours, minutes, seconds, milliseconds;
  };
  explicit SCRIPTEDCLOCK(std::vector<TIME> times) : times(std::move(times)) {}
  bool Read() override {
    if (next >= times.size()) return false;
    const TIME& t = times[next++];
    SetYear(t.year);
    SetMonth(t.month);
    SetDay(t.day);
    SetHours(t.hours);
    SetMinutes(t.minutes);
    SetSeconds(t.seconds);
    SetMilliSeconds(t.milliseconds);
    return true;
  }

 private:
  std::vector<TIME> times;
  size_t next = 0;
};

TEST_F(MainFormDisplayTest, EveryTimeMarkShowsTheTimeReadForItsLine) {
  form->GetConfiguration()->SetIsAddTimeMark(true);
  // Lines in the same millisecond, then times that differ from the one before in one field.
  struct {
    SCRIPTEDCLOCK::TIME time;
    const char16_t* mark;
  } cases[] = {
      {{2024, 5, 17, 13, 45, 30, 250}, u"17/05/2024 13:45:30.250"},
      {{2024, 5, 17, 13, 45, 30, 250}, u"17/05/2024 13:45:30.250"},
      {{2024, 5, 17, 13, 45, 30, 7}, u"17/05/2024 13:45:30.  7"},
      {{2024, 5, 17, 13, 45, 31, 7}, u"17/05/2024 13:45:31.  7"},
      {{2024, 5, 17, 13, 46, 31, 7}, u"17/05/2024 13:46:31.  7"},
      {{2024, 5, 17, 9, 46, 31, 7}, u"17/05/2024 09:46:31.  7"},
      {{2024, 5, 18, 9, 46, 31, 7}, u"18/05/2024 09:46:31.  7"},
      {{2024, 6, 18, 9, 46, 31, 7}, u"18/06/2024 09:46:31.  7"},
      {{2025, 6, 18, 9, 46, 31, 7}, u"18/06/2025 09:46:31.  7"},
      {{2025, 6, 18, 9, 46, 31, 7}, u"18/06/2025 09:46:31.  7"},
      {{2024, 5, 17, 13, 45, 30, 250}, u"17/05/2024 13:45:30.250"},
  };
  std::vector<SCRIPTEDCLOCK::TIME> times;
  for (auto& c : cases) times.push_back(c.time);
  SCRIPTEDCLOCK clock(times);
  XDATETIME* timemark = form->SetTimeMark(&clock);
  for (size_t n = 0; n < std::size(cases); n++) {
    DBGMESSAGE message;
    message.text.Set(u"x");
    EXPECT_TRUE(form->ShowDBGMessage(Root(), &message)) << n;
  }
  form->SetTimeMark(timemark);
  std::vector<std::u16string> lines = Lines(Root()->page);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (size_t c = 0; c < lines.size(); c++) EXPECT_EQ(lines[c], u"[" + std::u16string(cases[c].mark) + u"] x") << c;
}

TEST_F(MainFormDisplayTest, LevelsFilterAndColourLines) {
  struct {
    int levelfilter;
    XBYTE level;
    bool shown;
    TColor color;
  } cases[] = {
      {0xFE, 0x00, true, clBlack},                      // level byte 0 passes whatever the filter
      {0xFE, 0x80, false, clBlack},                     // level 0, coloured, its bit off
      {0x10, 0x04, true, clBlack},                      // level 4 without colour
      {0x10, 0x84, true, ColorFromRGB(255, 0, 0)},      // red
      {0x10, 0x83, false, clBlack},                     // purple's bit is 0x02
      {0xFF, 0x81, true, ColorFromRGB(0, 0, 255)},      // blue
      {0xFF, 0x82, true, ColorFromRGB(0, 128, 0)},      // green
      {0xFF, 0x83, true, ColorFromRGB(128, 0, 128)},    // purple
      {0xFF, 0x85, true, ColorFromRGB(128, 128, 128)},  // gray
      {0xFF, 0x80, true, clBlack},                      // black
      {0xFF, 0x06, false, clBlack},                     // levels above 5 have no bit
      {0xFF, 0x8F, false, clBlack},
      {0x08, 0xF1, true, ColorFromRGB(0, 0, 255)},      // bits 4 to 6 carry nothing
  };
  ORIGIN* root = Root();
  for (auto& c : cases) {
    form->GetConfiguration()->SetLevelFilter(c.levelfilter);
    root->page->Clear();
    DBGMESSAGE message;
    message.level = c.level;
    message.text.Set(u"x");
    EXPECT_EQ(form->ShowDBGMessage(root, &message), c.shown) << int(c.level);
    ASSERT_EQ(root->page->GetLines()->GetCount(), c.shown ? 1 : 0) << int(c.level);
    if (c.shown) {
      EXPECT_EQ(root->page->GetLines()->GetColor(0), c.color) << int(c.level);
    }
  }
  EXPECT_FALSE(form->IsLevelActive(6));
  EXPECT_FALSE(form->IsLevelActive(15));
}

TEST_F(MainFormDisplayTest, TextFilterLooksForItsTextCaseSensitivelyPrefixesIncluded) {
  form->GetConfiguration()->SetIsShowIPs(true);
  form->FilterEdit->SetText(u"168.001");
  // Off: every line passes.
  Show(P, L, 0, u"one");
  form->FilterCheckBox->SetChecked(true);
  EXPECT_EQ(StatusLines().back(), u"Activated filter with \"168.001\".");
  EXPECT_TRUE(form->GetConfiguration()->IsTextFilterActive());
  Show(P, L, 0, u"two");
  EXPECT_EQ(Lines(Root()->page).size(), 2u);
  EXPECT_EQ(Lines(form->FindOrigin(P, 0)->page).size(), 2u);
  // The sender's own page carries no prefix, so the filter text is not in its line.
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page), std::vector<std::u16string>{u"one"});

  form->FilterEdit->SetText(u"ERROR");
  Show(P, L, 0, u"an error here");
  Show(P, L, 0, u"an ERROR here");
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page), (std::vector<std::u16string>{u"one", u"an ERROR here"}));

  // An empty filter text lets everything through; so does switching it off.
  form->FilterEdit->SetText(u"");
  Show(P, L, 0, u"three");
  form->FilterEdit->SetText(u"nothing matches");
  form->FilterCheckBox->SetChecked(false);
  EXPECT_EQ(StatusLines().back(), u"Deactivated filter.");
  EXPECT_FALSE(form->GetConfiguration()->IsTextFilterActive());
  Show(P, L, 0, u"four");
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page),
            (std::vector<std::u16string>{u"one", u"an ERROR here", u"three", u"four"}));
}

TEST_F(MainFormDisplayTest, LevelBoxesSetTheirOwnBits) {
  form->GetConfiguration()->SetLevelFilter(0);
  form->UpdateLevelFilterCheckBoxes();
  struct {
    TCheckBox* box;
    int bit;
  } boxes[] = {{form->CheckLevelFilterBlack, 0x01},  {form->CheckLevelFilterBlue, 0x08},
               {form->CheckLevelFilterGreen, 0x04},  {form->CheckLevelFilterPurple, 0x02},
               {form->CheckLevelFilterRed, 0x10},    {form->CheckLevelFilterGray, 0x20}};
  for (auto& b : boxes) {
    b.box->SetChecked(true);
    EXPECT_EQ(form->GetConfiguration()->GetLevelFilter(), b.bit) << Narrow(b.box->GetCaption());
    b.box->SetChecked(false);
    EXPECT_EQ(form->GetConfiguration()->GetLevelFilter(), 0);
  }
  EXPECT_EQ(form->CheckLevelFilterPurple->GetCaption(), u"3 - Purple");

  form->GetConfiguration()->SetLevelFilter(0x0A);
  form->UpdateLevelFilterCheckBoxes();
  for (auto& b : boxes) EXPECT_EQ(b.box->GetChecked(), b.bit == 0x08 || b.bit == 0x02);
  EXPECT_EQ(form->GetConfiguration()->GetLevelFilter(), 0x0A);

  // The level panel: the first click switches every level off, whatever the boxes showed;
  // the next switches every level on.
  form->PanelLevelFilter->Click();
  EXPECT_EQ(form->GetConfiguration()->GetLevelFilter(), 0);
  for (auto& b : boxes) EXPECT_FALSE(b.box->GetChecked());
  form->PanelLevelFilter->Click();
  EXPECT_EQ(form->GetConfiguration()->GetLevelFilter(), 255);
  for (auto& b : boxes) EXPECT_TRUE(b.box->GetChecked());
}

TEST_F(MainFormDisplayTest, OptionBoxesStoreTheirState) {
  struct {
    TCheckBox* box;
    bool (NORVANE_CFG::*get)() const;
  } options[] = {{form->AddTimeMarkCheckBox, &NORVANE_CFG::IsAddTimeMark},
                 {form->TextTracingCheckBox, &NORVANE_CFG::IsTextTracing},
                 {form->ShowIPsCheckBox, &NORVANE_CFG::IsShowIPs}};
  for (auto& o : options) {
    o.box->SetChecked(true);
    EXPECT_TRUE((form->GetConfiguration()->*o.get)()) << Narrow(o.box->GetCaption());
    o.box->SetChecked(false);
    EXPECT_FALSE((form->GetConfiguration()->*o.get)()) << Narrow(o.box->GetCaption());
  }
}

TEST_F(MainFormDisplayTest, TextTracingKeepsTheCaretAtTheEnd) {
  form->GetConfiguration()->SetIsTextTracing(true);
  Show(P, L, 0, u"one");
  EXPECT_EQ(Root()->page->GetSelStart(), Root()->page->GetTextLen());
  form->GetConfiguration()->SetIsTextTracing(false);
  Root()->page->SetSelStart(0);
  Show(P, L, 0, u"two");
  EXPECT_EQ(Root()->page->GetSelStart(), 0);
}

TEST_F(MainFormDisplayTest, StoppedDisplayDeletesQueuedLinesUnshown) {
  form->SetRunning(false);
  ASSERT_TRUE(Queue(P, L, 0, u"unseen"));
  form->ProcessDBGMessages();
  EXPECT_TRUE(form->GetQueue().GetMessages().IsEmpty());
  EXPECT_EQ(form->GetQueue().GetMessages().GetCapacity(), 0u);
  EXPECT_EQ(Root()->page->GetLines()->GetCount(), 0);
  form->SetRunning(true);
  Show(P, L, 0, u"seen");
  EXPECT_EQ(Lines(Root()->page), std::vector<std::u16string>{u"seen"});
}

TEST_F(MainFormDisplayTest, TheTimerDrainsWhatOtherThreadsQueue) {
  form->AddDBMsgTimer->SetEnabled(true);
  EXPECT_EQ(form->AddDBMsgTimer->GetInterval(), 1u);
  std::thread reader([&]() {
    for (int c = 0; c < 50; c++) Queue(P, L, 0, Wide("line " + std::to_string(c)));
  });
  reader.join();
  ASSERT_TRUE(Pump([&]() { return Root()->page->GetLines()->GetCount() == 50; }));
  std::vector<std::u16string> lines = Lines(Root()->page);
  for (int c = 0; c < 50; c++) EXPECT_EQ(lines[c], Wide("line " + std::to_string(c)));
  form->AddDBMsgTimer->SetEnabled(false);
}

/// A page of 11 x 1024 characters: cleared once it holds 1024.
class MainFormPageLimitTest : public MainFormDisplayTest {
 protected:
  std::string IniText() override { return "[general]\nmaxtextsize=" + std::to_string(MaxTextSize()) + "\n"; }
  virtual int MaxTextSize() { return 11; }
};

TEST_F(MainFormPageLimitTest, FullPageIsClearedBeforeTheNextLineWithAStatusLine) {
  ORIGIN* root = Root();
  EXPECT_EQ(root->page->GetMaxLength(), (11 + 4) * 1204);
  root->page->Show();
  // Ten lines of 100 characters and their breaks: 1020 characters, below the limit.
  for (int c = 0; c < 10; c++) Show(P, 0, 0, std::u16string(100, u'a'));
  EXPECT_EQ(root->page->GetTextLen(), 1020);
  Show(P, 0, 0, u"ab");  // 1024 now
  EXPECT_EQ(root->page->GetLines()->GetCount(), 11);
  EXPECT_TRUE(StatusLines().empty() || StatusLines().back().find(u"Clear screen") == std::u16string::npos);
  Show(P, 0, 0, u"after");
  EXPECT_EQ(Lines(root->page), std::vector<std::u16string>{u"after"});
  EXPECT_EQ(StatusLines().back(), u"Clear screen from All (overlapped limit)");
  EXPECT_TRUE(root->page->GetVisible());
}

TEST_F(MainFormPageLimitTest, TheLineItselfCountsAtTheLimitAndOnlyALineLongerThanThePageIsCutWithAMark) {
  // The page takes (11 + 4) x 1204 characters, a line break counted as two: one line of at
  // most 18058.
  const int longest = (11 + 4) * 1204 - 2;
  const std::u16string clearline = u"Clear screen from All (overlapped limit)";
  struct {
    int filled;  // lines of 100 characters on the page before
    int length;
    bool cleared;
    int shown;
  } cases[] = {
      {10, 2, false, 2},  // 1020 + 2 + 2 = 1024: at the limit, not past it
      {10, 3, true, 3},   // 1025: past it
      {0, 1022, false, 1022},
      {0, 1023, true, 1023},
      {0, longest, true, longest},
      {0, longest + 1, true, longest},
      {0, 400000, true, longest},
  };
  ORIGIN* root = Root();
  for (auto& c : cases) {
    root->page->Clear();
    for (int n = 0; n < c.filled; n++) Show(P, 0, 0, std::u16string(100, u'a'));
    size_t status = StatusLines().size();
    Show(P, 0, 0, std::u16string(static_cast<size_t>(c.length), u'b'));
    std::vector<std::u16string> lines = Lines(root->page);
    ASSERT_FALSE(lines.empty()) << c.length;
    EXPECT_EQ(lines.size(), c.cleared ? 1u : static_cast<size_t>(c.filled) + 1) << c.length;
    EXPECT_EQ(static_cast<int>(lines.back().size()), c.shown) << c.length;
    std::vector<std::u16string> added = StatusLines();
    added.erase(added.begin(), added.begin() + static_cast<long>(std::min(status, added.size())));
    std::vector<std::u16string> want;
    if (c.cleared) want.push_back(clearline);
    if (c.shown < c.length) {
      // Nothing is cut without a word: the line ends in an ellipsis and a status line tells.
      EXPECT_EQ(lines.back().back(), u'\u2026') << c.length;
      EXPECT_TRUE(lines.back().substr(0, lines.back().size() - 1) == std::u16string(lines.back().size() - 1, u'b'));
      want.push_back(u"Line of " + Wide(std::to_string(c.length)) + u" characters cut to " +
                     Wide(std::to_string(c.shown)) + u" on All (page maximum)");
    } else {
      EXPECT_TRUE(lines.back() == std::u16string(static_cast<size_t>(c.length), u'b')) << c.length;
    }
    EXPECT_EQ(added, want) << c.length;
  }
}

TEST_F(MainFormPageLimitTest, AHiddenLineLeavesAPageBelowItsLimitAsItWas) {
  // Ten lines of 100 characters and their breaks (1020) lie below the limit of 1024; a hidden
  // line that would take the page past it clears nothing, whatever hides it.
  ORIGIN* root = Root();
  // The boxes show the level filter, as after the start-up.
  form->UpdateLevelFilterCheckBoxes();
  ASSERT_TRUE(form->CheckLevelFilterRed->GetChecked());
  const std::u16string filler = u"shown" + std::u16string(95, u'a');
  struct {
    const char* what;
    XBYTE level;
    bool textfilter;
    TCheckBox* boxoff;
  } cases[] = {
      {"by the text filter", 0, true, nullptr},
      {"by a level whose box is off", 0x84, false, form->CheckLevelFilterRed},
      {"by a level whose box is off, uncoloured", 0x03, false, form->CheckLevelFilterPurple},
  };
  for (auto& c : cases) {
    form->FilterEdit->SetText(u"shown");
    form->FilterCheckBox->SetChecked(c.textfilter);
    if (c.boxoff) c.boxoff->SetChecked(false);
    // A long line clears what the last case left, the first filler clears it: ten fillers.
    Show(P, 0, 0, u"shown" + std::u16string(1000, u'c'));
    for (int n = 0; n < 10; n++) Show(P, 0, 0, filler);
    ASSERT_EQ(root->page->GetTextLen(), 1020) << c.what;
    const std::vector<std::u16string> before = Lines(root->page);
    const size_t status = StatusLines().size();

    Show(P, 0, c.level, std::u16string(500, u'h'));
    EXPECT_EQ(Lines(root->page), before) << c.what;
    EXPECT_EQ(root->page->GetTextLen(), 1020) << c.what;
    EXPECT_EQ(StatusLines().size(), status) << c.what;
    EXPECT_EQ(form->GetPagesLength(), 1020) << c.what;

    // A line that is shown and passes the limit still clears the page first.
    Show(P, 0, 0, u"shown" + std::u16string(495, u'b'));
    EXPECT_EQ(root->page->GetLines()->GetCount(), 1) << c.what;
    EXPECT_EQ(StatusLines().back(), u"Clear screen from All (overlapped limit)") << c.what;
    form->FilterCheckBox->SetChecked(false);
    if (c.boxoff) c.boxoff->SetChecked(true);
  }
}

class MainFormPageLimitTenTest : public MainFormPageLimitTest {
 protected:
  int MaxTextSize() override { return 10; }
};

TEST_F(MainFormPageLimitTenTest, PageSizeTenClearsBeforeEveryLine) {
  form->GetConfiguration()->SetIsShowIPs(false);
  for (int c = 0; c < 3; c++) Show(P, L, 0, Wide("line " + std::to_string(c)));
  EXPECT_EQ(Lines(Root()->page), std::vector<std::u16string>{u"line 2"});
  EXPECT_EQ(Lines(form->FindOrigin(P, L)->page), std::vector<std::u16string>{u"line 2"});
  int clears = 0;
  for (const std::u16string& line : StatusLines()) {
    if (line == u"Clear screen from All (overlapped limit)") clears++;
  }
  EXPECT_EQ(clears, 3);
  std::vector<std::u16string> status = StatusLines();
  EXPECT_NE(std::find(status.begin(), status.end(), u"Clear screen from IP_192.168.1.20 (overlapped limit)"),
            status.end());
}

/// A stream whose input buffer the test fills by hand: what the drain's gauge and purge read.
class FILLEDSTREAM : public DIOSTREAM {
 public:
  DIOSTREAMCONFIG* GetConfig() override { return nullptr; }
  bool SetConfig(DIOSTREAMCONFIG*) override { return false; }
  bool Open() override { return false; }
  bool Close() override { return false; }
  void Fill(XDWORD size) {
    GetInXBuffer()->Delete();
    std::vector<XBYTE> bytes(size, 0x11);
    EXPECT_TRUE(!size || GetInXBuffer()->Add(bytes.data(), size));
  }
};

TEST_F(MainFormDisplayTest, TwoLongLinesEachReachThePageWhole) {
  // Together they pass the default page limit: the page is cleared for the second, which is
  // shown whole.
  ORIGIN* root = Root();
  Show(P, 0, 0, std::u16string(400000, u'a'));
  Show(P, 0, 0, std::u16string(400000, u'b'));
  ASSERT_EQ(root->page->GetLines()->GetCount(), 1);
  EXPECT_TRUE(root->page->GetLines()->GetString(0) == std::u16string(400000, u'b'));
  EXPECT_EQ(root->page->GetLines()->GetString(0).size(), 400000u);
  EXPECT_EQ(StatusLines().back(), u"Clear screen from All (overlapped limit)");
}

TEST_F(MainFormDisplayTest, GaugesShowTheInputBuffersAndAnOverflowPurgesEverything) {
  FILLEDSTREAM udp;
  FILLEDSTREAM uart;
  form->UseUDPStream(&udp, false);
  form->UseUARTStream(&uart, false);
  // Each purge comes long after the last: each has its line at once.
  std::chrono::steady_clock::time_point now{};
  form->SetClock([&now]() { return now; });
  struct {
    XDWORD size;
    int gauge;
    bool purge;
  } cases[] = {{0, 0, false},         {1023, 0, false},         {11 * 1024, 1, false},
               {1048575, 99, false}, {1048576, 100, true},     {1048576 + 100000, 100, true}};
  for (auto& c : cases) {
    for (bool serial : {false, true}) {
      FILLEDSTREAM& stream = serial ? uart : udp;
      TProgressBar* gauge = serial ? form->UARTBufferStatusProgressBar : form->UDPBufferStatusProgressBar;
      form->UseUDPStream(&udp, !serial);
      form->UseUARTStream(&uart, serial);
      stream.Fill(c.size);
      Root()->page->Clear();
      ASSERT_TRUE(Queue(P, L, 0, u"queued"));
      now += std::chrono::seconds(11);
      form->ProcessDBGMessages();
      EXPECT_EQ(gauge->GetPosition(), c.gauge) << c.size;
      EXPECT_EQ(stream.GetInXBuffer()->GetSize(), c.purge ? 0u : c.size) << c.size;
      // The purge throws the whole queue away, lines of the other paths included.
      EXPECT_EQ(Root()->page->GetLines()->GetCount(), c.purge ? 0 : 1) << c.size;
      if (c.purge) {
        EXPECT_EQ(StatusLines().back(), serial ? u"Buffer UART messages overlapped: Buffers deleted! "
                                               : u"Buffer UDP messages overlapped: Buffers deleted! ");
        // The buffer keeps a megabyte of storage for the bytes that keep coming.
        EXPECT_EQ(stream.GetInXBuffer()->GetCapacity(), MAINFORM_BUFFERPURGESIZE) << c.size;
      }
    }
  }
  // A stream that is not open keeps its gauge where it was.
  form->UseUDPStream(&udp, false);
  udp.Fill(1000 * 1024);
  form->ProcessDBGMessages();
  EXPECT_EQ(form->UDPBufferStatusProgressBar->GetPosition(), 100);
  // The streams are the test's: given back before the window could delete them.
  form->UseUDPStream(nullptr, false);
  form->UseUARTStream(nullptr, false);
}

TEST_F(MainFormDisplayTest, TicksWithNothingQueuedStillMoveTheGaugesAndPurge) {
  FILLEDSTREAM udp;
  FILLEDSTREAM uart;
  form->UseUDPStream(&udp, true);
  form->UseUARTStream(&uart, true);
  std::chrono::steady_clock::time_point now{};
  form->SetClock([&now]() { return now; });
  struct {
    XDWORD udpsize;
    XDWORD uartsize;
    int udpgauge;
    int uartgauge;
    int purgelines;
  } cases[] = {
      {0, 0, 0, 0, 0},
      {500 * 1024, 11 * 1024, 48, 1, 0},
      {0, 0, 0, 0, 0},
      {1048576, 0, 100, 0, 1},
      {0, 1048576, 0, 100, 1},
      {1048576, 1048576, 100, 100, 2},
  };
  for (auto& c : cases) {
    udp.Fill(c.udpsize);
    uart.Fill(c.uartsize);
    size_t statuslines = StatusLines().size();
    ASSERT_TRUE(form->GetQueue().GetMessages().IsEmpty());
    now += std::chrono::seconds(11);
    form->ProcessDBGMessages();
    EXPECT_EQ(form->UDPBufferStatusProgressBar->GetPosition(), c.udpgauge) << c.udpsize;
    EXPECT_EQ(form->UARTBufferStatusProgressBar->GetPosition(), c.uartgauge) << c.uartsize;
    EXPECT_EQ(udp.GetInXBuffer()->GetSize(), c.udpsize >= 1048576 ? 0u : c.udpsize);
    EXPECT_EQ(uart.GetInXBuffer()->GetSize(), c.uartsize >= 1048576 ? 0u : c.uartsize);
    EXPECT_EQ(StatusLines().size(), statuslines + c.purgelines) << c.udpsize << " " << c.uartsize;
  }
  // A line queued after idle ticks is shown by the next one.
  ASSERT_TRUE(Queue(P, L, 0, u"after"));
  form->ProcessDBGMessages();
  EXPECT_EQ(Lines(Root()->page), std::vector<std::u16string>{u"after"});
  EXPECT_TRUE(form->GetQueue().GetMessages().IsEmpty());
  form->UseUDPStream(nullptr, false);
  form->UseUARTStream(nullptr, false);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

/// The characters the pages hold, as the pages themselves count them.
long long PagesText(TMainForm* form) {
  long long total = 0;
  for (XDWORD c = 0; c < form->GetOrigins().GetSize(); c++) {
    ORIGIN* origin = form->GetOrigins().Get(c);
    if (origin->page) total += origin->page->GetTextLen();
  }
  return total;
}

/// The names of the pages in the "Clear screen from IP_10.1.<n> (overlapped limit)" lines.
std::vector<std::u16string> ClearedSenders(const std::vector<std::u16string>& status) {
  std::vector<std::u16string> cleared;
  const std::u16string prefix = u"Clear screen from IP_10.1.";
  for (const auto& line : status)
    if (line.rfind(prefix, 0) == 0) cleared.push_back(line.substr(18, line.find(u' ', 18) - 18));
  return cleared;
}

TEST_F(MainFormDisplayTest, SendersThatFillNewPagesAreHeldToThePagesBudgetOldestFirst) {
  ASSERT_EQ(TMainForm::GetPagesBudget(512), 64LL * 1024 * 1024);
  EXPECT_EQ(TMainForm::GetPagesBudget(100000), 4LL * (100000 - 10) * 1024);
  EXPECT_EQ(form->GetPagesBudgetInForce(), 64LL * 1024 * 1024);
  // 300 senders behind one public address, each filling its new page to just below the page
  // limit (100 lines of 5,000 characters: 500,200 of 514,048): 150 M characters without a
  // bound, the budget takes about 130 such pages. Under a sanitizer, lines and budget a tenth
  // of that.
  const long long scale = kSanitized ? 10 : 1;
  if (kSanitized) form->SetPagesBudget(TMainForm::GetPagesBudget(512) / scale);
  const long long budget = form->GetPagesBudgetInForce();
  const std::u16string text(static_cast<size_t>(5000 / scale), u'x');
  const int senders = 300;
  auto local = [](int n) { return IP(10, 1, n / 256, n % 256); };
  std::vector<std::u16string> cleared;
  for (int n = 0; n < senders; n++) {
    // The pane holds a sender's few status lines without clearing itself.
    form->StatusRichEdit->Clear();
    // A sender's lines reach the queue together and one drain takes them.
    for (int line = 0; line < 100; line++) ASSERT_TRUE(Queue(P, local(n), 0, text));
    form->ProcessDBGMessages();
    for (const auto& name : ClearedSenders(StatusLines())) cleared.push_back(name);
    ASSERT_LE(form->GetPagesLength(), budget) << n;
    ASSERT_EQ(form->GetPagesLength(), PagesText(form)) << n;
    // The user looks at the first sender's page.
    if (n == 0) {
      form->OriginsTreeView->SetSelected(form->FindOrigin(P, local(0))->node);
    }
  }
  // Near the budget: short of it by at most the page about to come and what the own limits of
  // the root's and the public address's pages last cleared.
  EXPECT_GT(form->GetPagesLength(), budget - 2 * 514048 - 100 * static_cast<long long>(text.size() + 2));
  // Whole pages went, those longest without a new line first, never the one on screen.
  ASSERT_GT(cleared.size(), 150u);
  for (size_t c = 0; c < cleared.size(); c++) {
    const int n = static_cast<int>(c) + 1;
    EXPECT_EQ(cleared[c], Wide("IP_10.1." + std::to_string(n / 256) + "." + std::to_string(n % 256))) << c;
  }
  EXPECT_EQ(form->FindOrigin(P, local(0))->page->GetLines()->GetCount(), 100);
  EXPECT_EQ(form->FindOrigin(P, local(1))->page->GetLines()->GetCount(), 0);
  EXPECT_EQ(form->FindOrigin(P, local(senders - 1))->page->GetLines()->GetCount(), 100);
  EXPECT_GT(Root()->page->GetLines()->GetCount(), 0);

  // Pages cleared or deleted by other means leave the count true.
  form->ButtonClearClick(nullptr);
  EXPECT_EQ(form->FindOrigin(P, local(0))->page->GetLines()->GetCount(), 0);
  EXPECT_EQ(form->GetPagesLength(), PagesText(form));
  ASSERT_TRUE(form->CreateOriginsTree(true));
  EXPECT_EQ(form->GetPagesLength(), 0);
  EXPECT_EQ(PagesText(form), 0);
}

TEST_F(MainFormDisplayTest, LongLinesOverFourThousandPairsForAMinuteStayWithinThePagesBudget) {
  // A minute at 2,000 lines a second, round robin over 4,000 address pairs (each with a public
  // address of its own): 8,000 new pages that would take 480 M characters. Driven as fast as
  // the drain goes, twenty lines a drain. Under a sanitizer a quarter of the pairs and lines,
  // a tenth of the line and a fortieth of the budget: the same proportions.
  if (kSanitized) form->SetPagesBudget(TMainForm::GetPagesBudget(512) / 40);
  const long long budget = form->GetPagesBudgetInForce();
  const int pairs = kSanitized ? 1000 : 4000;
  const int lines = kSanitized ? 30000 : 120000;
  const std::u16string text(kSanitized ? 200 : 2000, u'y');
  for (int n = 0; n < lines; n++) {
    const int pair = n % pairs;
    ASSERT_TRUE(Queue(IP(198, 18, pair / 256, pair % 256), IP(10, 2, pair / 256, pair % 256), 0, text));
    if (n % 20 != 19) continue;
    form->ProcessDBGMessages();
    ASSERT_LE(form->GetPagesLength(), budget) << n;
    if (n % 5000 == 4999) {
      ASSERT_EQ(form->GetPagesLength(), PagesText(form)) << n;
    }
  }
  EXPECT_EQ(form->GetOrigins().GetSize(), static_cast<XDWORD>(2 * pairs) + 4);
  EXPECT_EQ(form->GetPagesLength(), PagesText(form));
  EXPECT_GT(form->GetPagesLength(), budget / 2);
}

TEST_F(MainFormDisplayTest, PurgesEveryTwoSecondsForAMinuteWriteAtMostSevenLinesCountingThemAll) {
  std::chrono::steady_clock::time_point now{};
  form->SetClock([&now]() { return now; });
  FILLEDSTREAM udp;
  FILLEDSTREAM uart;
  form->UseUDPStream(&udp, false);
  form->UseUARTStream(&uart, false);
  for (bool serial : {false, true}) {
    SCOPED_TRACE(serial ? "UART" : "UDP");
    const std::u16string line = serial ? u"Buffer UART messages overlapped: Buffers deleted! "
                                       : u"Buffer UDP messages overlapped: Buffers deleted! ";
    FILLEDSTREAM& stream = serial ? uart : udp;
    form->UseUDPStream(&udp, !serial);
    form->UseUARTStream(&uart, serial);
    form->StatusRichEdit->Clear();
    now += std::chrono::minutes(5);
    const auto start = now;
    // A drain a second of the clock (the slow tick's pace at the least), a purge every two
    // seconds for a minute, then quiet ticks.
    struct WRITTEN {
      int second;
      int purges;
    };
    std::vector<WRITTEN> written;
    int purges = 0;
    for (int second = 0; second <= 75; second++) {
      now = start + std::chrono::seconds(second);
      const bool purge = second < 60 && second % 2 == 0;
      if (purge) {
        stream.Fill(MAINFORM_BUFFERPURGESIZE);
        purges++;
      }
      const size_t before = StatusLines().size();
      form->ProcessDBGMessages();
      if (purge) {
        EXPECT_EQ(stream.GetInXBuffer()->GetSize(), 0u) << second;
      }
      std::vector<std::u16string> status = StatusLines();
      for (size_t c = before; c < status.size(); c++) {
        ASSERT_EQ(status[c].rfind(line, 0), 0u) << Narrow(status[c]);
        std::u16string rest = status[c].substr(line.size());
        int count = 1;
        if (!rest.empty()) {
          ASSERT_EQ(rest.substr(rest.size() - 7), u" times.") << Narrow(status[c]);
          count = std::stoi(Narrow(rest.substr(0, rest.size() - 7)));
        }
        written.push_back({second, count});
      }
      // The first purge's line at once.
      if (second == 0) {
        ASSERT_EQ(written.size(), 1u);
      }
    }
    EXPECT_EQ(purges, 30);
    EXPECT_LE(written.size(), 7u);
    int total = 0;
    for (size_t c = 0; c < written.size(); c++) {
      total += written[c].purges;
      if (c) {
        EXPECT_GE(written[c].second - written[c - 1].second, 10) << c;
      }
    }
    EXPECT_EQ(total, purges);
    ASSERT_FALSE(written.empty());
    // The last line counts the purges since the one before it: 52, 54, 56 and 58.
    EXPECT_EQ(written.back().purges, 4);
    EXPECT_EQ(written[0].purges, 1);
  }
  form->UseUDPStream(nullptr, false);
  form->UseUARTStream(nullptr, false);
}

}  // namespace
