#include "base/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "base/child_log.h"
#include "base/path.h"
#include "base/signals.h"
#include "base/strings.h"
#include "base/unique_fd.h"

extern char** environ;

namespace orvo::base {

namespace {

// Children are started from more than one thread.
std::atomic<long> endedBySignal{0};

std::string signalName(int sig) {
  switch (sig) {
    case SIGHUP: return "hangup";
    case SIGINT: return "interrupt";
    case SIGQUIT: return "quit";
    case SIGILL: return "illegal instruction";
    case SIGTRAP: return "trace/breakpoint trap";
    case SIGABRT: return "aborted";
    case SIGBUS: return "bus error";
    case SIGFPE: return "floating point exception";
    case SIGKILL: return "killed";
    case SIGUSR1: return "user defined signal 1";
    case SIGSEGV: return "segmentation fault";
    case SIGUSR2: return "user defined signal 2";
    case SIGPIPE: return "broken pipe";
    case SIGALRM: return "alarm clock";
    case SIGTERM: return "terminated";
    case SIGCHLD: return "child exited";
    case SIGCONT: return "continued";
    case SIGSTOP: return "stopped (signal)";
    case SIGTSTP: return "stopped";
    case SIGTTIN: return "stopped (tty input)";
    case SIGTTOU: return "stopped (tty output)";
    case SIGURG: return "urgent I/O condition";
    case SIGXCPU: return "CPU time limit exceeded";
    case SIGXFSZ: return "file size limit exceeded";
    case SIGVTALRM: return "virtual timer expired";
    case SIGPROF: return "profiling timer expired";
    case SIGWINCH: return "window changed";
    case SIGIO: return "I/O possible";
    case SIGSYS: return "bad system call";
#ifdef SIGSTKFLT
    case SIGSTKFLT: return "stack fault";
#endif
#ifdef SIGPWR
    case SIGPWR: return "power failure";
#endif
    default: return "signal " + std::to_string(sig);
  }
}

// Whether `file` is something we may execute; 0 or the reason it is not.
int checkExecutable(const std::string& file) {
  struct stat st;
  if (::stat(file.c_str(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (::eaccess(file.c_str(), X_OK) == 0) return 0;
  int err = errno;
  // Some file systems cannot answer the access query; fall back to the bits.
  if (err != ENOSYS && err != EPERM) return err;
  return (st.st_mode & 0111) != 0 ? 0 : EACCES;
}

std::string pathValueOf(const std::vector<std::string>& env) {
  std::string value;
  for (const std::string& entry : env) {
    // The last definition wins, as getenv of the child would see it.
    if (StartsWith(entry, "PATH=")) value = entry.substr(5);
  }
  return value;
}

class SpawnActions {
 public:
  SpawnActions() { status_ = posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() {
    if (status_ == 0) posix_spawn_file_actions_destroy(&actions_);
  }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  int init_status() const { return status_; }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
  int status_;
};

class SpawnAttr {
 public:
  SpawnAttr() { status_ = posix_spawnattr_init(&attr_); }
  ~SpawnAttr() {
    if (status_ == 0) posix_spawnattr_destroy(&attr_);
  }
  SpawnAttr(const SpawnAttr&) = delete;
  SpawnAttr& operator=(const SpawnAttr&) = delete;
  int init_status() const { return status_; }
  posix_spawnattr_t* get() { return &attr_; }

 private:
  posix_spawnattr_t attr_;
  int status_;
};

Error callFailed(std::string_view call, int err) { return Errorf("{}: {}", call, ErrnoText(err)); }

// Where one of the child's output streams goes. A captured stream goes to
// an anonymous in-memory file, read once the child has ended: the child
// writes at full speed and we sleep until it exits, where a pipe would wake
// us for every few kilobytes. `readEnd` then holds that file and `inFile`
// is set; where no such file can be made, a pipe stands in and leaves its
// two ends in `readEnd` and `writeEnd`. Unlike a pipe, the file does not
// wait for a background process the child left holding the stream: what
// that writes after the child's exit is lost. The programs whose output we
// capture (git) leave none.
Status routeOutput(SpawnActions& actions, Output mode, int target, UniqueFd& readEnd, UniqueFd& writeEnd,
                   bool& inFile) {
  switch (mode) {
    case Output::kInherit: return Ok();
    case Output::kDiscard:
      if (int rc = posix_spawn_file_actions_addopen(actions.get(), target, "/dev/null", O_WRONLY, 0);
          rc != 0) {
        return Fail(callFailed("posix_spawn_file_actions_addopen", rc));
      }
      return Ok();
    case Output::kWithOut:
      if (int rc = posix_spawn_file_actions_adddup2(actions.get(), STDOUT_FILENO, target); rc != 0) {
        return Fail(callFailed("posix_spawn_file_actions_adddup2", rc));
      }
      return Ok();
    case Output::kCapture: {
      // Close-on-exec: only the dup2'd copy reaches the child, so a pipe's
      // read end sees end-of-file once the child (and whatever it started)
      // is done.
      if (int file = ::memfd_create("orvo-output", MFD_CLOEXEC); file >= 0) {
        readEnd.Reset(file);
        inFile = true;
      } else {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) return Fail(callFailed("pipe", errno));
        readEnd.Reset(ends[0]);
        writeEnd.Reset(ends[1]);
      }
      int childEnd = inFile ? readEnd.get() : writeEnd.get();
      if (int rc = posix_spawn_file_actions_adddup2(actions.get(), childEnd, target); rc != 0) {
        return Fail(callFailed("posix_spawn_file_actions_adddup2", rc));
      }
      return Ok();
    }
  }
  return Ok();
}

// Everything the child wrote to a capture file.
Status readCaptured(UniqueFd& file, std::string& sink) {
  // Room for all of it at once: git's verbose checks write megabytes.
  if (struct stat st{}; ::fstat(file.get(), &st) == 0 && st.st_size > 0) {
    sink.reserve(sink.size() + static_cast<size_t>(st.st_size));
  }
  char buffer[65536];
  for (off_t offset = 0;;) {
    ssize_t n = ::pread(file.get(), buffer, sizeof buffer, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(callFailed("read", errno));
    }
    if (n == 0) break;
    sink.append(buffer, static_cast<size_t>(n));
    offset += n;
  }
  file.Reset();
  return Ok();
}

// Reads both pipes until both are closed, whichever the child fills first,
// so a child that writes much to one stream never blocks on the other.
Status drain(UniqueFd& outFd, UniqueFd& errFd, std::string& out, std::string& err) {
  char buffer[65536];
  while (outFd.get() >= 0 || errFd.get() >= 0) {
    pollfd polled[2];
    UniqueFd* owners[2];
    std::string* sinks[2];
    nfds_t count = 0;
    if (outFd.get() >= 0) {
      owners[count] = &outFd;
      sinks[count] = &out;
      polled[count++] = {outFd.get(), POLLIN, 0};
    }
    if (errFd.get() >= 0) {
      owners[count] = &errFd;
      sinks[count] = &err;
      polled[count++] = {errFd.get(), POLLIN, 0};
    }
    if (::poll(polled, count, -1) < 0) {
      if (errno == EINTR) continue;
      return Fail(callFailed("poll", errno));
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (polled[i].revents == 0) continue;
      ssize_t n = ::read(polled[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        owners[i]->Reset();
      }
    }
  }
  return Ok();
}

// LookPath, remembering what it found: one run of the tool starts git a
// dozen times through the same PATH, and each search looks at several
// directories. Failures are not kept, so a program that appears later is
// found then, and neither is anything found through a PATH with a relative
// entry, whose answer depends on where we stand.
Result<std::string> cachedLookPath(const std::string& name, const std::string& pathValue) {
  // Children may be started from more than one thread.
  static std::mutex lock;
  static std::unordered_map<std::string, std::string> found;
  std::string key = name + '\0' + pathValue;
  {
    std::lock_guard<std::mutex> held(lock);
    if (auto hit = found.find(key); hit != found.end()) return hit->second;
  }
  ORVO_ASSIGN_OR_RETURN(std::string path, LookPath(name, pathValue));
  auto entries = Split(pathValue, ':');
  if (std::all_of(entries.begin(), entries.end(), [](const std::string& dir) { return IsAbs(dir); })) {
    std::lock_guard<std::mutex> held(lock);
    found.emplace(std::move(key), path);
  }
  return path;
}

Result<int> waitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail(callFailed("wait", errno));
  }
  return status;
}

// The program to start: `options.program` as given when it names a path,
// else found through the PATH of the child's environment.
Result<std::string> resolveProgram(const ProcessOptions& options, const std::vector<std::string>& env) {
  if (options.program.find('/') != std::string::npos) return options.program;
  const char* ours = std::getenv("PATH");
  return cachedLookPath(options.program, options.env ? pathValueOf(env) : std::string(ours ? ours : ""));
}

// posix_spawn only says "no such file or directory" for a missing working
// directory, which reads as if the program were missing; name the
// directory instead.
Status checkWorkingDir(const std::string& dir) {
  if (dir.empty()) return Ok();
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return Failf("chdir {}: {}", dir, ErrnoText(errno));
  return Ok();
}

// Our ends of the child's captured streams, and the copies of handed files
// that must stay open until the child has started.
struct ChildFiles {
  UniqueFd out_read, out_write, err_read, err_write;
  bool out_in_file = false;
  bool err_in_file = false;
  std::vector<UniqueFd> moved;
};

// The child's descriptors: stdin, stdout and stderr, the handed files as
// 3, 4, ..., and its working directory.
Status planFiles(const ProcessOptions& options, SpawnActions& actions, ChildFiles& files) {
  if (options.in == Input::kFile) {
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), options.input_file, STDIN_FILENO); rc != 0) {
      return Fail(callFailed("posix_spawn_file_actions_adddup2", rc));
    }
  }
  if (options.in == Input::kNull || options.in == Input::kPath) {
    const char* input = options.in == Input::kPath ? options.input_path.c_str() : "/dev/null";
    if (int rc = posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, input, O_RDONLY, 0); rc != 0) {
      return Fail(callFailed("posix_spawn_file_actions_addopen", rc));
    }
  }
  ORVO_TRY(
      routeOutput(actions, options.out, STDOUT_FILENO, files.out_read, files.out_write, files.out_in_file));
  ORVO_TRY(
      routeOutput(actions, options.err, STDERR_FILENO, files.err_read, files.err_write, files.err_in_file));
  // A file whose number is among those handed out is moved above them
  // first, so that no duplication overwrites one still to be made.
  const int firstHanded = 3;
  const int pastHanded = firstHanded + static_cast<int>(options.files.size());
  for (size_t k = 0; k < options.files.size(); ++k) {
    int file = options.files[k];
    if (file < pastHanded) {
      file = ::fcntl(file, F_DUPFD_CLOEXEC, pastHanded);
      if (file < 0) return Fail(callFailed("fcntl", errno));
      files.moved.emplace_back(file);
    }
    if (int rc = posix_spawn_file_actions_adddup2(actions.get(), file, firstHanded + static_cast<int>(k));
        rc != 0) {
      return Fail(callFailed("posix_spawn_file_actions_adddup2", rc));
    }
  }
  if (!options.working_dir.empty()) {
    if (int rc = posix_spawn_file_actions_addchdir_np(actions.get(), options.working_dir.c_str()); rc != 0) {
      return Fail(callFailed("posix_spawn_file_actions_addchdir_np", rc));
    }
  }
  return Ok();
}

