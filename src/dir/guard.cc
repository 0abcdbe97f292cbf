/*
 * Judges whether a path may be changed, comparing it both as written and with its links resolved
 * against the directories that are off limits. CheckModifiable and CheckInsideOrvoDir only give a
 * verdict, while OpenBelowSrc hands back the opened tree and the relative path for the change
 * itself. They depend on the workspace directories, so those must be set first.
 */
#include "dir/guard.h"

#include <climits>
#include <cstdlib>

#include "base/beneath.h"
#include "base/path.h"
#include "dir/dir.h"

namespace orvo::dir {

namespace {

// `path` resolved where it exists, else as written.
std::string resolvedOr(const std::string& path) {
  char buffer[PATH_MAX];
  // realpath fails when an element is missing; the written path then still allows a comparison by
  // text.
  return ::realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

}  // namespace

Status CheckModifiable(const std::string& target, bool followLast) {
  auto refuse = [&](const Error& why) { return Fail(Wrapf(why, "refusing to change {}", target)); };
  auto resolved = base::ResolveBeneath(SrcDir(), target, followLast);
  if (!resolved) return refuse(resolved.error());
  // By text and by what it resolves to: the tool's directory may itself be
  // a link to a checkout elsewhere.
  const std::string orvo = GetSrcPath("orvo");
  // The text test catches a path written below orvo whose links lead elsewhere, the resolved one a
  // link elsewhere in src that leads into orvo.
  if (base::IsWithin(base::Clean(target), orvo) || base::IsWithin(*resolved, resolvedOr(orvo))) {
    return refuse(Errorf("it is inside the tool's own directory {}", orvo));
  }
  const std::string git = GetSrcPath(".git");
  if (base::IsWithin(base::Clean(target), git) || base::IsWithin(*resolved, resolvedOr(git))) {
    return refuse(Errorf("it is inside git's directory {}", git));
  }
  return Ok();
}

Result<std::pair<base::Beneath, std::string>> OpenBelowSrc(const std::string& target) {
  std::string clean = base::Clean(target);
  if (!base::IsWithin(clean, SrcDir()) || clean == SrcDir()) {
    return Failf("refusing to change {}: it is not inside {}", target, SrcDir());
  }
  ORVO_ASSIGN_OR_RETURN(base::Beneath tree, base::Beneath::Open(SrcDir()));
  ORVO_ASSIGN_OR_RETURN(std::string rel, base::Rel(SrcDir(), clean));
  return std::make_pair(std::move(tree), std::move(rel));
}

Status CheckInsideOrvoDir(const std::string& path) {
  auto resolved = base::ResolveBeneath(GetSrcPath("orvo"), path, /*followLast=*/true);
  if (!resolved) return Fail(Wrapf(resolved.error(), "refusing to write {}", path));
  return Ok();
}

}  // namespace orvo::dir
