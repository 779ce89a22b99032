// TMainForm's start-up and close: defaults, sources opened, what the close saves and leaves behind, layout handlers.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "diofactory.h"
#include "diostream.h"
#include "mainformfixture.h"
#include "xfactory.h"
#include "xpathsmanager.h"
#include "xsleep.h"
#include "xsystem.h"

using namespace mainformtest;

namespace {

std::string Golden() {
  return Slurp((std::filesystem::path(NORVANE_TEST_SOURCE_DIR) / "golden" / "norvane_default.ini").string());
}

/// Runs without the test main's installation: the window installs the process-wide services
/// itself and removes them at its close.
class MainFormLifeCycle : public MainFormTest {};

TEST_F(MainFormLifeCycle, FirstStartWritesTheDefaultsAndFillsTheWindow) {
  Start("");
  EXPECT_EQ(Slurp(IniPath()), Golden());
  EXPECT_TRUE(XFACTORY::GetIsInstanced());
  EXPECT_TRUE(XSLEEP::GetIsInstanced());
  EXPECT_TRUE(XSYSTEM::GetIsInstanced());
  EXPECT_TRUE(DIOFACTORY::GetIsInstanced());

  EXPECT_EQ(form->GetCaption(), u"Norvane");
  EXPECT_EQ(form->VersionLabel->GetCaption(), u"Version 6.5.0");
  EXPECT_EQ(form->InternetLabel->GetCaption(), u"Internet [x]");
  EXPECT_EQ(form->InternetImage->GetImageIndex(), 0);
  EXPECT_EQ(form->ServerIPComboBox->GetItems()->GetCount(), 2);
  EXPECT_EQ(form->ServerIPComboBox->GetItems()->GetString(0), u"Old Config Zorrel");
  EXPECT_EQ(form->ServerIPComboBox->GetItems()->GetString(1), u"KAZ Default Config");
  EXPECT_EQ(form->ServerUARTComboBox->GetItems()->GetCount(), 1);
  EXPECT_EQ(form->ServerUARTComboBox->GetItems()->GetString(0), u"UART STM32");
  EXPECT_EQ(form->ServerIPComboBox->GetItemIndex(), 0);
  EXPECT_EQ(form->ServerUDPLabel->GetCaption(), u"trace-old.example.com:10021");
  EXPECT_TRUE(form->IsUDPOpen());
  // COM0 stands for no device.
  EXPECT_EQ(form->ServerUARTLabel->GetCaption(), u"COM0,115200,8,N,1,NONE");
  EXPECT_TRUE(HasStatusLine(u"UART STM32 COM0,115200,8,N,1,NONE: Close"));
  EXPECT_FALSE(form->IsUARTOpen());
  EXPECT_FALSE(form->UARTBufferStatusProgressBar->GetEnabled());
  EXPECT_TRUE(HasStatusLine(u"Deactivated filter."));

  // The timers run, dynamic DNS is not offered, the tree is folded away.
  EXPECT_TRUE(form->AddDBMsgTimer->GetEnabled());
  EXPECT_TRUE(form->InternetUpdateTimer->GetEnabled());
  EXPECT_FALSE(form->ResolvedOriginTimer->GetEnabled());
  EXPECT_FALSE(form->ButtonDNSUpdate->GetEnabled());
  EXPECT_EQ(form->SplitterIPFilter->GetLeft(), 0);
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 0);
  EXPECT_EQ(form->IPFilterImage->GetImageIndex(), 1);
  // The tree holds the root with the serial origin beside it; the root is selected.
  ASSERT_NE(form->GetRootOrigin(), nullptr);
  EXPECT_EQ(form->GetSelectedOrigin(), form->GetRootOrigin());
  ASSERT_NE(form->GetUARTOrigin(), nullptr);
  EXPECT_EQ(form->GetUARTOrigin()->name.Get(), std::u16string(u"UART STM32"));
  EXPECT_TRUE(form->ButtonStop->GetVisible());
  EXPECT_FALSE(form->ButtonRun->GetVisible());
}

