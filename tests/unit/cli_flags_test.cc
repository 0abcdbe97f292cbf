/*
 * Pins how words select a command and how its flags are parsed, using one sample tree. Find takes
 * the raw arguments and returns the command plus the rest, with the flags still in it; ParseFlags
 * works on one command and returns its positionals. Parsed values live in the tree, so each case
 * builds a fresh one and nothing leaks into the next. Error texts are compared whole, which makes
 * their wording part of the contract.
 */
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
  // The last argument, true, lets subcommands inherit the flag, which is why a parse on build or
  // status can set it.
  root->AddString("config", 'c', "", "config", true);
  root->AddBool("verbose", 'v', false, "verbose", true);
  root->AddBool("quiet", 'q', false, "quiet", true);
  auto build = std::make_unique<Command>();
  build->use = "build [variant]";
  build->run = [](Command&, const Args&) { return Ok(); };
  build->AddInt("jobs", 'j', 0, "jobs");
  // Short name 0 means no shorthand, so errors call this flag "--dry-run" but the one above "-j,
  // --jobs".
  build->AddBool("dry-run", 0, false, "dry");
  auto status = std::make_unique<Command>();
  status->use = "status";
  status->run = [](Command&, const Args&) { return Ok(); };
  // Has no shorthand, and the root's -v is not offered in its place: on status that letter is
  // unknown.
  status->AddBool("verbose", 0, false, "own verbose");
  status->AddString("format", 0, "text", "format");
  auto group = std::make_unique<Command>();
  group->use = "group";
  group->run = [](Command&, const Args&) { return Ok(); };
  auto leaf = std::make_unique<Command>();
  leaf->use = "leaf";
  leaf->run = [](Command&, const Args&) { return Ok(); };
  // The pointer is moved into its parent, so leaf has to be attached before group itself is moved
  // into the root.
  group->AddCommand(std::move(leaf));
  root->AddCommand(std::move(build));
  root->AddCommand(std::move(status));
  root->AddCommand(std::move(group));
  AddDefaultCommands(*root);
  return root;
}

// One successful parse on build. The flag is read back as text whatever its type, so "0x10" for
// jobs is expected as "16".
struct ParseCase {
  std::vector<std::string> args;
  std::string flag;
  std::string value;
  std::vector<std::string> positional;
};

TEST(ParseFlags, Grammar) {
  // A shorthand's value may be the next word, be glued on or follow "=". A flag that needs a value
  // takes the next word even if it looks like a flag, so "-c -v" sets config to "-v". The first
  // "--" ends flag parsing and is dropped, a second one stays positional, and so does a lone "-".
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
      {{"--config=", "a"}, "config", "", {"a"}},
      {{"-c", "x", "--config", ""}, "config", "", {}},
      {{"--config=", "-cy"}, "config", "y", {}},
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
  // In a cluster such as -vx the bad letter is named along with the whole word. The first error
  // ends the parse: --nope is reported, not the later --jobs that lacks its value.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"--nope"}, "unknown flag: --nope"},
      {{"-x"}, "unknown shorthand flag: 'x' in -x"},
      {{"-vx"}, "unknown shorthand flag: 'x' in -vx"},
      {{"--jobs"}, "flag needs an argument: --jobs"},
      {{"-j"}, "flag needs an argument: 'j' in -j"},
      {{"--jobs=abc"},
       "invalid argument \"abc\" for \"-j, --jobs\" flag: strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {{"--dry-run=maybe"},
       "invalid argument \"maybe\" for \"--dry-run\" flag: strconv.ParseBool: parsing \"maybe\": invalid "
       "syntax"},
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
  // The value went to status's own flag alone, while -q, which status does not redefine, still
  // reaches the inherited one.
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
  // The value of a flag has to be skipped with it, or x.yaml would be tried as a command. Skipped
  // flags stay in rest in their order for the later parse. After "--" no command is looked up, and
  // empty arguments give the root.
  const Case cases[] = {
      {{"build", "release"}, "tool build", {"release"}},
      {{"-c", "x.yaml", "build", "-v"}, "tool build", {"-c", "x.yaml", "-v"}},
      {{"--verbose", "group", "leaf", "x"}, "tool group leaf", {"--verbose", "x"}},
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

TEST(Find, UnknownWordsWithSuggestions) {
  // A command with children refuses a word that names none of them, whereas build and leaf, which
  // have none, take it as an argument. Suggestions need a near miss: "biuld" is build with two
  // letters swapped.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"frobnicate"}, "unknown command \"frobnicate\" for \"tool\""},
      {{"biuld"}, "unknown command \"biuld\" for \"tool\"\n\nDid you mean this?\n\tbuild\n"},
      // Below the root too, wherever a group stands.
      {{"group", "other"}, "unknown command \"other\" for \"tool group\""},
      {{"-v", "group", "--quiet", "laef", "x"},
       "unknown command \"laef\" for \"tool group\"\n\nDid you mean this?\n\tleaf\n"},
  };
  for (const auto& [args, message] : cases) {
    auto root = Tree();
    auto found = Find(*root, args);
    ASSERT_FALSE(found) << message;
    EXPECT_EQ(found.error().message(), message);
  }
}

// A command that hands its arguments on reads flags only before the first
// of them; where "--" stood is kept for commands that tell the two apart.
TEST(ParseFlags, PassThroughAndTheSeparator) {
  struct Case {
    std::vector<std::string> args;
    bool flags_anywhere;
    std::vector<std::string> positional;
    // Count of positionals ahead of the consumed "--", or -1 if none was consumed.
    int before_dash;
    bool dry_run;
  };
  // With flags_anywhere false the first positional ends flag reading, so in "gn -- -x" the "--" is
  // passed on as a word and the count stays -1. Ahead of the first positional it is still
  // consumed, giving 0.
  const Case cases[] = {
      {{"gn", "--version", "--dry-run"}, false, {"gn", "--version", "--dry-run"}, -1, false},
      {{"--dry-run", "gn", "--", "-x"}, false, {"gn", "--", "-x"}, -1, true},
      {{"--dry-run", "--", "gn", "--help"}, false, {"gn", "--help"}, 0, true},
      {{"a", "--dry-run", "b"}, true, {"a", "b"}, -1, true},
      {{"a", "b", "--", "c", "--"}, true, {"a", "b", "c", "--"}, 2, false},
      {{"--", "a"}, true, {"a"}, 0, false},
  };
  for (const auto& c : cases) {
    auto root = Tree();
    Command* build = root->FindChild("build");
    build->flags_anywhere = c.flags_anywhere;
    build->args_before_dash = 7;  // left over from an earlier parse
    auto positional = ParseFlags(*build, c.args);
    ASSERT_TRUE(positional) << positional.error().message();
    EXPECT_EQ(*positional, c.positional) << c.args[0];
    EXPECT_EQ(build->args_before_dash, c.before_dash) << c.args[0];
    EXPECT_EQ(build->GetBool("dry-run"), c.dry_run) << c.args[0];
  }
}

}  // namespace
}  // namespace orvo::cli
