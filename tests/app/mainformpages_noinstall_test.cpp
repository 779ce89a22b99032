// TMainForm's page commands: saving the selected page as RTF, clearing it, stopping and restarting the display.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "diostream.h"
#include "mainformfixture.h"
#include "norvane_cfg.h"
#include "w32testseams.h"
#include "w32file.h"

using namespace mainformtest;

namespace {

class MainFormPages : public MainFormTest {
 protected:
  /// Starts on the first UDP server and shows one line from (kPublic, kLocal).
  void StartWithALine(const std::string& general = "") {
    Start(Ini(general));
    ASSERT_TRUE(form->GetUDPStream()->WaitToConnected(5));
    ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0x82, "hello")));
    ASSERT_TRUE(Pump([&]() { return PageHas(PageOf(u"IP [192.168.1.20]"), u"hello"); }));
  }
  void Select(const std::u16string& nodetext) {
    for (XDWORD i = 0; i < form->GetOrigins().GetSize(); i++) {
      ORIGIN* origin = form->GetOrigins().Get(i);
      if (origin->node && origin->node->GetText() == nodetext) origin->node->SetSelected(true);
    }
  }
  std::string Saved(const std::string& name, const std::string& savedir = "savedir") {
    return dir.File(savedir + "/" + name);
  }
};

TEST_F(MainFormPages, SaveWritesTheSelectedPageAsRTFNamedAfterItsOrigin) {
  StartWithALine();
  form->ButtonSave->Click();
  EXPECT_TRUE(HasStatusLine(u"Save node \"All\" in [.rtf] file : Ok."));
  std::string rtf = Slurp(Saved("All.rtf"));
  EXPECT_EQ(rtf.rfind("{\\rtf", 0), 0u);
  EXPECT_NE(rtf.find("hello"), std::string::npos);
  // The buttons are back after the save.
  EXPECT_TRUE(form->ButtonSave->GetEnabled());

  // A second save replaces the file.
  form->GetRootOrigin()->page->GetLines()->Add(u"one more line");
  form->ButtonSave->Click();
  rtf = Slurp(Saved("All.rtf"));
  EXPECT_NE(rtf.find("one more line"), std::string::npos);

  // An address origin's file name holds its address.
  Select(u"IP [192.168.1.20]");
  form->ButtonSave->Click();
  EXPECT_TRUE(HasStatusLine(u"Save node \"IP_192.168.1.20\" in [.rtf] file : Ok."));
  EXPECT_NE(Slurp(Saved("IP_192.168.1.20.rtf")).find("hello"), std::string::npos);
}

TEST_F(MainFormPages, SaveFolderIsCreatedWithItsLevelsOrTheSaveFails) {
  StartWithALine("savedir=pages/today\n");
  form->ButtonSave->Click();
  EXPECT_TRUE(std::filesystem::exists(Saved("All.rtf", "pages/today")));

  // A file where the folder should be: nothing can be written.
  Spit(dir.File("blocked"), "x");
  form->GetConfiguration()->GetSaveDir()->Set(u"blocked");
  form->ButtonSave->Click();
  EXPECT_TRUE(HasStatusLine(u"Save node \"All\" in [.rtf] file : Error!!!"));
  EXPECT_TRUE(form->ButtonSave->GetEnabled());
  EXPECT_EQ(Slurp(dir.File("blocked")), "x");
}

