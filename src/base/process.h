#pragma once

// Child processes over posix_spawn. Every git, depot_tools and browser run
// of the tool goes through here: an argument vector (never a shell string),
// a working directory, an environment list and the three standard streams.

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"

namespace orvo::base {

// What becomes of a child's stdout or stderr.
enum class Output {
  kInherit,  // shares ours (the terminal); our stdout is flushed first
  kCapture,  // collected into ProcessResult; both pipes drained together
  kDiscard,  // /dev/null
  // stderr only: goes wherever stdout goes ("2>&1"); with stdout captured,
  // both streams land interleaved in ProcessResult::out.
  kWithOut,
};

enum class Input {
  kNull,     // /dev/null
  kInherit,  // our stdin (interactive programs: depot tools, the browser)
  kPath,     // the file at ProcessOptions::input_path, read from its start
  kFile,     // the open file ProcessOptions::input_file, read from its offset
};

struct ProcessOptions {
  // A path (anything holding a "/") is started as is; a bare name is looked
  // up through the PATH of `env` when given, else of our own environment.
  std::string program;
  // Arguments after the program name; argv[0] is `program` itself.
  std::vector<std::string> args;
  // Empty: our current directory.
  std::string working_dir;
  // The complete environment as NAME=value entries; nullopt inherits ours.
  std::optional<std::vector<std::string>> env;
  Input in = Input::kNull;
  std::string input_path;  // Input::kPath only
  int input_file = -1;     // Input::kFile only
  Output out = Output::kInherit;
  Output err = Output::kInherit;
  // Open files of ours the child gets as its descriptors 3, 4, ... in this
  // order (ours stay as they are).
  std::vector<int> files;
  // With stdout inherited: the child runs in the foreground (see
  // RunProcess). Off for children that are part of our own work, whom a
  // Ctrl-C ends together with us.
  bool foreground = true;
};

struct ProcessResult {
  // Exit status when the child exited; nullopt when a signal ended it.
  std::optional<int> exit_code;
  // Terminating signal number, when a signal ended the child.
  std::optional<int> signal;
  // The signal also left a core dump.
  bool core_dumped = false;
  std::string out;  // captured stdout (Output::kCapture only)
  std::string err;  // captured stderr (Output::kCapture only)

  bool Success() const { return exit_code && *exit_code == 0; }
};

// Starts the child and waits for it, without a time limit. The error is
// the reason the program could not be started at all (not found, not
// executable, bad working directory); a child that ran and failed is a
// value with Success() false. A child whose stdout is the terminal
// (Output::kInherit) runs in the foreground unless told otherwise: while
// it runs, SIGINT and SIGQUIT do not end this process, so a child ended by
// Ctrl-C is reported ("signal: interrupt") rather than taking us down with
// it.
Result<ProcessResult> RunProcess(const ProcessOptions& options);

// "exit status N" or "signal: NAME" for a child that ran and failed.
Error ExitError(const ProcessResult& result);

// RunProcess, with a failed child turned into ExitError: for callers that
// judge a run by success alone.
Result<ProcessResult> RunChecked(const ProcessOptions& options);

// The full path of `name` found through `pathValue` (a PATH value), or an
// error such as `exec: "git": executable file not found in $PATH`.
Result<std::string> LookPath(const std::string& name, const std::string& pathValue);

// How many children of this process a signal has ended so far: a caller
// compares the count before and after work to learn whether a child was
// cut off somewhere in it.
long ChildrenEndedBySignal();

// Our environment as NAME=value entries, in order.
std::vector<std::string> Environ();

}  // namespace orvo::base
