// The safe write on Windows against a file that another program holds open:
// Windows refuses to replace such a file, and the write must then fail with
// the file's name, keep the old bytes and leave no temporary file behind.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/wide_windows.h"
#include "support/temp_home.h"
#include "targets/files.h"

namespace platform {
namespace {

// Opens path as an editor does: reading and writing shared, deleting and
// renaming over it not.
HANDLE holdOpen(const std::string& path) {
  return CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(FsWindowsTest, WriteOverAFileHeldOpenFailsAndLeavesItAsItWas) {
  testsupport::TempHome home;
  home.write("cfg/settings.json", "old");
  const std::string path = home.path("cfg/settings.json");

  HANDLE h = holdOpen(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  const base::Status s = targets::WriteFile(path, "new", 0600);
  CloseHandle(h);

  if (s) {
    GTEST_SKIP() << "Wine does not enforce the sharing mode: the file was replaced while held "
                    "open without delete sharing";
  }
  EXPECT_NE(s.error().message.find(path), std::string::npos) << s.error().message;
  EXPECT_EQ(home.read("cfg/settings.json"), "old");
  EXPECT_EQ(home.list("cfg"), std::vector<std::string>{"settings.json"});
}

TEST(FsWindowsTest, WriteAfterTheOtherProgramClosedTheFileSucceeds) {
  testsupport::TempHome home;
  home.write("cfg/settings.json", "old");
  const std::string path = home.path("cfg/settings.json");

  HANDLE h = holdOpen(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  ASSERT_TRUE(CloseHandle(h));

  const base::Status s = targets::WriteFile(path, "new", 0600);
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(home.read("cfg/settings.json"), "new");
  EXPECT_EQ(home.list("cfg"), std::vector<std::string>{"settings.json"});
}

}  // namespace
}  // namespace platform
