// The daily task's definitions as each scheduler reads them.
#include "setup/task.h"

#include <gtest/gtest.h>

namespace setup {
namespace {

// Each definition gets these two arguments, and every scheduler's form below must carry them as
// two separate words.
const std::vector<std::string> kArgs = {"--update", "--scheduled-update"};
constexpr char kName[] = "Harrowind Model Refresh";

TEST(TaskTest, ServiceRunsTheCopyWithSystemdSignsTakenLiterally) {
  // The path mixes quotes, "%", "$" and a backslash. The expected ExecStart shows quotes and
  // backslashes escaped with a backslash, "%" and "$" doubled so systemd reads them literally, and
  // the program and each argument quoted one by one.
  auto unit = serviceUnit(kName, {"/home/a \"b\"/100%/$HOME\\x/harrowind-setup", kArgs});
  ASSERT_TRUE(unit);
  EXPECT_EQ(*unit,
            "[Unit]\nDescription=Harrowind Model Refresh\n\n[Service]\nType=oneshot\n"
            "ExecStart=\"/home/a \\\"b\\\"/100%%/$$HOME\\\\x/harrowind-setup\" \"--update\" "
            "\"--scheduled-update\"\nTimeoutStartSec=1h\n");
  // A newline in the path would start a new line of the unit file, so no unit may come back.
  EXPECT_FALSE(serviceUnit(kName, {"/home/a\n[Service]", kArgs}));
}

TEST(TaskTest, TimerIsDailyAtNoonAndCatchesUp) {
  const std::string timer = timerUnit(kName);
  // Each wanted line starts and ends with a newline, so it matches only as a whole line; the order
  // of the lines is not checked.
  for (const char* want : {"\n[Timer]\n", "\nOnCalendar=*-*-* 12:00:00\n", "\nPersistent=true\n",
                           "\nRandomizedDelaySec=10min\n", "\nWantedBy=timers.target\n"}) {
    EXPECT_NE(timer.find(want), std::string::npos) << want;
  }
}

// Returns the text of the first element named tag in xml; "<none>" when absent.
std::string element(const std::string& xml, const std::string& tag) {
  const size_t open = xml.find("<" + tag + ">");
  if (open == std::string::npos) return "<none>";
  // Skips "<", the tag and ">": for "Command" the text starts nine characters after the match.
  // With no closing tag, find returns npos and substr takes the rest.
  const size_t start = open + tag.size() + 2;
  return xml.substr(start, xml.find("</" + tag + ">", start) - start);
}

TEST(TaskTest, DefinitionCarriesTheSettingsAndTheCommandApart) {
  const std::string program = "C:\\Users\\R&D <x>\\AppData\\Roaming\\harrowind\\bin\\t.exe";
  // The path holds "&", "<" and ">", which the Command element must carry as XML entities.
  auto xml = taskDefinition(kName, {program, kArgs});
  ASSERT_TRUE(xml);
  static const struct {
    const char* tag;
    const char* want;
  } fields[] = {
      {"StartBoundary", "2025-01-01T12:00:00"},
      {"DaysInterval", "1"},
      {"StartWhenAvailable", "true"},
      {"DisallowStartIfOnBatteries", "false"},
      {"StopIfGoingOnBatteries", "false"},
      {"ExecutionTimeLimit", "PT1H"},
      {"LogonType", "InteractiveToken"},
      {"Command", "C:\\Users\\R&amp;D &lt;x&gt;\\AppData\\Roaming\\harrowind\\bin\\t.exe"},
      {"Arguments", "--update --scheduled-update"},
  };
  for (const auto& f : fields) EXPECT_EQ(element(*xml, f.tag), f.want) << f.tag;

  // One "%" can never name a variable; two might, and nothing escapes them.
  EXPECT_TRUE(taskDefinition(kName, {"C:\\Users\\50%\\t.exe", kArgs}));
  EXPECT_FALSE(taskDefinition(kName, {"C:\\Users\\a%PATH%b\\t.exe", kArgs}));
  // CR LF in the path is refused too.
  EXPECT_FALSE(taskDefinition(kName, {"C:\\Users\\a\r\nb\\t.exe", kArgs}));
}

TEST(TaskTest, Utf16WithByteOrderMark) {
  // One-, two- and four-byte UTF-8 sequences become one, one and two little-endian UTF-16 units
  // after FF FE. That makes 2+2+2+4 = 10 bytes, and the explicit length keeps the embedded NULs.
  EXPECT_EQ(utf16WithBOM("A\xC3\xBC\xF0\x9F\x98\x80"), std::string("\xFF\xFE"
                                                                   "A\0"
                                                                   "\xFC\0"
                                                                   "\x3D\xD8\x00\xDE",
                                                                   10));
  // A byte that begins no valid sequence comes out as U+FFFD, little-endian.
  EXPECT_EQ(utf16WithBOM("\xFF"), std::string("\xFF\xFE\xFD\xFF", 4));
}

}  // namespace
}  // namespace setup
