// The override subcommands: apply, revert, list, validate.

#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/workspace.h"

namespace orvo::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class OverrideCmdTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ws_.Write("chrome/app/theme/logo.png", "chromium logo");
    ws_.Write("content/README", "content\n");
    ws_.CommitAll();
    ws_.Write("orvo/overrides/chrome/app/theme/logo.png", "orvo logo");
    ws_.Write("orvo/overrides/content/README", "orvo readme\n");
  }
  Workspace ws_;
};

TEST_F(OverrideCmdTest, ApplyCopiesAtLevelZero) {
  auto run = ws_.Run({"override", "apply"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "📄 overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
            "📄 overrides/content/README -> content/README\n"
            "✅ Applied 2 file overrides\n");
  EXPECT_EQ(ws_.Read("chrome/app/theme/logo.png"), "orvo logo");
  EXPECT_EQ(ws_.Read("content/README"), "orvo readme\n");
}

TEST_F(OverrideCmdTest, DryRunWritesNothing) {
  for (const char* flag : {"--dry-run", "-n"}) {
    auto run = ws_.Run({"override", "apply", flag, "--force"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out,
              "📄 overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
              "📄 overrides/content/README -> content/README\n"
              "🔍 Would apply 2 file overrides\n");
    EXPECT_EQ(ws_.Git({"status", "--porcelain", "--untracked-files=no"}), "");
  }
}

TEST_F(OverrideCmdTest, RevertRestoresThroughGit) {
  ASSERT_EQ(ws_.Run({"override", "apply"}).status, 0);
  auto run = ws_.Run({"override", "revert", "-f"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "↩️  Reverting file overrides...\n\n🎉 Successfully reverted 2 file overrides!\n");
  EXPECT_EQ(ws_.Read("chrome/app/theme/logo.png"), "chromium logo");
  EXPECT_EQ(ws_.Read("content/README"), "content\n");
}

TEST_F(OverrideCmdTest, RevertStopsAtAnUntrackedTarget) {
  ws_.Write("orvo/overrides/brand/new.txt", "new file");
  ASSERT_EQ(ws_.Run({"override", "apply"}).status, 0);
  auto run = ws_.Run({"override", "revert"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "↩️  Reverting file overrides...\n");
  // git's own complaint comes first, then the chain.
  EXPECT_THAT(run.err, HasSubstr("brand/new.txt"));
  EXPECT_THAT(run.err, ::testing::EndsWith("Error: failed to revert overrides: failed to revert override "
                                           "overrides/brand/new.txt -> brand/new.txt: exit status 1\n"));
}

TEST_F(OverrideCmdTest, ListAndValidate) {
  ws_.Write("orvo/overrides/brand/new.txt", "new file");
  auto list = ws_.Run({"override", "list"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out,
            "📄 Configured file overrides:\n\n"
            "  overrides/brand/new.txt -> brand/new.txt\n"
            "  overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
            "  overrides/content/README -> content/README\n");

  auto validate = ws_.Run({"override", "validate"});
  EXPECT_EQ(validate.status, 0) << validate.err;
  EXPECT_EQ(validate.out,
            "🔍 Validating file override configuration...\n"
            "❌ The override target brand/new.txt does not exist\n"
            "✅ overrides/chrome/app/theme/logo.png -> chrome/app/theme/logo.png\n"
            "✅ overrides/content/README -> content/README\n");
}

TEST_F(OverrideCmdTest, MissingTreeIsEmptyButUnreadableTreeFails) {
  fs::remove_all(ws_.orvo() + "/overrides");
  struct Case {
    std::vector<std::string> args;
    std::string out;
  };
  const Case empty[] = {
      {{"override", "list"}, "📄 Configured file overrides:\n\n"},
      {{"override", "validate"}, "🔍 Validating file override configuration...\n"},
      {{"override", "apply"}, "✅ Applied 0 file overrides\n"},
      {{"override", "revert"},
       "↩️  Reverting file overrides...\n\n🎉 Successfully reverted 0 file overrides!\n"},
  };
  for (const auto& c : empty) {
    auto run = ws_.Run(c.args);
    EXPECT_EQ(run.status, 0) << c.args[1] << run.err;
    EXPECT_EQ(run.out, c.out) << c.args[1];
  }

  fs::create_symlink(ws_.orvo() + "/overrides", ws_.orvo() + "/overrides");
  const std::string cause =
      "failed to discover overrides: open " + ws_.orvo() + "/overrides: too many levels of symbolic links\n";
  const std::pair<const char*, std::string> failing[] = {
      {"list", "Error: " + cause},
      {"validate", "Error: " + cause},
      {"apply", "Error: failed to apply overrides: " + cause},
      {"revert", "Error: failed to revert overrides: " + cause},
  };
  for (const auto& [sub, err] : failing) {
    auto run = ws_.Run({"override", sub});
    EXPECT_EQ(run.status, 1) << sub;
    EXPECT_EQ(run.err, err) << sub;
  }
}

TEST_F(OverrideCmdTest, BrokenConfigurationStopsBeforeAnyOutput) {
  ws_.WriteConfig("project: [\n");
  for (const char* sub : {"apply", "revert", "list", "validate"}) {
    auto run = ws_.Run({"override", sub});
    EXPECT_EQ(run.status, 1) << sub;
    EXPECT_EQ(run.out, "") << sub;
    EXPECT_THAT(run.err, ::testing::StartsWith("Error: failed to load configuration: ")) << sub;
  }
}

}  // namespace
}  // namespace orvo::testing
