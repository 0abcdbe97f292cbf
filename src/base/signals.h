#pragma once

// How the tool behaves when the terminal or another process signals it.
//
// 1. Temporary files: a whole-file replacement writes a temporary file and
//    renames it into place. When SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the
//    process meanwhile, the target keeps its old content; TemporaryFile
//    makes the handler remove the half-written temporary file too, and then
//    lets the signal end the process as it would have.
// 2. Foreground children: while a child that talks to the terminal runs,
//    the terminal's Ctrl-C and Ctrl-\ reach the child as well as us. The
//    child decides what they mean; we live on to report how it ended
//    ("signal: interrupt") and to undo what its failure requires.

#include <signal.h>

#include <string>

namespace orvo::base {

// Creates a unique file from `pattern` (ending in "XXXXXX", as mkstemp
// wants) that is removed should a terminating signal end the process
// before Release(); the destructor removes it as well unless it was
// released. `fd()` is the open descriptor (-1 when creation failed, with
// `error()` the errno). Single-threaded use only, like the whole tool.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string pattern);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  // Closes the descriptor; 0 or the errno of close.
  int Close();
  // The file now belongs elsewhere (renamed into place): leave it.
  void Release();

 private:
  std::string path_;
  int fd_ = -1;
  int error_ = 0;
  bool owned_ = false;
  int slot_ = -1;
};

// While alive, the signals that end the process (SIGINT, SIGTERM, SIGHUP,
// SIGQUIT) wait: they arrive when it goes. For a few system calls that
// must not be cut apart.
class TerminatingSignalsHeld {
 public:
  TerminatingSignalsHeld();
  ~TerminatingSignalsHeld();
  TerminatingSignalsHeld(const TerminatingSignalsHeld&) = delete;
  TerminatingSignalsHeld& operator=(const TerminatingSignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// While alive, SIGINT and SIGQUIT are ignored by this process; the previous
// dispositions come back afterwards. For the time a foreground child runs.
class TerminalSignalsIgnored {
 public:
  TerminalSignalsIgnored();
  ~TerminalSignalsIgnored();
  TerminalSignalsIgnored(const TerminalSignalsIgnored&) = delete;
  TerminalSignalsIgnored& operator=(const TerminalSignalsIgnored&) = delete;

 private:
  struct sigaction int_{};
  struct sigaction quit_{};
};

}  // namespace orvo::base
