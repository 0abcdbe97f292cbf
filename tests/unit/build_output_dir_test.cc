#include "build/output_dir.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::build {
namespace {

namespace fs = std::filesystem;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;

// --clean removes whatever the path reaches, so only a directory strictly
// inside src/out may go, and a link inside it goes without its target.
TEST(RemoveOutputDirTest, OnlyStrictlyInsideTheOutDirectory) {
  TempDir tmp;
  const std::string out = tmp.Path("src/out");
  WriteFile(tmp.Path("src/keep.cc"), "source");
  WriteFile(out + "/Debug/keep.o", "object");
  WriteFile(tmp.Path("elsewhere/data"), "data");
  WriteFile(out + "/Release/obj/main.o", "object");
  fs::create_symlink(tmp.Path("elsewhere"), out + "/Release/linked");

  for (const std::string& path : {out, out + "/", out + "/.", out + "/Release/../..", tmp.Path("src"),
                                  tmp.Path("src/outside"), std::string("/")}) {
    auto removed = RemoveOutputDir(out, path);
    ASSERT_FALSE(removed) << path;
    EXPECT_EQ(removed.error().message(), "refusing to remove " + path + ": not a directory inside " + out);
  }
  EXPECT_TRUE(fs::exists(out + "/Release/obj/main.o"));

  ASSERT_TRUE(RemoveOutputDir(out, out + "/Release"));
  EXPECT_FALSE(fs::exists(out + "/Release"));
  EXPECT_TRUE(fs::exists(tmp.Path("elsewhere/data")));
  EXPECT_TRUE(fs::exists(out + "/Debug/keep.o"));
  EXPECT_TRUE(RemoveOutputDir(out, out + "/Missing"));
}

}  // namespace
}  // namespace orvo::build
