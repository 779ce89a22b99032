// Contract of the stand-in's credential store: round trip, target matching, protected files, refusals, faults.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "norvane_win32.h"
#include "w32testseams.h"
#include "testsupport.h"

namespace fs = std::filesystem;

namespace {

// Points the store at a folder of the test's own: $XDG_DATA_HOME and $HOME both lead into
// the temp folder, so no test can reach the real user's data folder.
class W32Cred : public testing::Test {
 protected:
  // Both variables are saved before being pointed into the temp folder, so TearDown can put back
  // exactly what was there, including absence.
  void SetUp() override {
    Keep("XDG_DATA_HOME", &xdg, &hadxdg);
    Keep("HOME", &home, &hadhome);
    setenv("HOME", dir.File("home").c_str(), 1);
    setenv("XDG_DATA_HOME", dir.File("data").c_str(), 1);
  }
  void TearDown() override {
    // Faults are cleared so an armed failure cannot leak into the next test.
    w32::ClearFaults();
    Restore("XDG_DATA_HOME", xdg, hadxdg);
    Restore("HOME", home, hadhome);
  }

  // Presence is recorded apart from the value because an unset variable and one set to an empty
  // string differ. Restore unsets the variable in the first case and sets it in the second.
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

  // With XDG_DATA_HOME pointed at data in SetUp, the store keeps its files under
  // data/norvane/credentials.
  std::string Folder() const { return dir.File("data/norvane/credentials"); }

  /// The files in the store's folder.
  std::vector<std::string> Files() const {
    // The error_code form of directory_iterator yields an empty list when the folder does not
    // exist, instead of throwing.
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(Folder(), ec)) out.push_back(entry.path().string());
    return out;
  }

  static BOOL Write(const char16_t* target, const std::string& blob, const char16_t* user = nullptr) {
    // Builds a generic credential with local-machine persistence, its blob pointing into the
    // caller's string, and no user name unless one is given.
    CREDENTIALW c = {};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = const_cast<LPWSTR>(target);
    c.CredentialBlobSize = static_cast<DWORD>(blob.size());
    c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(blob.data()));
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    c.UserName = const_cast<LPWSTR>(user);
    return CredWriteW(&c, 0);
  }

  /// The blob stored for `target`, or the last error as text when the read fails.
  static std::string Read(const char16_t* target) {
    PCREDENTIALW c = nullptr;
    // A failed read must leave the output pointer null. The error comes back as the same text
    // ErrorText builds, so one EXPECT_EQ can compare either a blob or an error.
    if (!CredReadW(target, CRED_TYPE_GENERIC, 0, &c)) {
      EXPECT_EQ(c, nullptr);
      return "error " + std::to_string(GetLastError());
    }
    // The blob is built from its pointer and size, so zero bytes inside it survive. It is copied
    // before CredFree releases the record.
    std::string blob(reinterpret_cast<const char*>(c->CredentialBlob), c->CredentialBlobSize);
    CredFree(c);
    return blob;
  }

  static std::string ErrorText(DWORD error) { return "error " + std::to_string(error); }

  testsupport::TempDir dir;

 private:
  std::string xdg, home;
  bool hadxdg = false, hadhome = false;
};

mode_t ModeOf(const std::string& path) {
  // lstat reports a link itself rather than its target. The mask keeps the permission bits plus
  // the setuid, setgid and sticky bits.
  struct stat st;
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

}  // namespace