TEST_F(MainFormLifeCycle, StartOpensTheSelectedServersAndTheirLinesArrive) {
  MakeCOM5();
  Start(Ini("", "istreevisible=yes\ntreewidth=300\n"));
  ASSERT_TRUE(form->IsUDPOpen());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  EXPECT_EQ(form->ServerUDPLabel->GetCaption(), Wide("127.0.0.1:" + std::to_string(ports[0])));
  EXPECT_FALSE(testsupport::UdpPortIsFree(ports[0]));
  EXPECT_TRUE(testsupport::UdpPortIsFree(ports[1]));
  EXPECT_EQ(form->SplitterIPFilter->GetLeft(), 300);
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 300);
  EXPECT_EQ(form->IPFilterImage->GetImageIndex(), 0);

  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "over udp")));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"over udp"); }));
  EXPECT_TRUE(PageHas(PageOf(u"IP [192.168.1.20]"), u"over udp"));

  // The serial line: open, and its packets reach the serial page only.
  EXPECT_TRUE(form->IsUARTOpen());
  EXPECT_TRUE(HasStatusLine(u"UART STM32 COM5,115200,8,N,1,NONE: Open"));
  EXPECT_TRUE(form->UARTBufferStatusProgressBar->GetEnabled());
  auto packet = Packet(kPublic, kLocal, 0, "over serial");
  ASSERT_EQ(write(ptymaster, packet.data(), packet.size()), static_cast<ssize_t>(packet.size()));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetUARTOrigin()->page, u"over serial"); }));
  EXPECT_FALSE(PageHas(form->GetRootOrigin()->page, u"over serial"));
}

TEST_F(MainFormLifeCycle, CloseSavesGeometryAndOptionsAndLeavesNothingBehind) {
  MakeCOM5();
  Start(Ini());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  ASSERT_TRUE(form->IsUARTOpen());

  form->SetBounds(40, 50, 1600, 700);
  form->FilterEdit->SetText(u"ERROR");
  form->FilterCheckBox->SetChecked(true);
  form->AddTimeMarkCheckBox->SetChecked(true);
  form->TextTracingCheckBox->SetChecked(false);
  form->SplitterIPFilter->MoveTo(320);
  Close();

  for (const char* line : {"xpos=40", "ypos=50", "width=1600", "height=700", "textfilter=ERROR",
                           "istextfilteractive=yes", "isaddtimemark=yes", "istexttracing=no", "treewidth=320"})
    EXPECT_TRUE(IniHas(line)) << line;

  // Threads, streams, mutexes and services are gone; the port and the serial line are free.
  EXPECT_EQ(form->GetQueue().GetUDPReader(), nullptr);
  EXPECT_EQ(form->GetQueue().GetUARTReader(), nullptr);
  EXPECT_EQ(form->GetUDPStream(), nullptr);
  EXPECT_EQ(form->GetUDPConfig(), nullptr);
  EXPECT_EQ(form->GetUARTStream(), nullptr);
  EXPECT_EQ(form->GetUARTConfig(), nullptr);
  EXPECT_EQ(form->GetQueue().GetMutex(), nullptr);
  EXPECT_EQ(form->GetOriginsMutex(), nullptr);
  EXPECT_EQ(form->GetTimeMark(), nullptr);
  EXPECT_EQ(form->GetOrigins().GetSize(), 0u);
  EXPECT_FALSE(form->AddDBMsgTimer->GetEnabled());
  EXPECT_FALSE(form->InternetUpdateTimer->GetEnabled());
  EXPECT_FALSE(DIOFACTORY::GetIsInstanced());
  EXPECT_FALSE(XSLEEP::GetIsInstanced());
  EXPECT_FALSE(XSYSTEM::GetIsInstanced());
  EXPECT_FALSE(XFACTORY::GetIsInstanced());
  EXPECT_TRUE(testsupport::UdpPortIsFree(ports[0]));
  int again = open(ptsname(ptymaster), O_RDWR | O_NOCTTY);
  EXPECT_GE(again, 0);
  if (again >= 0) close(again);

  // A second close has nothing left to do.
  Close();
  EXPECT_FALSE(XFACTORY::GetIsInstanced());
}

