/*
 * Replaces a file in one step by filling a temporary file in the same directory and renaming it
 * over the target. Links are resolved first, so temporary name, permissions and rename all concern
 * the file at the end of the chain. The order is fixed: permissions, content, sync, close, then
 * rename, which makes the new content visible.
 */
#include "build/atomic_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/path.h"
#include "base/strings.h"

namespace orvo::build {

namespace {

constexpr int kMaxLinkHops = 40;

Error opError(std::string_view op, const std::string& path, int errno_value) {
  return Errorf("{} {}: {}", op, path, base::ErrnoText(errno_value));
}

// The file that a write to `path` is meant to change: `path` itself, or the
// end of the chain of symbolic links that starts there.
std::string resolveLinks(const std::string& path) {
  std::string current = path;
  for (int hop = 0; hop < kMaxLinkHops; ++hop) {
    struct stat st {};
    if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
    // Some file systems report size 0 for a link, so 256 bytes are set aside then.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 256), '\0');
    ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
    if (n < 0) return current;
    target.resize(static_cast<size_t>(n));
    // A relative target counts from the directory holding the link: /a/link to b/c gives /a/b/c.
    current = base::IsAbs(target) ? base::Clean(target)
                                  : base::JoinPath(base::Dir(current), target);
  }
  return current;
}

// 0, or the errno of the write that failed.
int writeAll(int fd, std::string_view content) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

Status WriteFileAtomically(const std::string& path, std::string_view content, mode_t mode) {
  const std::string target = resolveLinks(path);
  const std::string temp_prefix =
      base::JoinPath(base::Dir(target), "." + base::Base(target) + ".tmp-" + std::to_string(::getpid()));

  int fd = -1;
  std::string temp;
  // O_EXCL refuses a name that exists, so a leftover file is not reused; the suffix counts from 0
  // up to 100 before giving up.
  for (int attempt = 0; fd < 0; ++attempt) {
    temp = temp_prefix + "-" + std::to_string(attempt);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && (errno != EEXIST || attempt >= 100)) return Fail(opError("open", path, errno));
  }

  // The errno comes in by value because close and unlink may overwrite it.
  auto fail = [&](std::string_view op, int errno_value) {
    if (fd >= 0) ::close(fd);
    ::unlink(temp.c_str());
    return Fail(opError(op, path, errno_value));
  };

  struct stat existing {};
  if (::stat(target.c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
    // The mask given to open passes through the file-creation mask; fchmod does not, so the old
    // bits survive exactly.
    if (::fchmod(fd, existing.st_mode & 07777) != 0) return fail("chmod", errno);
  }
  if (int write_errno = writeAll(fd, content); write_errno != 0) return fail("write", write_errno);
  if (::fsync(fd) != 0) return fail("sync", errno);
  int closed = ::close(fd);
  // Keeps `fail` from closing the descriptor a second time.
  fd = -1;
  if (closed != 0) return fail("close", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("rename", errno);
  return Ok();
}

}  // namespace orvo::build
