// A main window prepared for tests of its queue, origins and display: configuration in a folder of its own, date-time, mutexes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "mainform.h"
#include "norvane_cfg.h"
#include "testsupport.h"
#include "tracepacketwriter.h"
#include "xdatetime.h"
#include "xfactory.h"
#include "xmutex.h"
#include "xpathsmanager.h"
#include "xstring.h"

namespace mainformtest {

typedef std::vector<XBYTE> BYTES;

constexpr XDWORD IP(int a, int b, int c, int d) {
  return (static_cast<XDWORD>(a) << 24) | (static_cast<XDWORD>(b) << 16) | (static_cast<XDWORD>(c) << 8) |
         static_cast<XDWORD>(d);
}

/// A trace packet as a sender writes it, from the shared writer (its CRC is its own).
inline BYTES Packet(XDWORD publicip, XDWORD localip, XBYTE level, const std::u16string& text, XDWORD value = 7) {
  return tracepacketwriter::Packet(publicip, localip, level, text, value);
}

inline std::u16string U16(const std::string& text) { return std::u16string(text.begin(), text.end()); }

/// The lines of a page.
inline std::vector<std::u16string> Lines(TRichEdit* page) {
  std::vector<std::u16string> lines;
  if (!page) return lines;
  for (int c = 0; c < page->GetLines()->GetCount(); c++) lines.push_back(page->GetLines()->GetString(c));
  return lines;
}

/// A window with its configuration (loaded from a folder of the test's own, with the keys of
/// IniText() written there first), its server lists, date-time and mutexes, and the display
/// running: what the start-up sets up before the tree and the sources.
class MainFormTestBase : public testing::Test {
 protected:
  void SetUp() override {
    Application->Initialize();
    // The configuration's password store lives in the user's data folder: the test's own.
    setenv("XDG_DATA_HOME", temp.Path().c_str(), 1);
    XPATHSMANAGER::GetInstance()->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, XSTRING(temp.Path().c_str()));
    std::string ini = IniText();
    if (!ini.empty()) {
      FILE* file = std::fopen(temp.File("Norvane.ini").c_str(), "wb");
      ASSERT_NE(file, nullptr);
      std::fwrite(ini.data(), 1, ini.size(), file);
      std::fclose(file);
    }
    form = new TMainForm(nullptr);
    form->cfg = new NORVANE_CFG(NORVANE_CFG_NAME);
    // The server lists show the configured entries and the stored selections.
    form->FillServerComboBoxes();
    form->timemark = XFACTORY::GetInstance()->CreateDateTime();
    form->queuemutex = XFACTORY::GetInstance()->CreateMutex();
    form->originsmutex = XFACTORY::GetInstance()->CreateMutex();
    ASSERT_NE(form->timemark, nullptr);
    ASSERT_NE(form->queuemutex, nullptr);
    ASSERT_NE(form->originsmutex, nullptr);
    form->messages.SetGrowthStep(100000);
    form->isrunning = true;
  }

  void TearDown() override {
    if (!form) return;
    form->DeleteReadThreads();
    form->DeleteAllOrigins();
    XFACTORY::GetInstance()->DeleteMutex(form->queuemutex);
    XFACTORY::GetInstance()->DeleteMutex(form->originsmutex);
    XFACTORY::GetInstance()->DeleteDateTime(form->timemark);
    form->queuemutex = nullptr;
    form->originsmutex = nullptr;
    form->timemark = nullptr;
    delete form->cfg;
    form->cfg = nullptr;
    delete form;
    form = nullptr;
    XPATHSMANAGER::DelInstance();
  }

  /// INI text written as the configuration file before it is loaded; empty: the defaults.
  virtual std::string IniText() { return std::string(); }

  /// The status pane's lines.
  std::vector<std::u16string> StatusLines() { return Lines(form->StatusRichEdit); }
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
  /// Runs the message loop until `condition` holds or `ms` passed.
  template <class F>
  bool PumpUntil(F condition, int ms = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > end) return false;
      Application->ProcessMessages();
    }
    return true;
  }

  testsupport::TempDir temp;
  TMainForm* form = nullptr;
};

}  // namespace mainformtest