// Our handlers and mask are ours alone; the child starts clean, so Ctrl-C
// and a closed pipe do to it what they would do to any program.
Status planCleanSignals(SpawnAttr& attr) {
  sigset_t all;
  sigset_t none;
  sigfillset(&all);
  sigemptyset(&none);
  if (int rc = posix_spawnattr_setsigdefault(attr.get(), &all); rc != 0) {
    return Fail(callFailed("posix_spawnattr_setsigdefault", rc));
  }
  if (int rc = posix_spawnattr_setsigmask(attr.get(), &none); rc != 0) {
    return Fail(callFailed("posix_spawnattr_setsigmask", rc));
  }
  if (int rc = posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
      rc != 0) {
    return Fail(callFailed("posix_spawnattr_setflags", rc));
  }
  return Ok();
}

// Pointers into `texts`, ended by a null, as exec wants them.
std::vector<char*> cStrings(const std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (const std::string& text : texts) out.push_back(const_cast<char*>(text.c_str()));
  out.push_back(nullptr);
  return out;
}

// Starts the child with argv[0] the program as given.
Result<pid_t> spawn(const ProcessOptions& options, const std::string& path,
                    const std::vector<std::string>& env, SpawnActions& actions, SpawnAttr& attr) {
  std::vector<char*> argv = cStrings(options.args);
  argv.insert(argv.begin(), const_cast<char*>(options.program.c_str()));
  std::vector<char*> envp = cStrings(env);
  pid_t pid = 0;
  if (int rc = posix_spawn(&pid, path.c_str(), actions.get(), attr.get(), argv.data(), envp.data());
      rc != 0) {
    return Failf("fork/exec {}: {}", path, ErrnoText(rc));
  }
  return pid;
}

