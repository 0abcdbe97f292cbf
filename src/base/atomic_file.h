#pragma once

// Temporary files and whole-file replacement, in one place for every writer
// of the tool.
//
// A temporary file is named ".<stem>.orvo-tmp-<pid>-<six letters>": the
// tool's name and the process that made it are in the name, so no user's
// file can be taken for one, and a leftover can be told apart from the
// file of a run still going. Before a run makes a temporary file in a
// folder, it removes the leftovers there whose process is gone (a run
// killed with -9); nothing else is ever removed by that sweep. A
// terminating signal removes the temporary files a run holds (see
// base/signals.h).
//
// A replacement writes the new content to a file without a name where the
// file system allows (O_TMPFILE), names it only for the moment of the
// rename over the target, and otherwise to a named temporary file beside
// the target; readers see the old or the new content, never a part.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "base/unique_fd.h"

namespace orvo::base {

// A fresh name of this process's pattern for a temporary file standing in
// for `stem` (a file name, no "/").
std::string TemporaryName(std::string_view stem);

// The process named in `name` when it follows the temporary file pattern.
std::optional<long> TemporaryOwner(std::string_view name);

// Whether `name` follows the pattern (or is git's lock of such a file,
// `<name>.lock`) and names a process that is gone.
bool IsStaleTemporary(std::string_view name);

// Removes the regular files of `dir` (or of the folder open as `dirfd`)
// that IsStaleTemporary names. Once per folder and run; quiet: what cannot
// be removed stays.
void RemoveStaleTemporaries(const std::string& dir);
void RemoveStaleTemporariesAt(int dirfd);

// A named temporary file, created with permission bits 0600 in a folder,
// removed by the destructor (and by a terminating signal) unless renamed
// into place or released. Single-threaded use, like the whole tool.
class TemporaryFile {
 public:
  // In the folder `dir`.
  TemporaryFile(const std::string& dir, std::string_view stem);
  // In the folder open as `dirfd` (kept open by the object); `shownDir`
  // is what path() starts with.
  TemporaryFile(int dirfd, std::string_view stem, const std::string& shownDir);
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // The open descriptor (-1 when creation failed, `error()` then the errno).
  int fd() const { return fd_; }
  int error() const { return error_; }
  const std::string& path() const { return path_; }
  const std::string& name() const { return name_; }
  // Closes the descriptor; 0 or the errno of close.
  int Close();
  // Renames the file over `target` in its folder; 0 or the errno. On
  // success the file is the target's and no longer removed.
  int RenameOver(std::string_view target);
  // The file now belongs elsewhere: leave it.
  void Release();

 private:
  void create(std::string_view stem);

  int dirfd_ = -1;
  std::string name_, path_;
  int fd_ = -1;
  int error_ = 0;
  bool owned_ = false;
  int slot_ = -1;
};

// Replaces the file at `path` with `content` atomically. An existing file
// keeps its permission bits (and, for root, its owner); a new one gets
// `newFileMode` before the file-creation mask; a file we may not write is
// refused as writing it in place would be. A symbolic link at `path` is
// followed, so the file it names is replaced and the link stays. The bytes
// are flushed to disk before the rename. On failure `path` is untouched
// and no temporary file stays; the error names the operation and `path`
// ("write <path>: <reason>").
Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t newFileMode = 0644);

// The same for `name` (no "/") in the folder open as `dirfd`; a symbolic
// link at `name` is replaced, not followed. `shown` is what errors call it.
Status WriteFileAtomicallyAt(int dirfd, const std::string& name, std::string_view content, mode_t newFileMode,
                             const std::string& shown);

// WriteFileAtomically of `content` unless the file at `path` (following
// symbolic links) already holds exactly that, so that nothing watching its
// time (a build) sees a change: true when it wrote. A file that cannot be
// read counts as different.
Result<bool> WriteFileIfChanged(const std::string& path, std::string_view content, mode_t newFileMode = 0644);

// The same for `name` in the folder open as `dirfd`.
Result<bool> WriteFileIfChangedAt(int dirfd, const std::string& name, std::string_view content,
                                  mode_t newFileMode, const std::string& shown);

// An open file holding `content`, read from its start, that no name leads
// to: in memory where the system allows, else in `fallbackDir` without a
// name (or with one of the pattern above for the moment it takes to
// remove it). For handing text to a child as its input.
Result<UniqueFd> FileHolding(std::string_view content, const std::string& fallbackDir);

}  // namespace orvo::base
