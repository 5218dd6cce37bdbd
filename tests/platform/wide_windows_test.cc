// The Windows layer's text conversions: the console tools' code page and the
// system's error texts.
#include "platform/wide_windows.h"

#include <gtest/gtest.h>

namespace {

TEST(WideWindowsTest, ConvertsFromTheConsoleCodePages) {
  static const struct {
    const char* name;
    std::string in;
    unsigned codePage;
    std::string want;
  } cases[] = {
      {"ascii", "ERROR: access is denied", 437, "ERROR: access is denied"},
      {"u umlaut in 437", "J\x81rgen", 437, "J\xc3\xbcrgen"},
      {"o acute in 850", "\xa2", 850, "\xc3\xb3"},
      {"empty", "", 437, ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(platform::FromCodePage(c.in, c.codePage), c.want) << c.name;
  }
}

TEST(WideWindowsTest, SystemMessagesAreTextsOrNameTheCode) {
  // ERROR_FILE_NOT_FOUND has a text in every language Windows ships.
  const std::string known = platform::SystemMessage(2);
  EXPECT_FALSE(known.empty());
  EXPECT_EQ(known.find("system error"), std::string::npos) << known;
  EXPECT_NE(known.back(), '.');
  EXPECT_EQ(platform::SystemMessage(0x2000ABCDu), "system error 536914893");
}

}  // namespace
