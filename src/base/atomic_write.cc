#include "base/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/fs.h"
#include "base/path.h"

namespace orvo::base {

namespace {

constexpr int kMaxLinkHops = 40;

// The file a write to `path` changes: the end of the chain of symbolic
// links that starts there (or `path` itself).
std::string followLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    std::string content(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096), '\0');
    ssize_t n = ::readlink(current.c_str(), content.data(), content.size());
    if (n < 0) return current;
    content.resize(static_cast<size_t>(n));
    current = IsAbs(content) ? Clean(content) : JoinPath(Dir(current), content);
  }
  return current;
}

mode_t modeFor(const std::string& target, mode_t mode) {
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) return st.st_mode & 07777;
  mode_t mask = ::umask(0);
  ::umask(mask);
  return mode & ~mask;
}

}  // namespace

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  const std::string target = followLinks(path);
  std::string temp = JoinPath(Dir(target), "." + Base(target) + ".tmp-XXXXXX");
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(PathError("open", path, errno));

  auto fail = [&](std::string_view op, int err) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Fail(PathError(op, path, err));
  };

  if (::fchmod(fd, modeFor(target, mode)) != 0) return fail("chmod", errno);
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail("write", errno);
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  // Without the flush, a crash just after the rename can leave an empty
  // file on file systems that write data after metadata.
  if (::fsync(fd) != 0) return fail("sync", errno);
  int closed = ::close(fd);
  fd = -1;
  if (closed != 0) return fail("close", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("rename", errno);
  return Ok();
}

}  // namespace orvo::base
