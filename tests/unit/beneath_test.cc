#include "base/beneath.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace orvo::base {
namespace {

namespace fs = std::filesystem;
using orvo::testing::ReadFile;
using orvo::testing::TempDir;
using orvo::testing::WriteFile;
using ::testing::HasSubstr;

// The outcome of `result` without its value.
template <class T>
Status Done(const Result<T>& result) {
  if (!result) return Fail(result.error());
  return Ok();
}

// <tmp>/src with a real folder `real/` holding `file`, and <tmp>/outside
// holding `victim`; links are added per case.
class BeneathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(src_ + "/real/file", "inside\n");
    WriteFile(outside_ + "/victim", "precious\n");
  }
  Beneath Open() {
    auto opened = Beneath::Open(src_);
    EXPECT_TRUE(opened) << opened.error().message();
    return std::move(*opened);
  }
  // Every entry below outside/, which no operation may change.
  std::vector<std::string> Outside() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(outside_)) {
      found.push_back(fs::relative(entry.path(), outside_).string());
    }
    std::sort(found.begin(), found.end());
    return found;
  }
  void Link(const std::string& target, const std::string& rel) {
    fs::create_symlink(target, src_ + "/" + rel);
  }

  TempDir tmp_;
  std::string src_ = tmp_.Path("src");
  std::string outside_ = tmp_.Path("outside");
};

// Every operation, through a path that a link leads out of src: refused
// with one message, and nothing outside changes.
TEST_F(BeneathTest, NoOperationLeavesTheRootThroughALink) {
  Link("../outside", "rel");
  Link(outside_, "abs");
  Link("real/../../outside", "dotdot");
  Link("loop", "loop");
  const std::string refused = "a symbolic link on the way leads outside " + src_;
  for (std::string via : {"rel", "abs", "dotdot"}) {
    SCOPED_TRACE(via);
    Beneath tree = Open();
    const std::vector<std::pair<std::string, std::function<Status()>>> operations = {
        {"write", [&] { return tree.WriteFileAtomically(via + "/victim", "x", 0644); }},
        {"write if changed", [&] { return Done(tree.WriteFileIfChanged(via + "/new", "x", 0644)); }},
        {"remove", [&] { return tree.RemoveFile(via + "/victim"); }},
        {"remove tree", [&] { return tree.RemoveTree(via + "/victim"); }},
        {"remove empty directory", [&] { return Done(tree.RemoveEmptyDirectory(via + "/victim")); }},
        {"mkdir", [&] { return tree.MakeDirectories(via + "/a/b"); }},
        {"symlink", [&] { return tree.CreateSymlink("x", via + "/made"); }},
        {"read", [&] { return Done(tree.ReadFile(via + "/victim", 100)); }},
    };
    for (const auto& [what, operation] : operations) {
      Status done = operation();
      ASSERT_FALSE(done) << what;
      EXPECT_EQ(done.error().message(), refused) << what;
    }
  }
  // The link itself is below the root: removing it removes the link only.
  Beneath tree = Open();
  EXPECT_TRUE(tree.RemoveTree("rel"));
  EXPECT_TRUE(tree.RemoveFile("abs"));
  EXPECT_FALSE(fs::exists(src_ + "/rel") || fs::is_symlink(src_ + "/abs"));
  auto looped = tree.WriteFileAtomically("loop/x", "x", 0644);
  ASSERT_FALSE(looped);
  EXPECT_THAT(looped.error().message(), HasSubstr("too many levels of symbolic links"));
  EXPECT_EQ(Outside(), std::vector<std::string>{"victim"});
  EXPECT_EQ(ReadFile(outside_ + "/victim"), "precious\n");
}

