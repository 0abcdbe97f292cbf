#include "base/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <iterator>

namespace orvo::base {

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Files the handler removes. Fixed storage: the handler may only touch
// memory that no allocation can move, and only call unlinkat, sigaction and
// raise. Temporary files are never held more than a few at a time.
struct Slot {
  volatile sig_atomic_t used;
  int dirfd;
  char name[NAME_MAX + 1];
};
Slot slots[8];

void RemoveTemporaryFiles(int sig) {
  int saved = errno;
  for (Slot& slot : slots) {
    if (slot.used) ::unlinkat(slot.dirfd, slot.name, 0);
  }
  errno = saved;
  // End the process the way the signal would have without us.
  struct sigaction fallback{};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  ::raise(sig);
}

// Installed once, for the signals that end the process by default; one
// ignored on purpose (nohup, a parent shell's background job) stays so.
void InstallHandler() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  for (int sig : kTerminating) {
    struct sigaction current{};
    if (::sigaction(sig, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction action{};
    action.sa_handler = RemoveTemporaryFiles;
    sigemptyset(&action.sa_mask);
    for (int other : kTerminating) sigaddset(&action.sa_mask, other);
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace

TerminatingSignalsHeld::TerminatingSignalsHeld() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kTerminating) sigaddset(&set, sig);
  ::sigprocmask(SIG_BLOCK, &set, &old_);
}

TerminatingSignalsHeld::~TerminatingSignalsHeld() { ::sigprocmask(SIG_SETMASK, &old_, nullptr); }

int RememberTemporary(int dirfd, const char* name) {
  InstallHandler();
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
