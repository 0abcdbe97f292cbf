#include "git/git.h"

#include <charconv>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/strings.h"
#include "dir/dir.h"

namespace orvo::git {

namespace {

base::Output ToOutput(Streams streams) {
  switch (streams) {
    case Streams::kTerminal: return base::Output::kInherit;
    case Streams::kDiscard: return base::Output::kDiscard;
    case Streams::kCapture: return base::Output::kCapture;
  }
  return base::Output::kInherit;
}

// Settings of the user's that would change the names git prints or how it
// prefixes them in patch text, given back their defaults.
constexpr std::pair<const char*, const char*> kPinnedConfig[] = {
    {"core.quotePath", "true"},
    {"diff.noprefix", "false"},
    {"diff.mnemonicPrefix", "false"},
};

bool named(std::string_view entry, std::string_view name) {
  return entry.size() > name.size() && entry[name.size()] == '=' && base::StartsWith(entry, name);
}

// The number in a GIT_CONFIG_COUNT=N entry, or 0.
size_t configCount(std::string_view entry) {
  std::string_view value = entry.substr(entry.find('=') + 1);
  size_t n = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
  return ec == std::errc() && end == value.data() + value.size() ? n : 0;
}

// `env` with git's messages in plain English.
void plainMessages(std::vector<std::string>& env) {
  // LANGUAGE would outrank LC_ALL for the message catalogue.
  std::erase_if(env,
                [](const std::string& entry) { return named(entry, "LC_ALL") || named(entry, "LANGUAGE"); });
  env.emplace_back("LC_ALL=C");
}

// Our environment for a run pinned beyond Pinned::kNothing.
std::vector<std::string> pinnedEnvironment(Pinned pinned) {
  std::vector<std::string> env = base::Environ();
  // Settings given through the environment come after every configuration
  // file and outrank it; the user's own such settings stay, before ours.
  size_t count = 0;
  std::erase_if(env, [&count](const std::string& entry) {
    if (named(entry, "GIT_CONFIG_COUNT")) {
      count = configCount(entry);
      return true;
    }
    // Any other global pathspec setting is refused beside the literal one.
    return named(entry, "GIT_LITERAL_PATHSPECS") || named(entry, "GIT_GLOB_PATHSPECS") ||
           named(entry, "GIT_NOGLOB_PATHSPECS") || named(entry, "GIT_ICASE_PATHSPECS");
  });
  for (const auto& [key, value] : kPinnedConfig) {
    std::string keyName = fmt::format("GIT_CONFIG_KEY_{}", count);
    std::string valueName = fmt::format("GIT_CONFIG_VALUE_{}", count);
    std::erase_if(env,
                  [&](const std::string& entry) { return named(entry, keyName) || named(entry, valueName); });
    env.push_back(fmt::format("{}={}", keyName, key));
    env.push_back(fmt::format("{}={}", valueName, value));
    ++count;
  }
  env.push_back(fmt::format("GIT_CONFIG_COUNT={}", count));
  env.emplace_back("GIT_LITERAL_PATHSPECS=1");
  if (pinned == Pinned::kFormatAndMessages) plainMessages(env);
  return env;
}

}  // namespace

Result<base::ProcessResult> RunForMessages(const std::vector<std::string>& args,
                                           const std::vector<int>& files,
                                           const std::vector<std::string>& extraEnv, std::string_view input) {
  base::ProcessOptions options;
  base::UniqueFd inputFile;
  if (!input.empty()) {
    ORVO_ASSIGN_OR_WRAP(inputFile, base::FileHolding(input, dir::OrvoDir()), "failed to start git");
    options.in = base::Input::kFile;
    options.input_file = inputFile.get();
  }
  options.program = "git";
  options.args = args;
  options.working_dir = dir::SrcDir();
  options.env = base::Environ();
  plainMessages(*options.env);
  options.env->insert(options.env->end(), extraEnv.begin(), extraEnv.end());
  options.out = base::Output::kCapture;
  options.err = base::Output::kCapture;
  options.files = files;
  auto run = base::RunProcess(options);
  if (!run) return Fail(Wrap(std::move(run).error(), "failed to start git"));
  return run;
}

const std::vector<std::string>& PatchTextOptions() {
  static const std::vector<std::string> options = {
      "--no-color", "--no-ext-diff", "--no-textconv", "--src-prefix=a/", "--dst-prefix=b/",
  };
  return options;
}

Result<base::ProcessResult> Run(const std::vector<std::string>& args, const std::string& dir, Streams streams,
                                Pinned pinned) {
  base::ProcessOptions options;
  options.program = "git";
  options.args = args;
  options.working_dir = dir;
  if (pinned != Pinned::kNothing) options.env = pinnedEnvironment(pinned);
  options.out = ToOutput(streams);
  options.err = ToOutput(streams);
  auto result = base::RunProcess(options);
  if (!result) return Fail(Wrap(std::move(result).error(), "failed to start git"));
  return result;
}

Status RunChecked(const std::vector<std::string>& args, const std::string& dir, Streams streams,
                  Pinned pinned) {
  ORVO_ASSIGN_OR_RETURN(auto result, Run(args, dir, streams, pinned));
  if (!result.Success()) return Fail(base::ExitError(result));
  return Ok();
}

Result<bool> HasModifications(const std::string& filePath) {
  ORVO_ASSIGN_OR_RETURN(
      auto result, Run({"diff", "--quiet", "--no-ext-diff", "--no-textconv", "--", filePath}, dir::SrcDir(),
                       Streams::kDiscard, Pinned::kFormat));
  // Behind "--", git takes a path with nothing on disk for a file without
  // changes. Such a target counts as changed: a patch that would create it
  // is not ready to apply.
  std::string onDisk = base::IsAbs(filePath) ? filePath : dir::SrcDir() + "/" + filePath;
  return !result.Success() || !base::LookAt(onDisk).there;
}

Result<bool> IsWorkingDirectoryDirty() {
  auto result = Run({"status", "--porcelain"}, "", Streams::kCapture);
  if (!result) return Fail(Wrap(std::move(result).error(), "failed to check git status"));
  if (!result->Success()) return Fail(Wrap(base::ExitError(*result), "failed to check git status"));
  return !base::TrimSpace(result->out).empty();
}

}  // namespace orvo::git
