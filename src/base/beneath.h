#pragma once

// Where a path really leads. A tree we write into can hold symbolic links
// (a checkout can carry them, a user can plant them); a write, removal or
// link creation below a directory must not land outside it by passing
// through one. Paths are judged by what they resolve to, not by their text.

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.h"
#include "base/unique_fd.h"

namespace orvo::base {

// Whether `path` is `dir` or lies below it (both cleaned, absolute).
bool IsWithin(const std::string& path, const std::string& dir);

// Where `path` (absolute, lexically below `root`) lies once the symbolic
// links in its parent directories are followed: the resolved longest
// existing leading part joined with what does not exist yet. With
// `followLast`, a link at `path` itself is followed as well (a write
// through it lands where it points; a dangling one is refused, since
// creating the file would create it wherever the link points). Fails
// with "a symbolic link on the way leads outside <root>" when the result
// is not below the resolved `root`.
Result<std::string> ResolveBeneath(const std::string& root, const std::string& path, bool followLast);

// A directory held open, below which every write, removal and link
// creation walks its path one element at a time from the held descriptor:
// each element is opened without following a link, and a link met on the
// way is followed by the walk itself, only as long as it stays below the
// root. A directory swapped for a link to elsewhere between a check and
// the write is refused then, not followed ("a symbolic link on the way
// leads outside <root>").
//
// Paths are relative to the root and clean (base::IsLocalClean); errors
// name the path joined to the root as given.
class Beneath {
 public:
  // Opens the directory `root` (itself reached through links or not).
  static Result<Beneath> Open(const std::string& root);

  const std::string& root() const { return root_; }

  // What lies at `rel` (not following a link there): its status, or
  // nullopt when nothing does.
  Result<std::optional<struct stat>> Look(const std::string& rel) const;

  // The content of the regular file at `rel`; a link there is refused as
  // not a regular file, and so is anything larger than `maxBytes`.
  Result<std::string> ReadFile(const std::string& rel, size_t maxBytes) const;

  // Creates `rel` and every missing directory on its way (0755 before the
  // file-creation mask); an existing directory is success.
  Status MakeDirectories(const std::string& rel) const;

  // Replaces the file at `rel` atomically (base/atomic_file.h), its folder
  // existing. `followLast`: a link at `rel` is followed (as long as it
  // stays below), so that the file it names is replaced; else the link
  // itself is replaced.
  Status WriteFileAtomically(const std::string& rel, std::string_view content, mode_t newFileMode,
                             bool followLast = false) const;
  // The same unless the file already holds `content`: true when written.
  Result<bool> WriteFileIfChanged(const std::string& rel, std::string_view content, mode_t newFileMode,
                                  bool followLast = false) const;

  // Sets the permission bits of the regular file at `rel` to exactly
  // `mode` (no file-creation mask); a link there is refused.
  Status SetMode(const std::string& rel, mode_t mode) const;

  // Removes the file or link at `rel`; nothing there is success.
  Status RemoveFile(const std::string& rel) const;
  // Removes whatever is at `rel`, a directory with everything below it,
  // never following a link; nothing there is success.
  Status RemoveTree(const std::string& rel) const;
  // Removes the directory at `rel` only when it is empty: false, with
  // nothing removed, when it holds anything.
  Result<bool> RemoveEmptyDirectory(const std::string& rel) const;
  // Creates a symbolic link at `rel` whose text is `target`; its folder
  // must exist and nothing may be at `rel`.
  Status CreateSymlink(const std::string& target, const std::string& rel) const;

 private:
  Beneath(std::string root, std::string realRoot, UniqueFd fd)
      : root_(std::move(root)), realRoot_(std::move(realRoot)), fd_(std::move(fd)) {}

  // The folder that holds the last element of `rel`, open, and that
  // element's name; with `followLast`, a link there is walked through.
  Result<std::pair<UniqueFd, std::string>> parentOf(const std::string& rel, bool followLast) const;
  std::string shown(const std::string& rel) const;

  std::string root_, realRoot_;
  UniqueFd fd_;
};

}  // namespace orvo::base