TEST_F(MainFormLifeCycle, ExitButtonClosesThroughTheFormsOwnHandler) {
  Start(Ini());
  ASSERT_TRUE(form->IsUDPOpen());
  form->ButtonExit->Click();
  EXPECT_FALSE(form->GetVisible());
  EXPECT_EQ(form->GetUDPStream(), nullptr);
  EXPECT_FALSE(XFACTORY::GetIsInstanced());
  EXPECT_TRUE(IniHas("width=1526"));
}

TEST_F(MainFormLifeCycle, CommandLineBecomesTheCaption) {
  Start(Ini());
  form->SetCaptionFromCommandLine(u"");
  EXPECT_EQ(form->GetCaption(), u"Norvane");
  form->SetCaptionFromCommandLine(nullptr);
  EXPECT_EQ(form->GetCaption(), u"Norvane");
  form->SetCaptionFromCommandLine(u"Lab A");
  EXPECT_EQ(form->GetCaption(), u"Lab A");
}

TEST_F(MainFormLifeCycle, WindowKeepsItsSmallestSizeAndStoredPlace) {
  Start(Ini("xpos=10\nypos=20\nwidth=1600\nheight=700\n"));
  struct {
    int width, height, expectedwidth, expectedheight;
  } cases[] = {{1400, 500, 1526, 500}, {1520, 133, 1526, 133}, {1521, 132, 1521, 300}, {1600, 100, 1600, 300}};
  for (auto& c : cases) {
    form->SetBounds(0, 0, c.width, c.height);
    EXPECT_EQ(form->GetWidth(), c.expectedwidth) << c.width;
    EXPECT_EQ(form->GetHeight(), c.expectedheight) << c.height;
  }
  // Every activation puts the window back where the configuration says, fitted into the
  // screen: one wider than the work area at its left edge.
  int left, top, width, height;
  ASSERT_TRUE(form->GetWorkArea(left, top, width, height));
  form->FormActivate(form);
  EXPECT_EQ(form->GetLeft(), 1600 > width ? left : 10);
  EXPECT_EQ(form->GetTop(), 20);
  EXPECT_EQ(form->GetWidth(), 1600);
  EXPECT_EQ(form->GetHeight(), 700);
}

TEST_F(MainFormLifeCycle, StoredPlaceIsFittedIntoTheScreenAtStartUp) {
  // Stored on a larger screen: far right, and low enough that the bottom is cut off here.
  Start(Ini("xpos=5000\nypos=5000\nwidth=1526\nheight=381\n"));
  int left, top, width, height;
  ASSERT_TRUE(form->GetWorkArea(left, top, width, height));
  ASSERT_GE(height, 381) << "a screen lower than the window";
  struct {
    const char* when;
  } moments[] = {{"start-up"}, {"activation"}};
  for (auto& moment : moments) {
    if (std::string(moment.when) == "activation") form->FormActivate(form);
    // The whole height fits: the window ends at the area's bottom. It is wider than some
    // screens (1526 at least): its left edge is brought into the area.
    EXPECT_EQ(form->GetTop(), top + height - 381) << moment.when;
    EXPECT_EQ(form->GetHeight(), 381) << moment.when;
    EXPECT_GE(form->GetLeft(), left) << moment.when;
    if (width >= 1526)
      EXPECT_LE(form->GetLeft() + form->GetWidth(), left + width) << moment.when;
    else
      EXPECT_LT(form->GetLeft(), left + width) << moment.when;
  }
  // The close stores what was shown.
  int shownleft = form->GetLeft();
  Close();
  EXPECT_TRUE(IniHas("xpos=" + std::to_string(shownleft)));
  EXPECT_TRUE(IniHas("ypos=" + std::to_string(top + height - 381)));
}

