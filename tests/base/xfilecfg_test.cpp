// Tests of XFILECFG on real files: defaults, completion, conversions, safe saves and unreadable files.
#include "xfilecfg.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <random>
#include <fstream>
#include <iterator>
#include <string>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"
#include "testtext.h"
#include "xfileini.h"
#include "xpathsmanager.h"
#include "xwindowsfactory.h"
#include "xwindowsfile.h"

namespace {

// The journal every sample configuration keeps its saves in place in (set by the fixture).
std::u16string g_journal;

using testsupport::Text;
using testsupport::Slurp;
using testsupport::Spit;

std::string Golden(const char* name) {
  return Slurp((std::filesystem::path(NORVANE_TEST_SOURCE_DIR) / "golden" / name).string());
}

// A configuration of every kind, as a program's own would be.
class SAMPLECFG : public XFILECFG {
 public:
  explicit SAMPLECFG(const XCHAR* name = u"Sample") : XFILECFG(name) {
    AddValue(XFILECFG_VALUETYPE_INT, u"general", u"xpos", &xpos);
    AddValue(XFILECFG_VALUETYPE_INT, u"general", u"ypos", &ypos);
    AddValue(XFILECFG_VALUETYPE_BOOLEAN, u"general", u"showtime", &showtime);
    AddValue(XFILECFG_VALUETYPE_STRING, u"general", u"caption", &caption);
    AddValue(XFILECFG_VALUETYPE_STRING, u"filters", u"text", &filtertext);
    AddValue(XFILECFG_VALUETYPE_MASK, u"filters", u"levels", &levels);
    AddValue(XFILECFG_VALUETYPE_FLOAT, u"display", u"zoom", &zoom);
    AddValue(XFILECFG_VALUETYPE_STRING, u"server 01", u"name", &servername);
    Default();
    if (!g_journal.empty()) SetJournalPath(XPATH(g_journal.c_str()));
  }
  void Default() {
    xpos = 100;
    ypos = -20;
    showtime = true;
    caption.Set(u"Trace monitor");
    filtertext.Set(u"[192.168.001.020]");
    levels = 0x1F;
    zoom = 1.5f;
    servername.Set(u"caf\u00e9");
  }

  int xpos;
  int ypos;
  bool showtime;
  XSTRING caption;
  XSTRING filtertext;
  XWORD levels;
  float zoom;
  XSTRING servername;
};

class XFileCfg : public testing::Test {
 protected:
  void SetUp() override {
    XSTRING root;
    root.Set(dir.Path().c_str());
    XPATHSMANAGER::GetInstance()->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, root);
    // The journal's folder is the user's own, wherever the configuration lives.
    chmod(journaldir.Path().c_str(), 0755);
    std::filesystem::create_directory(Journal());
    chmod(Journal().c_str(), 0777);
    const std::string journal = Journal() + "/Sample.journal";
    g_journal.assign(journal.begin(), journal.end());
  }
  void TearDown() override {
    w32::ClearFaults();
    XPATHSMANAGER::DelInstance();
    g_journal.clear();
  }
  std::string Journal() { return journaldir.File("journal"); }
  std::string File() { return dir.File("Sample.ini"); }

  testsupport::TempDir dir;
  testsupport::TempDir journaldir;  // the user's own data folder
};

}  // namespace

TEST_F(XFileCfg, PathComesFromTheRootSection) {
  SAMPLECFG cfg;
  EXPECT_EQ(Text(cfg.GetPathFile()), Text(XSTRING(File().c_str())));
  XPATHSMANAGER::DelInstance();
  SAMPLECFG bare;
  EXPECT_EQ(Text(bare.GetPathFile()), u"Sample.ini");  // relative to the current folder

  XFILECFG none(nullptr);
  EXPECT_TRUE(none.GetPathFile().IsEmpty());
  int x = 0;
  none.AddValue(XFILECFG_VALUETYPE_INT, u"a", u"b", &x);
  EXPECT_FALSE(none.Ini());
  EXPECT_FALSE(none.Load());
  EXPECT_FALSE(none.Save());
  EXPECT_TRUE(none.End());
}

