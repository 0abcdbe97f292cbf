#include "base/signals.h"

#include "base/unnamed_file.h"

#include <unistd.h>
#include <climits>
#include <cstdlib>

#include <cerrno>
#include <cstring>

namespace orvo::base {

namespace {

constexpr int kTerminating[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Paths the handler removes. Fixed storage: the handler may only touch
// memory that no allocation can move, and only call unlink, sigaction and
// raise. Replacements are never nested deeper than a few levels.
struct Slot {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
Slot slots[4];

void RemoveTemporaryFiles(int sig) {
  int saved = errno;
  for (Slot& slot : slots) {
    if (slot.used) ::unlink(slot.path);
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

TemporaryFile::TemporaryFile(std::string pattern) : path_(std::move(pattern)) {
  InstallHandler();
  // What a killed run left in this folder goes first.
  if (size_t slash = path_.rfind('/'); slash != std::string::npos) {
    RemoveStaleTemporaries(slash == 0 ? "/" : path_.substr(0, slash));
  }
  // The file and its slot come into being together.
  TerminatingSignalsHeld held;
  fd_ = ::mkstemp(path_.data());
  if (fd_ < 0) {
    error_ = errno;
    return;
  }
  owned_ = true;
  if (path_.size() >= PATH_MAX) return;  // too long to remember; only the destructor removes it
  for (int i = 0; i < static_cast<int>(std::size(slots)); ++i) {
    if (slots[i].used) continue;
    std::memcpy(slots[i].path, path_.c_str(), path_.size() + 1);
    slots[i].used = 1;
    slot_ = i;
    break;
  }
}

TemporaryFile::~TemporaryFile() {
  Close();
  if (owned_) ::unlink(path_.c_str());
  Release();
}

int TemporaryFile::Close() {
  if (fd_ < 0) return 0;
  int rc = ::close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

void TemporaryFile::Release() {
  owned_ = false;
  if (slot_ >= 0) slots[slot_].used = 0;
  slot_ = -1;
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