// Links that stay below the root are followed, as a plain path would be.
TEST_F(BeneathTest, LinksThatStayBelowAreFollowed) {
  Link("real", "in");
  Link(src_ + "/real", "absin");
  Link("file", "real/alias");
  Beneath tree = Open();
  ASSERT_TRUE(tree.WriteFileAtomically("in/new", "one", 0644));
  EXPECT_EQ(ReadFile(src_ + "/real/new"), "one");
  ASSERT_TRUE(tree.WriteFileAtomically("absin/new2", "two", 0644));
  EXPECT_EQ(ReadFile(src_ + "/real/new2"), "two");
  // The last element: followed when asked, else the link is replaced.
  ASSERT_TRUE(tree.WriteFileAtomically("real/alias", "through", 0644, /*followLast=*/true));
  EXPECT_TRUE(fs::is_symlink(src_ + "/real/alias"));
  EXPECT_EQ(ReadFile(src_ + "/real/file"), "through");
  ASSERT_TRUE(tree.WriteFileAtomically("real/alias", "own", 0644));
  EXPECT_FALSE(fs::is_symlink(src_ + "/real/alias"));
  EXPECT_EQ(ReadFile(src_ + "/real/file"), "through");

  ASSERT_TRUE(tree.MakeDirectories("in/a/b"));
  EXPECT_TRUE(fs::is_directory(src_ + "/real/a/b"));
  ASSERT_TRUE(tree.CreateSymlink("../file", "in/a/link"));
  EXPECT_EQ(fs::read_symlink(src_ + "/real/a/link"), "../file");
  auto looked = tree.Look("in/a/link");
  ASSERT_TRUE(looked && *looked);
  EXPECT_TRUE(S_ISLNK((*looked)->st_mode));
  EXPECT_EQ(tree.Look("in/missing/x").value(), std::nullopt);
  Link("file", "real/alias2");
  auto read = tree.ReadFile("real/alias2", 100);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().message(), "read " + src_ + "/real/alias2: not a regular file");
  EXPECT_EQ(tree.ReadFile("in/new", 100).value(), "one");
}

TEST_F(BeneathTest, RemoveTreeTakesEverythingBelowAndNeverFollows) {
  WriteFile(src_ + "/gone/a/b/c", "c");
  Link(outside_, "gone/a/out");
  Link("../../../outside/victim", "gone/a/b/victim");
  Beneath tree = Open();
  ASSERT_TRUE(tree.RemoveTree("gone"));
  EXPECT_FALSE(fs::exists(src_ + "/gone"));
  EXPECT_TRUE(tree.RemoveTree("gone"));  // nothing there
  EXPECT_EQ(Outside(), std::vector<std::string>{"victim"});
}

TEST_F(BeneathTest, RemoveEmptyDirectoryKeepsOneWithAnythingInIt) {
  fs::create_directories(src_ + "/empty");
  Beneath tree = Open();
  EXPECT_FALSE(tree.RemoveEmptyDirectory("real").value());
  EXPECT_EQ(ReadFile(src_ + "/real/file"), "inside\n");
  EXPECT_TRUE(tree.RemoveEmptyDirectory("empty").value());
  EXPECT_FALSE(fs::exists(src_ + "/empty"));
}

// The race the walk is for: while one thread swaps a folder for a link to
// outside and back (renameat2 with RENAME_EXCHANGE), every write either
// lands in the folder or is refused; none lands outside. It holds for any
// interleaving, so the number of rounds only sets how many are tried.
TEST_F(BeneathTest, AFolderSwappedForALinkMidWayIsNeverFollowed) {
  fs::create_directories(src_ + "/d");
  Link(outside_, "l");
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) {
      ::syscall(SYS_renameat2, AT_FDCWD, (src_ + "/d").c_str(), AT_FDCWD, (src_ + "/l").c_str(),
                RENAME_EXCHANGE);
    }
  });
  Beneath tree = Open();
  // Any of these may be refused when the swap lands mid-walk; what matters
  // is that none of them reaches outside.
  int written = 0;
  int refused = 0;
  for (int round = 0; round < 3000; ++round) {
    if (tree.WriteFileAtomically("d/x", "x", 0644)) ++written;
    if (!tree.MakeDirectories("d/sub")) ++refused;
    if (!tree.CreateSymlink("t", "d/link" + std::to_string(round))) ++refused;
    if (!tree.RemoveTree("d/sub")) ++refused;
  }
  stop = true;
  swapper.join();
  EXPECT_GT(written, 0);
  RecordProperty("refused", refused);
  EXPECT_EQ(Outside(), std::vector<std::string>{"victim"});
}

}  // namespace
}  // namespace orvo::base
