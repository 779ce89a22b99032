// Tests of NORVANE_CFG on real files: default file, completion, look-ups, and the password's credential store.
#include "norvane_cfg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "diodyndns.h"
#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"
#include "testtext.h"
#include "xpathsmanager.h"

namespace fs = std::filesystem;

namespace {

using testsupport::Text;
using testsupport::Slurp;
using testsupport::Spit;

// The expected default file, byte for byte with its CRLF line ends; most tests compare the written
// file with it or with an edit of it.
std::string Golden() {
  return Slurp((fs::path(NORVANE_TEST_SOURCE_DIR) / "golden" / "norvane_default.ini").string());
}

/// `text` with the first `from` replaced by `to`.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  // A missing `from` fails the test through EXPECT_NE but returns the text unchanged, so the run
  // goes on and the mismatch also shows where the text is compared.
  size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

// Status handler for SetStatusHandler: `param` is the address of the vector<u16string> passed with
// it, and each line is appended as text.
void CollectLine(void* param, const XSTRING& line) {
  static_cast<std::vector<std::u16string>*>(param)->push_back(Text(line));
}

// Each test has its own root folder for Norvane.ini and its own data folder for the
// credential store ($XDG_DATA_HOME and $HOME both lead into the temp folder, never to the
// real user's).
class NorvaneCfg : public testing::Test {
 protected:
  // The old values are kept before both variables are redirected into the temp folder. The root
  // set here is where NORVANE_CFG looks for Norvane.ini, the path File() returns.
  void SetUp() override {
    Keep("XDG_DATA_HOME", &xdg, &hadxdg);
    Keep("HOME", &home, &hadhome);
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
    setenv("HOME", dir.File("home").c_str(), 1);
    SetRoot(dir.Path());
  }
  // Faults injected through the w32 seams are cleared and the path manager instance is deleted, so
  // no injected failure or root carries into the next test. Then the environment is put back.
  void TearDown() override {
    w32::ClearFaults();
    XPATHSMANAGER::DelInstance();
    Restore("XDG_DATA_HOME", xdg, hadxdg);
    Restore("HOME", home, hadhome);
  }

  // Adding the root path section again moves later NORVANE_CFG objects to another folder, which
  // one test does midway.
  static void SetRoot(const std::string& path) {
    XSTRING root;
    root.Set(path.c_str());
    XPATHSMANAGER::GetInstance()->AddPathSection(XPATHSMANAGERSECTIONTYPE_ROOT, root);
  }

  std::string File() const { return dir.File("Norvane.ini"); }

  /// The password the store holds for the file at `path`, or "-" when it holds none.
  static std::u16string Stored(const std::string& path) {
    // NORVANE_CFG itself derives the credential's target name from the ini file's path, so the
    // lookup matches what a save wrote.
    XSTRING target;
    NORVANE_CFG::GetPasswordTarget(XPATH(path.c_str()), target);
    PCREDENTIALW c = nullptr;
    // A failing CredReadW, a missing credential included, reads as "-".
    if (!CredReadW(target.Get(), CRED_TYPE_GENERIC, 0, &c)) return u"-";
    // The blob holds UTF-16 code units, so half its byte size is the character count.
    std::u16string password(reinterpret_cast<const char16_t*>(c->CredentialBlob), c->CredentialBlobSize / 2);
    CredFree(c);
    return password;
  }

  /// The store's files.
  std::vector<std::string> StoreFiles() const {
    std::vector<std::string> out;
    std::error_code ec;
    // The error_code overload gives an empty listing instead of throwing when the credentials
    // folder does not exist yet.
    for (const auto& e : fs::directory_iterator(dir.File("data/norvane/credentials"), ec)) out.push_back(e.path());
    return out;
  }

  testsupport::TempDir dir;

 private:
  // `had` records whether the variable was set at all, so Restore can unset a missing one rather
  // than set it empty.
  static void Keep(const char* name, std::string* value, bool* had) {
    const char* v = std::getenv(name);
    *had = v != nullptr;
    if (v) *value = v;
  }
  static void Restore(const char* name, const std::string& value, bool had) {
    if (had)
      setenv(name, value.c_str(), 1);
    else
      unsetenv(name);
  }

