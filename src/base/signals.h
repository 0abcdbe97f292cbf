#pragma once

// How the tool behaves when the terminal or another process signals it.
//
// 1. Temporary files: a whole-file replacement writes a temporary file and
//    renames it into place. When SIGINT, SIGTERM, SIGHUP or SIGQUIT ends the
//    process meanwhile, the target keeps its old content; the temporary
//    files remembered here (base/atomic_file.h) are removed by the handler
//    too, which then lets the signal end the process as it would have.
// 2. Foreground children: while a child that talks to the terminal runs,
//    the terminal's Ctrl-C and Ctrl-\ reach the child as well as us. The
//    child decides what they mean; we live on to report how it ended
//    ("signal: interrupt") and to undo what its failure requires.
// 3. Writers: a command that changes the workspace is stopped by SIGINT,
//    SIGTERM or SIGHUP at a point the next run converges from (every
//    write is atomic or journaled). The handler sends the signal on to the
//    children still running and waits for them, so that none goes on
//    writing after us, removes the temporary files, says so in one line on
//    stderr and ends the process with status 128 + the signal.

#include <signal.h>
#include <sys/types.h>

namespace orvo::base {

// Installs the handler for SIGINT, SIGTERM, SIGHUP and SIGQUIT (one that
// is ignored on purpose, by nohup or a shell's background job, stays so).
// Called once at start; temporary files install it too.
void InstallSignalHandlers();

// From now on the process changes the workspace: a terminating signal
// ends it as a writer (see 3. above).
void MarkWriting();

// Remembers a running child, which the handler waits for; the slot to
// forget it by (-1 when none is free).
int RememberChild(pid_t pid);
void ForgetChild(int slot);

// Remembers the temporary file `name` in the folder open as `dirfd` (which
// must stay open until it is forgotten), so that a terminating signal
// that ends the process removes it. The slot to forget it by, or -1 when
// none is free (then only its owner removes it).
int RememberTemporary(int dirfd, const char* name);
// Forgets the slot (-1 is ignored).
void ForgetTemporary(int slot);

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