TEST_F(XFileCfg, FirstStartWritesEveryDefault) {
  SAMPLECFG cfg;
  EXPECT_FALSE(cfg.Ini());  // the file was created empty: Load finds no section
  EXPECT_EQ(Slurp(File()), Golden("xfilecfg_default.ini"));
  EXPECT_EQ(cfg.xpos, 100);
  EXPECT_EQ(Text(cfg.servername), u"caf\u00e9");
  EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"Sample.ini"});

  // The next start reads what the first wrote.
  SAMPLECFG again;
  again.xpos = 0;
  again.servername.Empty();
  EXPECT_TRUE(again.Ini());
  EXPECT_EQ(again.xpos, 100);
  EXPECT_EQ(Text(again.servername), u"caf\u00e9");
  EXPECT_EQ(Text(again.filtertext), u"[192.168.001.020]");
  EXPECT_EQ(Slurp(File()), Golden("xfilecfg_default.ini"));
}

TEST_F(XFileCfg, PartialFileIsCompleted) {
  Spit(File(), "; my settings\r\n[GENERAL]\r\nxpos=5\r\nforgotten=1\r\n[filters]\r\nlevels=00A0\r\n");
  SAMPLECFG cfg;
  EXPECT_TRUE(cfg.Ini());
  EXPECT_EQ(cfg.xpos, 5);
  EXPECT_EQ(cfg.levels, 0xA0);
  EXPECT_EQ(cfg.ypos, -20);
  std::string expected = Golden("xfilecfg_default.ini");
  expected.replace(expected.find("xpos=100"), 8, "xpos=5");
  expected.replace(expected.find("levels=001F"), 11, "levels=00A0");
  EXPECT_EQ(Slurp(File()), expected);  // unbound keys and comments are gone
}

TEST_F(XFileCfg, TextsConvertByKind) {
  struct CASE {
    XFILECFG_VALUETYPE type;
    const char* text;  // what the file holds after "k="
    const char* expected;
  } cases[] = {
      {XFILECFG_VALUETYPE_INT, " 12", "12"},
      {XFILECFG_VALUETYPE_INT, "-7", "-7"},
      {XFILECFG_VALUETYPE_INT, "12px", "0"},
      {XFILECFG_VALUETYPE_INT, "", "0"},
      {XFILECFG_VALUETYPE_INT, "1.5", "0"},
      {XFILECFG_VALUETYPE_INT, "99999999999999999999999999", "-1"},  // far out of range: no undefined behaviour
      {XFILECFG_VALUETYPE_BOOLEAN, "YES", "1"},
      {XFILECFG_VALUETYPE_BOOLEAN, "off", "1"},
      {XFILECFG_VALUETYPE_BOOLEAN, "0", "0"},
      {XFILECFG_VALUETYPE_BOOLEAN, "False", "0"},
      {XFILECFG_VALUETYPE_FLOAT, "2.25", "2.250000"},
      {XFILECFG_VALUETYPE_FLOAT, "1,5", "0.000000"},
      {XFILECFG_VALUETYPE_MASK, "1F", "001F"},
      {XFILECFG_VALUETYPE_MASK, "00ff", "00FF"},
      {XFILECFG_VALUETYPE_STRING, "a\tb  ", "ab"},
      {XFILECFG_VALUETYPE_STRING, " [10.0.0.1] ", "[10.0.0.1]"},
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.text);
    Spit(File(), std::string("[s]\r\nk=") + c.text + "\r\n");
    int i = 42;
    bool b = false;
    float f = 9;
    XWORD m = 9;
    XSTRING s(u"default");
    void* variables[] = {nullptr, &i, &m, &f, &s, &b};
    SAMPLECFG cfg;  // only for the path
    cfg.DeleteAllValues();
    cfg.AddValue(c.type, u"S", u"K", variables[c.type]);
    EXPECT_TRUE(cfg.Load());
    EXPECT_TRUE(cfg.Save());
    // What Save wrote back is the variable's text.
    XFILEINI ini;
    ASSERT_TRUE(ini.Open(XSTRING(File().c_str())));
    XSTRING written;
    EXPECT_TRUE(ini.ReadValue(u"s", u"k", written));
    EXPECT_TRUE(ini.XFILETXT::Close());
    XSTRING expected;
    expected.Set(c.expected);
    if (c.type == XFILECFG_VALUETYPE_BOOLEAN) {
      EXPECT_EQ(b, c.expected[0] == '1');
      EXPECT_EQ(Text(written), b ? u"yes" : u"no");
    } else if (c.type == XFILECFG_VALUETYPE_STRING) {
      EXPECT_EQ(Text(s), Text(expected));
    } else {
      EXPECT_EQ(Text(written), Text(expected));
    }
  }
}