  std::string xdg, home;
  bool hadxdg = false, hadhome = false;
};

}  // namespace

TEST_F(NorvaneCfg, FirstStartWritesTheWholeDefaultFile) {
  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  EXPECT_EQ(Text(cfg.GetPathFile()), Text(XSTRING(File().c_str())));
  EXPECT_EQ(Slurp(File()), Golden());

  // A second start reads the file the first wrote and leaves it as it is.
  NORVANE_CFG again(NORVANE_CFG_NAME);
  EXPECT_EQ(Slurp(File()), Golden());
  // 613 is the default file's xpos. GetServer(2, 0) is the third entry, [server 03], the serial
  // one.
  EXPECT_EQ(again.GetXPos(), 613);
  EXPECT_EQ(Text(*again.GetServer(2, 0)->GetConfig()), u"0,115200,8,N,1,NONE");
}

TEST_F(NorvaneCfg, EveryKeyReachesItsOwnMemberAndGoesBackToItsKey) {
  std::string file = Golden();
  // Each pair swaps one key of the default file for a value other than its default. A key read
  // into the wrong member, or written back under the wrong key, then breaks an expectation below
  // or the byte comparison.
  const std::vector<std::pair<std::string, std::string>> changes = {
      {"xpos=613", "xpos=1"},
      {"ypos=349", "ypos=-2"},
      {"width=694", "width=3"},
      {"height=381", "height=4"},
      {"ischeckinternetavailable=no", "ischeckinternetavailable=yes"},
      {"isaddtimemark=yes", "isaddtimemark=no"},
      {"istexttracing=yes", "istexttracing=no"},
      {"isshowips=yes", "isshowips=no"},
      {"rootoriginname=All", "rootoriginname=r"},
      {"localnointernetoriginname=Local (no internet)", "localnointernetoriginname=l"},
      {"windowsmessageoriginname=Windows messages", "windowsmessageoriginname=w"},
      {"uartoriginname=UART", "uartoriginname=u"},
      {"maxtextsize=512", "maxtextsize=5"},
      {"savedir=savedir", "savedir=pages"},
      {"serveripselected=0", "serveripselected=6"},
      {"serveruartselected=0", "serveruartselected=7"},
      {"istextfilteractive=no", "istextfilteractive=yes"},
      {"textfilter=", "textfilter=needle"},
      {"levelfilter=255", "levelfilter=9"},
      {"istreevisible=no", "istreevisible=yes"},
      {"treewidth=264", "treewidth=10"},
      {"ischangeavailable=no", "ischangeavailable=yes"},
      {"login=", "login=me"},
      {"checkipurl=checkip.example.net/", "checkipurl=127.0.0.1:8080/ip"},
      {"updatehost=members.example.net", "updatehost=127.0.0.1:8081"},
      {"[server 10]\r\ntype=0\r\nname=\r\nconfig=", "[server 10]\r\ntype=1\r\nname=ten\r\nconfig=h:10"},
      {"[origins 64]\r\nisactive=no\r\nshowip=no\r\nname=\r\nurl=\r\nip=",
       "[origins 64]\r\nisactive=yes\r\nshowip=yes\r\nname=last\r\nurl=u64\r\nip=1.2.3.4"},
  };
  // Replacements run in order on the running text, and each `from` must still be present.
  for (const auto& [from, to] : changes) file = Replace(file, from, to);
  Spit(File(), file);

  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  EXPECT_EQ(cfg.GetXPos(), 1);
  EXPECT_EQ(cfg.GetYPos(), -2);
  EXPECT_EQ(cfg.GetWidth(), 3);
  EXPECT_EQ(cfg.GetHeight(), 4);
  EXPECT_TRUE(cfg.IsCheckInternetAvailable());
  EXPECT_FALSE(cfg.IsAddTimeMark());
  EXPECT_FALSE(cfg.IsTextTracing());
  EXPECT_FALSE(cfg.IsShowIPs());
  EXPECT_EQ(Text(*cfg.GetRootOriginName()), u"r");
  EXPECT_EQ(Text(*cfg.GetLocalNoInternetOriginName()), u"l");
  EXPECT_EQ(Text(*cfg.GetWindowsMessageOriginName()), u"w");
  EXPECT_EQ(Text(*cfg.GetUARTOriginName()), u"u");
  EXPECT_EQ(cfg.GetMaxTextSize(), 5);
  EXPECT_EQ(Text(*cfg.GetSaveDir()), u"pages");
  EXPECT_EQ(cfg.GetServerIPSelected(), 6);
  EXPECT_EQ(cfg.GetServerUARTSelected(), 7);
  EXPECT_TRUE(cfg.IsTextFilterActive());
  EXPECT_EQ(Text(*cfg.GetTextFilter()), u"needle");
  EXPECT_EQ(cfg.GetLevelFilter(), 9);
  EXPECT_TRUE(cfg.IsTreeVisible());
  EXPECT_EQ(cfg.GetTreeWidth(), 10);
  EXPECT_TRUE(cfg.IsDynDNSChangeAvailable());
  EXPECT_EQ(Text(*cfg.GetDynDNSLogin()), u"me");
  EXPECT_EQ(Text(*cfg.GetDynDNSCheckIPURL()), u"127.0.0.1:8080/ip");
  EXPECT_EQ(Text(*cfg.GetDynDNSUpdateHost()), u"127.0.0.1:8081");
  // Type 0 indexes all entries whatever their type, so index 9 is [server 10]; GetOrigin(63) is
  // [origins 64] in the same way.
  NORVANE_SERVERCFG* ten = cfg.GetServer(9, 0);
  EXPECT_EQ(ten->GetType(), 1);
  EXPECT_EQ(Text(*ten->GetName()), u"ten");
  EXPECT_EQ(Text(*ten->GetConfig()), u"h:10");
  NORVANE_ORIGINCFG* last = cfg.GetOrigin(63);
  EXPECT_TRUE(last->IsActive());
  EXPECT_TRUE(last->IsShowIP());
  EXPECT_EQ(Text(*last->GetName()), u"last");
  EXPECT_EQ(Text(*last->GetURL()), u"u64");
  EXPECT_EQ(Text(*last->GetIP()), u"1.2.3.4");
  // Loading writes the file back; with every key present it comes out exactly as it went in.
  EXPECT_EQ(Slurp(File()), file);  // written back as read

  // Setters and text members reach the file through a save.
  cfg.SetXPos(20);
  cfg.SetIsAddTimeMark(true);
  cfg.GetTextFilter()->Set(u"other");
  // The expected text changes only the three touched lines. "xpos=1\r\n" includes its line end so
  // that only the whole value matches.
  ASSERT_TRUE(cfg.Save());
  file = Replace(Replace(Replace(file, "xpos=1\r\n", "xpos=20\r\n"), "isaddtimemark=no", "isaddtimemark=yes"),
                 "textfilter=needle", "textfilter=other");
  EXPECT_EQ(Slurp(File()), file);
}

