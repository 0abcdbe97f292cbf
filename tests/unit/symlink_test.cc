/*
 * Tests how symlink rules become links from the source tree into the orvo directory inside it.
 * Each test adds rules to the config, runs ApplySymlinks with its output captured, and compares
 * the printed lines, the returned status and the links on disk. Much of it concerns what must not
 * happen: nothing with content is deleted, nothing outside src is touched, and a refused rule set
 * leaves no link behind. The last test covers the status listing, which only reads.
 */
#include "symlink/symlink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/logging.h"
#include "unit/source_tree_fixture.h"

namespace orvo::symlink {
namespace {

namespace fs = std::filesystem;
using orvo::testing::MakeDirs;
using orvo::testing::WriteFile;
using ::testing::HasSubstr;

class SymlinkTest : public orvo::testing::SourceTreeTest {
 protected:
  void SetUp() override {
    SourceTreeTest::SetUp();
    // The indentation is shared by the whole process, so each test starts from none.
    logging::ResetIndent();
    MakeDirs(orvo_ + "/components/widget");
    WriteFile(orvo_ + "/components/widget/BUILD.gn", "group(\"widget\") {}\n");
  }

  // `source` is relative to the orvo directory and `target` to src.
  void Rule(const std::string& source, const std::string& target) {
    cfg_.Symlinks.push_back({source, target});
  }

  // ApplySymlinks, returning stdout.
  std::string ApplyAll(Status* status, bool force = false, bool dryRun = false) {
    ::testing::internal::CaptureStdout();
    *status = ApplySymlinks(cfg_, "linux", types::ForceIf(force), types::DryRunIf(dryRun));
    return ::testing::internal::GetCapturedStdout();
  }