TEST_F(XFileCfg, TextsSurviveARoundTrip) {
  {
    SAMPLECFG cfg;
    cfg.filtertext.Set(u"[10.0.0.1]=x");
    cfg.servername.Set(u"\u00e9t\u00e9 \u20ac \U0001F600");
    cfg.caption.Set(u"[general]");
    EXPECT_TRUE(cfg.Save());
  }
  SAMPLECFG cfg;
  cfg.filtertext.Empty();
  cfg.servername.Empty();
  cfg.zoom = 0;
  EXPECT_TRUE(cfg.Load());
  EXPECT_EQ(Text(cfg.filtertext), u"[10.0.0.1]=x");
  EXPECT_EQ(Text(cfg.servername), u"\u00e9t\u00e9 \u20ac \U0001F600");
  EXPECT_EQ(Text(cfg.caption), u"[general]");
  EXPECT_EQ(cfg.zoom, 1.5f);  // the keys after the brackets stayed in their sections
}

TEST_F(XFileCfg, AnExistingFileKeepsItsFormat) {
  std::u16string content = u" \r\n[general]\r\nxpos=7\r\n";
  std::string bytes("\xFF\xFE", 2);
  for (char16_t c : content) bytes += std::string{static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)};
  Spit(File(), bytes);
  SAMPLECFG cfg;
  EXPECT_TRUE(cfg.Ini());
  EXPECT_EQ(cfg.xpos, 7);
  std::string after = Slurp(File());
  ASSERT_GE(after.size(), 4u);
  EXPECT_EQ(after.substr(0, 4), std::string("\xFF\xFE \0", 4));
  XFILEINI ini;
  ASSERT_TRUE(ini.Open(XSTRING(File().c_str())));
  EXPECT_EQ(ini.GetFormatChar(), XFILETXTFORMATCHAR_UTF16_LE);
  XSTRING name;
  EXPECT_TRUE(ini.ReadValue(u"server 01", u"name", name));
  EXPECT_EQ(Text(name), u"caf\u00e9");
  EXPECT_TRUE(ini.XFILETXT::Close());
}

TEST_F(XFileCfg, FailedSaveLeavesTheOldFile) {
  SAMPLECFG cfg;
  cfg.Ini();
  const std::string before = Slurp(File());
  cfg.xpos = 1;
  struct CASE {
    const char* operation;
    DWORD error;
    int skip;
  } cases[] = {
      {"_fwrite_nolock", ERROR_DISK_FULL, 0},
      {"_fflush_nolock", ERROR_DISK_FULL, 3},  // the flush of the written bytes
      {"_fclose_nolock", ERROR_DISK_FULL, 1},  // the first close is of the file as read
      {"ReplaceFileW", ERROR_ACCESS_DENIED, 0},
      {"FlushFileBuffers", ERROR_WRITE_FAULT, 0},  // the new file never reached the disk
      {"_wfopen", ERROR_TOO_MANY_OPEN_FILES, 1},  // the file aside cannot be created
  };
  for (const CASE& c : cases) {
    SCOPED_TRACE(c.operation);
    w32::ClearFaults();
    w32::FailNext(c.operation, c.error, c.skip);
    EXPECT_FALSE(cfg.Save());
    EXPECT_EQ(Slurp(File()), before);
    EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"Sample.ini"});
  }
  w32::ClearFaults();
  EXPECT_TRUE(cfg.Save());
  EXPECT_NE(Slurp(File()), before);
}

TEST_F(XFileCfg, UnbindableVariableWritesNothing) {
  SAMPLECFG cfg;
  cfg.Ini();
  const std::string before = Slurp(File());
  cfg.AddValue(XFILECFG_VALUETYPE_INT, u"general", u"broken", nullptr);
  cfg.xpos = 1;
  EXPECT_FALSE(cfg.Save());
  EXPECT_EQ(Slurp(File()), before);
  EXPECT_FALSE(cfg.Load());
  EXPECT_EQ(Slurp(File()), before);
}

