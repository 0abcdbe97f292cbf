/*
 * Wraps POSIX file and directory calls so that failures come back as values: most as an Error
 * built by PathError from the operation, the path and the errno, WriteAll's as the bare errno.
 * Each errno has to be picked up before another call can overwrite it. Reads and writes loop until
 * the data is complete, retrying when a signal interrupts them.
 */
#include "base/fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/path.h"
#include "base/strings.h"
#include "base/unique_fd.h"

namespace orvo::base {

namespace {

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Error PathError(std::string_view op, std::string_view path, int errnum) {
  return Errorf("{} {}: {}", op, path, ErrnoText(errnum));
}

Status MkdirAll(const std::string& path, mode_t mode) {
  struct stat st{};
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Fail(PathError("mkdir", path, ENOTDIR));
  }
  std::string parent = Dir(path);
  // Parents are made first, since mkdir creates one level only: for /a/b/c with just /a present,
  // the recursion makes /a/b, then c. It ends at a path that is its own parent, or at ".".
  if (parent != path && parent != ".") ORVO_TRY(MkdirAll(parent, mode));
  if (::mkdir(path.c_str(), mode) != 0) {
    // Saved now because the stat inside IsDirectory may change errno.
    int err = errno;
    // Someone else may have made it in the meantime; that is as good.
    if (IsDirectory(path)) return Ok();
    return Fail(PathError("mkdir", path, err));
  }
  return Ok();
}

Result<std::vector<DirEntry>> ReadDirEntries(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return Fail(PathError("open", path, errno));
  std::vector<DirEntry> entries;
  // readdir returns null both at the end and on failure; only errno tells them apart, so it is
  // cleared before every call.
  errno = 0;
  while (dirent* entry = ::readdir(dir)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({std::string(name), entry->d_type});
    errno = 0;
  }
  // Taken before closedir, which may set errno itself.
  int err = errno;
  ::closedir(dir);
  if (err != 0) return Fail(PathError("readdirent", path, err));
  std::sort(entries.begin(), entries.end(),
            [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  return entries;
}

Result<std::vector<std::string>> ReadDirNames(const std::string& path) {
  ORVO_ASSIGN_OR_RETURN(auto entries, ReadDirEntries(path));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (DirEntry& entry : entries) names.push_back(std::move(entry.name));
  return names;
}

int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    // A write may accept only part: if 4 of 10 bytes go out, the next round sends the other 6.
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

Entry LookAt(const std::string& path) {
  struct stat st{};
  if (::lstat(path.c_str(), &st) != 0) return {};
  return {true, S_ISLNK(st.st_mode)};
}

Result<std::string> ReadWholeFile(const std::string& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) return Fail(PathError("open", path, errno));
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(PathError("read", path, errno));
    }
    if (n == 0) break;
    data.append(buffer, static_cast<size_t>(n));
  }
  return data;
}

}  // namespace orvo::base
