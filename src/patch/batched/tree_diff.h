#pragma once

// The differences between git's index and the working tree, listed for the
// whole tree in one git run, standing in for one `git diff --quiet
// <target>` per target. Reading the index is what such a query costs, and
// every query reads all of it.
//
// For a target inside the source directory the query fails exactly when
// the target is missing from disk (git refuses an argument that names no
// file) or when some listed path is the target or lies below it; untracked
// files are never listed. Targets the listing cannot speak for (outside
// the tree, with pathspec magic characters, inside .git, unusual bytes)
// are left to the query itself.

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/error.h"

namespace orvo::patch {

// A listing for more paths than this is taken of the whole tree.
inline constexpr size_t kMaxPathsListed = 32;

class TreeDiff {
 public:
  // Lists the differences (`git diff --name-status --no-renames` in the
  // source directory). The error is only that git cannot start; a listing
  // git refuses leaves every answer to the query.
  Status Load();
  // The same, for the paths `keys` (KeyOf) only: git then looks at those
  // files alone, not at the whole tree, and only their answers are told.
  // More than kMaxPathsListed keys, keys that do not fit on one command
  // line, or "." among them, make it the listing of the whole tree.
  Status Load(std::vector<std::string> keys);
  bool loaded() const { return loaded_; }
  // Whether the listing can speak for `key` (it is not one left out).
  bool Covers(const std::string& key) const;

  // What `git diff --name-only --diff-filter=MD` prints, from the same
  // listing (renames play no part among modified and deleted files);
  // nullopt when the listing failed or was not of the whole tree.
  std::optional<std::string> ChangedOutput() const;

  // Whether `git diff --quiet <targetPath>` would fail, when the listing
  // tells; nullopt when the query itself must be asked. `exists`, when the
  // caller has just looked, spares looking at the target again.
  std::optional<bool> Differs(const std::string& targetPath, std::optional<bool> exists = std::nullopt) const;

  // The source-relative path ("." for the source directory itself) that
  // the listing can judge `targetPath` by, or nullopt.
  static std::optional<std::string> KeyOf(const std::string& targetPath);

  // Whether a directory on the way from the source directory to
  // `targetPath` is a symbolic link (looking there may land elsewhere).
  // `seen`, when given, keeps what was found per directory across calls.
  static bool ReachedThroughLink(const std::string& targetPath,
                                 std::unordered_map<std::string, bool>* seen = nullptr);

 private:
  // Runs the listing, with `pathspecs` after "--" when there are any.
  Status load(const std::vector<std::string>& pathspecs);

  bool loaded_ = false;
  bool usable_ = false;
  bool whole_ = true;                 // the whole tree, not just covered_
  std::vector<std::string> covered_;  // sorted, when not whole_
  std::vector<std::string> listed_;   // sorted, as named on disk
  std::string changed_;               // the modified and deleted files, as git prints them
};

}  // namespace orvo::patch