TEST_F(XFileCfg, ReadErrorBlocksEverySaveUntilALoadSucceeds) {
  // A configuration larger than one read block whose second block cannot be read.
  std::string content = " \r\n[general]\r\nxpos=3\r\n";
  while (content.size() < XFILETXT_MAXBUFFER + 100) content += "; kept by nobody but the disk\r\n";
  content += " \r\n[server 01]\r\nname=far away\r\n";
  Spit(File(), content);

  SAMPLECFG cfg;
  // The reads: the mark at the open, the mark again, the first block; the second fails.
  w32::FailNext("_fread_nolock", ERROR_READ_FAULT, 3);
  EXPECT_FALSE(cfg.Ini());
  EXPECT_EQ(Slurp(File()), content);  // neither the write-back nor the save touched it
  EXPECT_EQ(cfg.xpos, 100);           // nothing half-read reached the variables
  EXPECT_TRUE(cfg.IsSaveBlocked(cfg.GetPathFile()));
  cfg.xpos = 8;
  EXPECT_FALSE(cfg.Save());  // a later save of the session (a changed server list, the close)
  EXPECT_EQ(Slurp(File()), content);

  EXPECT_TRUE(cfg.Load());  // reads it whole this time
  EXPECT_FALSE(cfg.IsSaveBlocked(cfg.GetPathFile()));
  EXPECT_EQ(cfg.xpos, 3);
  EXPECT_EQ(Text(cfg.servername), u"far away");
  EXPECT_TRUE(cfg.Save());
}

TEST_F(XFileCfg, AFileThatCannotBeOpenedIsNeverCreatedOver) {
  Spit(File(), " \r\n[general]\r\nxpos=3\r\n");
  const std::string before = Slurp(File());
  SAMPLECFG cfg;
  w32::FailNext("_wfopen", ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(cfg.Ini());
  EXPECT_EQ(Slurp(File()), before);
  EXPECT_EQ(cfg.xpos, 100);
  EXPECT_FALSE(cfg.Save());
  EXPECT_EQ(Slurp(File()), before);

  // A folder in the file's place: it exists, so nothing is created there either.
  std::filesystem::remove(File());
  std::filesystem::create_directory(File());
  SAMPLECFG other;
  EXPECT_FALSE(other.Ini());
  EXPECT_TRUE(std::filesystem::is_directory(File()));
  EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"Sample.ini"});
}

TEST_F(XFileCfg, SaveReplacesTheFileAsTheUserKeptIt) {
  SAMPLECFG cfg;
  cfg.Ini();
  const std::string first = Slurp(File());

  // Its permission bits stay.
  ASSERT_EQ(chmod(File().c_str(), 0600), 0);
  cfg.xpos = 1;
  EXPECT_TRUE(cfg.Save());
  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // A link planted where a file aside could go leads the save nowhere.
  Spit(dir.File("victim"), "untouched");
  ASSERT_EQ(symlink(dir.File("victim").c_str(), (File() + ".tmp").c_str()), 0);
  cfg.xpos = 2;
  EXPECT_TRUE(cfg.Save());
  EXPECT_EQ(Slurp(dir.File("victim")), "untouched");
  EXPECT_TRUE(std::filesystem::is_symlink(File() + ".tmp"));
  std::filesystem::remove(File() + ".tmp");
  std::filesystem::remove(dir.File("victim"));

  // A configuration kept elsewhere behind a link: the link stays, its target is saved.
  std::filesystem::create_directory(dir.File("kept"));
  std::filesystem::rename(File(), dir.File("kept/Sample.ini"));
  ASSERT_EQ(symlink("kept/Sample.ini", File().c_str()), 0);
  cfg.xpos = 3;
  EXPECT_TRUE(cfg.Save());
  EXPECT_TRUE(std::filesystem::is_symlink(File()));
  SAMPLECFG again;
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.xpos, 3);
  EXPECT_NE(Slurp(dir.File("kept/Sample.ini")), first);
  EXPECT_EQ(testsupport::FolderEntries(dir.File("kept")), std::vector<std::string>{"Sample.ini"});
}

namespace {

// In the child under another user: 1 when the configuration was saved, 0 when not.
int SaveAsOther(void*) {
  SAMPLECFG cfg;
  cfg.Load();
  cfg.xpos = 77;
  return cfg.Save() ? 1 : 0;
}

}  // namespace

TEST_F(XFileCfg, AWritableFileInAFolderThatTakesNoNewFileIsSavedInPlace) {
  SAMPLECFG cfg;
  cfg.Ini();
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // the folder is root's alone
  ASSERT_EQ(chmod(File().c_str(), 0666), 0);
  int result = testsupport::AsOtherUser(SaveAsOther, nullptr);
  if (result < 0) GTEST_SKIP() << "only root can run a part of the test as another user";
  EXPECT_EQ(result, 1);
  SAMPLECFG again;
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.xpos, 77);
  EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"Sample.ini"});

  // A file the other user may not write stays as it is.
  ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
  ASSERT_EQ(chmod(File().c_str(), 0644), 0);
  const std::string before = Slurp(File());
  EXPECT_EQ(testsupport::AsOtherUser(SaveAsOther, nullptr), 0);
  EXPECT_EQ(Slurp(File()), before);
  struct stat st;
  ASSERT_EQ(stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(st.st_uid, 0u);
}

