#pragma once

// The git runs of the modification pipeline. git is found through PATH,
// started with our environment and stdin from /dev/null, and judged by its
// exit status alone. A git that cannot be started at all is always an error,
// never an answer: reading it as "no" or "yes" would let a broken setup pass
// as a clean tree.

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
// conversion, names behind "a/" and "b/".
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

// Whether `git diff --quiet -- <filePath>` in the source directory reports
// a difference (any failing exit counts as one, and so does a path with
// nothing on disk). `filePath` may be relative to the source directory or
// absolute; it is taken literally, never as an option or a pattern.
Result<bool> HasModifications(const std::string& filePath);

// Whether `git status --porcelain` in the current directory lists anything;
// "failed to check git status: <cause>" when git fails.
Result<bool> IsWorkingDirectoryDirty();

}  // namespace orvo::git
