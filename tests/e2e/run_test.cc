// `orvo run <variant>`: finding the build under the source directory, the
// browser's argument list, the not-found messages and the browser's exit.

#include <gtest/gtest.h>

#include "support/workspace.h"

namespace orvo::testing {
namespace {

class RunTest : public ::testing::Test {
 protected:
  // A stand-in browser in src/out/<name>/orvo that records how it was
  // started and exits with $BROWSER_EXIT.
  void AddBrowser(std::string_view out_name, unsigned mode = 0755) {
    ws_.Write("out/" + std::string(out_name) + "/orvo",
              "#!/bin/sh\n"
              "{ printf 'argv:'; for a in \"$@\"; do printf ' [%s]' \"$a\"; done; printf '\\n';\n"
              "  printf 'cwd: %s\\n' \"$(pwd)\"; } >> '" +
                  Log() +
                  "'\n"
                  "exit ${BROWSER_EXIT:-0}\n",
              mode);
  }

  std::string Log() const { return ws_.root() + "/browser.log"; }
  std::string BrowserLog() const { return Shell("cat " + Log() + " 2>/dev/null || true"); }

  Workspace ws_;
};

TEST_F(RunTest, StartsTheReleaseBuild) {
  AddBrowser("Release");
  auto run = ws_.RunIn("src", {"run", "release"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "🚀 Running Orvo Browser...\n"
            "📍 Host Platform: linux\n"
            "🎯 Target Platform: linux\n"
            "⚙️  Variant: release\n"
            "📱 Executable: out/Release/orvo\n"
            "\n"
            "🌐 Starting Orvo Browser...\n"
            "✅ Orvo Browser exited successfully\n");
  EXPECT_EQ(BrowserLog(), "argv:\ncwd: " + ws_.src() + "\n");
}

// The build is found under src/ wherever the command starts; the browser
// starts in that same working directory.
TEST_F(RunTest, FindsTheBuildFromAnywhereInTheWorkspace) {
  AddBrowser("Release");
  for (const char* cwd : {"", "src/orvo", "src/chrome"}) {
    auto run = ws_.RunIn(cwd, {"run", "release"});
    EXPECT_EQ(run.status, 0) << cwd << ": " << run.err;
    EXPECT_NE(run.out.find("📱 Executable: out/Release/orvo\n"), std::string::npos) << run.out;
  }
  EXPECT_EQ(BrowserLog(), "argv:\ncwd: " + ws_.root() +
                              "\n"
                              "argv:\ncwd: " +
                              ws_.orvo() +
                              "\n"
                              "argv:\ncwd: " +
                              ws_.src() + "/chrome\n");
}

TEST_F(RunTest, AssemblesTheBrowserArguments) {
  AddBrowser("Debug");
  AddBrowser("Release");
  struct Case {
    std::vector<std::string> args;
    std::string type_line;  // "" when no type is printed
    std::string args_line;  // "" when no arguments are printed
    std::string argv;       // as the browser saw them
  };
  const Case cases[] = {
      {{"run", "debug", "--debug-logging", "-u", "/tmp/p"},
       "",
       "🔧 Arguments: [--enable-logging --v=1 --user-data-dir=/tmp/p]\n",
       "argv: [--enable-logging] [--v=1] [--user-data-dir=/tmp/p]"},
      {{"run", "release", "default", "--", "--incognito"},
       "🔧 Type: default\n",
       "🔧 Arguments: [--incognito]\n",
       "argv: [--incognito]"},
      // Everything after the separator is the browser's: the type is only
      // taken from before it.
      {{"run", "debug", "--", "--enable-logging", "--v=1"},
       "",
       "🔧 Arguments: [--enable-logging --v=1]\n",
       "argv: [--enable-logging] [--v=1]"},
      {{"run", "release", "--", "--user-data-dir=/tmp/orvo-profile"},
       "",
       "🔧 Arguments: [--user-data-dir=/tmp/orvo-profile]\n",
       "argv: [--user-data-dir=/tmp/orvo-profile]"},
      {{"run", "release", "default", "extra", "--", "--incognito"},
       "🔧 Type: default\n",
       "🔧 Arguments: [extra --incognito]\n",
       "argv: [extra] [--incognito]"},
      // With nothing before the separator the variant is the first word
      // after it, and there is no type.
      {{"run", "--", "release", "default"}, "", "🔧 Arguments: [default]\n", "argv: [default]"},
      // An empty second word is no type and is passed on with the rest.
      {{"run", "release", "", "--", "a b", "c"}, "", "🔧 Arguments: [ a b c]\n", "argv: [] [a b] [c]"},
      {{"run", "-v", "release", "--user-data-dir", "/p", "t", "x"},
       "🔧 Type: t\n",
       "🔧 Arguments: [--user-data-dir=/p x]\n",
       "argv: [--user-data-dir=/p] [x]"},
  };
  for (const auto& c : cases) {
    Shell("rm -f " + Log());
    auto run = ws_.RunIn("src", c.args);
    ASSERT_EQ(run.status, 0) << c.argv << ": " << run.err;
    const std::string variant = c.args[1] == "-v" || c.args[1] == "--" ? c.args[2] : c.args[1];
    const std::string out_name = variant == "debug" ? "Debug" : "Release";
    EXPECT_EQ(run.out,
              "🚀 Running Orvo Browser...\n"
              "📍 Host Platform: linux\n"
              "🎯 Target Platform: linux\n"
              "⚙️  Variant: " +
                  variant + "\n" + c.type_line + "📱 Executable: out/" + out_name + "/orvo\n" + c.args_line +
                  "\n"
                  "🌐 Starting Orvo Browser...\n"
                  "✅ Orvo Browser exited successfully\n");
    EXPECT_EQ(BrowserLog(), c.argv + "\ncwd: " + ws_.src() + "\n");
  }
}

TEST_F(RunTest, BrowserFlagBeforeTheSeparatorIsRefused) {
  AddBrowser("Release");
  auto run = ws_.RunIn("src", {"run", "release", "--incognito"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("unknown flag: --incognito"), std::string::npos) << run.err;
  EXPECT_EQ(BrowserLog(), "");
}

// The variant names a folder under src/out, as it does for a build: a
// variant that would lead anywhere else starts nothing.
TEST_F(RunTest, VariantIsCheckedAsTheBuildChecksIt) {
  ws_.Write("../x/orvo", "#!/bin/sh\ntouch '" + ws_.root() + "/started'\n", 0755);
  for (const char* variant : {"../../x", "..", "a/b", ""}) {
    auto run = ws_.RunIn("src", {"run", variant});
    EXPECT_EQ(run.status, 1) << variant;
    EXPECT_EQ(run.out, "") << variant;
    EXPECT_EQ(run.err,
              "Error: invalid variant \"" + std::string(variant) +
                  "\": a variant is one plain name, without \"/\" or \"\\\" and not \".\" or \"..\"\n");
  }
  EXPECT_FALSE(ws_.Exists("../started"));
}

TEST_F(RunTest, MissingBuildDirectory) {
  auto run = ws_.RunIn("src", {"run", "asan"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: failed to find Orvo executable: build directory not found: out/Asan\n"
            "Try running 'orvo build asan' first\n");
  EXPECT_EQ(run.out,
            "🚀 Running Orvo Browser...\n"
            "📍 Host Platform: linux\n"
            "🎯 Target Platform: linux\n"
            "⚙️  Variant: asan\n");
}

TEST_F(RunTest, BuildDirectoryWithoutTheBrowserListsItsEntries) {
  ws_.Write("out/Release/obj/x.o", "");
  ws_.Write("out/Release/args.gn", "");
  ws_.Write("out/Release/build.ninja", "");
  auto run = ws_.RunIn("src/orvo", {"run", "release"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err,
            "Error: failed to find Orvo executable: Orvo executable not found in out/Release\n"
            "Available files: args.gn, build.ninja, obj\n"
            "Try running 'orvo build release' first\n");

  Shell("mkdir -p " + ws_.src() + "/out/Debug");
  auto empty = ws_.RunIn("src", {"run", "Debug"});
  EXPECT_EQ(empty.err,
            "Error: failed to find Orvo executable: Orvo executable not found in out/Debug\n"
            "Available files: empty directory\n"
            "Try running 'orvo build Debug' first\n");
}

TEST_F(RunTest, BrowserFailureIsAnError) {
  AddBrowser("Release");
  auto failed = ws_.RunIn("src", {"run", "release"}, Options("", {"BROWSER_EXIT=3"}));
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.err, "Error: orvo Browser exited with error: exit status 3\n");
  EXPECT_TRUE(failed.out.ends_with("\n🌐 Starting Orvo Browser...\n")) << failed.out;

  // Found although it cannot be executed; starting it fails.
  AddBrowser("Debug", 0644);
  auto not_executable = ws_.RunIn("src", {"run", "debug"});
  EXPECT_EQ(not_executable.status, 1);
  EXPECT_EQ(not_executable.err, "Error: orvo Browser exited with error: fork/exec " + ws_.src() +
                                    "/out/Debug/orvo: permission denied\n");
}

}  // namespace
}  // namespace orvo::testing
