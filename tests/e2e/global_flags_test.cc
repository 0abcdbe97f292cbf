// The root's --verbose, --quiet and --config on the commands that run
// children, print reports and load the configuration.

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "e2e/pipeline_fixture.h"
#include "support/json_document.h"
#include "support/text_shape.h"

namespace orvo::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

using GlobalFlagsTest = PipelineTest;

TEST_F(GlobalFlagsTest, VerboseShowsEachChildBeforeAndAfter) {
  auto plain = ws_.Run({"patch", "status"});
  auto run = ws_.Run({"patch", "status", "-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  // The trace belongs on stderr. stdout has to stay what the same command prints without -v.
  EXPECT_EQ(run.out, plain.out);
  // The time, the path before git and the milliseconds differ from run to run, so the lines are
  // matched by shape and not as exact text.
  EXPECT_TRUE(ContainsShape(run.err, "{date} run: {word}git {any} (in " + ws_.src() + ")\n")) << run.err;
  EXPECT_TRUE(ContainsShape(run.err, "{date} git: exit status 0 after {n} ms\n")) << run.err;
  // Every child that starts is told to have ended.
  EXPECT_EQ(CountShape(run.err, "{date} run: "), CountShape(run.err, "{date} git: "));

  // A failing child shows its status; the status command's own --verbose
  // is not the global one.
  ws_.Write("orvo/broken.patch", "--- a/base/bar.cc\n+++ b/base/bar.cc\n@@ -1 +1 @@\n-no such line\n+x\n");
  // The patch removes a line that bar.cc does not hold, so git refuses it and exits with 1. The
  // flag stands before the command here and after it in the run above; both places must work.
  auto failing = ws_.Run({"--verbose", "patch", "apply", ws_.orvo() + "/broken.patch"});
  EXPECT_THAT(failing.err, HasSubstr("git: exit status 1 after "));
  auto status = ws_.Run({"status", "--verbose"});
  EXPECT_THAT(status.err, Not(HasSubstr("run: ")));
}

TEST_F(GlobalFlagsTest, QuietLeavesOneLineAndTheErrors) {
  auto run = ws_.Run({"apply", "--quiet"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "✅ orvo apply: done\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ws_.Read("chrome/browser/foo.cc"), Lines(3, "orvo foo"));

  // Rewriting foo.cc makes one patch invalid, which is the 1 in the error below. With -q the
  // report on stdout goes, but the error still reaches stderr and the status is still 1.
  ws_.Write("chrome/browser/foo.cc", Lines(12, "local edit"));
  auto failed = ws_.Run({"-q", "patch", "validate"});
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out, "");
  EXPECT_EQ(failed.err, "Error: validation failed: 1 invalid patches\n");

  // A document is the result itself.
  auto doc = ws_.Run({"-q", "patch", "status", "--format=json"});
  ASSERT_EQ(doc.status, 0) << doc.err;
  EXPECT_EQ(ParseJson(doc.out)["version"], 1);

  // The clash is found before apply starts: stdout is empty, without even the one "done" line that
  // a quiet apply prints.
  auto both = ws_.Run({"-q", "-v", "apply"});
  EXPECT_EQ(both.status, 1);
  EXPECT_EQ(both.err, "Error: --verbose and --quiet cannot be used together\n");
  EXPECT_EQ(both.out, "");
}

TEST_F(GlobalFlagsTest, ConfigIsReadByEveryCommandThatLoadsIt) {
  // The name, both versions and the overrides folder are set here, so the output below shows which
  // configuration was loaded.
  ws_.Write("orvo/other.yaml",
            "project:\n  name: other-project\noverrides: alt/\nbuild:\n  os:\n    linux:\n"
            "      chromium_version: 1.2.3.4\n      orvo_version: 5.6.7.8\n");
  ws_.Write("orvo/alt/content/README", "alt readme\n");
  std::string other = ws_.orvo() + "/other.yaml";

  auto status = ws_.Run({"--config", other, "status"});
  ASSERT_EQ(status.status, 0) << status.err;
  EXPECT_THAT(status.out, HasSubstr("Name: other-project\nVersion: 5.6.7.8\nChromium Version: 1.2.3.4\n"));

  // The short form, placed after the subcommand. The listed path starts with alt/, the folder
  // named in other.yaml.
  auto list = ws_.Run({"override", "list", "-c", other});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(list.out, "📄 Configured file overrides:\n\n  alt/content/README -> content/README\n");

  // Relative to where the command starts, and refused when missing.
  auto relative = ws_.RunIn("src/orvo", {"patch", "status", "--config=missing.yaml"});
  EXPECT_EQ(relative.status, 1);
  EXPECT_EQ(relative.err, "Error: failed to load config: config file not found: missing.yaml\n");
  // The configuration is loaded before apply prints its first line, hence the empty stdout.
  auto apply = ws_.Run({"apply", "--config", "missing.yaml"});
  EXPECT_EQ(apply.status, 1);
  EXPECT_EQ(apply.out, "");
}

}  // namespace
}  // namespace orvo::testing
