#include "cli/flags.h"

#include <gtest/gtest.h>

#include "cli/execute.h"

namespace orvo::cli {
namespace {

// A small tree shaped like the tool's: persistent flags on the root, a
// command that shadows one of them, value-taking flags of every type.
std::unique_ptr<Command> Tree() {
  auto root = std::make_unique<Command>();
  root->use = "tool";
  root->AddString("config", 'c', "", "config", true);
  root->AddBool("verbose", 'v', false, "verbose", true);
  root->AddBool("quiet", 'q', false, "quiet", true);
  auto build = std::make_unique<Command>();
  build->use = "build [variant]";
  build->run = [](Command&, const Args&) { return Ok(); };
  build->AddInt("jobs", 'j', 0, "jobs");
  build->AddBool("dry-run", 0, false, "dry");
  auto status = std::make_unique<Command>();
  status->use = "status";
  status->run = [](Command&, const Args&) { return Ok(); };
  status->AddBool("verbose", 0, false, "own verbose");
  status->AddString("format", 0, "text", "format");
  auto group = std::make_unique<Command>();
  group->use = "group";
  group->run = [](Command&, const Args&) { return Ok(); };
  auto leaf = std::make_unique<Command>();
  leaf->use = "leaf";
  leaf->run = [](Command&, const Args&) { return Ok(); };
  group->AddCommand(std::move(leaf));
  root->AddCommand(std::move(build));
  root->AddCommand(std::move(status));
  root->AddCommand(std::move(group));
  AddDefaultCommands(*root);
  return root;
}

struct ParseCase {
  std::vector<std::string> args;
  std::string flag;
  std::string value;
  std::vector<std::string> positional;
};

TEST(ParseFlags, Grammar) {
  const ParseCase cases[] = {
      {{"release", "-j", "8"}, "jobs", "8", {"release"}},
      {{"-j8", "release"}, "jobs", "8", {"release"}},
      {{"-j=8", "release"}, "jobs", "8", {"release"}},
      {{"--jobs=0x10", "release"}, "jobs", "16", {"release"}},
      {{"release", "--jobs", "-3"}, "jobs", "-3", {"release"}},
      {{"-vq", "a"}, "verbose", "true", {"a"}},
      {{"--verbose=false", "a"}, "verbose", "false", {"a"}},
      {{"--config", "x.yaml", "a", "b"}, "config", "x.yaml", {"a", "b"}},
      {{"-c", "-v"}, "config", "-v", {}},
      {{"a", "--", "-j", "9", "--"}, "jobs", "0", {"a", "-j", "9", "--"}},
      {{"-", "a"}, "jobs", "0", {"-", "a"}},
  };
  for (const auto& c : cases) {
    auto root = Tree();
    Command* build = root->FindChild("build");
    auto positional = ParseFlags(*build, c.args);
    ASSERT_TRUE(positional) << positional.error().message();
    EXPECT_EQ(build->GetString(c.flag), c.value) << c.args[0];
    EXPECT_EQ(*positional, c.positional) << c.args[0];
  }
}

TEST(ParseFlags, ErrorsInTheFamiliarWording) {
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "unknown shorthand flag: 'x' in -vx"},
      {{"--jobs"}, "flag needs an argument: --jobs"},
      {{"-j"}, "flag needs an argument: 'j' in -j"},
      {{"--jobs=abc"},
       "invalid argument \"abc\" for \"-j, --jobs\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {{"--dry-run=maybe"},
       "invalid argument \"maybe\" for \"--dry-run\" flag: strconv.ParseBool: parsing \"maybe\": invalid syntax"},
      {{"release", "--nope", "--jobs"}, "unknown flag: --nope"},
  };
  for (const auto& [args, message] : cases) {
    auto root = Tree();
    auto parsed = ParseFlags(*root->FindChild("build"), args);
    ASSERT_FALSE(parsed) << args[0];
    EXPECT_EQ(parsed.error().message(), message);
  }
}

TEST(ParseFlags, LocalFlagShadowsInheritedOne) {
  auto root = Tree();
  Command* status = root->FindChild("status");
  auto refused = ParseFlags(*status, {"-v"});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "unknown shorthand flag: 'v' in -v");
  ASSERT_TRUE(ParseFlags(*status, {"--verbose", "-q"}));
  EXPECT_TRUE(status->GetBool("verbose"));
  EXPECT_FALSE(root->GetBool("verbose"));
  EXPECT_TRUE(status->GetBool("quiet"));
  EXPECT_FALSE(status->Changed("format"));
  EXPECT_EQ(status->GetString("format"), "text");
}

TEST(Find, CommandPathSkipsFlagsAndTheirValues) {
  struct Case {
    std::vector<std::string> args;
    std::string path;
    std::vector<std::string> rest;
  };
  const Case cases[] = {
      {{"build", "release"}, "tool build", {"release"}},
      {{"-c", "x.yaml", "build", "-v"}, "tool build", {"-c", "x.yaml", "-v"}},
      {{"--verbose", "group", "leaf", "x"}, "tool group leaf", {"--verbose", "x"}},
      {{"group", "other"}, "tool group", {"other"}},
      {{"--", "build"}, "tool", {"--", "build"}},
      {{}, "tool", {}},
  };
  for (const auto& c : cases) {
    auto root = Tree();
    auto found = Find(*root, c.args);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->cmd->CommandPath(), c.path);
    EXPECT_EQ(found->rest, c.rest);
  }
}

TEST(Find, UnknownFirstWordWithSuggestions) {
  auto root = Tree();
  auto unknown = Find(*root, {"frobnicate"});
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().message(), "unknown command \"frobnicate\" for \"tool\"");
  auto typo = Find(*root, {"biuld"});
  ASSERT_FALSE(typo);
  EXPECT_EQ(typo.error().message(),
            "unknown command \"biuld\" for \"tool\"\n\nDid you mean this?\n\tbuild\n");
}

}  // namespace
}  // namespace orvo::cli