TEST_F(MainFormPages, AFailedSaveKeepsThePreviousFile) {
  StartWithALine();
  form->ButtonSave->Click();
  const std::string before = Slurp(Saved("All.rtf"));
  ASSERT_NE(before.find("hello"), std::string::npos);
  form->GetRootOrigin()->page->GetLines()->Add(u"a line that is never saved");
  auto errors = [&]() {
    auto lines = StatusLines();
    return std::count(lines.begin(), lines.end(), u"Save node \"All\" in [.rtf] file : Error!!!");
  };

  struct {
    const char* operation;
    DWORD error;
    int skip;
  } cases[] = {
      {"FlushFileBuffers", ERROR_DISK_FULL, 0},     // the new page never reaches the disk
      {"CreateFile2", ERROR_ACCESS_DENIED, 1},      // a folder that takes no new file
      {"CreateFile2", ERROR_ACCESS_DENIED, 0},      // a file that may not be written
      {"ReplaceFileW", ERROR_UNABLE_TO_MOVE_REPLACEMENT, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.operation);
    auto before_errors = errors();
    w32::ClearFaults();
    w32::FailNext(c.operation, c.error, c.skip);
    form->ButtonSave->Click();
    w32::ClearFaults();
    EXPECT_EQ(errors(), before_errors + 1);
    EXPECT_EQ(Slurp(Saved("All.rtf")), before);
    EXPECT_EQ(testsupport::FolderEntries(dir.File("savedir")), std::vector<std::string>{"All.rtf"});
  }

  // A full disk cuts the new page off half-way.
  std::filesystem::create_directory(dir.File("small"));
  testsupport::SmallFileSystem small(dir.File("small"), 64);
  if (!small.IsMounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  form->GetConfiguration()->GetSaveDir()->Set(u"small");
  form->ButtonSave->Click();
  const std::string kept = Slurp(Saved("All.rtf", "small"));
  ASSERT_NE(kept.find("never saved"), std::string::npos);
  small.Fill();
  for (int i = 0; i < 2000; i++) form->GetRootOrigin()->page->GetLines()->Add(u"a long line that fills more than the disk holds");
  auto before_errors = errors();
  form->ButtonSave->Click();
  EXPECT_EQ(errors(), before_errors + 1);
  EXPECT_EQ(Slurp(Saved("All.rtf", "small")), kept);
  EXPECT_EQ(testsupport::FolderEntries(dir.File("small")), (std::vector<std::string>{"All.rtf", "filler"}));
}

TEST_F(MainFormPages, ClearEmptiesOnlyTheSelectedPage) {
  StartWithALine();
  form->ButtonClear->Click();
  EXPECT_EQ(form->GetRootOrigin()->page->GetTextLen(), 0);
  EXPECT_TRUE(PageHas(PageOf(u"IP [192.168.1.20]"), u"hello"));
  EXPECT_TRUE(HasStatusLine(u"Clear screen from All."));
}

TEST_F(MainFormPages, WithoutASelectedOriginSaveAndClearDoNothing) {
  Start(Ini("serveripselected=7\n"));
  ASSERT_EQ(form->GetSelectedOrigin(), nullptr);
  size_t lines = StatusLines().size();
  form->ButtonSave->Click();
  form->ButtonClear->Click();
  EXPECT_EQ(StatusLines().size(), lines);
  EXPECT_FALSE(std::filesystem::exists(dir.File("savedir")));
  EXPECT_TRUE(form->ButtonSave->GetEnabled());
}

TEST_F(MainFormPages, StopDropsLinesUntilRunAgain) {
  StartWithALine();
  form->ButtonStop->Click();
  EXPECT_FALSE(form->IsRunning());
  EXPECT_TRUE(form->ButtonRun->GetVisible());
  EXPECT_FALSE(form->ButtonStop->GetVisible());
  EXPECT_TRUE(HasStatusLine(u"Stop trace lines."));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "while stopped")));
  // The reader takes the packet out of the stream meanwhile and drops it (a packet that were
  // still on its way would show after Run and fail the test, never pass it).
  Pump([]() { return false; }, 500);
  EXPECT_FALSE(PageHas(form->GetRootOrigin()->page, u"while stopped"));

  form->ButtonRun->Click();
  EXPECT_TRUE(form->IsRunning());
  EXPECT_TRUE(form->ButtonStop->GetVisible());
  EXPECT_TRUE(HasStatusLine(u"Start trace lines."));
  ASSERT_TRUE(SendUDP(ports[0], Packet(kPublic, kLocal, 0, "running again")));
  EXPECT_TRUE(Pump([&]() { return PageHas(form->GetRootOrigin()->page, u"running again"); }));
  EXPECT_FALSE(PageHas(form->GetRootOrigin()->page, u"while stopped"));
}

}  // namespace

TEST_F(MainFormPages, AnOriginWithALongNameSavesAndReplacesItsPage) {
  // Page files whose names take up to the host's 255 bytes with their ".rtf".
  StartWithALine();
  for (size_t length : {size_t(230), size_t(251)}) {
    SCOPED_TRACE(length);
    const std::u16string name(length, u'n');
    form->GetRootOrigin()->name.Set(name.c_str());
    const std::string file = Saved(std::string(length, 'n') + ".rtf");
    for (int save = 0; save < 2; save++) {  // made, then replaced
      form->GetRootOrigin()->page->GetLines()->Add(save ? u"second" : u"first");
      form->ButtonSave->Click();
      EXPECT_TRUE(HasStatusLine(u"Save node \"" + name + u"\" in [.rtf] file : Ok.")) << save;
      EXPECT_NE(Slurp(file).find(save ? "second" : "first"), std::string::npos) << save;
    }
    std::filesystem::remove(file);
  }
}