// Reads what the child wrote, waits for it and tells how it ended.
Result<ProcessResult> collect(pid_t pid, ChildFiles& files) {
  // Only the child may hold the write ends now, or the reads never end.
  files.out_write.Reset();
  files.err_write.Reset();

  ProcessResult result;
  // Pipes are read while the child runs, capture files once it has ended.
  UniqueFd noPipe;
  Status drained = drain(files.out_in_file ? noPipe : files.out_read,
                         files.err_in_file ? noPipe : files.err_read, result.out, result.err);
  // Reap the child even when reading failed, so no zombie is left behind;
  // closing our ends first keeps it from blocking on a full pipe meanwhile.
  if (!drained) {
    files.out_read.Reset();
    files.err_read.Reset();
  }
  ORVO_ASSIGN_OR_RETURN(int status, waitFor(pid));
  ORVO_TRY(drained);
  if (files.out_in_file) ORVO_TRY(readCaptured(files.out_read, result.out));
  if (files.err_in_file) ORVO_TRY(readCaptured(files.err_read, result.err));
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    ++endedBySignal;
    result.signal = WTERMSIG(status);
    result.core_dumped = WCOREDUMP(status);
  }
  return result;
}

}  // namespace

Result<std::string> LookPath(const std::string& name, const std::string& pathValue) {
  if (name.find('/') != std::string::npos) {
    if (int err = checkExecutable(name); err != 0) {
      std::string reason = ErrnoText(err);
      if (err != EISDIR && err != EACCES) reason = fmt::format("stat {}: {}", name, reason);
      return Failf("exec: {}: {}", Quote(name), reason);
    }
    return name;
  }
  if (!pathValue.empty()) {
    for (std::string dir : Split(pathValue, ':')) {
      // An empty entry means the current directory, as in the shell.
      if (dir.empty()) dir = ".";
      std::string candidate = Join({dir, name});
      if (checkExecutable(candidate) != 0) continue;
      // A hit through a relative entry would run whatever lies in the
      // directory the child happens to start in; refuse it.
      if (!IsAbs(candidate)) {
        return Failf("exec: {}: cannot run executable found relative to current directory", Quote(name));
      }
      return candidate;
    }
  }
  return Failf("exec: {}: executable file not found in $PATH", Quote(name));
}

