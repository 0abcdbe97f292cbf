/*
 * Builds a throw-away checkout on disk and runs the built binary, git and shell commands against
 * it, capturing what they print. Git and orvo runs take their environment from
 * ScrubbedEnvironment, so the developer's own settings stay out; Shell sets none. The constructor
 * lays out the tree and its first commit, and the other members join their paths onto the folders
 * it chose. A process that cannot start, or a git or shell command that fails, is recorded as a
 * non-fatal test failure and yields an empty result, so the test carries on. Orvo's own exit
 * status is returned for the test to judge.
 */
#include "support/workspace.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/process.h"

namespace orvo::testing {

namespace fs = std::filesystem;

// The order of the steps decides who wins: inherited entries, then the fixed ones, then `unset`,
// then `env`. A name in both `unset` and `env` therefore ends up set, and "HOME=/x" in `env` beats
// the `home` argument.
std::vector<std::string> ScrubbedEnvironment(const std::string& home, const RunOptions& options) {
  std::vector<std::string> env;
  for (const std::string& entry : base::Environ()) {
    std::string name = entry.substr(0, entry.find('='));
    // Keep what the machine needs to run programs; drop anything that
    // could change the tool's or git's behaviour.
    if (name == "PATH" || name == "TMPDIR" || name == "LANG" || name == "TZ") env.push_back(entry);
  }
  env.push_back("HOME=" + home);
  env.emplace_back("GIT_CONFIG_NOSYSTEM=1");
  env.emplace_back("GIT_CONFIG_GLOBAL=/dev/null");
  env.emplace_back("GIT_AUTHOR_NAME=Orvo Test");
  env.emplace_back("GIT_AUTHOR_EMAIL=test@orvo.invalid");
  env.emplace_back("GIT_COMMITTER_NAME=Orvo Test");
  env.emplace_back("GIT_COMMITTER_EMAIL=test@orvo.invalid");
  for (const std::string& name : options.unset) {
    std::erase_if(env, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
  }
  for (const std::string& entry : options.env) {
    std::string name = entry.substr(0, entry.find('='));
    // Erasing first keeps one entry per name; if `options.env` itself repeats a name, the last
    // value stays.
    std::erase_if(env, [&](const std::string& e) { return e.substr(0, e.find('=')) == name; });
    env.push_back(entry);
  }
  return env;
}

std::string OrvoBinary() { return ORVO_BINARY; }

RunResult RunOrvo(const std::vector<std::string>& args, const std::string& cwd, const std::string& home,
                  const RunOptions& options) {
  base::ProcessOptions run;
  run.program = options.program.empty() ? OrvoBinary() : options.program;
  run.args = args;
  run.working_dir = cwd;
  run.env = ScrubbedEnvironment(home, options);
  run.out = base::Output::kCapture;
  run.err = options.merged ? base::Output::kWithOut : base::Output::kCapture;
  auto result = base::RunProcess(run);
  // The default RunResult has status -1, which no finished run produces, so a later check on the
  // status fails too.
  if (!result) {
    ADD_FAILURE() << "cannot run orvo: " << result.error().message();
    return {};
  }
  RunResult out;
  // The shell's convention: signal 9 gives 137, while a plain exit code passes through unchanged.
  out.status = result->exit_code ? *result->exit_code : 128 + result->signal.value_or(0);
  out.out = std::move(result->out);
  out.err = std::move(result->err);
  return out;
}

std::string Shell(const std::string& command_line, const std::string& cwd) {
  base::ProcessOptions run;
  run.program = "/bin/sh";
  run.args = {"-c", command_line};
  run.working_dir = cwd;
  run.out = base::Output::kCapture;
  run.err = base::Output::kCapture;
  auto result = base::RunProcess(run);
  if (!result || !result->Success()) {
    ADD_FAILURE() << "shell failed: " << command_line << "\n"
                  << (result ? result->err : result.error().message());
    return {};
  }
  return result->out;
}

Workspace::Workspace(std::string_view config, bool with_config) {
  root_ = temp_.Path("ws");
  src_ = root_ + "/src";
  orvo_ = src_ + "/orvo";
  home_ = temp_.Path("home");
  MakeDirs(home_);
  WriteFile(root_ + "/.gclient", "solutions = []\n");
  WriteFile(src_ + "/BUILD.gn", "# root build file\n");
  WriteFile(src_ + "/chrome/VERSION", "MAJOR=140\nMINOR=0\nBUILD=7339\nPATCH=80\n");
  MakeDirs(src_ + "/content");
  WriteFile(src_ + "/content/README", "content\n");
  // Naming the branch keeps the tests independent of git's built-in default.
  Git({"init", "-q", "-b", "main"});
  // Written before the commit, so the configuration is part of the first commit and the tree
  // starts out clean.
  if (with_config) WriteConfig(config);
  CommitAll("initial");
}

void Workspace::Write(std::string_view rel, std::string_view content, unsigned mode) const {
  WriteFile(src_ + "/" + std::string(rel), content, mode);
}

std::string Workspace::Read(std::string_view rel) const { return ReadFile(src_ + "/" + std::string(rel)); }

bool Workspace::Exists(std::string_view rel) const {
  std::error_code ec;
  // The link itself is looked at, not what it points to, so a dangling link exists; a lookup that
  // fails reads as absent.
  return fs::exists(fs::symlink_status(src_ + "/" + std::string(rel), ec));
}

void Workspace::WriteConfig(std::string_view config) const { Write("orvo/orvo.yaml", config); }

std::string Workspace::Git(const std::vector<std::string>& args) const {
  base::ProcessOptions run;
  run.program = "git";
  run.args = args;
  run.working_dir = src_;
  run.env = ScrubbedEnvironment(home_, {});
  run.out = base::Output::kCapture;
  run.err = base::Output::kCapture;
  auto result = base::RunProcess(run);
  if (!result || !result->Success()) {
    ADD_FAILURE() << "git " << fmt::format("{}", fmt::join(args, " "))
                  << " failed: " << (result ? result->err : result.error().message());
    return {};
  }
  return result->out;
}

void Workspace::CommitAll(std::string_view message) const {
  Git({"add", "-A"});
  // Without --allow-empty, git would exit non-zero when nothing changed and Git() would fail the
  // test.
  Git({"commit", "-q", "--allow-empty", "-m", std::string(message)});
}

std::string Workspace::AddDepotTool(std::string_view name, std::string_view body) const {
  std::string dir = orvo_ + "/third_party/depot_tools";
  for (const char* marker : {"gn", "gclient"}) {
    // A marker is written just when it is absent and not the tool being added, so a stub from an
    // earlier call survives. Adding `gclient` to an empty folder writes a dummy `gn` here and the
    // real body below.
    if (!fs::exists(dir + "/" + marker) && name != marker) {
      WriteFile(dir + "/" + marker, "#!/bin/sh\nexit 0\n", 0755);
    }
  }
  std::string path = dir + "/" + std::string(name);
  WriteFile(path, "#!/bin/sh\n" + std::string(body) + "\n", 0755);
  return path;
}

std::string Workspace::AddRecordingTool(std::string_view name, std::string_view then) const {
  std::string log = root_ + "/stub-logs/" + std::string(name) + ".log";
  MakeDirs(root_ + "/stub-logs");
  // Shell variable names allow no dots or dashes, so "gclient.py" is controlled by
  // STUB_EXIT_gclient_py. A test has to pass it through RunOptions::env, as the scrubbed
  // environment drops it otherwise.
  std::string var = "STUB_EXIT_" + std::string(name);
  for (char& c : var) {
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  }
  // Doubled braces are fmt's escape for single ones: the last line becomes `exit
  // ${STUB_EXIT_gn:-0}` for `gn`. The log is appended to before `then` runs, so a run is recorded
  // even if `then` exits early.
  std::string body = fmt::format(
      "{{ printf 'argv:'; for a in \"$@\"; do printf ' %s' \"$a\"; done; printf '\\n';\n"
      "  printf 'cwd: %s\\n' \"$(pwd)\"; printf 'PATH: %s\\n' \"$PATH\";\n"
      "  if [ -t 0 ]; then echo 'stdin: tty'; elif [ -c /dev/stdin ] && [ ! -p /dev/stdin ]; then echo "
      "'stdin: null'; else echo 'stdin: other'; fi;\n"
      "}} >> '{}'\n"
      "{}"
      "exit ${{{}:-0}}",
      log, then.empty() ? std::string() : std::string(then) + "\n", var);
  return AddDepotTool(name, body);
}

std::string Workspace::StubLog(std::string_view name) const {
  std::string log = root_ + "/stub-logs/" + std::string(name) + ".log";
  // Empty means the stub has not run, since its first run creates the log.
  return fs::exists(log) ? ReadFile(log) : std::string();
}

RunResult Workspace::Run(const std::vector<std::string>& args, const RunOptions& options) const {
  std::string cwd =
      options.cwd.empty() ? root_ : (options.cwd[0] == '/' ? options.cwd : root_ + "/" + options.cwd);
  return RunOrvo(args, cwd, home_, options);
}

RunResult Workspace::RunIn(std::string_view rel, const std::vector<std::string>& args,
                           const RunOptions& options) const {
  RunOptions copy = options;
  // `rel` replaces any cwd already in `options`; the other options are kept.
  copy.cwd = std::string(rel);
  return Run(args, copy);
}

}  // namespace orvo::testing