TEST_F(MainFormLifeCycle, StoredHeightAboveTheScreenBecomesTheScreensAndReachesTheFile) {
  // Stored on a taller screen, low and far right: a window higher than the area here would
  // have its buttons, lists and status pane below the screen.
  struct {
    const char* what;
    int above;    // stored height, over the area's
    bool fitted;  // shown as high as the area
  } cases[] = {{"far above", 800, true}, {"one above", 1, true}, {"as high", 0, false}, {"lower", -100, false}};
  Start(Ini());
  int left, top, width, height;
  ASSERT_TRUE(form->GetWorkArea(left, top, width, height));
  ASSERT_GE(height, 400) << "a screen lower than the cases";
  Close();
  delete form;
  form = nullptr;
  for (auto& c : cases) {
    int stored = height + c.above;
    Start(Ini("xpos=5000\nypos=5000\nwidth=1600\nheight=" + std::to_string(stored) + "\n"));
    int shown = c.fitted ? height : stored;
    for (int activation = 0; activation < 2; activation++) {
      if (activation) form->FormActivate(form);
      EXPECT_EQ(form->GetHeight(), shown) << c.what;
      EXPECT_EQ(form->GetTop(), top + height - shown) << c.what;
      EXPECT_EQ(form->GetWidth(), 1600) << c.what;  // a window wider than the area keeps its width
    }
    // The close stores what was shown.
    Close();
    EXPECT_TRUE(IniHas("height=" + std::to_string(shown))) << c.what;
    EXPECT_TRUE(IniHas("ypos=" + std::to_string(top + height - shown))) << c.what;
    delete form;
    form = nullptr;
  }
}

TEST_F(MainFormLifeCycle, WindowWiderThanTheScreenStartsAtItsLeftEdgeAndTheCloseStoresThat) {
  // The window is at least 1526 pixels wide: on a narrower work area the stored left edge (613
  // at a first start) would put the lists, gauges and status pane beyond the right edge.
  Start(Ini());
  int left, top, width, height;
  ASSERT_TRUE(form->GetWorkArea(left, top, width, height));
  Close();
  delete form;
  form = nullptr;
  struct {
    const char* what;
    std::string geometry;  // stored, as the file holds it; empty: the first start's
    int storedleft;
    int storedwidth;
  } cases[] = {
      {"first start", "", 613, 1526},
      {"far right", "xpos=5000\nwidth=" + std::to_string(std::max(1600, width + 800)) + "\n", 5000,
       std::max(1600, width + 800)},
      {"one wider", "xpos=40\nwidth=" + std::to_string(std::max(1526, width + 1)) + "\n", 40, std::max(1526, width + 1)},
      {"left of the screen", "xpos=-3000\nwidth=" + std::to_string(std::max(1600, width + 100)) + "\n", -3000,
       std::max(1600, width + 100)},
  };
  for (auto& c : cases) {
    std::filesystem::remove(IniPath());
    Start(c.geometry.empty() ? std::string() : Ini(c.geometry));
    // Only a window wider than the area starts at its left edge; one that fits keeps its place
    // as far as the area allows.
    const bool wider = c.storedwidth > width;
    const int shownleft = wider ? left : std::clamp(c.storedleft, left, left + width - c.storedwidth);
    for (int activation = 0; activation < 2; activation++) {
      if (activation) form->FormActivate(form);
      EXPECT_EQ(form->GetLeft(), shownleft) << c.what << " activation " << activation;
      EXPECT_EQ(form->GetWidth(), c.storedwidth) << c.what;
    }
    Close();
    EXPECT_TRUE(IniHas("xpos=" + std::to_string(shownleft))) << c.what;
    EXPECT_TRUE(IniHas("width=" + std::to_string(c.storedwidth))) << c.what;
    delete form;
    form = nullptr;
  }
}

