// The file primitives on real files in a temporary HOME.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace platform {
namespace {

TEST(FsTest, MissingFileCarriesNotExistAndNamesThePath) {
  testsupport::TempHome home;
  const std::string p = home.path("nope.json");
  auto r = Files().readFile(p);
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrNotExist));
  EXPECT_NE(r.error().Message().find(p), std::string::npos) << r.error().Message();
  auto s = Files().stat(p);
  ASSERT_FALSE(s);
  EXPECT_TRUE(base::Is(s.error(), base::ErrNotExist));
}

TEST(FsTest, TempWriteSyncRenameAndExclusiveCreate) {
  testsupport::TempHome home;
  const FileOps& f = Files();
  ASSERT_TRUE(f.mkdirAll(home.path("a/b"), 0700));
  EXPECT_EQ(home.mode("a"), 0700);
  auto t = f.createTemp(home.path("a/b"), ".harrowind-");
  ASSERT_TRUE(t) << t.error().Message();
  EXPECT_EQ(t->second.rfind(home.path("a/b/.harrowind-"), 0), 0u) << t->second;
  ASSERT_TRUE(f.write(t->first, "hello"));
  ASSERT_TRUE(f.chmod(t->first, 0640));
  ASSERT_TRUE(f.sync(t->first));
  ASSERT_TRUE(f.close(t->first));
  ASSERT_TRUE(f.rename(t->second, home.path("a/b/x.txt")));
  EXPECT_EQ(home.read("a/b/x.txt"), "hello");
  EXPECT_EQ(home.mode("a/b/x.txt"), 0640);
  EXPECT_EQ(f.listDir(home.path("a/b")).value(), std::vector<std::string>{"x.txt"});

  auto again = f.createExclusive(home.path("a/b/x.txt"), 0600);
  ASSERT_FALSE(again);
  EXPECT_FALSE(base::Is(again.error(), base::ErrNotExist));
  EXPECT_NE(again.error().Message().find(home.path("a/b/x.txt")), std::string::npos);

  ASSERT_TRUE(f.remove(home.path("a/b/x.txt")));
  EXPECT_TRUE(base::Is(f.remove(home.path("a/b/x.txt")).error(), base::ErrNotExist));
}

TEST(FsTest, LinksAreResolvedCompletelyAndLstatSeesTheLink) {
  testsupport::TempHome home;
  home.write("real/target.txt", "x");
  const FileOps& f = Files();
  home.symlink(home.path("real/target.txt"), "one");
  home.symlink("one", "two");
  EXPECT_EQ(f.lstat(home.path("two"))->type, FileType::Symlink);
  EXPECT_EQ(f.stat(home.path("two"))->type, FileType::Regular);
  EXPECT_EQ(f.resolveLinks(home.path("two")).value(), home.path("real/target.txt"));

  home.symlink(home.path("gone"), "dangling");
  auto r = f.resolveLinks(home.path("dangling"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(base::Is(r.error(), base::ErrNotExist));
}

}  // namespace
}  // namespace platform
