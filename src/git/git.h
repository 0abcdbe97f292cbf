#pragma once

// Every git run of the tool starts here. git is found through PATH and
// started with stdin from /dev/null and our environment without what
// would point it at another repository, index or object store (a git hook
// that runs orvo hands it GIT_DIR, GIT_INDEX_FILE, ...) and without a
// pager; a command that changes nothing also keeps git from taking or
// writing its index (GIT_OPTIONAL_LOCKS=0), so a reader never gets in a
// writer's way. No run in the source tree, a writer's included, reads
// git's index under its own name (every index the tool writes is a
// scratch one), so a run killed with -9 leaves no index.lock behind. A git that cannot be started at all is
// always an error, never an answer: reading it as "no" or "yes" would let a broken setup pass as a clean
// tree.

#include <string>
#include <vector>

#include "base/error.h"
#include "base/process.h"

namespace orvo::git {

// How git's stdout and stderr are treated.
enum class Streams {
  kTerminal,  // passed through to ours
  kDiscard,   // dropped
  kCapture,   // collected into the result
};

// What a run pins down beyond our environment.
enum class Pinned {
  kNothing,  // our environment as it is
  // Runs that write or read patch text or file names: the user's
  // configuration cannot change how names are printed or prefixed, and
  // every path is taken literally (no patterns, no pathspec magic).
  kFormat,
  // kFormat, with git's messages in plain English for a reader.
  kFormatAndMessages,
};

// Runs `git <args>` in `dir` (empty: our current directory) and waits.
// The error is "failed to start git: <reason>"; a git that ran and failed is
// a result whose Success() is false.
Result<base::ProcessResult> Run(const std::vector<std::string>& args, const std::string& dir, Streams streams,
                                Pinned pinned = Pinned::kNothing);

// The options of `git diff` that fix the patch text it prints, whatever the
// user's configuration says: no colour, no external diff or text
// conversion, names behind "a/" and "b/", and whole blob ids in the
// "index" line (an abbreviation grows with the repository, which would
// change the text of a patch whose change did not).
const std::vector<std::string>& PatchTextOptions();

// Runs `git <args>` in the source directory for a caller that reads git's
// messages: both streams captured, the messages in plain English
// (LC_ALL=C), `files` handed to git as its descriptors 3, 4, ...,
// `extraEnv` NAME=value entries added to our environment and `input` as
// git's standard input (empty: the null device). The error is "failed to
// start git: <reason>".
Result<base::ProcessResult> RunForMessages(const std::vector<std::string>& args,
                                           const std::vector<int>& files = {},
                                           const std::vector<std::string>& extraEnv = {},
                                           std::string_view input = {});

// Run, with a git that ran and failed turned into "exit status N".
Status RunChecked(const std::vector<std::string>& args, const std::string& dir, Streams streams,
                  Pinned pinned = Pinned::kNothing);

// Whether git works in the source directory: it is there, and it accepts
// the repository it finds (its owner, its index). Commands that need git
// ask before they change anything; the error carries git's own reason
// ("git cannot work in <src>: detected dubious ownership in repository at
// ..."). A source directory that is no repository at all passes: each
// command says what it does without one.
Status CheckRepository();

// The git directory of the source tree: its .git folder, or where a .git
// file points (a linked work tree). Read from the files; git is not asked.
std::string GitDir();

// While it lives, the runs in the source directory read and write
// `indexFile` as git's index (a caller's scratch index of a few entries,
// which is much quicker to read than the whole tree's).
class IndexOverride {
 public:
  explicit IndexOverride(std::string indexFile);
  ~IndexOverride();
  IndexOverride(const IndexOverride&) = delete;
  IndexOverride& operator=(const IndexOverride&) = delete;

 private:
  std::string saved_;
};

// From now on the runs may take git's optional locks (refresh the index):
// for a command that holds the workspace's writer lock.
void AllowOptionalLocks();

// The environment every git run gets: `env` without the variables that
// choose another repository, index or object store, or a pager, and with
// GIT_OPTIONAL_LOCKS=0 unless `optionalLocks`.
std::vector<std::string> CleanEnvironment(std::vector<std::string> env, bool optionalLocks);

// Whether `git diff --quiet -- <filePath>` in the source directory reports
// a difference (any failing exit counts as one, and so does a path with
// nothing on disk). `filePath` may be relative to the source directory or
// absolute; it is taken literally, never as an option or a pattern.
Result<bool> HasModifications(const std::string& filePath);

// Whether `git status --porcelain` in the source directory lists
// anything; "failed to check git status: <cause>" when git fails.
Result<bool> IsWorkingDirectoryDirty();

}  // namespace orvo::git
