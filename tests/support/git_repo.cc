/*
 * Runs git in a given directory and captures both its output streams. RunGit and TryGit share one
 * helper and differ in how they take failure: the first records it against the test, the second
 * returns nullopt. InitGitRepository goes through RunGit, so a failing step is reported while the
 * later ones still run.
 */
#include "support/git_repo.h"

#include <gtest/gtest.h>

#include "base/process.h"
#include "support/temp_dir.h"

namespace orvo::testing {

namespace {

Result<base::ProcessResult> Git(const std::string& dir, std::vector<std::string> args) {
  base::ProcessOptions options;
  options.program = "git";
  options.args = std::move(args);
  options.working_dir = dir;
  options.out = base::Output::kCapture;
  options.err = base::Output::kCapture;
  return base::RunProcess(options);
}

}  // namespace

std::string RunGit(const std::string& dir, std::vector<std::string> args) {
  auto result = Git(dir, std::move(args));
  // Without a result there is no stderr to show, so the message comes from error().
  EXPECT_TRUE(result && result->Success()) << (result ? result->err : result.error().message());
  return result ? result->out : "";
}

std::optional<std::string> TryGit(const std::string& dir, std::vector<std::string> args) {
  auto result = Git(dir, std::move(args));
  if (!result || !result->Success()) return std::nullopt;
  return result->out;
}

void InitGitRepository(const std::string& dir) {
  MakeDirs(dir);
  RunGit(dir, {"init", "-q", "-b", "main"});
  RunGit(dir, {"config", "user.email", "test@example.com"});
  RunGit(dir, {"config", "user.name", "Test"});
  RunGit(dir, {"config", "commit.gpgsign", "false"});
}

}  // namespace orvo::testing