TEST_F(NorvaneCfg, AFileWithoutTheDynDNSEndpointsGetsTheirDefaultsAfterTheOtherKeys) {
  // A file written before the two keys existed: every other key keeps its place.
  const std::string older =
      Replace(Golden(), "checkipurl=checkip.example.net/\r\nupdatehost=members.example.net\r\n", "");
  // Guards that the two keys were really removed, so the test cannot pass on an unchanged file.
  ASSERT_NE(older, Golden());
  Spit(File(), Replace(older, "login=", "login=me"));
  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  EXPECT_EQ(Text(*cfg.GetDynDNSCheckIPURL()), Text(XSTRING(DIODYNDNS_DEFAULTCHECKIPURL)));
  EXPECT_EQ(Text(*cfg.GetDynDNSUpdateHost()), Text(XSTRING(DIODYNDNS_DEFAULTUPDATEHOST)));
  EXPECT_EQ(Text(*cfg.GetDynDNSLogin()), u"me");
  // The rewritten file equals the default plus the login, so both keys return at their default
  // place with default values.
  EXPECT_EQ(Slurp(File()), Replace(Golden(), "login=", "login=me"));
}

// Loading fills a missing section with its default entries, while a section present in the file
// keeps its values even where they differ from the defaults.
TEST_F(NorvaneCfg, MissingSectionsComeBackWithTheirDefaultEntries) {
  std::string file = Golden();
  // Cutting from the space and line end before [server 03] up to the same before [server 04]
  // removes the [server 03] section whole.
  size_t from = file.find(" \r\n[server 03]");
  size_t to = file.find(" \r\n[server 04]");
  ASSERT_NE(from, std::string::npos);
  file.erase(from, to - from);
  // An entry the file sets otherwise keeps what the file says.
  file = Replace(file, "[origins 01]\r\nisactive=yes", "[origins 01]\r\nisactive=no");
  file = Replace(file, "[server 01]\r\ntype=1", "[server 01]\r\ntype=0");
  Spit(File(), file);

  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  NORVANE_SERVERCFG* uart = cfg.GetServer(2, 0);
  EXPECT_EQ(uart->GetType(), NORVANE_SERVERTYPE_UART);
  EXPECT_EQ(Text(*uart->GetName()), u"UART STM32");
  EXPECT_EQ(Text(*uart->GetConfig()), u"0,115200,8,N,1,NONE");
  EXPECT_FALSE(cfg.GetOrigin(0)->IsActive());
  EXPECT_EQ(cfg.GetServer(0, 0)->GetType(), 0);
  std::string expected = Replace(Golden(), "[origins 01]\r\nisactive=yes", "[origins 01]\r\nisactive=no");
  EXPECT_EQ(Slurp(File()), Replace(expected, "[server 01]\r\ntype=1", "[server 01]\r\ntype=0"));
}