TEST_F(MainFormLifeCycle, IdleWindowStopsItsMillisecondDrainAndWhatArrivesStartsItAgain) {
  Start(Ini());
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  EXPECT_TRUE(form->IdleDrainTimer->GetEnabled());
  struct {
    const char* what;
    BYTES datagram;
    std::function<bool()> shown;
  } cases[] = {
      {"a line", Packet(kPublic, kLocal, 0, "after idle"),
       [this]() { return PageHas(form->GetRootOrigin()->page, u"after idle"); }},
      {"a bad packet alone",
       [] {
         BYTES damaged = Packet(kPublic, kLocal, 0, "damaged on its way");
         damaged[60] ^= 0x01;
         return damaged;
       }(),
       [this]() { return HasStatusLine(u"Message lost by packet error [code 2]. 1 lost."); }},
  };
  for (auto& c : cases) {
    // Nothing arrives: the 1 ms drain stops.
    ASSERT_TRUE(Pump([&]() { return !form->AddDBMsgTimer->GetEnabled(); })) << c.what;
    ASSERT_FALSE(c.shown()) << c.what;
    ASSERT_TRUE(SendUDP(ports[0], c.datagram)) << c.what;
    EXPECT_TRUE(Pump(c.shown)) << c.what;
  }
  // The slow tick finds a count whose line is due (a block of the window-message path counted
  // bad) and starts the drain for it.
  ASSERT_TRUE(Pump([&]() { return !form->AddDBMsgTimer->GetEnabled(); }));
  auto lostlines = [this]() {
    std::vector<std::u16string> status = StatusLines();
    return std::count(status.begin(), status.end(), u"Message lost by packet error [code 2]. 1 lost.");
  };
  const auto before = lostlines();
  form->CountBadPacket();
  EXPECT_TRUE(Pump([&]() { return lostlines() == before + 1; }));
  Close();
  EXPECT_FALSE(form->AddDBMsgTimer->GetEnabled());
  EXPECT_FALSE(form->IdleDrainTimer->GetEnabled());
}

TEST_F(MainFormLifeCycle, TreeImageAndSplitterFoldAndUnfoldTheTree) {
  Start(Ini("", "istreevisible=yes\ntreewidth=264\n"));
  EXPECT_EQ(form->SplitterIPFilter->GetLeft(), 264);
  form->IPFilterImage->Click();
  EXPECT_EQ(form->SplitterIPFilter->GetLeft(), 0);
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 0);
  EXPECT_EQ(form->IPFilterImage->GetImageIndex(), 1);
  form->IPFilterImage->Click();
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 264);
  EXPECT_EQ(form->IPFilterImage->GetImageIndex(), 0);

  // Dragged too far, the splitter stops at 450; dragged shut, it keeps the width to reopen to.
  form->SplitterIPFilter->MoveTo(500);
  EXPECT_EQ(form->SplitterIPFilter->GetLeft(), 450);
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 450);
  form->SplitterIPFilter->MoveTo(0);
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 0);
  EXPECT_EQ(form->IPFilterImage->GetImageIndex(), 1);
  form->IPFilterImage->Click();
  EXPECT_EQ(form->OriginsPanel->GetWidth(), 450);
  Close();
  EXPECT_TRUE(IniHas("treewidth=450"));
  EXPECT_TRUE(IniHas("istreevisible=yes"));
}

TEST_F(MainFormLifeCycle, ButtonsFollowTheirSwitches) {
  Start(Ini());
  form->EnableButtons(false);
  for (TBitBtn* button : {form->ButtonClear, form->ButtonStop, form->ButtonExit, form->ButtonMinimize,
                          form->ButtonRun, form->ButtonCopy, form->ButtonSave})
    EXPECT_FALSE(button->GetEnabled());
  form->EnableButtons(true);
  EXPECT_TRUE(form->ButtonSave->GetEnabled());
  // Without dynamic DNS its button stays disabled whatever the others do.
  EXPECT_FALSE(form->ButtonDNSUpdate->GetEnabled());
  // Run and Stop share one place, and one of them shows.
  EXPECT_EQ(form->ButtonStop->GetLeft(), form->ButtonRun->GetLeft());
  EXPECT_EQ(form->ButtonStop->GetTop(), form->ButtonRun->GetTop());
  form->SetRunButtons(false);
  EXPECT_TRUE(form->ButtonRun->GetVisible());
  EXPECT_FALSE(form->ButtonStop->GetVisible());
}

