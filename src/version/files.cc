#include "version/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "base/path.h"
#include "base/strings.h"

namespace orvo::version {

namespace {

Error SystemError(std::string_view op, const std::string& path, int err) {
  return Errorf("{} {}: {}", op, path, base::ErrnoText(err));
}

// Closes the descriptor on every way out.
class FdCloser {
 public:
  explicit FdCloser(int fd) : fd_(fd) {}
  ~FdCloser() {
    if (fd_ >= 0) ::close(fd_);
  }
  FdCloser(const FdCloser&) = delete;
  FdCloser& operator=(const FdCloser&) = delete;
  // Closes now, reporting the error a deferred close would swallow.
  int Close() {
    int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Status WriteAll(int fd, std::string_view content, const std::string& path) {
  while (!content.empty()) {
    ssize_t n = ::write(fd, content.data(), content.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("write", path, errno));
    }
    content.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

// The file a rename must replace: `path` itself, or the file a symbolic
// link there leads to (renaming over the link would turn it into a copy).
Result<std::string> RenameTarget(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) {
    return Fail(SystemError("resolve", path, errno));
  }
  return std::string(resolved);
}

}  // namespace

Result<std::string> ReadWholeFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return Fail(SystemError("open", path, errno));
  FdCloser closer(fd);
  std::string content;
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Fail(SystemError("read", path, errno));
    }
    if (n == 0) break;
    content.append(buffer, static_cast<size_t>(n));
  }
  return content;
}

Status WriteFileAtomically(const std::string& path, std::string_view content, unsigned new_file_mode) {
  ORVO_ASSIGN_OR_RETURN(std::string target, RenameTarget(path));

  mode_t mode;
  struct stat st {};
  bool existed = ::stat(target.c_str(), &st) == 0;
  if (existed) {
    // A rename needs no write permission on the file itself; ask for it
    // all the same, so a file the user made read-only stays as it is.
    if (::access(target.c_str(), W_OK) != 0) return Fail(SystemError("open", target, errno));
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = static_cast<mode_t>(new_file_mode) & ~mask;
  }

  // A dot name keeps the half-written file out of directory listings and
  // globs that might pick it up as a second configuration.
  std::string temp = base::JoinPath(base::Dir(target), "." + base::Base(target) + ".tmp-XXXXXX");
  int fd = ::mkstemp(temp.data());
  if (fd < 0) return Fail(SystemError("create temporary file for", target, errno));
  FdCloser closer(fd);
  bool renamed = false;
  struct RemoveUnlessRenamed {
    const std::string& temp;
    const bool& renamed;
    ~RemoveUnlessRenamed() {
      if (!renamed) ::unlink(temp.c_str());
    }
  } cleanup{temp, renamed};

  if (existed) {
    // Keeps the owner when root edits someone else's file; anyone else
    // can only give the file to themselves, which it already is.
    (void)::fchown(fd, st.st_uid, st.st_gid);
  }
  // Failures name the file the user knows, not the temporary one that is
  // gone by the time the message is read.
  if (::fchmod(fd, mode) != 0) return Fail(SystemError("chmod", path, errno));
  ORVO_TRY(WriteAll(fd, content, path));
  // Without the flush a crash right after the rename can leave an empty
  // file on file systems that delay data writes behind metadata.
  if (::fsync(fd) != 0) return Fail(SystemError("sync", path, errno));
  if (closer.Close() != 0) return Fail(SystemError("close", path, errno));
  if (::rename(temp.c_str(), target.c_str()) != 0) {
    return Failf("rename {} {}: {}", temp, target, base::ErrnoText(errno));
  }
  renamed = true;
  return Ok();
}

}  // namespace orvo::version