TEST_F(W32Cred, WriteThenReadGivesTheWholeRecordBack) {
  // The length argument keeps all 10 bytes, including the zeros at which a C string would stop.
  const std::string blob("p\0a\0s\0s\0\xff\x00", 10);  // zero bytes and a high byte are kept
  CREDENTIALW c = {};
  c.Type = CRED_TYPE_GENERIC;
  c.Flags = 0;
  c.TargetName = const_cast<LPWSTR>(u"Norvane:dyndns:/opt/norvane/Norvane.ini");
  c.Comment = const_cast<LPWSTR>(u"dynamic DNS");
  c.UserName = const_cast<LPWSTR>(u"user\u00e9");
  c.CredentialBlobSize = static_cast<DWORD>(blob.size());
  c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(blob.data()));
  // CRED_PERSIST_ENTERPRISE differs from the helper's CRED_PERSIST_LOCAL_MACHINE, so this checks
  // that Persist is stored rather than assumed.
  c.Persist = CRED_PERSIST_ENTERPRISE;
  time_t before = time(nullptr);
  ASSERT_TRUE(CredWriteW(&c, 0)) << GetLastError();

  PCREDENTIALW out = nullptr;
  ASSERT_TRUE(CredReadW(u"Norvane:dyndns:/opt/norvane/Norvane.ini", CRED_TYPE_GENERIC, 0, &out));
  ASSERT_NE(out, nullptr);
  EXPECT_EQ(out->Type, CRED_TYPE_GENERIC);
  EXPECT_EQ(out->Persist, CRED_PERSIST_ENTERPRISE);
  EXPECT_EQ(std::u16string(out->TargetName), u"Norvane:dyndns:/opt/norvane/Norvane.ini");
  EXPECT_EQ(std::u16string(out->Comment), u"dynamic DNS");
  EXPECT_EQ(std::u16string(out->UserName), u"user\u00e9");
  EXPECT_EQ(out->TargetAlias, nullptr);
  EXPECT_EQ(out->AttributeCount, 0u);
  ASSERT_EQ(out->CredentialBlobSize, blob.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(out->CredentialBlob), out->CredentialBlobSize), blob);
  // LastWritten is a file time (100 ns since 1601) of the moment of writing.
  ULONGLONG ticks = w32::FileTimeToTicks(out->LastWritten);
  // Dividing the ticks by 10,000,000 gives seconds since 1601, and subtracting 11644473600, the
  // seconds from 1601 to 1970, gives Unix time. One second of slack on each side covers rounding
  // and a clock tick during the write.
  long long seconds = static_cast<long long>(ticks / 10000000ull) - 11644473600ll;
  EXPECT_GE(seconds, static_cast<long long>(before) - 1);
  EXPECT_LE(seconds, static_cast<long long>(time(nullptr)) + 1);
  CredFree(out);
  CredFree(nullptr);  // allowed, as on Windows
}

TEST_F(W32Cred, EmptyBlobIsACredentialToo) {
  // An empty string still passes a non-null data pointer with size 0, and the write succeeds.
  ASSERT_TRUE(Write(u"t", ""));
  PCREDENTIALW out = nullptr;
  ASSERT_TRUE(CredReadW(u"t", CRED_TYPE_GENERIC, 0, &out));
  EXPECT_EQ(out->CredentialBlobSize, 0u);
  CredFree(out);
}

