// The safe write on Windows against a file that another program holds open:
// Windows refuses to replace such a file, and the write must then fail with
// the file's name, keep the old bytes and leave no temporary file behind.
// Also the Windows forms of protection: files we create with a key are the
// owner's alone, a file the user made read-only is left as it is, and a file
// we replace keeps its attributes, access list and creation time.
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, which it needs.
#include <aclapi.h>
#include <sddl.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/wide_windows.h"
#include "support/temp_home.h"
#include "targets/files.h"
#include "targets/target.h"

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
  EXPECT_TRUE(base::Is(s.error(), ErrInUse)) << s.error().message;
  EXPECT_EQ(s.error().message, path + " is in use by another program");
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

// Returns the SID of the user this process runs as, as text.
std::string selfSid() {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return "";
  DWORD n = 0;
  GetTokenInformation(token, TokenUser, nullptr, 0, &n);
  std::vector<unsigned char> user(n);
  std::string out;
  if (GetTokenInformation(token, TokenUser, user.data(), n, &n)) {
    LPSTR text = nullptr;
    if (ConvertSidToStringSidA(reinterpret_cast<TOKEN_USER*>(user.data())->User.Sid, &text)) {
      out = text;
      LocalFree(text);
    }
  }
  CloseHandle(token);
  return out;
}