namespace {

// In the child under another user: saves a configuration grown far past its file's size.
int SaveLongerAsOther(void*) {
  SAMPLECFG cfg;
  cfg.Load();
  cfg.caption.Set(std::u16string(20000, u'c').c_str());
  return cfg.Save() ? 1 : 0;
}

}  // namespace

TEST_F(XFileCfg, ASaveInPlaceOnAFullDiskLeavesTheOldFileWhole) {
  std::string mount = dir.File("small");
  std::filesystem::create_directory(mount);
  testsupport::SmallFileSystem small(mount, 64);
  if (!small.IsMounted()) GTEST_SKIP() << "no small file system can be mounted here (needs root)";
  XSTRING root;
  root.Set(mount.c_str());
  XPATHSMANAGER::GetInstance()->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, root);
  const std::string path = mount + "/Sample.ini";
  {
    SAMPLECFG cfg;
    cfg.Ini();  // a first start: the defaults are written
    cfg.Load();  // a load writes back what it read: names as read from a file from now on
  }
  const std::string before = Slurp(path);
  ASSERT_FALSE(before.empty());
  ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(mount.c_str(), 0755), 0);  // the folder takes no new file of the other user
  ASSERT_EQ(chmod(path.c_str(), 0666), 0);
  small.Fill();

  int result = testsupport::AsOtherUser(SaveLongerAsOther, nullptr);
  if (result < 0) GTEST_SKIP() << "only root can run a part of the test as another user";
  EXPECT_EQ(result, 0);
  EXPECT_EQ(Slurp(path), before);
  std::filesystem::remove(mount + "/filler");

  // With room again the same save goes through in place.
  EXPECT_EQ(testsupport::AsOtherUser(SaveLongerAsOther, nullptr), 1);
  SAMPLECFG again;
  EXPECT_TRUE(again.Load());
  EXPECT_EQ(again.caption.GetSize(), 20000u);
  EXPECT_EQ(testsupport::FolderEntries(mount), std::vector<std::string>{"Sample.ini"});
}

// ---------------------------------------------------------------------------------------------
// Saves in place cut by a kill

namespace {

// Two whole sets of settings: after any kill a start must find one of them, all of it.
void SetA(SAMPLECFG& cfg) {
  cfg.xpos = 11;
  cfg.caption.Set(std::u16string(3000, u'a').c_str());
  cfg.zoom = 1.25f;
  cfg.servername.Set(u"alpha");
  cfg.levels = 0x0003;
  cfg.filtertext.Set(u"fa");
}

void SetB(SAMPLECFG& cfg) {
  cfg.xpos = 22;
  cfg.caption.Set(std::u16string(9000, u'b').c_str());
  cfg.zoom = 2.5f;
  cfg.servername.Set(u"beta");
  cfg.levels = 0x0030;
  cfg.filtertext.Set(u"fb");
}

// 'A' or 'B' for a whole set, '?' for a mix or defaults.
char Which(SAMPLECFG& cfg) {
  SAMPLECFG a;
  SetA(a);
  SAMPLECFG b;
  SetB(b);
  for (SAMPLECFG* set : {&a, &b}) {
    if (cfg.xpos == set->xpos && !cfg.caption.Compare(set->caption) && cfg.zoom == set->zoom &&
        !cfg.servername.Compare(set->servername) && cfg.levels == set->levels && !cfg.filtertext.Compare(set->filtertext))
      return set == &a ? 'A' : 'B';
  }
  return '?';
}

// A file kind that kills its process on entering the n-th write, resize, flush or close
// after it is armed: the moments at which a save's bytes reach the file or do not.
std::atomic<int> g_killat{0};
std::atomic<int> g_steps{0};
std::atomic<bool> g_armed{false};

void Step() {
  if (g_armed && ++g_steps == g_killat) raise(SIGKILL);
}

class KILLINGFILE : public XWINDOWSFILE {
 public:
  using XWINDOWSFILE::Write;
  bool Write(const XBYTE* buffer, XDWORD size, CIPHER* cipher = nullptr) override {
    Step();
    return XWINDOWSFILE::Write(buffer, size, cipher);
  }
  bool SetSize(XQWORD size) override {
    Step();
    return XWINDOWSFILE::SetSize(size);
  }
  bool Flush() override {
    Step();
    return XWINDOWSFILE::Flush();
  }
  bool Close() override {
    Step();
    return XWINDOWSFILE::Close();
  }
};

class KILLINGFACTORY : public XWINDOWSFACTORY {
 public:
  XFILE* CreateFile() override { return new KILLINGFILE(); }
  bool DeleteFile(XFILE* file) override {
    delete file;
    return true;
  }
};

struct KILLPLAN {
  int at;
  bool toB;
};

// In the child under another user (the folder takes no new file of it): one save in place
// from the set on file to the other, killed at step `at`; 1 when it was not killed and saved.
int SaveKilledAt(void* param) {
  KILLPLAN* plan = static_cast<KILLPLAN*>(param);
  XFACTORY::SetInstance(new KILLINGFACTORY());
  SAMPLECFG cfg;
  cfg.Load();
  if (plan->toB) {
    SetB(cfg);
  } else {
    SetA(cfg);
  }
  g_killat = plan->at;
  g_steps = 0;
  g_armed = true;
  return cfg.Save() ? 1 : 0;
}

}  // namespace

