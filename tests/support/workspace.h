#pragma once

// Throw-away workspaces for end-to-end tests: a project root with
// .gclient, a real git repository in src/ (with the markers that make it a
// Chromium source tree), src/orvo/orvo.yaml, optional stub depot_tools
// programs that record how they were run, and a way to run the built
// binary there and collect its exit status and output.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace orvo::testing {

struct RunResult {
  int status = -1;  // exit status; 128+N when a signal N ended it
  std::string out;  // stdout
  std::string err;  // stderr
};

struct RunOptions {
  // Working directory: absolute, or relative to the workspace root; empty
  // is the root.
  std::string cwd;
  // NAME=value entries added to (or replacing in) the scrubbed environment.
  std::vector<std::string> env;
  // Variable names removed from it (e.g. "PATH").
  std::vector<std::string> unset;
  // The program to start instead of the built binary (a copy of it, say).
  std::string program;
  // stderr into stdout's pipe, as "2>&1" does: RunResult::out then holds
  // both streams in the order they were written.
  bool merged = false;
};

// Run options for a working directory (relative to the workspace root)
// and extra NAME=value environment entries.
inline RunOptions Options(std::string cwd, std::vector<std::string> env = {}) {
  RunOptions options;
  options.cwd = std::move(cwd);
  options.env = std::move(env);
  return options;
}

// The environment RunOrvo gives orvo: HOME at `home`, git with a fixed
// identity and no user configuration, `options.env` and `options.unset`
// applied.
std::vector<std::string> ScrubbedEnvironment(const std::string& home, const RunOptions& options);

// The path of the built orvo binary.
std::string OrvoBinary();

// Runs orvo with `args` in `cwd` with a scrubbed environment: HOME points
// at `home`, git has a fixed identity and no user configuration.
RunResult RunOrvo(const std::vector<std::string>& args, const std::string& cwd, const std::string& home,
                  const RunOptions& options = {});

inline constexpr std::string_view kMinimalConfig =
    "project:\n"
    "  name: orvo-test\n"
    "build:\n"
    "  os:\n"
    "    linux:\n"
    "      chromium_version: 140.0.7339.80\n"
    "      orvo_version: 1.2.3.4\n"
    "  variant:\n"
    "    release:\n"
    "      gn_args:\n"
    "        is_debug: false\n";

// Shell lines for a gclient stub (see AddRecordingTool) that do to the
// checkout what a real sync does: chrome/VERSION names the revision asked
// for with --revision=.
// Thirty numbered lines, with `changes` (line number -> text) in place: a
// file whose patches touch lines far enough apart to merge cleanly.
inline std::string Numbered(std::initializer_list<std::pair<int, const char*>> changes = {}) {
  std::string text;
  for (int i = 1; i <= 30; ++i) {
    std::string line = std::to_string(i);
    for (const auto& [at, replacement] : changes) {
      if (at == i) line = replacement;
    }
    text += line + "\n";
  }
  return text;
}

inline constexpr std::string_view kMoveCheckoutToRevision =
    "for a do case \"$a\" in --revision=*)\n"
    "  set -- $(echo \"${a#--revision=}\" | tr . ' ')\n"
    "  printf 'MAJOR=%s\\nMINOR=%s\\nBUILD=%s\\nPATCH=%s\\n' \"$1\" \"$2\" \"$3\" \"$4\" "
    "> \"${0%/*}/../../../chrome/VERSION\"; break;; esac; done";

class Workspace {
 public:
  // `config` is written to src/orvo/orvo.yaml unless `with_config` is false.
  explicit Workspace(std::string_view config = kMinimalConfig, bool with_config = true);

  const std::string& root() const { return root_; }
  const std::string& src() const { return src_; }
  const std::string& orvo() const { return orvo_; }
  // A home directory inside the temp dir, used as HOME for runs.
  const std::string& home() const { return home_; }

  // Files relative to src/.
  void Write(std::string_view rel, std::string_view content, unsigned mode = 0644) const;
  std::string Read(std::string_view rel) const;
  bool Exists(std::string_view rel) const;
  void WriteConfig(std::string_view config) const;

  // Runs git in src/ and returns its stdout; the test fails on a non-zero
  // exit.
  std::string Git(const std::vector<std::string>& args) const;
  // Stages everything in src/ and commits it.
  void CommitAll(std::string_view message = "update") const;

  // A program in the private depot_tools folder (src/orvo/third_party/
  // depot_tools), which also gets a `gn` and a `gclient` so the folder
  // qualifies. `body` is a shell script body.
  std::string AddDepotTool(std::string_view name, std::string_view body) const;
  // A stub that appends how it was run to stub-logs/<name>.log under the
  // root ("argv: a b", "cwd: ...", "PATH: ...", "stdin: tty|null" lines per
  // run), then runs the shell lines `then`, and exits with
  // $STUB_EXIT_<name> (default 0).
  std::string AddRecordingTool(std::string_view name, std::string_view then = {}) const;
  std::string StubLog(std::string_view name) const;

  // Runs orvo; `cwd` in options is relative to the root.
  RunResult Run(const std::vector<std::string>& args, const RunOptions& options = {}) const;
  // Same, started in root/<rel>.
  RunResult RunIn(std::string_view rel, const std::vector<std::string>& args,
                  const RunOptions& options = {}) const;

 private:
  TempDir temp_;
  std::string root_, src_, orvo_, home_;
};

// Runs a shell command line (for fixtures), failing the test on error;
// returns stdout.
std::string Shell(const std::string& command_line, const std::string& cwd = "");

}  // namespace orvo::testing