TEST_F(W32Cred, UnknownTargetIsNotFoundBeforeAndAfterTheStoreExists) {
  // Before any write the store's folder does not exist, yet the answer is ERROR_NOT_FOUND rather
  // than an error about the folder. After one write, the answer for another target stays the same.
  EXPECT_EQ(Read(u"a"), ErrorText(ERROR_NOT_FOUND));
  EXPECT_FALSE(CredDeleteW(u"a", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
  ASSERT_TRUE(Write(u"b", "x"));
  EXPECT_EQ(Read(u"a"), ErrorText(ERROR_NOT_FOUND));
  EXPECT_FALSE(CredDeleteW(u"a", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(GetLastError(), ERROR_NOT_FOUND);
}

TEST_F(W32Cred, TargetNamesMatchWithoutRegardToCase) {
  ASSERT_TRUE(Write(u"Norvane:C:/Prog/Norvane.ini", "one"));
  // Matching ignores case, so the second write replaces the first record and leaves one file. A
  // trailing space makes a different name.
  EXPECT_EQ(Read(u"NORVANE:c:/prog/norvane.INI"), "one");
  ASSERT_TRUE(Write(u"norvane:c:/prog/NORVANE.ini", "two"));  // the same credential
  EXPECT_EQ(Read(u"Norvane:C:/Prog/Norvane.ini"), "two");
  EXPECT_EQ(Files().size(), 1u);
  EXPECT_EQ(Read(u"Norvane:C:/Prog/Norvane.ini "), ErrorText(ERROR_NOT_FOUND));
}

TEST_F(W32Cred, WriteReplacesAndDeleteRemovesOnlyItsTarget) {
  // Rewriting a target replaces its blob, and deleting it leaves other targets untouched.
  ASSERT_TRUE(Write(u"a", "first"));
  ASSERT_TRUE(Write(u"b", "other"));
  ASSERT_TRUE(Write(u"a", "second"));
  EXPECT_EQ(Read(u"a"), "second");
  ASSERT_TRUE(CredDeleteW(u"a", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(Read(u"a"), ErrorText(ERROR_NOT_FOUND));
  EXPECT_EQ(Read(u"b"), "other");
}

TEST_F(W32Cred, FolderIs0700AndFile0600WhateverTheUmask) {
  // For each mask the data folder is removed first, so every folder and file is made anew under
  // that mask. A store that relied on the umask would fail here: under 0277, a folder asked for as
  // 0700 comes out 0500 and a file asked for as 0600 comes out 0400.
  for (mode_t mask : {mode_t(0), mode_t(0277)}) {
    SCOPED_TRACE(mask);
    fs::remove_all(dir.File("data"));
    mode_t old = umask(mask);
    BOOL written = Write(u"t", "secret");
    // The umask is put back before any assertion, so a failure cannot leave it changed for later
    // tests.
    umask(old);
    ASSERT_TRUE(written) << GetLastError();
    // Only group and other bits are checked on the two upper folders. The store makes them too,
    // but only the credentials folder must be exactly 0700.
    EXPECT_EQ(ModeOf(dir.File("data")) & 077, 0u);  // made by the store: nobody else gets in
    EXPECT_EQ(ModeOf(dir.File("data/norvane")) & 077, 0u);
    EXPECT_EQ(ModeOf(Folder()), 0700u);
    std::vector<std::string> files = Files();
    ASSERT_EQ(files.size(), 1u);  // no file left aside
    EXPECT_EQ(ModeOf(files[0]), 0600u);
    EXPECT_EQ(Read(u"t"), "secret");
  }
}

TEST_F(W32Cred, FileWhosePermissionsLetOthersInIsRefused) {
  ASSERT_TRUE(Write(u"t", "secret"));
  std::string file = Files().at(0);
  // Any group or other bit makes the read fail with ERROR_ACCESS_DENIED. For example, 0604 & 077
  // is 04, so it is refused, while 0700 & 077 is 0, so it reads as usual despite the execute bit.
  for (mode_t mode : {0640, 0604, 0620, 0602, 0666, 0700}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(chmod(file.c_str(), mode), 0);
    bool refused = (mode & 077) != 0;
    EXPECT_EQ(Read(u"t"), refused ? ErrorText(ERROR_ACCESS_DENIED) : "secret");
  }
  // A new write puts a fresh protected file in its place.
  ASSERT_EQ(chmod(file.c_str(), 0644), 0);
  // The file is at the same path, loosened to 0644, and the write leaves it at 0600.
  ASSERT_TRUE(Write(u"t", "renewed"));
  EXPECT_EQ(ModeOf(file), 0600u);
  EXPECT_EQ(Read(u"t"), "renewed");
}

TEST_F(W32Cred, SymbolicLinkInPlaceOfTheFileIsNotFollowed) {
  // The link points to the very file the store wrote, so valid content lies behind it; the refusal
  // comes from the link alone.
  ASSERT_TRUE(Write(u"t", "secret"));
  std::string file = Files().at(0);
  fs::rename(file, dir.File("elsewhere"));
  fs::create_symlink(dir.File("elsewhere"), file);
  EXPECT_EQ(Read(u"t"), ErrorText(ERROR_ACCESS_DENIED));
}

TEST_F(W32Cred, LoosenedFolderIsClosedAgainByTheNextWrite) {
  ASSERT_TRUE(Write(u"t", "x"));
  // A loosened folder does not stop the write, and the write sets the folder back to 0700.
  ASSERT_EQ(chmod(Folder().c_str(), 0755), 0);
  ASSERT_TRUE(Write(u"t", "y"));
  EXPECT_EQ(ModeOf(Folder()), 0700u);
}

TEST_F(W32Cred, DamagedFileIsInvalidDataAndCanBeDeleted) {
  ASSERT_TRUE(Write(u"t", "secret"));
  std::string file = Files().at(0);
  std::string text;
  {
    std::ifstream in(file, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // There are three kinds of damage: unrelated text, the first half of a valid file, and an empty
  // file. Each reads as ERROR_INVALID_DATA, and deletion still works afterwards and removes the
  // file.
  for (const std::string& damaged : {std::string("garbage\n"), text.substr(0, text.size() / 2), std::string()}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << damaged;
    EXPECT_EQ(Read(u"t"), ErrorText(ERROR_INVALID_DATA));
  }
  EXPECT_TRUE(CredDeleteW(u"t", CRED_TYPE_GENERIC, 0));
  EXPECT_TRUE(Files().empty());
}

TEST_F(W32Cred, DataFolderIsHomeLocalShareWhenXdgIsUnsetOrRelative) {
  // Unset, empty and relative values of XDG_DATA_HOME all fall back to $HOME/.local/share.
  for (const char* xdg : {static_cast<const char*>(nullptr), "", "relative/data"}) {
    SCOPED_TRACE(xdg ? xdg : "(unset)");
    // The home folder is removed each round, so each case must make the whole path itself.
    fs::remove_all(dir.File("home"));
    if (xdg)
      setenv("XDG_DATA_HOME", xdg, 1);
    else
      unsetenv("XDG_DATA_HOME");
    ASSERT_TRUE(Write(u"t", "h")) << GetLastError();
    EXPECT_TRUE(fs::is_directory(dir.File("home/.local/share/norvane/credentials")));
    EXPECT_EQ(Read(u"t"), "h");
  }
  // The relative value was not used as a path under the temp folder.
  EXPECT_FALSE(fs::exists(dir.File("relative")));
}

TEST_F(W32Cred, StoreThatCannotBeMadeFailsTheWrite) {
  ASSERT_TRUE(fs::create_directories(dir.File("data")));
  // A plain file where the norvane folder belongs stops the store from being made. Both the write
  // and the read then report ERROR_ACCESS_DENIED rather than ERROR_NOT_FOUND.
  std::ofstream(dir.File("data/norvane")) << "a file where the folder should be";
  EXPECT_FALSE(Write(u"t", "x"));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(u"t"), ErrorText(ERROR_ACCESS_DENIED));
}

TEST_F(W32Cred, InvalidArgumentsAreRefused) {
  // Each limit is exceeded by exactly one, so every check sits at its boundary.
  std::string big(CRED_MAX_CREDENTIAL_BLOB_SIZE + 1, 'x');
  std::u16string longtarget(CRED_MAX_GENERIC_TARGET_NAME_LENGTH + 1, u'a');
  std::u16string longcomment(CRED_MAX_STRING_LENGTH + 1, u'c');
  CREDENTIAL_ATTRIBUTEW attribute = {};
  struct CASE {
    const char* what;
    void (*change)(CREDENTIALW&, DWORD& flags, const std::string& big, const std::u16string& longtarget,
                   const std::u16string& longcomment, CREDENTIAL_ATTRIBUTEW* attribute);
    DWORD error;
  } cases[] = {
      {"null target", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.TargetName = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"empty target", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.TargetName = const_cast<LPWSTR>(u""); },
       ERROR_INVALID_PARAMETER},
      {"target too long",
       [](CREDENTIALW& c, DWORD&, auto&, auto& t, auto&, auto*) { c.TargetName = const_cast<LPWSTR>(t.c_str()); },
       ERROR_INVALID_PARAMETER},
      {"blob too large",
       [](CREDENTIALW& c, DWORD&, auto& b, auto&, auto&, auto*) {
         c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(b.data()));
         c.CredentialBlobSize = static_cast<DWORD>(b.size());
       },
       ERROR_INVALID_PARAMETER},
      {"blob size without blob", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.CredentialBlob = nullptr; },
       ERROR_INVALID_PARAMETER},
      {"persist 0", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.Persist = 0; }, ERROR_INVALID_PARAMETER},
      {"persist 4", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.Persist = 4; }, ERROR_INVALID_PARAMETER},
      {"comment too long",
       [](CREDENTIALW& c, DWORD&, auto&, auto&, auto& m, auto*) { c.Comment = const_cast<LPWSTR>(m.c_str()); },
       ERROR_INVALID_PARAMETER},
      {"type 0", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.Type = 0; }, ERROR_INVALID_PARAMETER},
      {"type 7", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.Type = 7; }, ERROR_INVALID_PARAMETER},
      {"write flags", [](CREDENTIALW&, DWORD& f, auto&, auto&, auto&, auto*) { f = 1; }, ERROR_INVALID_FLAGS},
      // Known differences: Windows keeps domain credentials and attributes; the stand-in keeps
      // only what the monitor needs, and says so rather than dropping them silently.
      {"domain type", [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto*) { c.Type = CRED_TYPE_DOMAIN_PASSWORD; },
       ERROR_NOT_SUPPORTED},
      {"attributes",
       [](CREDENTIALW& c, DWORD&, auto&, auto&, auto&, auto* a) {
         c.AttributeCount = 1;
         c.Attributes = a;
       },
       ERROR_NOT_SUPPORTED},
  };
  for (const CASE& k : cases) {
    SCOPED_TRACE(k.what);
    // Every case starts from the same valid credential and changes one thing, so the error seen is
    // the one that change causes.
    CREDENTIALW c = {};
    c.Type = CRED_TYPE_GENERIC;
    c.TargetName = const_cast<LPWSTR>(u"t");
    c.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>("pw"));
    c.CredentialBlobSize = 2;
    c.Persist = CRED_PERSIST_LOCAL_MACHINE;
    DWORD flags = 0;
    k.change(c, flags, big, longtarget, longcomment, &attribute);
    EXPECT_FALSE(CredWriteW(&c, flags));
    EXPECT_EQ(GetLastError(), k.error);
  }
  // None of the refused writes created the data folder.
  EXPECT_FALSE(fs::exists(dir.File("data")));  // nothing refused reached the disk

  EXPECT_FALSE(CredWriteW(nullptr, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CredReadW(u"t", CRED_TYPE_GENERIC, 0, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  // The output starts as a non-null pointer, so the check below shows the failing read cleared it.
  PCREDENTIALW out = reinterpret_cast<PCREDENTIALW>(&attribute);
  EXPECT_FALSE(CredReadW(u"t", CRED_TYPE_GENERIC, 1, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
  EXPECT_EQ(out, nullptr);  // the output is cleared on every failure
  EXPECT_FALSE(CredReadW(nullptr, CRED_TYPE_GENERIC, 0, &out));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CredDeleteW(u"", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_FALSE(CredDeleteW(u"t", CRED_TYPE_GENERIC, 2));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_FLAGS);
}

TEST_F(W32Cred, FaultSeamFailsEachOperationWithTheChosenError) {
  // The failed write leaves nothing behind, so the later read finds no record.
  w32::FailNext("CredWriteW", ERROR_DISK_FULL);
  EXPECT_FALSE(Write(u"t", "x"));
  EXPECT_EQ(GetLastError(), ERROR_DISK_FULL);
  EXPECT_EQ(Read(u"t"), ErrorText(ERROR_NOT_FOUND));  // nothing was written

  ASSERT_TRUE(Write(u"t", "x"));
  w32::FailNext("CredReadW", ERROR_NO_SUCH_LOGON_SESSION);
  EXPECT_EQ(Read(u"t"), ErrorText(ERROR_NO_SUCH_LOGON_SESSION));
  // A failed delete keeps the record, which the last read still returns.
  w32::FailNext("CredDeleteW", ERROR_ACCESS_DENIED);
  EXPECT_FALSE(CredDeleteW(u"t", CRED_TYPE_GENERIC, 0));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  EXPECT_EQ(Read(u"t"), "x");
}
