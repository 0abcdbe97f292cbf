// The bundled sample workspace built for real: Debian's gn and ninja behind
// the sample's depot_tools wrappers, g++ linking the stand-in browser, then
// `orvo run` starting it.

#include <unistd.h>

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/text_shape.h"
#include "support/workspace.h"

namespace orvo::testing {
namespace {

// Builds the sample tree with the tools installed under /usr/bin and then starts the browser that
// comes out. The check returns the first tool path that is not executable, or an empty string when
// all four are present, and SetUp turns any path into a skip of the test. Each test works in its
// own temporary directory: one runs the orvo commands step by step on a committed copy of the
// sample, the other leaves the work to the demo script and reads its captured output.
std::string MissingBuildTool() {
  for (const char* tool : {"/usr/bin/gn", "/usr/bin/ninja", "/usr/bin/g++", "/usr/bin/git"}) {
    if (::access(tool, X_OK) != 0) return tool;
  }
  return "";
}

class SampleBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (std::string missing = MissingBuildTool(); !missing.empty()) {
      GTEST_SKIP() << missing << " is not installed (packages generate-ninja, ninja-build, g++, git)";
    }
  }

  TempDir tmp_;
};

TEST_F(SampleBuildTest, BuildsAndRunsTheReleaseVariant) {
  const std::string root = tmp_.Path("sample");
  const std::string src = root + "/src";
  const std::string home = tmp_.Path("home");
  MakeDirs(home);
  MakeDirs(root);
  // The trailing "/." copies the contents of sample, dot files included, straight into the root,
  // which must therefore exist already.
  Shell("cp -R '" + std::string(ORVO_SOURCE_DIR) + "/sample/.' '" + root + "/'");
  // The identity is passed with -c so that the commit works on a machine where git has no user
  // configured.
  Shell("git init -q && git add -A && git -c user.name=t -c user.email=t@orvo.invalid commit -q -m sample",
        src);

  auto build = RunOrvo({"build", "release"}, src, home);
  ASSERT_EQ(build.status, 0) << build.out << build.err;
  // The log and the duration differ between runs, so only the ending is fixed text.
  EXPECT_TRUE(MatchesShape(build.out,
                           "{all}\n✅ Build completed successfully in {n}s\n"
                           "   Output: " +
                               src + "/out/Release\n"))
      << build.out;
  // The whole file is compared, so even a newline after PATCH=1 would fail.
  EXPECT_EQ(ReadFile(src + "/orvo/VERSION"), "MAJOR=1\nMINOR=0\nBUILD=0\nPATCH=1");
  EXPECT_NE(ReadFile(src + "/out/Release/args.gn").find("\norvo_channel = \"stable\"\n"), std::string::npos);
  EXPECT_EQ(::access((src + "/out/Release/compile_commands.json").c_str(), F_OK), 0);
  EXPECT_EQ(::access((src + "/out/Release/orvo").c_str(), X_OK), 0);

  // From the project root: the build is still found under src/.
  auto run = RunOrvo({"run", "release", "--", "--incognito"}, root, home);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  // The two lines before the last come from the browser itself: its output appears in order
  // between orvo's own messages.
  EXPECT_EQ(run.out,
            "🚀 Running Orvo Browser...\n"
            "📍 Host Platform: linux\n"
            "🎯 Target Platform: linux\n"
            "⚙️  Variant: release\n"
            "📱 Executable: out/Release/orvo\n"
            "🔧 Arguments: [--incognito]\n"
            "\n"
            "🌐 Starting Orvo Browser...\n"
            "Orvo Browser (sample build, channel stable, official no)\n"
            "  argument: --incognito\n"
            "✅ Orvo Browser exited successfully\n");

  // A second build is incremental and still succeeds.
  auto again = RunOrvo({"build", "release", "-v"}, src, home);
  EXPECT_EQ(again.status, 0) << again.out << again.err;
}

TEST_F(SampleBuildTest, DemoScriptBuildsAndRunsTheSample) {
  base::ProcessOptions options;
  options.program = "/bin/bash";
  options.args = {std::string(ORVO_SOURCE_DIR) + "/scripts/demo.sh", OrvoBinary()};
  options.env =
      std::vector<std::string>{"PATH=/usr/bin:/bin", "HOME=" + tmp_.path(), "TMPDIR=" + tmp_.path()};
  options.out = base::Output::kCapture;
  options.err = base::Output::kCapture;
  auto run = base::RunProcess(options);
  // A process that could not be run has no exit code to read, so this must stop the test first.
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->exit_code, 0) << run->out << run->err;
  EXPECT_NE(run->out.find("\n✅ Build completed successfully in "), std::string::npos) << run->out;
  // The two lines must be adjacent, so the browser printed no "argument:" line here, unlike in the
  // test above.
  EXPECT_NE(
      run->out.find("\nOrvo Browser (sample build with the Orvo patch set, channel stable, official no)\n"
                    "✅ Orvo Browser exited successfully\n"),
      std::string::npos)
      << run->out;
}

}  // namespace
}  // namespace orvo::testing