// In the default file, entries 01 and 02 are UDP (type 1), 03 is serial (type 2) and the rest are
// type 0. A type above 0 counts only entries of that type: GetServer(1, 1) is 02, GetServer(0, 2)
// is 03, and GetServer(1, 2), type 3 or any out-of-range index give null. Type 0 indexes all ten
// entries, 0 to 9.
TEST_F(NorvaneCfg, GetServerCountsEntriesOfTheAskedType) {
  NORVANE_CFG cfg(NORVANE_CFG_NAME);  // servers 01 and 02 UDP, 03 serial
  struct CASE {
    int index;
    XBYTE type;
    int entry;  // entry number counted from 0, or -1 for null
  } cases[] = {
      {0, 1, 0}, {1, 1, 1}, {2, 1, -1}, {0, 2, 2}, {1, 2, -1}, {3, 0, 3},  {9, 0, 9},
      {10, 0, -1}, {-1, 1, -1}, {-1, 0, -1}, {0, 3, -1}, {10, 1, -1}, {0, 0, 0},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(testing::Message() << "GetServer(" << k.index << ", " << int(k.type) << ")");
    // The expected entry is fetched with type 0, by its raw position, and compared as a pointer.
    EXPECT_EQ(cfg.GetServer(k.index, k.type), k.entry < 0 ? nullptr : cfg.GetServer(k.entry, 0));
  }
  // A later entry of the type counts after the earlier ones, whatever lies between.
  cfg.GetServer(6, 0)->SetType(NORVANE_SERVERTYPE_UDP);
  EXPECT_EQ(cfg.GetServer(2, 1), cfg.GetServer(6, 0));
  cfg.GetServer(0, 0)->SetType(NORVANE_SERVERTYPE_UNUSED);
  EXPECT_EQ(cfg.GetServer(0, 1), cfg.GetServer(1, 0));
  EXPECT_EQ(cfg.GetServer(1, 1), cfg.GetServer(6, 0));

  EXPECT_NE(cfg.GetOrigin(0), nullptr);
  // The 64 origins are contiguous, so the last lies 63 past the first; 64 and -1 give null.
  EXPECT_EQ(cfg.GetOrigin(63), cfg.GetOrigin(0) + 63);
  EXPECT_EQ(cfg.GetOrigin(64), nullptr);
  EXPECT_EQ(cfg.GetOrigin(-1), nullptr);
  EXPECT_EQ(Text(*cfg.GetOrigin(0)->GetURL()), u"trace-old.example.com");
}

