#include "base/beneath.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/fs.h"
#include "base/path.h"

namespace orvo::base {

namespace {

Result<std::string> realPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (::realpath(path.c_str(), buffer) == nullptr) return Fail(PathError("realpath", path, errno));
  return std::string(buffer);
}

Error leadsOutside(const std::string& root) {
  return Errorf("a symbolic link on the way leads outside {}", root);
}

}  // namespace

bool IsWithin(const std::string& path, const std::string& dir) {
  if (path == dir) return true;
  return path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 &&
         (dir == "/" || path[dir.size()] == '/');
}

Result<std::string> ResolveBeneath(const std::string& root, const std::string& path, bool followLast) {
  ORVO_ASSIGN_OR_RETURN(std::string realRoot, realPath(root));
  // The longest leading part that exists decides where the rest will go.
  std::string existing = Dir(path);
  struct stat st{};
  while (::lstat(existing.c_str(), &st) != 0) {
    std::string parent = Dir(existing);
    if (parent == existing) break;
    existing = parent;
  }
  auto realExisting = realPath(existing);
  if (!realExisting) return Fail(leadsOutside(root));
  ORVO_ASSIGN_OR_RETURN(std::string rest, Rel(existing, path));
  std::string resolved = JoinPath(*realExisting, rest);
  if (followLast && ::lstat(resolved.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    auto target = realPath(resolved);
    if (!target) return Fail(leadsOutside(root));
    resolved = *target;
  }
  if (!IsWithin(resolved, realRoot) || (resolved == realRoot && Clean(path) != Clean(root))) {
    return Fail(leadsOutside(root));
  }
  return resolved;
}

}  // namespace orvo::base
