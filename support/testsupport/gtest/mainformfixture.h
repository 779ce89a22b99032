// The main window's test fixture: the test support's window in a temp folder of its own, started through FormCreate or assembled from its parts.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "mainform.h"
#include "monitorwindow.h"
#include "norvane_cfg.h"
#include "origin.h"
#include "testsupport.h"
#include "tracepacketwriter.h"
#include "xdatetime.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xpathsmanager.h"
#include "xstring.h"

namespace mainformtest {

using testsupport::Slurp;
using testsupport::Spit;
using testsupport::Wide;

typedef tracepacketwriter::BYTES BYTES;

/// A trace packet as a sender writes it, from the shared writer (its CRC is its own).
using tracepacketwriter::Packet;
using tracepacketwriter::SendUDP;

constexpr XDWORD IP(int a, int b, int c, int d) {
  return (static_cast<XDWORD>(a) << 24) | (static_cast<XDWORD>(b) << 16) | (static_cast<XDWORD>(c) << 8) |
         static_cast<XDWORD>(d);
}

constexpr std::uint32_t kPublic = IP(203, 0, 113, 7);
constexpr std::uint32_t kLocal = IP(192, 168, 1, 20);

/// The lines of a page.
inline std::vector<std::u16string> Lines(TRichEdit* page) {
  std::vector<std::u16string> lines;
  if (!page) return lines;
  for (int i = 0; i < page->GetLines()->GetCount(); i++) lines.push_back(page->GetLines()->GetString(i));
  return lines;
}

/// The fixture: the window of the test support (MONITORWINDOW), whose HOME, credential store
/// and COM map lead into the temp folder `dir`, the window's root path. A test about the
/// window starts it with Start (FormCreate, as the program does) and may close it with Close;
/// a test of one of its parts (queue, origins, display) that needs no streams, reader threads
/// or timers assembles it with Assemble.
class MainFormTest : public testing::Test, protected testsupport::MONITORWINDOW {
 protected:
  void SetUp() override {
    while (ports[1] == ports[0]) ports[1] = testsupport::FreeUdpPort();
  }

  void TearDown() override {
    if (assembled) Disassemble();
    // The destructor closes a window that the test did not close.
    delete form;
    form = nullptr;
    if (ptymaster >= 0) close(ptymaster);
  }

  /// An INI file with two UDP servers on ports the system picked, one serial server on COM5 and
  /// the default origin; plain lines (no addresses, no time mark). `general` and `filters` go
  /// into their sections, `extra` behind everything.
  std::string Ini(const std::string& general = "", const std::string& filters = "", const std::string& extra = "") {
    return "[general]\nisaddtimemark=no\nisshowips=no\n" + general + "\n[filters]\n" + filters +
           "\n[server 01]\ntype=1\nname=Lab A\nconfig=127.0.0.1:" + std::to_string(ports[0]) +
           "\n[server 02]\ntype=1\nname=Lab B\nconfig=127.0.0.1:" + std::to_string(ports[1]) +
           "\n[server 03]\ntype=2\nname=UART STM32\nconfig=5,115200,8,N,1,NONE\n" + extra;
  }

  /// A pseudo-terminal that COM5 stands for; its master end is `ptymaster`.
  void MakeCOM5() {
    ptymaster = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(ptymaster, 0);
    ASSERT_EQ(grantpt(ptymaster), 0);
    ASSERT_EQ(unlockpt(ptymaster), 0);
    std::filesystem::create_symlink(ptsname(ptymaster), dir.File("comports/COM5"));
  }

  /// Writes `ini` (unless empty) and makes a window with what the start-up sets up before the
  /// tree and the sources: the configuration loaded from the temp folder, the server lists,
  /// the date-time, the mutexes and the display running. The process-wide kinds are the test
  /// main's.
  void Assemble(const std::string& ini) {
    if (!ini.empty()) Spit(IniPath(), ini);
    XPATHSMANAGER::GetInstance()->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, XSTRING(dir.Path().c_str()));
    form = new TMainForm(nullptr);
    assembled = true;
    ASSERT_TRUE(form->CreateConfiguration());
    // The server lists show the configured entries and the stored selections.
    form->FillServerComboBoxes();
    ASSERT_TRUE(form->CreateTimeMarkAndMutexes());
    ASSERT_NE(form->GetTimeMark(), nullptr);
    ASSERT_NE(form->GetQueue().GetMutex(), nullptr);
    ASSERT_NE(form->GetOriginsMutex(), nullptr);
    form->GetQueue().GetMessages().SetGrowthStep(100000);
    form->SetRunning(true);
  }

  /// The file holds the line `key=value` (the file's lines end in CR LF).
  bool IniHas(const std::string& line) { return Slurp(IniPath()).find("\r\n" + line + "\r\n") != std::string::npos; }

  /// Runs the message loop until `condition` holds, for at most `timeout_ms`.
  template <class F>
  bool Pump(F condition, int timeout_ms = 5000) {
    return testsupport::WaitFor(
        [&]() {
          Application->ProcessMessages();
          return condition();
        },
        timeout_ms);
  }

  std::vector<std::u16string> StatusLines() { return Lines(form->StatusRichEdit); }
  bool HasStatusLine(const std::u16string& line) {
    for (const auto& l : StatusLines())
      if (l == line) return true;
    return false;
  }
  /// The page of the origin whose node text is `text`, or null.
  TRichEdit* PageOf(const std::u16string& text) {
    for (XDWORD i = 0; i < form->GetOrigins().GetSize(); i++) {
      ORIGIN* origin = form->GetOrigins().Get(i);
      if (origin->node && origin->node->GetText() == text) return origin->page;
    }
    return nullptr;
  }
  bool PageHas(TRichEdit* page, const std::u16string& line) {
    for (const auto& l : Lines(page))
      if (l == line) return true;
    return false;
  }

  /// Queues a message as a reader does.
  bool Queue(XDWORD publicip, XDWORD localip, XBYTE level, const std::u16string& text) {
    XDATETIME datetime;
    datetime.SetToZero();
    XSTRING line;
    line.Set(text.c_str());
    return form->AddDBGMessage(publicip, localip, level, 0, &datetime, &line);
  }
  /// Queues a message and drains the queue.
  void Show(XDWORD publicip, XDWORD localip, XBYTE level, const std::u16string& text) {
    ASSERT_TRUE(Queue(publicip, localip, level, text));
    form->ProcessDBGMessages();
  }

  int ports[2] = {testsupport::FreeUdpPort(), testsupport::FreeUdpPort()};
  int ptymaster = -1;

 private:
  /// Takes down what Assemble made, in the close's order.
  void Disassemble() {
    assembled = false;
    if (!form) return;
    form->DeleteReadThreads();
    form->DeleteAllOrigins();
    form->DeleteTimeMarkAndMutexes();
    form->DeleteConfiguration();
    delete form;
    form = nullptr;
    XPATHSMANAGER::DelInstance();
  }
  bool assembled = false;
};

/// A window of parts, assembled in SetUp from the configuration that IniText gives.
class MainFormPartsTest : public MainFormTest {
 protected:
  void SetUp() override {
    MainFormTest::SetUp();
    Assemble(IniText());
  }
  /// INI text written as the configuration file before it is loaded; empty: the defaults.
  virtual std::string IniText() { return std::string(); }
};

}  // namespace mainformtest
