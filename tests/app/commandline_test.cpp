// Tests of CommandLineArguments: the caption's text taken from a whole command line.
#include "commandline.h"

#include <gtest/gtest.h>

#include <string>

TEST(CommandLineArguments, TheProgramsNameAndTheBlanksAfterItArePassedOver) {
  struct CASE {
    const char16_t* commandline;
    const char16_t* arguments;
  };
  const CASE cases[] = {
      {u"Norvane.exe", u""},
      {u"Norvane.exe Monitor A", u"Monitor A"},
      {u"Norvane.exe \t  Monitor  A ", u"Monitor  A "},
      {u"C:\\Tools\\Norvane.exe \"Monitor A\"", u"\"Monitor A\""},
      // A quoted name may hold blanks; its closing quote ends it even without a blank after.
      {u"\"C:\\Program Files\\Norvane\\Norvane.exe\" Monitor", u"Monitor"},
      {u"\"C:\\Program Files\\Norvane.exe\"Monitor", u"Monitor"},
      {u"\"C:\\Program Files\\Norvane.exe", u""},
      {u"Norvane.exe\tMonitor", u"Monitor"},
      {u"\u00c4rger.exe \u00dcberwachung \U0001F600", u"\u00dcberwachung \U0001F600"},
      {u"", u""},
  };
  for (const CASE& c : cases) {
    const XCHAR* arguments = CommandLineArguments(c.commandline);
    ASSERT_NE(arguments, nullptr);
    EXPECT_EQ(std::u16string(arguments), c.arguments);
  }
  EXPECT_EQ(CommandLineArguments(nullptr), nullptr);
}
