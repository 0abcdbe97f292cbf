#include "git/git.h"

#include "base/strings.h"
#include "dir/dir.h"

namespace orvo::git {

namespace {

base::Output ToOutput(Streams streams) {
  switch (streams) {
    case Streams::kTerminal:
      return base::Output::kInherit;
    case Streams::kDiscard:
      return base::Output::kDiscard;
    case Streams::kCapture:
      return base::Output::kCapture;
  }
  return base::Output::kInherit;
}

// Our environment, with git's messages in plain English.
std::vector<std::string> cLocaleEnvironment() {
  std::vector<std::string> env;
  for (std::string& entry : base::Environ()) {
    // LANGUAGE would outrank LC_ALL for the message catalogue.
    if (base::StartsWith(entry, "LC_ALL=") || base::StartsWith(entry, "LANGUAGE=")) continue;
    env.push_back(std::move(entry));
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

}  // namespace

Result<base::ProcessResult> RunForMessages(const std::vector<std::string>& args,
                                           const std::vector<int>& files,
                                           const std::vector<std::string>& extraEnv) {
  base::ProcessOptions options;
  options.program = "git";
  options.args = args;
  options.working_dir = dir::SrcDir();
  options.env = cLocaleEnvironment();
  options.env->insert(options.env->end(), extraEnv.begin(), extraEnv.end());
  options.out = base::Output::kCapture;
  options.err = base::Output::kCapture;
  options.files = files;
  auto run = base::RunProcess(options);
  if (!run) return Fail(Wrap(std::move(run).error(), "failed to start git"));
  return run;
}

Result<base::ProcessResult> Run(const std::vector<std::string>& args, const std::string& dir,
                                Streams streams) {
  base::ProcessOptions options;
  options.program = "git";
  options.args = args;
  options.working_dir = dir;
  options.out = ToOutput(streams);
  options.err = ToOutput(streams);
  auto result = base::RunProcess(options);
  if (!result) return Fail(Wrap(std::move(result).error(), "failed to start git"));
  return result;
}

Status RunChecked(const std::vector<std::string>& args, const std::string& dir, Streams streams) {
  ORVO_ASSIGN_OR_RETURN(auto result, Run(args, dir, streams));
  if (!result.Success()) return Fail(base::ExitError(result));
  return Ok();
}

Result<bool> HasModifications(const std::string& filePath) {
  ORVO_ASSIGN_OR_RETURN(auto result,
                        Run({"diff", "--quiet", filePath}, dir::SrcDir(), Streams::kDiscard));
  return !result.Success();
}

Result<bool> IsWorkingDirectoryDirty() {
  auto result = Run({"status", "--porcelain"}, "", Streams::kCapture);
  if (!result) return Fail(Wrap(std::move(result).error(), "failed to check git status"));
  if (!result->Success()) return Fail(Wrap(base::ExitError(*result), "failed to check git status"));
  return !base::TrimSpace(result->out).empty();
}

}  // namespace orvo::git
