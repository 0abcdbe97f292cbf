#include "base/signals.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <utility>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

namespace orvo::base {

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Files the handler removes. Fixed storage: the handler may only touch
// memory that no allocation can move, and only make system calls that are
// safe there. Temporary files are never held more than a few at a time.
struct Slot {
  volatile sig_atomic_t used;
  int dirfd;
  char name[NAME_MAX + 1];
};
Slot slots[8];

// Children running now (from any thread), waited for by the handler.
// Lock-free atomics: safe to read in a signal handler and to take and give
// back from several threads at once.
std::atomic<pid_t> children[16];
static_assert(std::atomic<pid_t>::is_always_lock_free);

volatile sig_atomic_t writing = 0;

// The writers' line for each signal, made before any signal can come: the
// handler may not format.
struct Line {
  int sig;
  char text[128];
  size_t size;
};
Line lines[3];

void makeLines() {
  const std::pair<int, const char*> names[] = {
      {SIGINT, "interrupt"}, {SIGTERM, "terminated"}, {SIGHUP, "hangup"}};
  for (size_t i = 0; i < std::size(names); ++i) {
    lines[i].sig = names[i].first;
    int n = std::snprintf(lines[i].text, sizeof lines[i].text,
                          "⚠️  Stopped by signal: %s; run the command again to finish it\n", names[i].second);
    lines[i].size = n > 0 ? std::min(static_cast<size_t>(n), sizeof lines[i].text - 1) : 0;
  }
}

void onTerminatingSignal(int sig) {
  int saved = errno;
  // No child goes on writing after us: it gets the signal (again, if the
  // terminal sent it to the whole group) and we wait for it.
  for (std::atomic<pid_t>& child : children) {
    pid_t pid = child.load();
    if (pid <= 0) continue;
    ::kill(pid, sig);
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  for (Slot& slot : slots) {
    if (slot.used) ::unlinkat(slot.dirfd, slot.name, 0);
  }
  errno = saved;
  if (writing) {
    for (const Line& line : lines) {
      if (line.sig != sig) continue;
      ssize_t ignored = ::write(STDERR_FILENO, line.text, line.size);
      (void)ignored;
      ::_exit(128 + sig);
    }
  }
  // End the process the way the signal would have without us.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

}  // namespace

void InstallSignalHandlers() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  makeLines();
  for (int sig : kTerminating) {
    struct sigaction current{};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action{};
    action.sa_handler = onTerminatingSignal;
    sigemptyset(&action.sa_mask);
    for (int other : kTerminating) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

void MarkWriting() { writing = 1; }

int RememberChild(pid_t pid) {
  for (int i = 0; i < static_cast<int>(std::size(children)); ++i) {
    // Threads may start children at once: a slot is taken by swapping it.
    pid_t empty = 0;
    if (children[i].compare_exchange_strong(empty, pid)) return i;
  }
  return -1;
}

void ForgetChild(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(children))) children[slot].store(0);
}

TerminatingSignalsHeld::TerminatingSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

int RememberTemporary(int dirfd, const char* name) {
  InstallSignalHandlers();
  size_t length = std::strlen(name);
  if (length > NAME_MAX) return -1;
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    if (slots[i].used) continue;
    slots[i].dirfd = dirfd;
    std::memcpy(slots[i].name, name, length + 1);
    slots[i].used = 1;
    return i;
  }
  return -1;
}

void ForgetTemporary(int slot) {
  if (slot >= 0 && slot < static_cast<int>(std::size(slots))) slots[slot].used = 0;
}

TerminalSignalsIgnored::TerminalSignalsIgnored() {
  struct sigaction ignore{};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &int_);
  ::sigaction(SIGQUIT, &ignore, &quit_);
}

TerminalSignalsIgnored::~TerminalSignalsIgnored() {
  ::sigaction(SIGINT, &int_, nullptr);
  ::sigaction(SIGQUIT, &quit_, nullptr);
}

}  // namespace orvo::base