  // Returns the text stored in the link, not where it finally leads. With the error code it gives
  // an empty string instead of throwing when there is no link.
  std::string LinkAt(const std::string& rel) {
    std::error_code ec;
    return fs::read_symlink(src_ + "/" + rel, ec).string();
  }
};

// The second run finds the link in place and skips it, yet the final count still says 1: it covers
// links that were already right.
TEST_F(SymlinkTest, CreatesAbsoluteLinkThenSkipsIt) {
  Rule("components/widget", "chrome/browser/widget");
  Status status;
  EXPECT_EQ(ApplyAll(&status),
            "🔗 components/widget -> chrome/browser/widget\n"
            "✅ Symlink created: components/widget -> chrome/browser/widget\n"
            "✅ Created 1 symlinks\n");
  ASSERT_TRUE(status) << status.error().message();
  // The link holds an absolute path, so it does not depend on how deep the target lies.
  EXPECT_EQ(LinkAt("chrome/browser/widget"), orvo_ + "/components/widget");
  EXPECT_EQ(Read("chrome/browser/widget/BUILD.gn"), "group(\"widget\") {}\n");

  // Force never recreates a link that is already right.
  EXPECT_EQ(ApplyAll(&status, /*force=*/true),
            "🔗 components/widget -> chrome/browser/widget\n"
            "☑️ Symlink already exists, skipping: components/widget -> chrome/browser/widget\n"
            "✅ Created 1 symlinks\n");
  EXPECT_TRUE(status);
}

// Every line takes the indentation, the closing count included, so the output nests under a
// caller's heading.
TEST_F(SymlinkTest, LinesFollowTheConsoleIndentation) {
  Rule("components/widget", "w");
  logging::Indent();
  Status status;
  std::string out = ApplyAll(&status);
  logging::ResetIndent();
  EXPECT_EQ(out,
            "  🔗 components/widget -> w\n"
            "  ✅ Symlink created: components/widget -> w\n"
            "  ✅ Created 1 symlinks\n");
}

// Hidden entries are linked too, and the order is by name, not by creation: .a, b, c, c.d. A
// subdirectory gets one link of its own and is not walked into. The doubled slash in the target is
// echoed in the rule's line but collapsed in the resulting paths.
TEST_F(SymlinkTest, DirectoryRuleLinksEveryEntrySortedByName) {
  for (auto name : {"b", ".a", "c"}) WriteFile(orvo_ + "/themes/" + name, name);
  MakeDirs(orvo_ + "/themes/c.d");
  Rule("themes/*", "chrome/themes//");
  Status status;
  EXPECT_EQ(ApplyAll(&status),
            "🔗 themes/* -> chrome/themes//\n"
            "✅ Symlink created: themes/.a -> chrome/themes/.a\n"
            "✅ Symlink created: themes/b -> chrome/themes/b\n"
            "✅ Symlink created: themes/c -> chrome/themes/c\n"
            "✅ Symlink created: themes/c.d -> chrome/themes/c.d\n"
            "✅ Created 4 symlinks\n");
  ASSERT_TRUE(status);
  EXPECT_EQ(LinkAt("chrome/themes/.a"), orvo_ + "/themes/.a");
  EXPECT_EQ(LinkAt("chrome/themes/c.d"), orvo_ + "/themes/c.d");
}

// An empty directory is a valid rule with no links, while a missing one is an error.
TEST_F(SymlinkTest, DirectoryRuleOverEmptyAndMissingDirectories) {
  MakeDirs(orvo_ + "/empty");
  Rule("empty/*", "chrome/empty");
  Status status;
  EXPECT_EQ(ApplyAll(&status), "🔗 empty/* -> chrome/empty\n✅ Created 0 symlinks\n");
  EXPECT_TRUE(status);

  Rule("absent/*", "chrome/absent");
  // A dry run has to read the directory as well, so it reports the same failure as a real run.
  for (bool dryRun : {false, true}) {
    ApplyAll(&status, false, dryRun);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().message(), "failed to read directory " + orvo_ + "/absent/*: open " + orvo_ +
                                            "/absent: no such file or directory");
  }
}

TEST_F(SymlinkTest, SourceWithTrailingSlashLinksTheDirectoryItself) {
  Rule("components/", "third_party/components");
  Status status;
  ApplyAll(&status);
  ASSERT_TRUE(status);
  EXPECT_EQ(LinkAt("third_party/components"), orvo_ + "/components");
}

TEST_F(SymlinkTest, ThingsInTheWayNeedForce) {
  struct Case {
    const char* name;
    std::function<void(const std::string&)> make;
    bool forceReplaces;
  };
  // forceReplaces is false where replacing would delete content, and even an empty subdirectory
  // counts as content. The relative link leads to the right directory, but its text is not the
  // absolute path, so it counts as being in the way like any other link.
  const Case cases[] = {
      {"file", [](const std::string& p) { WriteFile(p, "mine"); }, true},
      {"empty directory", [](const std::string& p) { MakeDirs(p); }, true},
      {"directory with files", [](const std::string& p) { WriteFile(p + "/deep/file", "mine"); }, false},
      {"directory with an empty one", [](const std::string& p) { MakeDirs(p + "/empty"); }, false},
      {"relative link", [&](const std::string& p) { fs::create_symlink("../orvo/components/widget", p); },
       true},
      {"link elsewhere", [&](const std::string& p) { fs::create_symlink(tmp_.path(), p); }, true},
      {"dangling link", [](const std::string& p) { fs::create_symlink("/nowhere/at/all", p); }, true},
  };
  Rule("components/widget", "chrome/widget");
  Rule("components/widget", "chrome/first");
  std::string target = src_ + "/chrome/widget";
  for (const auto& c : cases) {
    // A forced run of the case before may have left links here, so each case starts from an empty
    // chrome directory.
    fs::remove_all(src_ + "/chrome");
    MakeDirs(src_ + "/chrome");
    c.make(target);
    // symlink_status looks at the link itself. Plain status would follow it and find nothing for
    // the dangling one.
    auto before = fs::symlink_status(target).type();

    Status status;
    ApplyAll(&status);
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().message(),
              "failed to create symlink components/widget -> chrome/widget: target already exists "
              "(use --force to overwrite): " +
                  target)
        << c.name;
    // Without force the thing in the way must still be there, and of the same kind.
    EXPECT_EQ(fs::symlink_status(target).type(), before) << c.name;

    std::string out = ApplyAll(&status, /*force=*/true);
    if (c.forceReplaces) {
      EXPECT_THAT(out, HasSubstr("✅ Symlink created")) << c.name;
      ASSERT_TRUE(status) << c.name;
      EXPECT_EQ(LinkAt("chrome/widget"), orvo_ + "/components/widget") << c.name;
      // The checks below are for the cases that force must refuse.
      continue;
    }
    ASSERT_FALSE(status) << c.name;
    EXPECT_EQ(status.error().message(),
              "failed to create symlink components/widget -> chrome/widget: target is a directory that is "
              "not empty (--force replaces only files, links and empty directories): " +
                  target)
        << c.name;
    // Refused before any link was made, the directory whole.
    EXPECT_EQ(out, "") << c.name;
    EXPECT_FALSE(fs::exists(src_ + "/chrome/first")) << c.name;
    EXPECT_FALSE(fs::is_empty(target)) << c.name;
  }
}

// The file in the way would stop a real run without force. The dry run does not fail on it and
// counts the link it would create.
TEST_F(SymlinkTest, DryRunTouchesNothing) {
  Rule("components/widget", "chrome/widget");
  WriteFile(src_ + "/chrome/widget", "in the way");
  Status status;
  EXPECT_EQ(ApplyAll(&status, false, /*dryRun=*/true),
            "🔗 components/widget -> chrome/widget\n"
            "🔍 Would create 1 symlinks\n");
  EXPECT_TRUE(status);
  EXPECT_EQ(Read("chrome/widget"), "in the way");
}

