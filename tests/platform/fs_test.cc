// The file primitives on real files in a temporary HOME.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include "platform/os.h"
#include "support/skip.h"
#include "support/temp_home.h"

namespace platform {
namespace {

TEST(FsTest, MissingFileCarriesNotExistAndNamesThePath) {
  testsupport::TempHome home;
  const std::string p = home.path("nope.json");
  // The error keeps its ErrNotExist identity through base::Is and also names the path; stat
  // behaves the same.
  auto r = SystemEnv().readFile(p);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrNotExist));
  EXPECT_NE(r.error().Message().find(p), std::string::npos) << r.error().Message();
  auto s = SystemEnv().stat(p);
  ASSERT_FALSE(s);
  EXPECT_TRUE(base::Is(s.error(), base::ErrNotExist));
}

TEST(FsTest, TempWriteSyncRenameAndExclusiveCreate) {
  testsupport::TempHome home;
  Env& f = SystemEnv();
  ASSERT_TRUE(f.mkdirAll(home.path("a/b"), 0700));
  if (testsupport::kPermissionBits) {
    // Only the created directories are checked against the mode passed to mkdirAll, and only where
    // the platform keeps permission bits.
    EXPECT_EQ(home.mode("a"), 0700);
  }
  auto t = f.createTemp(home.path("a/b"), ".harrowind-");
  ASSERT_TRUE(t) << t.error().Message();
  File& file = **t;
  // createTemp names the file with the given prefix inside the given directory.
  EXPECT_EQ(file.path().rfind(home.path("a/b/.harrowind-"), 0), 0u) << file.path();
  ASSERT_TRUE(file.append("hello"));
  ASSERT_TRUE(file.setMode(0640));
  // Content and mode are set and synced before close and rename, so the renamed file already has
  // both.
  ASSERT_TRUE(file.sync());
  ASSERT_TRUE(file.close());
  ASSERT_TRUE(file.close());  // a second close does nothing
  ASSERT_TRUE(f.rename(file.path(), home.path("a/b/x.txt")));
  EXPECT_EQ(home.read("a/b/x.txt"), "hello");
  if (testsupport::kPermissionBits) {
    EXPECT_EQ(home.mode("a/b/x.txt"), 0640);
  }
  // After the rename only x.txt remains, so no temporary name is left behind.
  EXPECT_EQ(f.listDir(home.path("a/b")).value(), std::vector<std::string>{"x.txt"});

  auto again = f.createExclusive(home.path("a/b/x.txt"), 0600);
  ASSERT_FALSE(again);
  // A create that fails because the file exists must not look like ErrNotExist, and it names the
  // path.
  EXPECT_FALSE(base::Is(again.error(), base::ErrNotExist));
  EXPECT_NE(again.error().Message().find(home.path("a/b/x.txt")), std::string::npos);

  ASSERT_TRUE(f.remove(home.path("a/b/x.txt")));
  // A second removal reports ErrNotExist.
  EXPECT_TRUE(base::Is(f.remove(home.path("a/b/x.txt")).error(), base::ErrNotExist));
}

TEST(FsTest, LinksAreResolvedCompletelyAndLstatSeesTheLink) {
  SKIP_WITHOUT_SYMLINKS();
  testsupport::TempHome home;
  home.write("real/target.txt", "x");
  Env& f = SystemEnv();
  home.symlink(home.path("real/target.txt"), "one");
  // "one" is an absolute link and "two" a relative link to it, so resolving must follow a chain of
  // two.
  home.symlink("one", "two");
  EXPECT_EQ(f.lstat(home.path("two"))->type, FileType::Symlink);
  EXPECT_EQ(f.stat(home.path("two"))->type, FileType::Regular);
  EXPECT_EQ(f.resolveLinks(home.path("two")).value(), home.path("real/target.txt"));

  home.symlink(home.path("gone"), "dangling");
  // A link whose target is gone reports ErrNotExist instead of returning the link's own path.
  auto r = f.resolveLinks(home.path("dangling"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrNotExist));
}

// readFile sizes its buffer from the file's length and appendFrom lets the
// kernel copy; both must still give every byte, whatever the length says.
TEST(FsTest, ReadAndCopyGiveEveryByte) {
  testsupport::TempHome home;
  std::string big;
  // Decimal numbers with commas are appended until the string passes 3 * 65536 + 17 = 196625
  // bytes, so it spans more than three 64 KiB blocks and ends partway through one.
  for (int i = 0; big.size() < 3 * 65536 + 17; ++i) big += std::to_string(i) + ",";
  static const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"several buffers", big},
  };
  Env& f = SystemEnv();
  for (const auto& c : cases) {
    home.write("src.bin", c.content);
    EXPECT_EQ(f.readFile(home.path("src.bin")).value(), c.content) << c.name;
    auto h = f.createExclusive(home.path("dst.bin"), 0600);
    ASSERT_TRUE(h) << c.name;
    // The head is written first, so appendFrom must add after existing bytes rather than write
    // from the start.
    ASSERT_TRUE((*h)->append("head:")) << c.name;
    auto copied = (*h)->appendFrom(home.path("src.bin"));
    // The file is closed before copied is checked, so a failed copy still leaves it closed before
    // the assertion returns.
    ASSERT_TRUE((*h)->close()) << c.name;
    ASSERT_TRUE(copied) << c.name << ": " << copied.error().Message();
    EXPECT_EQ(home.read("dst.bin"), "head:" + c.content) << c.name;
    // Removing dst lets createExclusive succeed on the next case.
    ASSERT_TRUE(f.remove(home.path("dst.bin")));
  }
}