// The value is taken as written, with no clamping: 0, a negative number and INT_MAX stay, and
// "12k" reads as 0 rather than 12. The file holding only this key is written back completed, with
// the value as a plain number.
TEST_F(NorvaneCfg, MaxTextSizeIsTakenAsTheFileHoldsIt) {
  struct CASE {
    const char* text;
    int value;
  } cases[] = {{"0", 0}, {"-3", -3}, {"2147483647", 2147483647}, {"12k", 0}};
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.text);
    Spit(File(), std::string("[general]\r\nmaxtextsize=") + k.text + "\r\n");
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    EXPECT_EQ(cfg.GetMaxTextSize(), k.value);
    EXPECT_NE(Slurp(File()).find("maxtextsize=" + std::to_string(k.value) + "\r\n"), std::string::npos);
  }
}

// A password found in the file is used, written to the credential store and removed from the file,
// which keeps the login.
TEST_F(NorvaneCfg, PasswordOfAnOldFileIsUsedThenMovedToTheStore) {
  Spit(File(), Replace(Replace(Golden(), "login=", "login=me"), "password=", "password=s3cret pw"));
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    EXPECT_EQ(Text(*cfg.GetDynDNSPassword()), u"s3cret pw");
    EXPECT_EQ(Slurp(File()), Replace(Golden(), "login=", "login=me"));  // key empty, login as it is
    EXPECT_EQ(Stored(File()), u"s3cret pw");
    std::vector<std::string> files = StoreFiles();
    ASSERT_EQ(files.size(), 1u);
    // The store's only file does not hold the password as plain text.
    EXPECT_EQ(Slurp(files[0]).find("s3cret"), std::string::npos);
  }
  // The next start takes it from the store, and the file stays without it.
  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  EXPECT_EQ(Text(*cfg.GetDynDNSPassword()), u"s3cret pw");
  EXPECT_EQ(Slurp(File()), Replace(Golden(), "login=", "login=me"));
}

// Two saves in a row replace the stored password. The member keeps its value while the file's key
// stays empty as in the default. Emptying the member and saving deletes the credential, so a later
// start finds none.
TEST_F(NorvaneCfg, ChangedPasswordIsStoredAndARemovedOneDoesNotComeBack) {
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    EXPECT_EQ(Stored(File()), u"-");
    cfg.GetDynDNSPassword()->Set(u"first");
    ASSERT_TRUE(cfg.Save());
    cfg.GetDynDNSPassword()->Set(u"second");
    ASSERT_TRUE(cfg.Save());
    EXPECT_EQ(Text(*cfg.GetDynDNSPassword()), u"second");  // the member keeps it after a save
    EXPECT_EQ(Slurp(File()), Golden());
  }
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    EXPECT_EQ(Text(*cfg.GetDynDNSPassword()), u"second");
    cfg.GetDynDNSPassword()->Empty();
    ASSERT_TRUE(cfg.Save());
    EXPECT_EQ(Stored(File()), u"-");
  }
  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  EXPECT_TRUE(cfg.GetDynDNSPassword()->IsEmpty());
}

TEST_F(NorvaneCfg, PasswordsOfFilesInOtherFoldersAreKeptApart) {
  ASSERT_TRUE(fs::create_directories(dir.File("second")));
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    cfg.GetDynDNSPassword()->Set(u"one");
    ASSERT_TRUE(cfg.Save());
  }
  SetRoot(dir.File("second"));
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    EXPECT_TRUE(cfg.GetDynDNSPassword()->IsEmpty());
    cfg.GetDynDNSPassword()->Set(u"two");
    ASSERT_TRUE(cfg.Save());
  }
  EXPECT_EQ(Stored(File()), u"one");
  EXPECT_EQ(Stored(dir.File("second/Norvane.ini")), u"two");
}

