// The command frame as users meet it: help, version, the initialisation
// gate, argument rules, unknown commands and flags, completion.

#include <gtest/gtest.h>

#include "base/process.h"

#include "support/text_shape.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

// A workspace with a configuration, so commands get past the initialisation gate.
class FrameTest : public ::testing::Test {
 protected:
  Workspace ws_;
};

// The same workspace without a configuration file. This is what the gate looks for, so a command
// that works here needs no initialised project.
class UninitialisedTest : public ::testing::Test {
 protected:
  Workspace ws_{"", /*with_config=*/false};
};

TEST_F(FrameTest, BareToolPrintsRootHelp) {
  auto run = ws_.Run({});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(
      run.out.starts_with("Orvo CLI is a cross-platform development tool for building Orvo Browser.\n"));
  EXPECT_NE(run.out.find("\nUsage:\n  orvo [command]\n"), std::string::npos);
  // Every child exactly once, sorted by name.
  const char* names[] = {"apply",   "build",    "clean", "completion", "depot", "help",   "init",
                         "install", "override", "patch", "replace",    "run",   "status", "sync"};
  size_t last = 0;
  for (const char* name : names) {
    // The newline and two blanks before the name, and the blank after it, match a row of the
    // command list and not the same word inside a description.
    std::string line = std::string("\n  ") + name + " ";
    size_t at = run.out.find(line);
    ASSERT_NE(at, std::string::npos) << name;
    // A second search from just past the first hit finds any duplicate row.
    EXPECT_EQ(run.out.find(line, at + 1), std::string::npos) << name;
    // Each name is looked up from the start of the text, so the growing position is what proves
    // the order.
    EXPECT_GT(at, last) << name;
    last = at;
  }
}

TEST_F(UninitialisedTest, VersionAndHelpWorkWithoutConfiguration) {
  auto version = ws_.Run({"--version"});
  EXPECT_EQ(version.status, 0);
  // Only the two ends are compared, as the commit and what follows it differ from build to build.
  EXPECT_TRUE(version.out.starts_with("orvo version 0.1.1 (commit: ")) << version.out;
  EXPECT_TRUE(version.out.ends_with("Z)\n")) << version.out;

  // Help and completion scripts need no workspace: a completion line in a
  // shell's start-up file must stay quiet wherever a shell starts.
  const std::vector<std::vector<std::string>> ungated = {{},
                                                         {"--help"},
                                                         {"build", "--help"},
                                                         {"completion"},
                                                         {"help"},
                                                         {"help", "build"},
                                                         {"completion", "bash"},
                                                         {"completion", "zsh"},
                                                         {"completion", "fish"},
                                                         {"completion", "powershell"}};
  for (const auto& args : ungated) {
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Stderr must be empty too: a warning here would show up each time a shell sources the
    // completion script.
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out, "");
  }
  EXPECT_TRUE(ws_.Run({"help", "build"}).out.contains("\nUsage:\n  orvo build [variant] [type] [flags]\n"));
  EXPECT_TRUE(ws_.Run({"completion", "bash"}).out.starts_with("# bash completion for orvo"));
}

TEST_F(UninitialisedTest, GateRefusesCommandsThatNeedAWorkspace) {
  // depot is given a tool name, since without one its argument rule would fail before the gate is
  // reached. patch alone is refused here, though in an initialised workspace it prints its help.
  const std::vector<std::vector<std::string>> gated = {
      {"clean"},  {"apply"}, {"patch"},   {"override", "list"},
      {"status"}, {"sync"},  {"replace"}, {"depot", "gn"}};
  for (const auto& args : gated) {
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, 1) << args[0];
    EXPECT_EQ(run.out, "") << args[0];
    EXPECT_EQ(run.err, "Error: orvo has not been initialized yet. Run 'orvo init' to initialize orvo\n")
        << args[0];
  }
}

TEST_F(UninitialisedTest, ArgumentRuleComesBeforeTheGate) {
  // Both rules are broken here, the missing argument and the missing configuration, and only the
  // first may be reported.
  auto run = ws_.Run({"build"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "Error: requires at least 1 arg(s), only received 0\n");
}

TEST_F(FrameTest, ArgumentRules) {
  // Covers the three kinds of rule, at most, exactly and at least; each has its own wording.
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"patch", "apply", "a", "b"}, "Error: accepts at most 1 arg(s), received 2\n"},
      {{"patch", "create"}, "Error: accepts 1 arg(s), received 0\n"},
      {{"depot"}, "Error: requires at least 1 arg(s), only received 0\n"},
      {{"run"}, "Error: requires at least 1 arg(s), only received 0\n"},
  };
  for (const auto& [args, err] : cases) {
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
  }
}