// A file whose length reads as zero (as under /proc) still has content.
TEST(FsTest, ReadAndCopyOfAFileWithoutALength) {
  SKIP_ON_WINDOWS("/proc");
  testsupport::TempHome home;
  Env& f = SystemEnv();
  // Such a file reports zero length, yet its content must come through, starting with "Name:".
  auto read = f.readFile("/proc/self/status");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->rfind("Name:", 0), 0u) << *read;
  auto h = f.createExclusive(home.path("status"), 0600);
  ASSERT_TRUE(h);
  auto copied = (*h)->appendFrom("/proc/self/status");
  ASSERT_TRUE((*h)->close());
  ASSERT_TRUE(copied) << copied.error().Message();
  // value_or("") turns a failed read into a failed comparison instead of an exception.
  EXPECT_EQ(home.read("status").value_or("").rfind("Name:", 0), 0u);
}

TEST(FsTest, CopyOfAMissingFileCarriesNotExist) {
  testsupport::TempHome home;
  Env& f = SystemEnv();
  auto h = f.createExclusive(home.path("dst"), 0600);
  ASSERT_TRUE(h);
  auto copied = (*h)->appendFrom(home.path("nope"));
  // Closing before the assertions means an early return leaves no handle open.
  h->reset();  // closes the file
  ASSERT_FALSE(copied);
  EXPECT_TRUE(base::Is(copied.error(), base::ErrNotExist));
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST(FsTest, SameContentComparesEveryByteAcrossPieces) {
  // Longer than one piece of the comparison, so that a difference past the
  // first piece must be found too.
  const std::string big(200000, 'x');
  std::string lateChange = big;
  // The change at index 150001 lies well past the first piece of the comparison.
  lateChange[150001] = 'y';
  static const struct {
    const char* name;
    std::string a, b;
    bool same;
  } cases[] = {
      {"both empty", "", "", true},
      {"equal", "hello\n", "hello\n", true},
      {"last byte differs", "hello\n", "hello!", false},
      {"one is longer", "hello", "hello\n", false},
      {"equal and long", big, big, true},
      {"differs past the first piece", big, lateChange, false},
  };
  testsupport::TempHome home;
  for (const auto& c : cases) {
    home.write("a", c.a);
    home.write("b", c.b);
    auto got = SystemEnv().sameContent(home.path("a"), home.path("b"));
    ASSERT_TRUE(got) << c.name << ": " << got.error().Message();
    EXPECT_EQ(*got, c.same) << c.name;
  }
  // A missing file gives ErrNotExist, and a folder on either side gives ErrNotRegular instead of a
  // result.
  auto missing = SystemEnv().sameContent(home.path("a"), home.path("nope"));
  ASSERT_FALSE(missing);
  EXPECT_TRUE(base::Is(missing.error(), base::ErrNotExist));
  auto folder = SystemEnv().sameContent(home.home(), home.path("a"));
  ASSERT_FALSE(folder);
  EXPECT_TRUE(base::Is(folder.error(), ErrNotRegular));
}

TEST(FsTest, FileClosesItselfAndTheLockReleasesItself) {
  testsupport::TempHome home;
  {
    auto h = SystemEnv().createExclusive(home.path("left-open"), 0600);
    ASSERT_TRUE(h);
    ASSERT_TRUE((*h)->append("kept"));
  }
  EXPECT_EQ(home.read("left-open"), "kept");
  const std::string lock = home.path("a.lock");
  {
    // A zero timeout means no waiting, so a lock that is taken fails at once.
    auto held = SystemEnv().lockFile(lock, std::chrono::milliseconds(0));
    ASSERT_TRUE(held) << held.error().Message();
    auto second = SystemEnv().lockFile(lock, std::chrono::milliseconds(0));
    ASSERT_FALSE(second);
    // Even in the same process a second lock on the same path fails with ErrLocked.
    EXPECT_TRUE(base::Is(second.error(), ErrLocked)) << second.error().Message();
    FileLock moved = std::move(*held);
    // Moving hands ownership over and leaves the source not held.
    EXPECT_FALSE(held->held());
    EXPECT_TRUE(moved.held());
  }
  // Leaving the scope released the moved lock, so it can be taken again.
  auto again = SystemEnv().lockFile(lock, std::chrono::milliseconds(0));
  ASSERT_TRUE(again) << again.error().Message();
  EXPECT_TRUE(again->held());
}

}  // namespace
}  // namespace platform
