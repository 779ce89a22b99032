// Contract of the stand-in's wide-character getenv and putenv, as XWINDOWSSYSTEM uses them.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "w32env.h"
#include "w32testseams.h"

namespace {

class W32Env : public ::testing::Test {
 protected:
  // The variable is removed and faults are cleared both before and after each test, so every test
  // starts and ends without them.
  void SetUp() override {
    unsetenv("NORVANE_ENVTEST");
    w32::ClearFaults();
  }
  void TearDown() override {
    unsetenv("NORVANE_ENVTEST");
    w32::ClearFaults();
  }
};

}  // namespace

TEST_F(W32Env, SetReadAndRemoveThroughTheHostEnvironment) {
  EXPECT_EQ(_wgetenv(u"NORVANE_ENVTEST"), nullptr);
  // The text is split at the first '=': the name comes before it and the value after it.
  ASSERT_EQ(_wputenv(u"NORVANE_ENVTEST=caf\u00e9 \U0001F600=x"), 0);
  const char* host = std::getenv("NORVANE_ENVTEST");
  ASSERT_NE(host, nullptr);
  EXPECT_STREQ(host, "caf\xC3\xA9 \xF0\x9F\x98\x80=x");  // UTF-8 on the host; later '=' belong to the value
  WCHAR* value = _wgetenv(u"NORVANE_ENVTEST");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::u16string(value), u"caf\u00e9 \U0001F600=x");
  // While the variable is unchanged, _wgetenv hands back the same pointer rather than a new one.
  EXPECT_EQ(_wgetenv(u"NORVANE_ENVTEST"), value);  // unchanged: the same text
  EXPECT_EQ(_wgetenv(u"norvane_envtest"), nullptr);  // names keep the host's case rule

  ASSERT_EQ(_wputenv(u"NORVANE_ENVTEST="), 0);  // an empty value removes the variable
  EXPECT_EQ(std::getenv("NORVANE_ENVTEST"), nullptr);
  EXPECT_EQ(_wgetenv(u"NORVANE_ENVTEST"), nullptr);
  EXPECT_EQ(_wputenv(u"NORVANE_ENVTEST="), 0);  // removing what is not there is fine
}

TEST_F(W32Env, MalformedAssignmentsAreRefusedAndChangeNothing) {
  setenv("NORVANE_ENVTEST", "kept", 1);
  const char16_t lone[] = {u'N', u'O', u'R', u'V', u'A', u'N', u'E', u'_', u'E', u'N', u'V', u'T', u'E', u'S', u'T',
                           u'=', 0xD800, 0};
  // The refused inputs are a null text, no '=' at all, an empty name, and a lone high surrogate
  // 0xD800 with no UTF-8 form. Each sets errno to EINVAL.
  for (const char16_t* text : {static_cast<const char16_t*>(nullptr), u"NORVANE_ENVTEST", u"=value", lone}) {
    errno = 0;
    EXPECT_EQ(_wputenv(text), -1);
    EXPECT_EQ(errno, EINVAL);
  }
  // None of the refusals touched the existing value.
  EXPECT_STREQ(std::getenv("NORVANE_ENVTEST"), "kept");
  EXPECT_EQ(_wgetenv(nullptr), nullptr);
  EXPECT_EQ(_wgetenv(u""), nullptr);
}

TEST_F(W32Env, HostBytesThatAreNotUtf8ReadAsReplacementCharacters) {
  // 0xFF is never valid UTF-8, and 0xC3 at the end starts a sequence that is cut short; each
  // becomes one U+FFFD.
  setenv("NORVANE_ENVTEST", "a\xFF" "b\xC3", 1);
  WCHAR* value = _wgetenv(u"NORVANE_ENVTEST");
  ASSERT_NE(value, nullptr);
  EXPECT_EQ(std::u16string(value), u"a\uFFFDb\uFFFD");
}

TEST_F(W32Env, FaultSeamFailsOneCall) {
  // The armed error is reported as errno ENOMEM and the variable is not set; the next call works.
  w32::FailNext("_wputenv", ERROR_NOT_ENOUGH_MEMORY);
  errno = 0;
  EXPECT_EQ(_wputenv(u"NORVANE_ENVTEST=1"), -1);
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(std::getenv("NORVANE_ENVTEST"), nullptr);
  EXPECT_EQ(_wputenv(u"NORVANE_ENVTEST=1"), 0);
  w32::FailNext("_wgetenv", ERROR_NOT_ENOUGH_MEMORY);
  // A faulted _wgetenv returns null as if the variable were missing, and the next call finds it.
  EXPECT_EQ(_wgetenv(u"NORVANE_ENVTEST"), nullptr);
  EXPECT_NE(_wgetenv(u"NORVANE_ENVTEST"), nullptr);
}