TEST_F(SymlinkTest, NoRulesPrintsOnlyTheCount) {
  Status status;
  EXPECT_EQ(ApplyAll(&status), "✅ Created 0 symlinks\n");
  EXPECT_EQ(ApplyAll(&status, false, true), "🔍 Would create 0 symlinks\n");
}

// Two of the targets climb out of src and two come down to src itself, one of each hidden behind
// "chrome/..". With force on, replacing such a target could reach files outside the tree or the
// tree itself.
TEST_F(SymlinkTest, TargetOutsideSrcIsRefusedBeforeAnythingChanges) {
  WriteFile(tmp_.Path("precious/data"), "keep me");
  Rule("components/widget", "chrome/widget");  // fine, but must not be made
  for (auto target : {"../precious", "chrome/../../precious", ".", "chrome/.."}) {
    // Drops the bad rule of the previous round and keeps the good one in front.
    cfg_.Symlinks.resize(1);
    Rule("components/widget", target);
    for (bool dryRun : {false, true}) {
      Status status;
      // No output at all means the targets are checked before the first rule is announced, in a
      // dry run too.
      EXPECT_EQ(ApplyAll(&status, /*force=*/true, dryRun), "") << target;
      ASSERT_FALSE(status) << target;
      EXPECT_THAT(
          status.error().message(),
          HasSubstr(std::string("refusing symlink rule components/widget -> ") + target + ": target "))
          << target;
      EXPECT_THAT(status.error().message(), HasSubstr("is not inside the src directory"));
    }
  }
  EXPECT_EQ(orvo::testing::ReadFile(tmp_.Path("precious/data")), "keep me");
  // Asks about the link itself, so a dangling link would also be noticed.
  EXPECT_FALSE(fs::exists(fs::symlink_status(src_ + "/chrome/widget")));
  EXPECT_TRUE(fs::is_directory(src_));

  // A directory rule may name src/ itself: its links go one level below.
  WriteFile(orvo_ + "/top/x", "x");
  // For a directory rule the target is the folder that receives the links. With "." the link lands
  // at src/x, which is inside src.
  cfg_.Symlinks = {{"top/*", "."}};
  Status status;
  ApplyAll(&status);
  ASSERT_TRUE(status) << status.error().message();
  EXPECT_EQ(LinkAt("x"), orvo_ + "/top/x");
}

// The status depends only on what is at the target: a link that resolves is "created", wherever it
// leads, and one that does not is "broken". The source plays no part, as "elsewhere" shows.
TEST_F(SymlinkTest, StatusOfEachConfiguredTarget) {
  fs::create_symlink(orvo_ + "/components/widget", src_ + "/linked");
  fs::create_symlink(tmp_.path(), src_ + "/elsewhere");
  fs::create_symlink(orvo_ + "/gone", src_ + "/dangling");
  WriteFile(src_ + "/plain", "file");
  EXPECT_EQ(CheckSymlinkStatus("components/widget", "linked"), "created");
  EXPECT_EQ(CheckSymlinkStatus("components/widget", "elsewhere"), "created");
  EXPECT_EQ(CheckSymlinkStatus("gone", "dangling"), "broken");
  EXPECT_EQ(CheckSymlinkStatus("x", "plain"), "not_symlink");
  EXPECT_EQ(CheckSymlinkStatus("x", "orvo"), "not_symlink");
  EXPECT_EQ(CheckSymlinkStatus("x", "absent"), "missing");

  // The directory rule is looked up at its target folder, not entry by entry. chrome/themes does
  // not exist, so the rule counts as one missing target.
  cfg_.Symlinks = {{"components/widget", "linked"},
                   {"gone", "dangling"},
                   {"x", "plain"},
                   {"y", "absent"},
                   {"themes/*", "chrome/themes"}};
  ::testing::internal::CaptureStdout();
  ShowStatus(cfg_);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\n📁 Configured Symlinks (5)\n"
            "  ✅ components/widget → linked\n"
            "  ⚠️  gone → dangling (broken)\n"
            "  ❌ y → absent (missing)\n"
            "  ❌ themes/* → chrome/themes (missing)\n"
            "\nSymlink Summary: 5 total, 1 created, 2 missing, 1 broken\n");

  // Without rules the heading is left out, but the summary is still printed.
  cfg_.Symlinks.clear();
  ::testing::internal::CaptureStdout();
  ShowStatus(cfg_);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "\nSymlink Summary: 0 total, 0 created, 0 missing, 0 broken\n");
}

}  // namespace
}  // namespace orvo::symlink