long ChildrenEndedBySignal() { return endedBySignal; }

std::vector<std::string> Environ() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) entries.emplace_back(*entry);
  return entries;
}

Error ExitError(const ProcessResult& result) {
  if (result.exit_code) return Errorf("exit status {}", *result.exit_code);
  if (result.signal) {
    return Errorf("signal: {}{}", signalName(*result.signal), result.core_dumped ? " (core dumped)" : "");
  }
  return Error("exit status -1");
}

namespace {
Result<ProcessResult> spawnAndWait(const ProcessOptions& options);
}  // namespace

Result<ProcessResult> RunProcess(const ProcessOptions& options) {
  ChildLog log(options);
  return log.Ended(spawnAndWait(options));
}

namespace {
Result<ProcessResult> spawnAndWait(const ProcessOptions& options) {
  if (options.program.empty()) return Failf("exec: no command");
  std::vector<std::string> env = options.env ? *options.env : Environ();
  ORVO_ASSIGN_OR_RETURN(std::string path, resolveProgram(options, env));
  ORVO_TRY(checkWorkingDir(options.working_dir));

  SpawnActions actions;
  if (actions.init_status() != 0)
    return Fail(callFailed("posix_spawn_file_actions_init", actions.init_status()));
  SpawnAttr attr;
  if (attr.init_status() != 0) return Fail(callFailed("posix_spawnattr_init", attr.init_status()));
  ChildFiles files;
  ORVO_TRY(planFiles(options, actions, files));
  ORVO_TRY(planCleanSignals(attr));

  // What we printed must reach a shared terminal or pipe before the child's
  // own output does.
  std::cout.flush();
  std::fflush(stdout);
  std::fflush(stderr);
  // A child that writes to the terminal runs in the foreground until it
  // has ended: Ctrl-C and Ctrl-\ are its to handle, and we stay to report
  // how it ended. Set before the spawn so no keystroke falls between; the
  // child itself starts with default handlers (PlanCleanSignals).
  std::optional<TerminalSignalsIgnored> foreground;
  if (options.out == Output::kInherit && options.foreground) foreground.emplace();

  int slot = -1;
  pid_t pid = 0;
  {
    // The child and its slot come into being together: a signal that ends
    // us waits for it (base/signals.h).
    TerminatingSignalsHeld held;
    ORVO_ASSIGN_OR_RETURN(pid, spawn(options, path, env, actions, attr));
    slot = RememberChild(pid);
  }
  auto collected = collect(pid, files);
  ForgetChild(slot);
  return collected;
}
}  // namespace

Result<ProcessResult> RunChecked(const ProcessOptions& options) {
  ORVO_ASSIGN_OR_RETURN(ProcessResult result, RunProcess(options));
  if (!result.Success()) return Fail(ExitError(result));
  return result;
}

}  // namespace orvo::base