class XFileCfgKilled : public XFileCfg {
 protected:
  // The file holds the set `a` or `b`, a file only the folder's owner may replace.
  void Store(bool b) {
    ASSERT_EQ(chmod(dir.Path().c_str(), 0777), 0);
    SAMPLECFG cfg;
    b ? SetB(cfg) : SetA(cfg);
    ASSERT_TRUE(cfg.Save());
    ASSERT_EQ(chmod(dir.Path().c_str(), 0755), 0);  // the folder is root's alone
    ASSERT_EQ(chmod(File().c_str(), 0666), 0);
  }
  // A start after the kill: the set it reads, and nothing left beside the file.
  char Start() {
    SAMPLECFG start;
    start.Ini();
    EXPECT_EQ(testsupport::FolderEntries(dir.Path()), std::vector<std::string>{"Sample.ini"});
    // No journal is left; an aside file of one that a kill cut is removed by the next one's save.
    for (const std::string& name : testsupport::FolderEntries(Journal())) EXPECT_NE(name, "Sample.journal");
    return Which(start);
  }
};

TEST_F(XFileCfgKilled, AKillAtAnyStepOfASaveInPlaceLeavesTheOldSetOrTheNew) {
  for (bool toB : {true, false}) {  // a longer content, then a shorter one
    SCOPED_TRACE(toB ? "to the longer set" : "to the shorter set");
    bool completed = false;
    for (int at = 1; at < 400 && !completed; at++) {
      SCOPED_TRACE(at);
      Store(!toB);
      KILLPLAN plan{at, toB};
      int result = testsupport::AsOtherUser(SaveKilledAt, &plan);
      if (result < 0) GTEST_SKIP() << "only root can run a part of the test as another user";
      ASSERT_TRUE(result == 1 || result == 254) << result;  // saved, or killed
      completed = result == 1;
      const char found = Start();
      if (completed) {
        EXPECT_EQ(found, toB ? 'B' : 'A');
      } else {
        EXPECT_NE(found, '?');
      }
    }
    EXPECT_TRUE(completed);
  }
}

TEST_F(XFileCfgKilled, KillsAtRandomMomentsOfSavesInPlaceLeaveAWholeSet) {
  Store(false);
  std::mt19937 random(std::random_device{}());
  int runs = 0;
  for (int round = 0; round < 40; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (setgroups(0, nullptr) != 0 || setgid(testsupport::kOtherUser) != 0 || setuid(testsupport::kOtherUser) != 0) _exit(255);
      SAMPLECFG cfg;
      cfg.Load();
      for (;;) {
        SetB(cfg);
        if (!cfg.Save()) _exit(3);
        SetA(cfg);
        if (!cfg.Save()) _exit(3);
      }
    }
    usleep(static_cast<useconds_t>(2000 + random() % 30000));
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 255) GTEST_SKIP() << "only root can run a part of the test as another user";
    ASSERT_TRUE(WIFSIGNALED(status)) << "a save failed: " << WEXITSTATUS(status);
    EXPECT_NE(Start(), '?') << "round " << round;
    Store(round % 2 != 0);
    runs++;
  }
  EXPECT_EQ(runs, 40);
}