TEST_F(MainFormLifeCycle, DynDNSOfferedEnablesItsButtonAndTimer) {
  Start(Ini("", "", "[dyndns]\nischangeavailable=yes\n"));
  EXPECT_TRUE(form->ResolvedOriginTimer->GetEnabled());
  EXPECT_TRUE(form->ButtonDNSUpdate->GetEnabled());
  form->EnableButtons(false);
  EXPECT_FALSE(form->ButtonDNSUpdate->GetEnabled());
  form->EnableButtons(true);
  EXPECT_TRUE(form->ButtonDNSUpdate->GetEnabled());
}

}  // namespace

namespace {

/// A forged header: the magic number, a size of 1,048,000 and four bytes more.
std::vector<std::uint8_t> ForgedHeader() {
  return {0xAA, 0xDE, 0xB0, 0x55, 0x00, 0x0F, 0xFD, 0xC0, 0x01, 0x02, 0x03, 0x04};
}

}  // namespace

// One datagram (or serial write) with a forged size does not hold back the good lines behind
// it: they are all shown, without waiting for the megabyte the size claims.
TEST_F(MainFormLifeCycle, LinesBehindAForgedSizeAreShown) {
  MakeCOM5();
  Start(Ini());
  form->Show();
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  ASSERT_TRUE(form->IsUARTOpen());
  const struct { const char* name; bool serial; } cases[] = {{"UDP", false}, {"serial", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto send = [&](const std::vector<std::uint8_t>& bytes) {
      if (c.serial) return write(ptymaster, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
      return SendUDP(ports[0], bytes);
    };
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(send(ForgedHeader()));
    for (int i = 0; i < 50; i++) ASSERT_TRUE(send(Packet(kPublic, kLocal, 0, std::string(c.name) + " line " + std::to_string(i))));
    TRichEdit* page = c.serial ? form->GetUARTOrigin()->page : form->GetRootOrigin()->page;
    const std::u16string last = Wide(std::string(c.name) + " line 49");
    EXPECT_TRUE(Pump([&]() { return PageHas(page, last); }, 30000));
    const auto shown = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    RecordProperty(std::string(c.name) + "_shown_ms", static_cast<int>(shown.count()));
    for (int i = 0; i < 50; i++) EXPECT_TRUE(PageHas(page, Wide(std::string(c.name) + " line " + std::to_string(i)))) << i;
  }
}

// The window closes while senders keep flooding its port: the reader's round ends on its
// thread's exit request, so the close goes on in its order.
TEST_F(MainFormLifeCycle, CloseEndsWhileSendersFlood) {
  Start(Ini());
  form->Show();
  ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
  std::atomic<bool> stop{false};
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  std::vector<std::thread> senders;
  for (int s = 0; s < 4; s++) {
    senders.emplace_back([&, s]() {
      int sock = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in to{};
      to.sin_family = AF_INET;
      to.sin_port = htons(static_cast<std::uint16_t>(ports[0]));
      to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      std::vector<std::uint8_t> datagram;
      for (int i = 0; i < 10; i++) {
        auto p = Packet(kPublic, kLocal + static_cast<std::uint32_t>(s), 0, "flood " + std::to_string(i));
        datagram.insert(datagram.end(), p.begin(), p.end());
      }
      // Until the close has ended, or long after a close that hangs would have shown.
      while (!stop && std::chrono::steady_clock::now() < limit)
        sendto(sock, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof(to));
      close(sock);
    });
  }
  ASSERT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"flood 9"); }, 30000));
  const auto start = std::chrono::steady_clock::now();
  Close();
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  stop = true;
  for (auto& t : senders) t.join();
  RecordProperty("close_ms", static_cast<int>(took.count()));
  std::printf("close while flooding: %lld ms\n", static_cast<long long>(took.count()));
  EXPECT_LT(took, std::chrono::seconds(30));
  EXPECT_EQ(form->GetQueue().GetUDPReader(), nullptr);
  EXPECT_EQ(form->GetUDPStream(), nullptr);
  EXPECT_TRUE(testsupport::UdpPortIsFree(ports[0]));
}