TEST_F(FrameTest, UnknownCommandsAndFlags) {
  auto unknown = ws_.Run({"frobnicate"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err,
            "Error: unknown command \"frobnicate\" for \"orvo\"\nRun 'orvo --help' for usage.\n");

  // status has a --verbose without the short form, so -v is refused there while run and patch
  // accept it. --version belongs to the root command, so apply does not know it.
  const std::pair<std::vector<std::string>, std::string> flags[] = {
      {{"status", "-v"}, "Error: unknown shorthand flag: 'v' in -v\n"},
      {{"apply", "--bogus"}, "Error: unknown flag: --bogus\n"},
      {{"build", "release", "--android"}, "Error: unknown flag: --android\n"},
      {{"apply", "--version"}, "Error: unknown flag: --version\n"},
  };
  for (const auto& [args, err] : flags) {
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, err);
  }
}

TEST_F(FrameTest, UnknownSubcommandsFailLikeUnknownCommands) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // A near miss such as "stauts" gets a suggestion between blank lines; "create" and "nosuch"
  // resemble no sibling and go straight to the usage hint. The hint names the group in which the
  // lookup failed, not the root.
  const Case cases[] = {
      {{"patch", "stauts"},
       "Error: unknown command \"stauts\" for \"orvo patch\"\n\nDid you mean this?\n\tstatus\n\n"
       "Run 'orvo patch --help' for usage.\n"},
      {{"override", "create", "foo"},
       "Error: unknown command \"create\" for \"orvo override\"\nRun 'orvo override --help' for usage.\n"},
      // Flags before the word do not hide it.
      {{"patch", "-v", "nosuch"},
       "Error: unknown command \"nosuch\" for \"orvo patch\"\nRun 'orvo patch --help' for usage.\n"},
      {{"completion", "nushell"},
       "Error: unknown command \"nushell\" for \"orvo completion\"\nRun 'orvo completion --help' for "
       "usage.\n"},
      {{"stauts"},
       "Error: unknown command \"stauts\" for \"orvo\"\n\nDid you mean this?\n\tstatus\n\n"
       "Run 'orvo --help' for usage.\n"},
  };
  for (const Case& c : cases) {
    auto run = ws_.Run(c.args);
    EXPECT_EQ(run.status, 1) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
}

TEST_F(FrameTest, GroupsPrintTheirHelp) {
  // A group with no subcommand word prints its help and succeeds, even with a flag such as -v;
  // only an unknown word is an error.
  for (const auto& args : std::vector<std::vector<std::string>>{{"patch"}, {"override"}, {"patch", "-v"}}) {
    auto run = ws_.Run(args);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_NE(run.out.find("Available Commands:"), std::string::npos);
  }
  auto patch = ws_.Run({"patch", "--help"});
  EXPECT_TRUE(patch.out.starts_with(
      "Create, apply, validate, rollback and inspect patches configured for the Orvo project.\n\n"
      "Usage:\n  orvo patch [flags]\n  orvo patch [command]\n"))
      << patch.out;
}

TEST_F(FrameTest, HelpPageLayout) {
  auto run = ws_.Run({"help", "clean"});
  EXPECT_EQ(run.status, 0);
  // The page is compared in full because its layout is what is tested. Flags are sorted by long
  // name, those without a short form are indented to line up, and descriptions share one column,
  // so a longer flag name would shift every row of its section.
  EXPECT_EQ(run.out,
            "Clean build artifacts and temporary files including:\n"
            "- Build output directories (out/)\n"
            "- Cache directories (ccache, goma)\n"
            "- Temporary build files\n"
            "- Generated files\n"
            "\n"
            "Usage:\n"
            "  orvo clean [flags]\n"
            "\n"
            "Flags:\n"
            "  -a, --all          Clean everything including depot_tools cache\n"
            "  -y, --assume-yes   Assume yes to all prompts (bypass confirmation)\n"
            "      --cache        Clean only cache directories\n"
            "  -n, --dry-run      Show what would be cleaned without actually cleaning\n"
            "  -h, --help         help for clean\n"
            "\n"
            "Global Flags:\n"
            "  -c, --config string   Configuration file path\n"
            "  -q, --quiet           Suppress output\n"
            "  -v, --verbose         Enable verbose output\n");
}

TEST_F(FrameTest, ShadowedAndInheritedVerbose) {
  // -v under run is the inherited global flag: accepted, no effect.
  auto run = ws_.Run({"run", "-v", "release"});
  // Only the flag parsing is of interest. The exit status is left unchecked, since the command may
  // fail for reasons of its own in this small workspace.
  EXPECT_EQ(run.err.find("unknown"), std::string::npos) << run.err;
  auto status = ws_.Run({"status", "--verbose", "--format=json"});
  EXPECT_EQ(status.err.find("unknown"), std::string::npos) << status.err;
}