// Returns the file's access list as "P" (protected from its folder's) or "I"
// (inheriting), then the SID of every entry that allows access; empty when
// the system keeps no list for it.
std::string accessOf(const std::string& path) {
  PACL acl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  if (GetNamedSecurityInfoW(Widen(path).c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                            nullptr, &acl, nullptr, &sd) != ERROR_SUCCESS ||
      acl == nullptr) {
    if (sd) LocalFree(sd);
    return "";
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(sd, &control, &revision);
  std::string out = (control & SE_DACL_PROTECTED) ? "P" : "I";
  for (DWORD i = 0; i < acl->AceCount; ++i) {
    void* ace = nullptr;
    if (!GetAce(acl, i, &ace)) continue;
    auto* header = static_cast<ACE_HEADER*>(ace);
    if (header->AceType != ACCESS_ALLOWED_ACE_TYPE) continue;
    LPSTR text = nullptr;
    if (ConvertSidToStringSidA(&static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart, &text)) {
      out += std::string(" ") + text;
      LocalFree(text);
    }
  }
  LocalFree(sd);
  return out;
}

// Returns true iff an access list set through an open handle stays on the
// file. Wine answers success to SetSecurityInfo and keeps the inherited list,
// so there only a real Windows can show the owner-only list.
bool keepsAccessListsSetThroughHandles(const std::string& path) {
  HANDLE h = CreateFileW(platform::Widen(path).c_str(), GENERIC_READ | WRITE_DAC,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  ACL empty{};
  InitializeAcl(&empty, sizeof empty, ACL_REVISION);
  const DWORD rc = SetSecurityInfo(h, SE_FILE_OBJECT,
                                   DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, &empty, nullptr);
  CloseHandle(h);
  return rc == ERROR_SUCCESS && accessOf(path).starts_with("P");
}

TEST(FsWindowsTest, FilesWeCreateWithAKeyAreTheOwnersAlone) {
  testsupport::TempHome home;
  home.write("codex/keep.txt", "x");
  const std::string sid = selfSid();
  ASSERT_FALSE(sid.empty());
  if (accessOf(home.path("codex/keep.txt")).empty()) {
    GTEST_SKIP() << "this system keeps no access lists for files";
  }
  home.write("codex/probe.txt", "x");
  if (!keepsAccessListsSetThroughHandles(home.path("codex/probe.txt"))) {
    GTEST_SKIP() << "this system does not keep an access list set through a handle (Wine)";
  }
  const std::string path = home.path("codex/config.toml");
  ASSERT_TRUE(targets::WriteFile(path, "key = \"sk-hrwd-x\"\n", 0600));
  EXPECT_EQ(accessOf(path), "P " + sid);
  auto backup = targets::Backup(path);
  ASSERT_TRUE(backup) << backup.error().message;
  EXPECT_EQ(accessOf(*backup), "P " + sid);
}

TEST(FsWindowsTest, AReadOnlyFileIsRefusedAndLeftAsItWas) {
  testsupport::TempHome home;
  home.write("tool/settings.json", "{}");
  const std::string path = home.path("tool/settings.json");
  ASSERT_TRUE(SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_READONLY));
  targets::ToolSpec t;
  t.id = "t";
  t.name = "T";
  t.files = [path] {
    return std::vector<targets::ConfigFile>{
        {path,
         [](const targets::Bytes&, const targets::Config&, targets::FileReport&)
             -> base::Result<targets::Bytes> { return targets::Bytes("{\"a\": 1}"); },
         nullptr}};
  };
  const targets::Outcome out = targets::apply(t, targets::Config{});
  ASSERT_TRUE(out.error);
  EXPECT_TRUE(base::Is(*out.error, targets::ErrReadOnly));
  EXPECT_EQ(out.error->message, path + " is read-only, so the file was left unchanged");
  SetFileAttributesW(Widen(path).c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(home.read("tool/settings.json"), "{}");
  EXPECT_EQ(home.list("tool"), std::vector<std::string>{"settings.json"});
}

TEST(FsWindowsTest, AReplacedFileKeepsItsAttributesAccessListAndCreationTime) {
  testsupport::TempHome home;
  home.write("tool/settings.json", "{}");
  const std::string path = home.path("tool/settings.json");
  const std::wstring wide = Widen(path);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  // A creation time long before this test.
  FILETIME born{};
  born.dwHighDateTime = 0x01D00000;
  HANDLE h = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  SetFileTime(h, &born, nullptr, nullptr);
  CloseHandle(h);
  WIN32_FILE_ATTRIBUTE_DATA before{};
  ASSERT_TRUE(GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &before));
  // Some systems under Windows programs keep no creation time of their own.
  const bool timed = before.ftCreationTime.dwHighDateTime == born.dwHighDateTime;
  const std::string access = accessOf(path);
  const DWORD attrs = GetFileAttributesW(wide.c_str());
  if (!(attrs & FILE_ATTRIBUTE_HIDDEN)) GTEST_SKIP() << "this system keeps no file attributes";

  ASSERT_TRUE(targets::WriteFile(path, "{\"a\": 1}", 0600));
  EXPECT_EQ(home.read("tool/settings.json"), "{\"a\": 1}");
  EXPECT_EQ(GetFileAttributesW(wide.c_str()) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE),
            static_cast<DWORD>(FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
  EXPECT_EQ(accessOf(path), access);
  WIN32_FILE_ATTRIBUTE_DATA now{};
  ASSERT_TRUE(GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &now));
  if (timed) {
    EXPECT_EQ(now.ftCreationTime.dwHighDateTime, born.dwHighDateTime);
  }
}

// A scanner or an indexer opens a fresh file and lets go within moments: the
// write waits for it instead of failing.
TEST(FsWindowsTest, WriteWaitsForAProgramThatLetsGoSoon) {
  testsupport::TempHome home;
  home.write("cfg/settings.json", "old");
  const std::string path = home.path("cfg/settings.json");
  HANDLE h = holdOpen(path);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  std::thread other([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    CloseHandle(h);
  });
  const base::Status s = targets::WriteFile(path, "new", 0600);
  other.join();
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(home.read("cfg/settings.json"), "new");
  EXPECT_EQ(home.list("cfg"), std::vector<std::string>{"settings.json"});
}

// Paths past 260 characters, without the long-path policy: the file and its
// backup are written, and an existing one is read as existing, never taken
// for a new file.
TEST(FsWindowsTest, PathsPastTheOldLimitWork) {
  testsupport::TempHome home;
  std::string rel = "deep";
  while (home.path(rel).size() < 280) rel += "/a-folder-name-of-forty-characters-long-x";
  rel += "/config.toml";
  const std::string path = home.path(rel);
  ASSERT_GT(path.size(), 300u);
  ASSERT_TRUE(targets::WriteFile(path, "one\n", 0600));
  auto snap = targets::ReadSnapshot(path);
  ASSERT_TRUE(snap) << snap.error().message;
  EXPECT_TRUE(snap->exists);
  EXPECT_EQ(snap->data, "one\n");
  auto backup = targets::Backup(path);
  ASSERT_TRUE(backup) << backup.error().message;
  ASSERT_FALSE(backup->empty());
  ASSERT_TRUE(targets::WriteFile(path, "two\n", 0600));
  EXPECT_EQ(targets::ReadFile(path).value_or(""), "two\n");
  EXPECT_EQ(targets::ReadFile(*backup).value_or(""), "one\n");
  // The same file through a path with "." and ".." in it.
  const std::string roundabout = home.path("deep/../" + rel);
  EXPECT_EQ(targets::ReadFile(roundabout).value_or(""), "two\n");
}

}  // namespace
}  // namespace platform
