/*
 * Deletes and creates build output directories. Removal first checks that the path lies below the
 * output root and then works depth first, while creation works from the topmost missing parent
 * down. Entries that vanish or appear meanwhile are tolerated where the wanted end state is
 * reached anyway.
 */
#include "build/output_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/path.h"
#include "base/strings.h"

namespace orvo::build {

namespace {

Status removeTree(const std::string& path) {
  struct stat st{};
  // lstat does not follow links, so a link to a directory takes the unlink branch below and its
  // target stays.
  if (::lstat(path.c_str(), &st) != 0) {
    if (errno == ENOENT) return Ok();
    return Failf("lstat {}: {}", path, base::ErrnoText(errno));
  }
  if (S_ISDIR(st.st_mode)) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return Failf("open {}: {}", path, base::ErrnoText(errno));
    // Names are gathered and the directory closed before deleting, so the listing is not read
    // while it changes and no descriptor stays open through the recursion.
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
    for (const std::string& name : names) ORVO_TRY(removeTree(base::JoinPath(path, name)));
    if (::rmdir(path.c_str()) != 0 && errno != ENOENT) {
      return Failf("unlinkat {}: {}", path, base::ErrnoText(errno));
    }
    return Ok();
  }
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    return Failf("unlinkat {}: {}", path, base::ErrnoText(errno));
  }
  return Ok();
}

bool isDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Status RemoveOutputDir(const std::string& outRoot, const std::string& path) {
  std::string root = base::Clean(outRoot);
  std::string dir = base::Clean(path);
  // The added slash keeps /src/out2 from passing as inside /src/out. A root of "/" already ends in
  // one.
  if (!base::StartsWith(dir, root == "/" ? root : root + "/") || dir == root) {
    return Failf("refusing to remove {}: not a directory inside {}", path, outRoot);
  }
  return removeTree(dir);
}

Status CreateOutputDir(const std::string& path) {
  if (isDirectory(path)) return Ok();
  std::string parent = base::Dir(path);
  // For a/b/c this makes a, then a/b. Stopping at "." and "/" ends the recursion.
  if (parent != path && parent != "." && parent != "/") ORVO_TRY(CreateOutputDir(parent));
  if (::mkdir(path.c_str(), 0755) != 0) {
    // Someone (or a link) may have made it meanwhile.
    int err = errno;
    if (isDirectory(path)) return Ok();
    return Failf("mkdir {}: {}", path, base::ErrnoText(err));
  }
  return Ok();
}

}  // namespace orvo::build
