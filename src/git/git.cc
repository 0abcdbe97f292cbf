#include "git/git.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "base/atomic_file.h"
#include "base/fs.h"
#include "base/path.h"
#include "base/regular_file.h"
#include "base/signals.h"
#include "base/strings.h"
#include "base/unique_fd.h"
#include "dir/dir.h"
#include "rebrand/rebrand.h"

namespace orvo::git {

namespace {

base::Output toOutput(Streams streams) {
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

// What points git at another repository, index or object store than the
// one of the directory it runs in: git's own list of them (`git rev-parse
// --local-env-vars`), less the configuration entries, which are the
// user's settings and stay.
constexpr std::string_view kRepositoryVariables[] = {
    "GIT_ALTERNATE_OBJECT_DIRECTORIES",
    "GIT_COMMON_DIR",
    "GIT_DIR",
    "GIT_GRAFT_FILE",
    "GIT_IMPLICIT_WORK_TREE",
    "GIT_INDEX_FILE",
    "GIT_INTERNAL_SUPER_PREFIX",
    "GIT_NO_REPLACE_OBJECTS",
    "GIT_OBJECT_DIRECTORY",
    "GIT_PREFIX",
    "GIT_REPLACE_REF_BASE",
    "GIT_SHALLOW_FILE",
    "GIT_WORK_TREE",
};

// A pager would wait for a key on a terminal that is ours.
constexpr std::string_view kPagerVariables[] = {"GIT_PAGER", "PAGER"};

bool optionalLocksAllowed = false;

// Set by an IndexOverride.
std::string indexOverride;

// What a reader's git runs in the source tree read as git's index: a
// second name of the index file in git's folder. `git diff` refreshes the
// index and writes it out whenever it can take the lock (git 2.39 does so
// whatever GIT_OPTIONAL_LOCKS says); through this name it locks and
// replaces only the second name, never git's own index. Removed at exit,
// by a terminating signal, or as a leftover by the next run.
class ReaderIndex {
 public:
  // For the source tree as it is now set (tests set several in turn), and
  // for git's index as it is now: one replaced since (by a writer beside
  // us, or the user) is named afresh.
  // Runs start from more than one thread (the batched patch checks).
  static std::string Path() {
    static std::mutex lock;
    static std::unique_ptr<ReaderIndex> index;
    static std::string forSource;
    std::lock_guard<std::mutex> held(lock);
    if (!index || forSource != dir::SrcDir() || index->moved()) {
      index.reset();
      index.reset(new ReaderIndex());
      forSource = dir::SrcDir();
    }
    index->follow();
    return index->path_;
  }
  ~ReaderIndex() {
    if (name_.empty()) return;
    ::unlinkat(dirfd_.get(), name_.c_str(), 0);
    ::unlinkat(dirfd_.get(), (name_ + ".lock").c_str(), 0);
    base::ForgetTemporary(slot_);
  }
  ReaderIndex(const ReaderIndex&) = delete;
  ReaderIndex& operator=(const ReaderIndex&) = delete;

 private:
  ReaderIndex() {
    folder_ = GitDir();
    dirfd_.Reset(::open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dirfd_.get() < 0) return;
    base::RemoveStaleTemporariesAt(dirfd_.get());
    name_ = base::TemporaryName("index");
    slot_ = base::RememberTemporary(dirfd_.get(), name_.c_str());
  }

  // Links the second name to git's index unless it already names that
  // index (or what git refreshed from it). The new link takes the name by
  // a rename, so that a git started meanwhile reads the old or the new one,
  // never none.
  void follow() {
    if (name_.empty()) return;
    struct stat now{};
    bool there = ::fstatat(dirfd_.get(), "index", &now, 0) == 0;
    if (!path_.empty() && there == linked_ && (!there || sameFile(now, seen_))) return;
    linked_ = there;
    seen_ = now;
    if (!there) {
      // No index yet: nothing to keep from being written.
      ::unlinkat(dirfd_.get(), name_.c_str(), 0);
      path_.clear();
      return;
    }
    const std::string fresh = base::TemporaryName("index");
    ::unlinkat(dirfd_.get(), fresh.c_str(), 0);
    if (::linkat(dirfd_.get(), "index", dirfd_.get(), fresh.c_str(), 0) != 0 ||
        ::renameat(dirfd_.get(), fresh.c_str(), dirfd_.get(), name_.c_str()) != 0) {
      ::unlinkat(dirfd_.get(), fresh.c_str(), 0);
      ::unlinkat(dirfd_.get(), name_.c_str(), 0);
      path_.clear();
      return;
    }
    path_ = base::JoinPath(folder_, name_);
  }

  // Whether git's folder is no longer the one held open (made anew).
  bool moved() const {
    struct stat held{}, now{};
    return dirfd_.get() < 0 || ::fstat(dirfd_.get(), &held) != 0 || ::stat(folder_.c_str(), &now) != 0 ||
           held.st_ino != now.st_ino || held.st_dev != now.st_dev;
  }

  static bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_ino == b.st_ino && a.st_dev == b.st_dev && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
  }

  std::string folder_, name_, path_;
  base::UniqueFd dirfd_;
  int slot_ = -1;
  bool linked_ = false;
  struct stat seen_{};
};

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

// `env` (already clean) pinned beyond Pinned::kNothing.
void pinEnvironment(std::vector<std::string>& env, Pinned pinned) {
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
}

// How one run is made.
struct GitRun {
  std::vector<std::string> args{};
  std::string dir{};  // empty: our current directory
  base::Output out = base::Output::kInherit;
  base::Output err = base::Output::kInherit;
  Pinned pinned = Pinned::kNothing;
  bool plain = false;                   // messages in plain English
  std::vector<std::string> extraEnv{};  // NAME=value, after everything else
  std::vector<int> files{};
  std::string_view input{};
};

// The one place a git process is started.
Result<base::ProcessResult> start(const GitRun& how) {
  base::ProcessOptions options;
  options.program = "git";
  options.args = how.args;
  options.working_dir = how.dir;
  options.env = CleanEnvironment(base::Environ(), optionalLocksAllowed);
  if (how.pinned != Pinned::kNothing) pinEnvironment(*options.env, how.pinned);
  if (how.plain) plainMessages(*options.env);
  // Writers too: no run of ours in the source tree takes git's own index
  // lock (every write of an index goes to a scratch one), so a run killed
  // with -9 leaves no index.lock behind for the user's next git command.
  if (!how.dir.empty() && how.dir == dir::SrcDir()) {
    if (std::string index = ReaderIndex::Path(); !index.empty()) {
      options.env->push_back("GIT_INDEX_FILE=" + index);
    }
  }
  // A scratch index of the caller's (an IndexOverride) stands in for the
  // one above.
  if (!indexOverride.empty() && !how.dir.empty() && how.dir == dir::SrcDir()) {
    std::erase_if(*options.env, [](const std::string& e) { return named(e, "GIT_INDEX_FILE"); });
    options.env->push_back("GIT_INDEX_FILE=" + indexOverride);
  }
  // A caller's setting replaces ours (a scratch index the one above): git
  // started directly reads the first of two entries of one name.
  for (const std::string& entry : how.extraEnv) {
    std::string_view name = std::string_view(entry).substr(0, entry.find('='));
    std::erase_if(*options.env, [&](const std::string& e) { return named(e, name); });
  }
  options.env->insert(options.env->end(), how.extraEnv.begin(), how.extraEnv.end());
  options.out = how.out;
  options.err = how.err;
  options.files = how.files;
  // git's own output to the terminal makes no foreground child of it: a
  // Ctrl-C meant for the command ends it and us together (see
  // base/signals.h), and a git cut short never passes for one that failed
  // cleanly.
  options.foreground = false;
  base::UniqueFd inputFile;
  if (!how.input.empty()) {
    ORVO_ASSIGN_OR_WRAP(inputFile, base::FileHolding(how.input, dir::OrvoDir()), "failed to start git");
    options.in = base::Input::kFile;
    options.input_file = inputFile.get();
  }
  ORVO_ASSIGN_OR_WRAP(auto run, base::RunProcess(options), "failed to start git");
  return run;
}

}  // namespace

std::vector<std::string> CleanEnvironment(std::vector<std::string> env, bool optionalLocks) {
  std::erase_if(env, [optionalLocks](const std::string& entry) {
    for (std::string_view name : kRepositoryVariables) {
      if (named(entry, name)) return true;
    }
    for (std::string_view name : kPagerVariables) {
      if (named(entry, name)) return true;
    }
    return !optionalLocks && named(entry, "GIT_OPTIONAL_LOCKS");
  });
  env.emplace_back("GIT_PAGER=cat");
  if (!optionalLocks) env.emplace_back("GIT_OPTIONAL_LOCKS=0");
  return env;
}

void AllowOptionalLocks() { optionalLocksAllowed = true; }

IndexOverride::IndexOverride(std::string indexFile) : saved_(std::move(indexOverride)) {
  indexOverride = std::move(indexFile);
}

IndexOverride::~IndexOverride() { indexOverride = std::move(saved_); }

std::string GitDir() {
  std::string dotGit = dir::GetSrcPath(".git");
  struct stat st{};
  if (::stat(dotGit.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return dotGit;
  auto text = base::ReadRegularFile(dotGit, 4096);
  if (!text || !base::StartsWith(*text, "gitdir: ")) return dotGit;
  std::string target(base::TrimSpace(std::string_view(*text).substr(8)));
  return base::IsAbs(target) ? base::Clean(target) : dir::GetSrcPath(target);
}

Result<base::ProcessResult> RunForMessages(const std::vector<std::string>& args,
                                           const std::vector<int>& files,
                                           const std::vector<std::string>& extraEnv, std::string_view input) {
  return start({.args = args,
                .dir = dir::SrcDir(),
                .out = base::Output::kCapture,
                .err = base::Output::kCapture,
                .plain = true,
                .extraEnv = extraEnv,
                .files = files,
                .input = input});
}

const std::vector<std::string>& PatchTextOptions() {
  static const std::vector<std::string> kOptions = {
      "--no-color", "--no-ext-diff", "--no-textconv", "--src-prefix=a/", "--dst-prefix=b/", "--full-index",
  };
  return kOptions;
}

Result<base::ProcessResult> Run(const std::vector<std::string>& args, const std::string& dir, Streams streams,
                                Pinned pinned) {
  return start(
      {.args = args, .dir = dir, .out = toOutput(streams), .err = toOutput(streams), .pinned = pinned});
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

Status CheckRepository() {
  // Reads the index (a corrupt one fails) of the repository git finds from
  // the source directory (one it refuses to work in fails); the path
  // matches nothing.
  ORVO_ASSIGN_OR_RETURN(auto run, RunForMessages({"ls-files", "--", ".orvo-repository-check"}));
  if (run.Success()) return Ok();
  std::string reason(base::TrimSpace(run.err));
  // A tree that is no repository at all is not refused: what each command
  // does without one is its own to say.
  if (reason.find("not a git repository") != std::string::npos) return Ok();
  if (base::StartsWith(reason, "fatal: ")) reason.erase(0, 7);
  if (reason.empty()) reason = base::ExitError(run).message();
  return Failf("git cannot work in {}: {}", dir::SrcDir(), reason);
}

Result<bool> IsWorkingDirectoryDirty() {
  ORVO_ASSIGN_OR_WRAP(auto result, Run({"status", "--porcelain", "-z"}, dir::SrcDir(), Streams::kCapture),
                      "failed to check git status");
  if (!result.Success()) return Fail(Wrap(base::ExitError(result), "failed to check git status"));
  // The tool's own folder is no part of the checkout gclient moves: what
  // changes there (the pin a sync of an upgrade rewrote, the records a run
  // keeps while it works) stops nothing.
  std::string orvo = base::Rel(dir::SrcDir(), dir::OrvoDir()).value_or("..");
  auto ours = [&](std::string_view entry) {
    if (orvo == "." || base::StartsWith(orvo, "..") || entry.size() < 3) return false;
    std::string_view path = entry.substr(3);
    return path == orvo || base::StartsWith(path, orvo + "/");
  };
  // Files the rebranding rewrote are the tool's work too, while they hold
  // exactly what it wrote.
  std::vector<std::string> modified;
  for (const std::string& entry : base::Split(result.out, '\0')) {
    if (entry.empty() || ours(entry)) continue;
    if (!base::StartsWith(entry, " M ")) return true;
    modified.push_back(entry.substr(3));
  }
  rebrand::DropOwnFiles(modified);
  return !modified.empty();
}

}  // namespace orvo::git
