// Libraries opened at run time, with the system's own C library as the one
// that is surely there.
#include "platform/dynlib.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(DynlibTest, OpensTheFirstLibraryFoundAndBindsItsFunctions) {
  auto lib = OpenLibrary({"libnothing-here.so.9", "libc.so.6"});
  ASSERT_TRUE(lib) << lib.error().Message();
  auto strlenAt = LibrarySymbol(*lib, "strlen");
  ASSERT_TRUE(strlenAt) << strlenAt.error().Message();
  auto fn = reinterpret_cast<size_t (*)(const char*)>(*strlenAt);
  EXPECT_EQ(fn("four"), 4u);

  auto missing = LibrarySymbol(*lib, "no_such_function_here");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().Message(), "no_such_function_here is missing from the loaded library");
}

TEST(DynlibTest, AMissingLibraryIsNamedInTheError) {
  auto lib = OpenLibrary({"libnothing-here.so.9", "libnothing-either.so.1"});
  ASSERT_FALSE(lib);
  EXPECT_EQ(lib.error().Message().rfind("could not load libnothing-here.so.9: ", 0), 0u)
      << lib.error().Message();
}

}  // namespace
}  // namespace platform