// A file named norvane stands where the store's folder goes in the data folder, so every store
// write fails.
TEST_F(NorvaneCfg, StoreThatCannotBeWrittenKeepsTheKeyAsItWasAndSaysSo) {
  // The data folder cannot hold the store: a file stands where its folder should be.
  ASSERT_TRUE(fs::create_directories(dir.File("data")));
  Spit(dir.File("data/norvane"), "");
  std::string old = Replace(Golden(), "password=", "password=oldpw");
  Spit(File(), old);

  std::vector<std::u16string> lines;
  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  // When the password cannot be moved to the store it stays in the file unchanged.
  EXPECT_EQ(Slurp(File()), old);  // the password is not lost
  EXPECT_EQ(Text(*cfg.GetDynDNSPassword()), u"oldpw");
  // The status line from construction is held until a handler is set and delivered then, which is
  // why exactly one line has arrived.
  cfg.SetStatusHandler(CollectLine, &lines);  // the constructor's line waited for the window
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"credential store"), std::u16string::npos);

  // A password changed while the store fails does not go into the file either.
  cfg.GetDynDNSPassword()->Set(u"newpw");
  // Save still returns true. A password changed while the store fails leaves the old key in the
  // file and adds one status line, and neither password appears in any line.
  EXPECT_TRUE(cfg.Save());
  EXPECT_EQ(Slurp(File()), old);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::u16string& line : lines) {
    EXPECT_EQ(line.find(u"oldpw"), std::u16string::npos);
    EXPECT_EQ(line.find(u"newpw"), std::u16string::npos);
  }

  // Once the store works again the next save moves the password there.
  fs::remove(dir.File("data/norvane"));
  // With the blocker gone, the next save moves the new password to the store and empties the
  // file's key without a further status line.
  EXPECT_TRUE(cfg.Save());
  EXPECT_EQ(Slurp(File()), Golden());
  EXPECT_EQ(Stored(File()), u"newpw");
  EXPECT_EQ(lines.size(), 2u);
}

TEST_F(NorvaneCfg, FailedStoreWriteLeavesAnEmptyKeyEmpty) {
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    cfg.GetDynDNSPassword()->Set(u"kept");
    ASSERT_TRUE(cfg.Save());
  }
  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  std::vector<std::u16string> lines;
  cfg.SetStatusHandler(CollectLine, &lines);
  cfg.GetDynDNSPassword()->Set(u"changed");
  // Only the next CredWriteW call fails, with ERROR_DISK_FULL; the earlier credential stays and
  // the file stays without the password.
  w32::FailNext("CredWriteW", ERROR_DISK_FULL);
  EXPECT_TRUE(cfg.Save());
  EXPECT_EQ(Slurp(File()), Golden());
  EXPECT_EQ(Stored(File()), u"kept");
  ASSERT_EQ(lines.size(), 1u);
  // 112 is the numeric value of ERROR_DISK_FULL, so the line carries the store's error code.
  EXPECT_NE(lines[0].find(u"112"), std::u16string::npos);  // the store's error
}

// A store file readable by group and others (0644) is refused on reading: the password comes back
// empty with a "could not be read" line. Saves neither delete nor replace that file, and once 0600
// is restored it still holds the old password.
TEST_F(NorvaneCfg, StoreFileWithLoosePermissionsIsRefusedAndNotDeleted) {
  {
    NORVANE_CFG cfg(NORVANE_CFG_NAME);
    cfg.GetDynDNSPassword()->Set(u"guarded");
    ASSERT_TRUE(cfg.Save());
  }
  std::vector<std::string> files = StoreFiles();
  ASSERT_EQ(files.size(), 1u);
  ASSERT_EQ(chmod(files[0].c_str(), 0644), 0);

  NORVANE_CFG cfg(NORVANE_CFG_NAME);
  std::vector<std::u16string> lines;
  cfg.SetStatusHandler(CollectLine, &lines);
  EXPECT_TRUE(cfg.GetDynDNSPassword()->IsEmpty());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(u"could not be read"), std::u16string::npos);
  EXPECT_EQ(Slurp(File()), Golden());
  // The saves of the start and later ones leave the refused credential where it is.
  EXPECT_TRUE(cfg.Save());
  ASSERT_EQ(StoreFiles().size(), 1u);
  ASSERT_EQ(chmod(files[0].c_str(), 0600), 0);
  EXPECT_EQ(Stored(File()), u"guarded");
}