TEST_F(FrameTest, CleanAndReplace) {
  // -y answers the confirmation in advance, so the run cannot wait for input.
  auto clean = ws_.Run({"clean", "--all", "-y"});
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "✨ Nothing to clean\n");
  auto replace = ws_.Run({"replace"});
  EXPECT_EQ(replace.status, 0);
  EXPECT_EQ(replace.out, "No text replacement rules configured\n");
  EXPECT_EQ(replace.err, "");
}

TEST_F(FrameTest, DiscoveryFromDeepInsideTheTree) {
  // Writing the file creates the nested directories. clean is behind the gate, so success from
  // there shows that the configuration was found by searching upwards.
  ws_.Write("chrome/browser/ui/x.cc", "x\n");
  auto run = ws_.RunIn("src/chrome/browser/ui", {"clean"});
  EXPECT_EQ(run.status, 0) << run.err;
}

// Uses no workspace: the tool must stop before it looks for one. Even --version, which needs no
// configuration, is refused when the current directory no longer exists.
TEST(StartUp, MissingWorkingDirectoryIsFatal) {
  TempDir temp;
  std::string gone = temp.Path("gone");
  MakeDirs(gone);
  base::ProcessOptions run;
  // With sh -c, the word after the script becomes $0, so gone is $1 and the orvo binary $2.
  // Unsetting PWD keeps the tool from taking the old path from the environment, and exec makes the
  // exit code its own and not the shell's.
  run.program = "/bin/sh";
  // Remove the directory from under the shell, then start the tool there.
  run.args = {"-c", "cd \"$1\" && rmdir \"$1\" && unset PWD && exec \"$2\" --version", "sh", gone,
              OrvoBinary()};
  run.out = base::Output::kCapture;
  run.err = base::Output::kCapture;
  auto result = base::RunProcess(run);
  // Starting the shell can itself fail, and the result must hold a value before it is dereferenced
  // below.
  ASSERT_TRUE(result);
  EXPECT_EQ(result->exit_code, 1);
  EXPECT_EQ(result->out, "");
  // The date and the system's error text vary, so the placeholders stand for them and only the
  // fixed wording is compared.
  EXPECT_TRUE(MatchesShape(result->err, "{date} failed to get current directory: {some}\n")) << result->err;
}

TEST_F(FrameTest, BashCompletionCompletesCommandsAndFlags) {
  auto script = ws_.Run({"completion", "bash"});
  ASSERT_EQ(script.status, 0) << script.err;
  WriteFile(ws_.root() + "/orvo-completion.bash", script.out);
  // Source the script the way a user's shell does and ask it for the
  // candidates of a few partial command lines.
  std::string bin_dir = ws_.root() + "/bin";
  MakeDirs(bin_dir);
  // The link gives the binary the plain name orvo, whatever its file is called, so that the shell
  // can find it on PATH.
  Shell("ln -s '" + OrvoBinary() + "' '" + bin_dir + "/orvo'");
  // Sets the variables bash would set on a Tab press, calls the completion function and prints its
  // candidates one per line. For "orvo pa" COMP_WORDS has two entries and COMP_CWORD is 1, the
  // word being completed. No candidates would give a single empty line, as printf still runs its
  // format once.
  auto complete = [&](const std::string& line) {
    std::string program =
        "source ./orvo-completion.bash\n"
        "COMP_WORDS=(" +
        line +
        ")\n"
        "COMP_CWORD=$(( ${#COMP_WORDS[@]} - 1 ))\n"
        "__orvo_complete\n"
        "printf '%s\\n' \"${COMPREPLY[@]}\"\n";
    WriteFile(ws_.root() + "/complete.sh", program);
    // Runs in the workspace root, where both relative script paths resolve. bin_dir comes first on
    // PATH so that an installed orvo is not picked up instead.
    return Shell("PATH='" + bin_dir + "':$PATH bash ./complete.sh", ws_.root());
  };
  EXPECT_EQ(complete("orvo pa"), "patch\n");
  EXPECT_EQ(complete("orvo patch r"), "refresh\nremove\nrollback\n");
  // --clean is build's own flag and --config a global one, so inherited flags must be offered as
  // well.
  EXPECT_EQ(complete("orvo build --c"), "--clean\n--config\n");
  EXPECT_EQ(complete("orvo s"), "status\nsync\n");
}

}  // namespace
}  // namespace orvo::testing
