/*
 * Creates a directory by recursing to its parent first, so with only "/a" present, "/a/b/c" makes
 * "/a/b" and then "/a/b/c".
 */
#include "depot/mkdir.h"

#include <sys/stat.h>

#include <cerrno>

#include "base/path.h"
#include "base/strings.h"

namespace orvo::depot {

Status MkdirAll(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Failf("mkdir {}: {}", path, base::ErrnoText(ENOTDIR));
  }
  std::string parent = base::Parent(path);
  if (parent != path && parent != ".") ORVO_TRY(MkdirAll(parent));
  if (::mkdir(path.c_str(), 0755) != 0) {
    // Saved at once, because the stat below may overwrite errno before the message is built.
    int err = errno;
    // Someone else may have made it in the meantime.
    if (err == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok();
    return Failf("mkdir {}: {}", path, base::ErrnoText(err));
  }
  return Ok();
}

}  // namespace orvo::depot
